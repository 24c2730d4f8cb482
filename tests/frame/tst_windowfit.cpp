// Every top-level window as it opens: on a 1280x800 screen, its title, labels,
// buttons, group captions and placeholders whole at the default font, and no
// shortcut letter serving two controls of one page.

#include "../forms/CarFormsFixture.h"
#include "RecordingPanes.h"

#include "browser/AddressBookDlg.h"
#include "dialogs/CAboutDlg.h"
#include "dialogs/CLogViewDlg.h"
#include "dialogs/CWizardScopeDlg.h"
#include "dialogs/CapInvImportProgrDlg.h"
#include "dialogs/CompactDbDlg.h"
#include "dialogs/LoginDlg.h"
#include "dialogs/NodeIds.h"
#include "dialogs/NewInventoryImpDlg.h"
#include "dialogs/OptionsPropSheet.h"
#include "dialogs/PartSelectDlg.h"
#include "dialogs/PayMessageDlg.h"
#include "dialogs/ProgressDlg.h"
#include "dialogs/PropertySheet.h"
#include "dialogs/SpareImportDlgs.h"
#include "dialogs/SubscribeMsgDlg.h"
#include "dialogs/XUserSearchListCtrl.h"
#include "forms/AddCommentsDlg.h"
#include "forms/FilterCarsDlg.h"
#include "forms/HotDealEditorDlg.h"
#include "forms/NewInfoDlg.h"
#include "forms/NewInventoryCarsPropSheet.h"
#include "forms/NewInventoryDlg.h"
#include "forms/NewMessageDlg.h"
#include "forms/NewQueryCarsPropSheet.h"
#include "forms/NewQueryDlg.h"
#include "forms/NewQuoteDlg.h"
#include "forms/PrintOrderDlg.h"
#include "forms/ProfilePropertySheet.h"
#include "forms/SearchUserDlg.h"
#include "frame/CMainFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <functional>
#include <memory>

using Maker = std::function<std::unique_ptr<QWidget>(CarFormsFixture &)>;
// Registers the window factory type with Qt's meta-type system, which QTest::addColumn and QFETCH
// need in order to carry a Maker in each data row.
Q_DECLARE_METATYPE(Maker)

namespace {

// The screen each window must fit on; Faults and mainWindowFits add FrameWidth and FrameHeight to
// a window's size before comparing it with these.
constexpr int ScreenWidth = 1280;
constexpr int ScreenHeight = 800;
// What a window manager adds around a window: borders and the title bar.
constexpr int FrameWidth = 8;
constexpr int FrameHeight = 38;
// The title bar's icon and buttons beside the title.
constexpr int TitleBarButtons = 110;

// The details pane without a web engine.
class TextPane : public IBrowserPane
{
public:
    // The label is created with the given parent, so Qt's parent-child ownership deletes it with
    // that widget; the pane keeps only the pointer.
    explicit TextPane(QWidget *parent) : m_label(new QLabel(parent)) {}
    QWidget *Widget() override { return m_label; }
    // Navigation, HTML and clearing are ignored, so the pane stays an empty label, which Faults
    // passes over because its text is empty.
    void Navigate(const QString &) override {}
    void SetHtml(const QString &) override {}
    void Clear() override {}

private:
    QLabel *m_label;
};

// Returns the upper-cased character after the first single '&', stepping over each "&&" pair as a
// literal ampersand, or a null QChar when there is none. For example, "Save && &Close" skips the
// pair and returns 'C'. A '&' as the last character is never examined, since the loop needs a
// character after it.
QChar Mnemonic(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return text[i + 1].toUpper();
        ++i;
    }
    return {};
}

// A child counts only if it would be visible whenever the window is, so widgets on hidden pages of
// a stack or sheet are skipped, and only if it has some width.
bool Shown(const QWidget *child, const QWidget *window)
{
    return child->isVisibleTo(window) && child->width() > 0;
}

// The window's faults as it stands now (its shown page only).
QStringList Faults(QWidget *window)
{
    // Faults are gathered as readable texts instead of failing at once, so one run reports every
    // problem of the window.
    QStringList faults;
    const QSize size = window->size();
    // Size is tried first. A window too big for the screen reports only that, and only a window
    // that fits in size is checked for a frame running past the right or bottom edge.
    // QRect::right() is the last pixel, so a value of 1280 is already off screen.
    if (size.width() + FrameWidth > ScreenWidth || size.height() + FrameHeight > ScreenHeight)
        faults << QStringLiteral("size %1x%2 past the screen").arg(size.width()).arg(size.height());
    else if (window->frameGeometry().right() >= ScreenWidth || window->frameGeometry().bottom() >= ScreenHeight)
        faults << QStringLiteral("at %1,%2 past the screen").arg(window->x()).arg(window->y());
    // The title is measured in the bold application font and must leave TitleBarButtons pixels
    // beside it, so a 300-pixel title needs a window at least 410 pixels wide.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int title = QFontMetrics(titleFont).horizontalAdvance(window->windowTitle());
    if (title + TitleBarButtons > size.width())
        faults << QStringLiteral("title \"%1\" cut at width %2").arg(window->windowTitle()).arg(size.width());

    // Maps each shortcut letter to every text that uses it; QMap keeps its keys sorted, so clashes
    // are reported in a stable order.
    QMap<QChar, QStringList> letters;
    const auto note = [&letters](const QString &text) {
        if (const QChar c = Mnemonic(text); !c.isNull())
            letters[c] << text;
    };
    // findChildren searches all descendants, not only direct children, so widgets inside nested
    // layouts and group boxes are checked too.
    for (QWidget *child : window->findChildren<QWidget *>()) {
        if (!Shown(child, window))
            continue;
        // Each child is measured in its own font, which can differ from the application font used
        // for the title.
        const QFontMetrics metrics(child->font());
        if (auto *label = qobject_cast<QLabel *>(child)) {
            // A label's letter is noted only when the label has a buddy, so labels without one
            // never count toward a clash.
            if (label->buddy())
                note(label->text());
            // Empty, word-wrapped and picture labels are skipped; any other label is cut when its
            // width is below its minimum size hint.
            if (!label->text().isEmpty() && !label->wordWrap() && label->pixmap().isNull() &&
                label->width() < label->minimumSizeHint().width())
                faults << QStringLiteral("label \"%1\" cut").arg(label->text());
        } else if (auto *button = qobject_cast<QAbstractButton *>(child)) {
            note(button->text());
            // A push button's text with a little room; a check or radio box
            // also has its mark beside the text.
            QString shown = button->text();
            // Removes every '&' that is not followed by another '&', leaving the text as drawn:
            // "Save && &Close" becomes "Save & Close".
            shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            // A push button needs its text's advance plus 6 pixels; check and radio boxes use
            // their minimum size hint, which includes the indicator.
            const int needed = qobject_cast<QPushButton *>(button) ? metrics.horizontalAdvance(shown) + 6
                                                                   : button->minimumSizeHint().width();
            // Buttons with no text, such as icon-only ones, are never reported as cut.
            if (!shown.isEmpty() && button->width() < needed)
                faults << QStringLiteral("button \"%1\" cut").arg(button->text());
        } else if (auto *group = qobject_cast<QGroupBox *>(child)) {
            // Only a checkable group box's title takes part in the letter check.
            if (group->isCheckable())
                note(group->title());
            // Every group's title needs its advance plus 16 pixels of the group's width, so an
            // empty title needs only 16.
            if (group->width() < metrics.horizontalAdvance(group->title()) + 16)
                faults << QStringLiteral("group \"%1\" cut").arg(group->title());
        } else if (auto *combo = qobject_cast<QComboBox *>(child)) {
            // A placeholder tells what to do: it is read whole, from its start.
            const QString text = combo->currentText();
            // Only a current text starting with "--" is checked; any other combo box is passed
            // over.
            if (!text.startsWith(QStringLiteral("--")))
                continue;
            int room = 0;
            // An editable combo's room is its line edit's width less 4 pixels. Its text is also at
            // fault when the edit has no focus and the cursor is not at position 0, which leaves
            // the text scrolled away from its start.
            if (combo->lineEdit()) {
                room = combo->lineEdit()->width() - 4;
                if (combo->lineEdit()->cursorPosition() != 0 && !combo->lineEdit()->hasFocus())
                    faults << QStringLiteral("combo \"%1\" shows its end").arg(text);
            } else {
                // A non-editable combo's room is the edit-field rectangle its style reports for
                // it.
                QStyleOptionComboBox option;
                option.initFrom(combo);
                room = combo->style()
                           ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                           .width();
            }
            // The message carries both numbers, the room and the text's advance, to show how far
            // short the room falls.
            if (room < metrics.horizontalAdvance(text))
                faults << QStringLiteral("combo \"%1\" cut (%2 < %3)")
                              .arg(text)
                              .arg(room)
                              .arg(metrics.horizontalAdvance(text));
        }
    }
    // Any letter noted for two or more texts becomes one fault that lists all of them.
    for (auto it = letters.cbegin(); it != letters.cend(); ++it) {
        if (it.value().size() > 1)
            faults << QStringLiteral("Alt+%1 serves %2")
                          .arg(QString(it.key()), it.value().join(QStringLiteral(", ")));
    }
    return faults;
}

// Inserts one incoming, non-archived lead with the given ID; IS_INCOMING = 1 matches the filter of
// the id list that the New Quote row gives its dialog.
void AddLead(const QString &id)
{
    theDatabase().Execute("INSERT INTO Queries (ID, IS_INCOMING, IS_ARCHIVE, STATUS, STATUS_CODE, C_NAME, MARKET_ID, "
                          "MARKET_NAME, P_TYPE, P_CATEGORY, P_NAME, P_QUANTITY, V_MAKE, V_MODEL, V_YEAR, "
                          "IS_CONTACT_FULL) VALUES (?, 1, 0, 'New', 0, 'Alex Buyer', 'MP-100', "
                          "'National Parts Exchange', 'Used', 'Engine', 'Starter', 2, 'Ford', 'Focus', '2005', 1)",
                          {id});
}

// The lookup after a search found a member: the results shown under the criteria.
std::unique_ptr<QWidget> LookupWithResults(CarFormsFixture &f)
{
    // Scripts the fake server's getProfile answer, so the search below finds a member whose
    // passport matches the number typed.
    f.server.Script("getProfile",
                    Answer(0, "<profile><passport_id>20010001</passport_id><name>Lee Seller</name>"
                              "<company>Acme</company><business_type>Body Shop</business_type><city>Austin</city>"
                              "<state>TX</state><zip>73301</zip><country>UNITED STATES</country></profile>"));
    auto dlg = std::make_unique<SearchUserDlg>(&f.host);
    dlg->show();
    // Where a window manager put it over the main window: lengthened by the
    // search, it is moved up rather than run off the screen.
    dlg->move(dlg->x(), 194);
    // Types the passport number that the scripted profile carries and clicks the search button,
    // which lengthens the dialog with the results.
    QTest::keyClicks(dlg->findChild<QLineEdit *>("passportEdit"), "20010001");
    QTest::mouseClick(dlg->findChild<QPushButton *>("searchButton"), Qt::LeftButton);
    // A search that shows no results only warns; the row still checks the window as it stands.
    if (!dlg->ResultsShown())
        qWarning("the lookup found no one");
    return dlg;
}

} // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Installed once, before any row runs, so every NewQuoteDlg made in this run, the New
        // Quote row's included, gets the label pane.
        NewQuoteDlg::SetPaneMaker([](QWidget *parent) { return std::make_unique<TextPane>(parent); });
    }

    void windowFitsAndShowsItsTexts_data()
    {
        QTest::addColumn<Maker>("make");
        // Each row holds only a factory; nothing is built until the test function calls it with
        // that row's fixture.
        const auto row = [](const char *name, Maker make) { QTest::newRow(name) << make; };
        row("New Query", [](CarFormsFixture &f) { return std::make_unique<NewQueryDlg>(&f.host, "Parts - New Query"); });
        row("Car Query", [](CarFormsFixture &f) {
            return std::make_unique<NewQueryCarsPropSheet>(&f.host, "Cars - New Query");
        });
        row("New Quote", [](CarFormsFixture &f) {
            // The lead is written before the dialog is made, so an incoming lead exists when the
            // dialog is constructed.
            AddLead("Q-1");
            return std::make_unique<NewQuoteDlg>(
                &f.host, std::make_unique<QueryIdList>("Queries", SqlExpr("IS_INCOMING = 1"), "ID", NodeIncomingLeads));
        });
        row("Parts Inventory", [](CarFormsFixture &f) { return std::make_unique<NewInventoryDlg>(&f.host, 0); });
        row("Car Inventory", [](CarFormsFixture &f) {
            return std::make_unique<NewInventoryCarsPropSheet>(&f.host, "Cars - New Inventory", false, 0);
        });
        row("New Message", [](CarFormsFixture &f) { return std::make_unique<NewMessageDlg>(&f.host); });
        row("New Hot Deal", [](CarFormsFixture &f) { return std::make_unique<HotDealEditorDlg>(&f.host); });
        row("Comments", [](CarFormsFixture &f) { return std::make_unique<AddCommentsDlg>(&f.host); });
        row("New Information", [](CarFormsFixture &f) { return std::make_unique<NewInfoDlg>(&f.host); });
        row("Member Lookup", [](CarFormsFixture &f) { return std::make_unique<SearchUserDlg>(&f.host); });
        // A plain function, converted to Maker like the lambdas.
        row("Member Lookup with results", LookupWithResults);
        row("Profile", [](CarFormsFixture &f) {
            return std::make_unique<ProfilePropertySheet>(&f.host, "Parts - Edit My Profile", 1);
        });
        row("Car Filter", [](CarFormsFixture &) { return std::make_unique<FilterCarsDlg>(nullptr, 1); });
        row("Options", [](CarFormsFixture &) { return std::make_unique<OptionsPropSheet>(); });
        row("Specialty Wizard", [](CarFormsFixture &) { return std::make_unique<CWizardScopeDlg>(nullptr, 1); });
        row("Login", [](CarFormsFixture &) { return std::make_unique<CLoginDlg>(1); });
        row("Retrieve Profile", [](CarFormsFixture &) { return std::make_unique<RetrProfileDlg>(); });
        row("Subscribe", [](CarFormsFixture &) { return std::make_unique<SubscribeMsgDlg>(); });
        row("Pay Message", [](CarFormsFixture &) {
            return std::make_unique<PayMessageDlg>("Korvant", "Your payment information was sent to the buyer.");
        });
        row("About", [](CarFormsFixture &) { return std::make_unique<CAboutDlg>(); });
        row("Compact", [](CarFormsFixture &) { return std::make_unique<CompactDbDlg>(); });
        row("Progress", [](CarFormsFixture &) { return std::make_unique<CProgressDlg>("Importing inventories"); });
        row("Import Log", [](CarFormsFixture &f) {
            return std::make_unique<CLogViewDlg>(f.t.DataFolder() + "import.log");
        });
        row("Part Picker", [](CarFormsFixture &) { return std::make_unique<PartSelectDlg>(-1, 0); });
        row("Import", [](CarFormsFixture &) { return std::make_unique<ImportDlg>(); });
        row("Import Start", [](CarFormsFixture &) { return std::make_unique<ImportStartDlg>(); });
        row("Inventory Import", [](CarFormsFixture &) { return std::make_unique<NewInventoryImpDlg>(); });
        row("Inventory Import Completed", [](CarFormsFixture &) {
            return std::make_unique<NewInvImpCompleteDlg>(12, 3, 1, 0);
        });
        row("CAP Import", [](CarFormsFixture &) { return std::make_unique<CapInvImportProgrDlg>("INVENT.CAP"); });
        row("Print PO", [](CarFormsFixture &) { return std::make_unique<PrintOrderDlg>("PO-7001"); });
        row("Address Book", [](CarFormsFixture &) { return std::make_unique<AddressBookDlg>(); });
        row("New Group", [](CarFormsFixture &) { return std::make_unique<NewGroup>(); });
        row("Edit Group", [](CarFormsFixture &) { return std::make_unique<EditGroupDlg>(); });
        row("Reassign Member", [](CarFormsFixture &) { return std::make_unique<ReAssignUserDlg>(); });
    }
    void windowFitsAndShowsItsTexts()
    {
        QFETCH(Maker, make);
        // Each row gets its own fixture. It is declared before the window, so at the end of the
        // row the window is destroyed first.
        CarFormsFixture f;
        std::unique_ptr<QWidget> window = make(f);
        window->show();
        // Waits until the window is exposed, so its layout and geometry are settled before
        // anything is measured.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QStringList faults;
        // A property sheet is checked page by page, because Faults sees only the shown page; each
        // fault is prefixed with its page index.
        if (auto *sheet = qobject_cast<PropertySheet *>(window.get())) {
            for (int page = 0; page < sheet->PageCount(); ++page) {
                sheet->SetActivePage(page);
                QTest::qWait(20);  // the page's first fill lays the window out again
                for (const QString &fault : Faults(window.get()))
                    faults << QStringLiteral("page %1: %2").arg(page).arg(fault);
            }
        } else {
            faults = Faults(window.get());
        }
        // Every fault, from every page, is joined into the one failure message.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // The main window at its first size, navigator and details shown.
    void mainWindowFits()
    {
        CarFormsFixture f;
        RecordingPanes panes;
        CMainFrame frame(panes);
        // The new frame becomes the application's main frame for this test; the fixture's own
        // frame is put back at the end.
        f.t.App().SetMainFrame(&frame);
        QVERIFY(frame.OnCreate());
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // The least size is the larger of the minimum size hint and any set minimum size in each
        // dimension; with the frame added, it must fit the 1280x800 screen.
        const QSize least = frame.minimumSizeHint().expandedTo(frame.minimumSize());
        QVERIFY2(least.width() + FrameWidth <= ScreenWidth && least.height() + FrameHeight <= ScreenHeight,
                 qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));
        f.t.App().SetMainFrame(&f.t.frame);
    }
};

KORVANT_TEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
