// The comments dialog, the new-information dialog, the part picker, the log
// viewer and the folder picker, driven offscreen.

#include "FormsFixture.h"

#include "dialogs/CBrowseForFolder.h"
#include "dialogs/CLogViewDlg.h"
#include "dialogs/PartSelectDlg.h"
#include "forms/AddCommentsDlg.h"
#include "forms/NewInfoDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Presses OK in the dialog's button box. The dialog must contain a QDialogButtonBox with an Ok
// button.
void ClickOk(QDialog &dlg)
{
    auto *box = dlg.findChild<QDialogButtonBox *>();
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

} // namespace

// Tests the small dialogs either through their static helpers or by driving the widgets, with the
// host's log recording the calls each one makes.
class TestSmallDialogs : public QObject
{
    Q_OBJECT

private slots:
    void comments_data()
    {
        QTest::addColumn<int>("listType");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("markRead");
        QTest::addColumn<bool>("stored");
        // Columns: list type, incoming flag, the word used in the prompt, the mark-read call
        // expected and whether comments are stored. Messages (type 6) has no mark-read call, no
        // prompt word and no stored note.
        QTest::newRow("incoming queries") << 1 << true << "query" << "MarkReadIncoming" << true;
        QTest::newRow("pending quotes") << 1 << false << "query" << "MarkReadPendingQuotes" << true;
        QTest::newRow("car queries") << 2 << true << "query" << "MarkReadIncoming" << true;
        QTest::newRow("hot deals") << 7 << false << "hot deal" << "MarkReadHotDeals" << true;
        QTest::newRow("orders") << 8 << false << "purchase order" << "MarkReadPendingSales" << true;
        QTest::newRow("messages") << 6 << false << "" << "" << false;
    }
    void comments()
    {
        QFETCH(int, listType);
        QFETCH(bool, incoming);
        QFETCH(QString, word);
        QFETCH(QString, markRead);
        QFETCH(bool, stored);
        FormsFixture f;
        f.host.activeList = listType;
        f.host.incoming = incoming;
        f.host.comments = "old note";
        AddCommentsDlg dlg(&f.host);
        // Marking as read happens in the constructor, before the dialog is shown.
        QCOMPARE(f.host.log.Calls(), markRead.isEmpty() ? QStringList() : QStringList{markRead});
        QCOMPARE(dlg.findChild<QLabel *>("promptLabel")->text(), AddCommentsDlg::PromptFor(word));
        dlg.show();
        auto *edit = dlg.findChild<QPlainTextEdit *>("commentsEdit");
        // Only list types that store comments preload the host's existing note.
        QCOMPARE(edit->toPlainText(), stored ? QString("old note") : QString());
        // The cursor is moved to the end so the typed text is appended, giving "old note and
        // more".
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, " and more");
        ClickOk(dlg);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(f.host.log.Count("SetSelectedComments|old note and more"), stored ? 1 : 0);
        // A list type that stores no comments makes no SetSelectedComments call at all.
        QCOMPARE(f.host.log.Count("SetSelectedComments"), stored ? 1 : 0);
    }

    void cancelledCommentsStillMarkRead()
    {
        FormsFixture f;
        f.host.activeList = 1;
        f.host.incoming = true;
        AddCommentsDlg dlg(&f.host);
        dlg.show();
        // Escape rejects the dialog. The mark-read call from construction is still the only call,
        // and no comment is saved.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QCOMPARE(f.host.log.Calls(), QStringList{"MarkReadIncoming"});
    }

    void newInfoLines()
    {
        // The third field chooses the prefix: 0 gives "Parts: ", 1 gives "Cars: " and -1 gives
        // none. The count follows the name after two spaces, in parentheses.
        QCOMPARE(NewInfoDlg::LineFor({"Incoming Leads", 20102, 0, 3}), QString("Parts: Incoming Leads  (3)"));
        QCOMPARE(NewInfoDlg::LineFor({"Quotes", 161, 1, 12}), QString("Cars: Quotes  (12)"));
        QCOMPARE(NewInfoDlg::LineFor({"Messages", 124, -1, 1}), QString("Messages  (1)"));
    }

    void newInfoGoToSwitchesAndSelects()
    {
        FormsFixture f;
        f.host.items = {{"Incoming Leads", 20102, 0, 3}, {"Quotes", 161, 1, 2}};
        NewInfoDlg dlg(&f.host);
        dlg.show();
        auto *list = dlg.findChild<QListWidget *>("newInfoList");
        QCOMPARE(list->count(), 2);
        // The first row is current when the dialog opens.
        QCOMPARE(list->currentRow(), 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QTest::mouseClick(dlg.findChild<QPushButton *>("goToButton"), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // Picking a cars item switches to the cars side first, then selects that item's id, 161.
        QCOMPARE(f.host.log.Calls(), (QStringList{"SwitchToCars", "SelectNavigatorItem|161"}));
    }

    void newInfoEmptyDisablesGoToAndOptionsRebuilds()
    {
        FormsFixture f;
        NewInfoDlg dlg(&f.host);
        dlg.show();
        auto *goTo = dlg.findChild<QPushButton *>("goToButton");
        // With no items, Go To is disabled.
        QVERIFY(!goTo->isEnabled());
        // Stands in for the options sheet changing the items. After the sheet returns, the list is
        // rebuilt from the host's items.
        f.host.onOptions = [&f] { f.host.items = {{"Messages", 124, -1, 1}}; };
        QTest::mouseClick(dlg.findChild<QPushButton *>("optionsButton"), Qt::LeftButton);
        // The options sheet opens on page 3.
        QCOMPARE(f.host.log.Calls(), QStringList{"OptionsPropSheet|3"});
        QVERIFY(goTo->isEnabled());
        QCOMPARE(dlg.findChild<QListWidget *>("newInfoList")->item(0)->text(), QString("Messages  (1)"));
    }

    void tabs_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expanded");
        // These rows pin the widths. After text, a tab pads to column 10 or 20, so "abcdefgh" gets
        // 2 spaces. A leading tab becomes nine spaces.
        QTest::newRow("letter tab letter") << "a\tb" << "a         b";
        QTest::newRow("leading tab") << "\tx" << QString(9, ' ') + "x";
        QTest::newRow("at column 8") << "abcdefgh\tz" << "abcdefgh" + QString(2, ' ') + "z";
        QTest::newRow("no tab") << "plain" << "plain";
        QTest::newRow("two tabs") << "a\tb\tc" << "a         b         c";
    }
    void tabs()
    {
        QFETCH(QString, line);
        QFETCH(QString, expanded);
        QCOMPARE(CLogViewDlg::ExpandTabs(line), expanded);
    }

    void logViewerReadsLinesAndDropsCr()
    {
        FormsFixture f;
        const QString path = f.t.DataFolder() + "import.log";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file uses CRLF line ends, contains an empty line and ends without a newline. Each CR
        // is dropped, the empty line is kept as an empty string, and the tab after "sec" becomes 7
        // spaces.
        file.write("first\r\nsec\tond\r\n\r\nlast");
        file.close();
        CLogViewDlg dlg(path);
        QCOMPARE(dlg.Lines(), (QStringList{"first", "sec" + QString(7, ' ') + "ond", "", "last"}));
        // A missing file yields no lines rather than an error.
        CLogViewDlg empty(f.t.DataFolder() + "missing.log");
        QVERIFY(empty.Lines().isEmpty());
        QFile blank(f.t.DataFolder() + "blank.log");
        QVERIFY(blank.open(QIODevice::WriteOnly));
        blank.close();
        // A zero-byte file yields an empty list, not one empty line.
        QVERIFY(CLogViewDlg::ReadLogLines(blank.fileName()).isEmpty());
    }

    // A line longer than the window scrolls into view sideways, wherever it
    // stands in the log.
    void logViewerScrollsToLongLines_data()
    {
        QTest::addColumn<int>("at");
        QTest::newRow("first line") << 0;
        QTest::newRow("last line") << 2;
    }
    void logViewerScrollsToLongLines()
    {
        QFETCH(int, at);
        FormsFixture f;
        const QString path = f.t.DataFolder() + "import.log";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QList<QByteArray> lines{"short", "also short", "short again"};
        // The 300 x's make this line far wider than the window, which gives the horizontal scroll
        // bar a range.
        lines[at] = "** 2024-05-02 10:00:00 ImportFromFile: " + QByteArray(300, 'x') + " END";
        file.write(lines.join('\n'));
        file.close();
        CLogViewDlg dlg(path);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto *list = dlg.findChild<QListView *>("logList");
        QScrollBar *bar = list->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // Scrolled fully right, the row's left edge moves left. The text's end, measured from
        // there, must then fall within the viewport.
        bar->setValue(bar->maximum());
        const QRect row = list->visualRect(list->model()->index(at, 0));
        const int textEnd = row.left() + list->fontMetrics().horizontalAdvance(QString::fromLatin1(lines[at]));
        QVERIFY2(textEnd <= list->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(textEnd).arg(list->viewport()->width())));
    }

    void partPickerChoice_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        // Rows: with nothing typed, the selected entry wins. A typed prefix matches in any case
        // and picks that entry. Unmatched text is returned as the name, with index -1.
        QTest::newRow("selected entry") << "" << 1 << "Starter" << 1;
        QTest::newRow("prefix any case") << "sta" << 1 << "Starter" << 1;
        QTest::newRow("unmatched typed") << "Flux" << 0 << "Flux" << -1;
    }
    void partPickerChoice()
    {
        QFETCH(QString, typed);
        QFETCH(int, selected);
        QFETCH(QString, name);
        QFETCH(int, index);
        const QStringList names{"Engine Assembly", "Starter", "Driver's Door"};
        const PartSelectDlg::Choice c = PartSelectDlg::Choose(names, typed, selected);
        QCOMPARE(c.name, name);
        QCOMPARE(c.index, index);
        // Prefix matching ignores case: "dRIV" finds "Driver's Door" at index 2.
        QCOMPARE(PartSelectDlg::MatchPrefix(names, "dRIV"), 2);
    }

    void partPickerTypingSelects()
    {
        FormsFixture f;
        // In this fixture, the dialog built with 5 and -1 lists two part names, with "Starter" in
        // row 1.
        PartSelectDlg dlg(5, -1);
        dlg.show();
        auto *list = dlg.findChild<QListWidget *>("partNameList");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->currentRow(), 0);
        // Typing a prefix into the edit moves the current row to the first matching name.
        QTest::keyClicks(dlg.findChild<QLineEdit *>("partNameEdit"), "st");
        QCOMPARE(list->currentRow(), 1);
        ClickOk(dlg);
        QCOMPARE(dlg.GetPartName(), QString("Starter"));
        QCOMPARE(dlg.GetPartIndex(), 1);
    }

    void folderPicker()
    {
        // Static, so the capture-free chooser lambda can record the start folder it is given.
        static QString seenStart;
        // SetChooser returns the chooser it replaces; that one is restored at the end so later
        // code gets it back.
        const auto previous = CBrowseForFolder::SetChooser([](QWidget *, const QString &, const QString &start) {
            seenStart = start;
            return QString("/tmp/exports");
        });
        // The initial selection set here is passed to the chooser as its start folder.
        CSBDestination picker(nullptr, "Export folder");
        picker.SetInitialSelection("/home/member");
        QVERIFY(picker.SelectFolder());
        QCOMPARE(seenStart, QString("/home/member"));
        QCOMPARE(picker.GetSelectedFolder(), QString("/tmp/exports"));
        // The display name is the last part of the chosen path.
        QCOMPARE(picker.GetDisplayName(), QString("exports"));
        // A chooser that returns an empty string counts as a cancel, so SelectFolder returns
        // false.
        CBrowseForFolder::SetChooser([](QWidget *, const QString &, const QString &) { return QString(); });
        CBrowseForFolder cancelled;
        QVERIFY(!cancelled.SelectFolder());
        CBrowseForFolder::SetChooser(previous);
    }
};

// Supplies main() for this test class.
KORVANT_TEST_MAIN(TestSmallDialogs)
#include "tst_smalldialogs.moc"
