/*
 * Checks the widget dialog layer and its GUI helpers under Qt Test. Most tests first arm
 * ModalHelper::WhenModal with an object name and a callback, then make the call that opens the
 * box. The callback inspects the box as it shows and closes it, so the blocking call returns.
 * Several tests install the dialogs with theApp().SetDialogs and make the call through the
 * application core, some from a worker thread that waits while the GUI thread serves the box. The
 * rest check helpers that need no box: file filter conversion, combo filling and URL opening
 * through a swappable opener. They also check the splash window's showing, time-out and raw pixel
 * reader.
 */
#include "ModalHelper.h"

#include "TestApp.h"
#include "TestEnv.h"

#include "dialogs/GuiUtils.h"
#include "dialogs/SplashWnd.h"
#include "dialogs/WidgetDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QResource>
#include <QLabel>
#include <QSplashScreen>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <thread>

using ModalHelper::Click;
using ModalHelper::WhenModal;

// Qt Test runs these private slots in declaration order, calling each _data slot to supply the
// rows of the test slot with the same name.
class TestWidgetDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function; anything ModalHelper::Misses() still holds
    // fails the test, with the entries joined by commas as the failure text.
    void cleanup() { QVERIFY2(ModalHelper::Misses().isEmpty(), qPrintable(ModalHelper::Misses().join(u','))); }
    void workerAsksThroughDispatcher_data();
    void workerAsksThroughDispatcher();
    void messageBoxFlags_data();
    void messageBoxFlags();
    void messageBoxTextIsPlain();
    void boxBelongsToTheMainWindowWhileItStands_data();
    void boxBelongsToTheMainWindowWhileItStands();
    void messageDlgCaptionAndDetail();
    void warningFromWorkerStoresFlag();
    void linkRequestMapsButtons();
    void subscribeThroughCore();
    void profileSheetNotAvailable();
    void profileSheetThroughOpener();
    void fileFilter_data();
    void fileFilter();
    void fillComboBox_data();
    void fillComboBox();
    void singleComboItem();
    void submissionError();
    void openOnlyWebAndMail_data();
    void openOnlyWebAndMail();
    void splash();
    void splashPixelsReadInPlace();
    void splashPixelsOfAnotherShape_data();
    void splashPixelsOfAnotherShape();
    void splashGivesWayToBoxes_data();
    void splashGivesWayToBoxes();
};

void TestWidgetDialogs::workerAsksThroughDispatcher_data()
{
    // The button is carried as an int and cast back to QMessageBox::StandardButton when clicked;
    // answer is what AskYesNo must return for that click.
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
}

void TestWidgetDialogs::workerAsksThroughDispatcher()
{
    QFETCH(int, button);
    QFETCH(bool, answer);
    TestApp t;
    WidgetDialogs dialogs;
    theApp().SetDialogs(&dialogs);
    QString question;
    // Caption and body are joined as "title|text" so one compare at the end checks both.
    WhenModal(QStringLiteral("messageBox"), [&](QWidget *box) {
        question = box->windowTitle() + u'|' + ModalHelper::BoxText(box);
        ModalHelper::ClickBox(box, QMessageBox::StandardButton(button));
    });
    // -1 means the worker has not answered yet; the worker stores 1 or 0, which the GUI thread
    // polls.
    std::atomic<int> result{-1};
    std::thread worker([&] {
        result = theApp().AskYesNo(QStringLiteral("Import the new file now?"), QStringLiteral("Import")) ? 1 : 0;
    });
    // The QTRY macro keeps processing events while it polls, which lets the box the worker asked
    // for open and be clicked on this thread; joining first would stop that event processing while
    // the worker waits.
    QTRY_VERIFY_WITH_TIMEOUT(result.load() != -1, 15000);
    // Joined only after the result is stored, so the thread has finished its work.
    worker.join();
    QCOMPARE(result.load() == 1, answer);
    QCOMPARE(question, QStringLiteral("Import|Import the new file now?"));
}

void TestWidgetDialogs::messageBoxFlags_data()
{
    QTest::addColumn<uint>("flags");
    // A click of 0 presses Escape instead, so the rows also show what Escape yields: IdOk for a
    // lone OK, IdNo for Yes/No, IdCancel when Cancel is present.
    QTest::addColumn<int>("click");   // QMessageBox::StandardButton, 0: Esc
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<int>("icon");
    QTest::newRow("ok") << uint(MsgBox::Ok | MsgBox::IconError) << int(QMessageBox::Ok) << int(MsgBox::IdOk)
                        << int(QMessageBox::Ok) << int(QMessageBox::Critical);
    QTest::newRow("ok esc") << uint(MsgBox::Ok) << 0 << int(MsgBox::IdOk) << int(QMessageBox::Ok)
                            << int(QMessageBox::NoIcon);
    QTest::newRow("ok cancel") << uint(MsgBox::OkCancel | MsgBox::IconWarning) << int(QMessageBox::Cancel)
                               << int(MsgBox::IdCancel) << int(QMessageBox::Ok) << int(QMessageBox::Warning);
    // DefButton2 moves the default to the second button, so this YesNo box defaults to No, while
    // the plain YesNo row defaults to Yes.
    QTest::newRow("yes no default no") << uint(MsgBox::YesNo | MsgBox::IconQuestion | MsgBox::DefButton2)
                                       << int(QMessageBox::Yes) << int(MsgBox::IdYes) << int(QMessageBox::No)
                                       << int(QMessageBox::Question);
    QTest::newRow("yes no esc") << uint(MsgBox::YesNo) << 0 << int(MsgBox::IdNo) << int(QMessageBox::Yes)
                                << int(QMessageBox::NoIcon);
    QTest::newRow("yes no cancel") << uint(MsgBox::YesNoCancel | MsgBox::IconInformation) << 0
                                   << int(MsgBox::IdCancel) << int(QMessageBox::Yes)
                                   << int(QMessageBox::Information);
    QTest::newRow("retry cancel") << uint(MsgBox::RetryCancel) << int(QMessageBox::Retry) << int(MsgBox::IdRetry)
                                  << int(QMessageBox::Retry) << int(QMessageBox::NoIcon);
}

void TestWidgetDialogs::messageBoxFlags()
{
    QFETCH(uint, flags);
    QFETCH(int, click);
    QFETCH(int, answer);
    QFETCH(int, defaultButton);
    QFETCH(int, icon);
    TestApp t;
    WidgetDialogs dialogs;
    WhenModal(QStringLiteral("messageBox"), [&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QCOMPARE(int(box->icon()), icon);
        // standardButton maps the default push button back to its StandardButton so it can be
        // compared with the row's int.
        QCOMPARE(int(box->standardButton(box->defaultButton())), defaultButton);
        if (click)
            ModalHelper::ClickBox(w, QMessageBox::StandardButton(click));
        else
            QTest::keyClick(w, Qt::Key_Escape);
    });
    // MessageBox returns a MsgBox::Id value, not the QMessageBox button that was clicked.
    QCOMPARE(dialogs.MessageBox(QStringLiteral("Text"), QStringLiteral("Caption"), flags), answer);
}

void TestWidgetDialogs::messageBoxTextIsPlain()
{
    TestApp t;
    WidgetDialogs dialogs;
    // AutoText is the start value so the compare fails if the callback never ran.
    Qt::TextFormat format = Qt::AutoText;
    QString caption;
    WhenModal(QStringLiteral("messageBox"), [&](QWidget *w) {
        format = qobject_cast<QMessageBox *>(w)->textFormat();
        caption = w->windowTitle();
        ModalHelper::ClickBox(w, QMessageBox::Ok);
    });
    // The markup must show as literal text, not be rendered; the empty caption must fall back to
    // the application display name.
    dialogs.MessageBox(QStringLiteral("<img src=x>server said <b>no</b>"), QString(), MsgBox::IconError);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(caption, QGuiApplication::applicationDisplayName());
}

void TestWidgetDialogs::boxBelongsToTheMainWindowWhileItStands_data()
{
    // With the flag set the box is parented to the main window passed to SetMainWindow; with it
    // cleared the box has no parent.
    QTest::addColumn<bool>("flag");
    QTest::newRow("main window up") << true;
    QTest::newRow("main window gone") << false;
}

void TestWidgetDialogs::boxBelongsToTheMainWindowWhileItStands()
{
    QFETCH(bool, flag);
    TestApp t;
    QWidget mainWindow;
    WidgetDialogs dialogs;
    dialogs.SetMainWindow(&mainWindow);
    theApp().SetMainWindowFlag(flag);
    // owner starts at an unrelated widget so a callback that never runs fails both rows, which
    // expect either the main window or nullptr.
    QWidget unseen;
    QWidget *owner = &unseen;
    WhenModal(QStringLiteral("messageBox"), [&](QWidget *w) {
        owner = w->parentWidget();
        ModalHelper::ClickBox(w, QMessageBox::Ok);
    });
    dialogs.MessageBox(QStringLiteral("Saved"), QString(), MsgBox::IconInformation);
    QCOMPARE(owner, flag ? &mainWindow : nullptr);
}

// The first text is the caption, the detail the message.
void TestWidgetDialogs::messageDlgCaptionAndDetail()
{
    TestApp t;
    WidgetDialogs dialogs;
    theApp().SetDialogs(&dialogs);
    QString seen;
    WhenModal(QStringLiteral("MessageDlg"), [&](QWidget *w) {
        seen = w->windowTitle() + u'|' + w->findChild<QLabel *>(QStringLiteral("messageText"))->text() + u'|' +
               w->findChild<QPushButton *>(QStringLiteral("okButton"))->text();
        Click(w, "okButton");
    });
    // The flag is passed by address and must come back unchanged when only OK is pressed; the
    // box's OK button reads "Yes".
    int flag = 1;
    QCOMPARE(theApp().ShowMessageDlg(QStringLiteral("Send Quote"), QStringLiteral("Send the quote now?"), &flag, 1,
                                     MsgBox::IconResQuestion),
             1);
    QCOMPARE(seen, QStringLiteral("Send Quote|Send the quote now?|Yes"));
    QCOMPARE(flag, 1);
}

void TestWidgetDialogs::warningFromWorkerStoresFlag()
{
    TestApp t;
    WidgetDialogs dialogs;
    theApp().SetDialogs(&dialogs);
    QString seen;
    WhenModal(QStringLiteral("MessageDlg2"), [&](QWidget *w) {
        seen = w->windowTitle() + u'|' + w->findChild<QLabel *>(QStringLiteral("messageText"))->text();
        // A real mouse click toggles the checkbox as a user would, before OK closes the box.
        QTest::mouseClick(w->findChild<QCheckBox *>(QStringLiteral("dontShowAgain")), Qt::LeftButton, {},
                          QPoint(4, 4));
        Click(w, "okButton");
    });
    std::atomic<int> result{-1};
    std::thread worker([&] {
        // The application's own flag address is passed, so ticking the checkbox writes into state
        // the core keeps; the check at the end expects 0 there.
        result = theApp().ShowMessageDlg2(QStringLiteral("Cannot retrieve main info"),
                                          QStringLiteral("Connection refused"), theApp().ShowErrorsFlag(), 0,
                                          MsgBox::IconResWarning);
    });
    QTRY_VERIFY_WITH_TIMEOUT(result.load() != -1, 15000);
    worker.join();
    QCOMPARE(result.load(), 1);
    QCOMPARE(seen, QStringLiteral("Cannot retrieve main info|Connection refused"));
    QCOMPARE(*theApp().ShowErrorsFlag(), 0);
}

void TestWidgetDialogs::linkRequestMapsButtons()
{
    TestApp t;
    WidgetDialogs dialogs;
    // With accept and decline texts set, they label the two buttons; cleared, the buttons fall
    // back to "Yes" and "No". okButton yields 1 and secondButton yields 2.
    LinkBoxRequest forced;
    forced.text = QStringLiteral("A required update is ready.");
    forced.linkText = QStringLiteral("Release Notes");
    forced.linkUrl = QStringLiteral("https://market.example/notes.html");
    forced.acceptText = QStringLiteral("Update Now");
    forced.declineText = QStringLiteral("Update Later");
    forced.icon = MsgBox::IconWarning;
    // seen collects the labels of both boxes in order, so the final compare checks both cases at
    // once.
    QStringList seen;
    WhenModal(QStringLiteral("LinkMessageDlg"), [&](QWidget *w) {
        seen << w->findChild<QPushButton *>(QStringLiteral("okButton"))->text()
             << w->findChild<QPushButton *>(QStringLiteral("secondButton"))->text();
        Click(w, "okButton");
    });
    QCOMPARE(dialogs.LinkMessageDlg(forced), 1);
    // The copy keeps the text, link and icon so only the button labels differ between the two
    // boxes.
    LinkBoxRequest offered = forced;
    offered.acceptText.clear();
    offered.declineText.clear();
    WhenModal(QStringLiteral("LinkMessageDlg"), [&](QWidget *w) {
        seen << w->findChild<QPushButton *>(QStringLiteral("okButton"))->text()
             << w->findChild<QPushButton *>(QStringLiteral("secondButton"))->text();
        Click(w, "secondButton");
    });
    QCOMPARE(dialogs.LinkMessageDlg(offered), 2);
    QCOMPARE(seen, QStringList({"Update Now", "Update Later", "Yes", "No"}));
}

void TestWidgetDialogs::subscribeThroughCore()
{
    TestApp t;
    WidgetDialogs dialogs;
    theApp().SetDialogs(&dialogs);
    bool passesEnabled = true;
    // With true as the second argument the buyPassesButton must be disabled; visitorButton makes
    // the call return 2.
    WhenModal(QStringLiteral("SubscribeMsgDlg"), [&](QWidget *w) {
        passesEnabled = w->findChild<QPushButton *>(QStringLiteral("buyPassesButton"))->isEnabled();
        Click(w, "visitorButton");
    });
    QCOMPARE(theApp().ShowSubscribeMsgDlg(QStringLiteral("Not covered."), true), 2);
    QVERIFY(!passesEnabled);
}

void TestWidgetDialogs::profileSheetNotAvailable()
{
    TestApp t;
    WidgetDialogs dialogs;
    // With no opener set ProfileSheet returns 0; no WhenModal is armed, so no box is expected
    // either.
    QCOMPARE(dialogs.ProfileSheet(QStringLiteral("Create New Profile"), false), 0);
}

void TestWidgetDialogs::profileSheetThroughOpener()
{
    TestApp t;
    WidgetDialogs dialogs;
    QStringList seen;
    // The opener receives the caption and the editing flag, and its return value becomes
    // ProfileSheet's result.
    dialogs.SetProfileSheetOpener([&seen](const QString &caption, bool editing) {
        seen << caption + (editing ? "|edit" : "|new");
        return 1;
    });
    QCOMPARE(dialogs.ProfileSheet(QStringLiteral("Create New Profile"), false), 1);
    QCOMPARE(seen, QStringList({"Create New Profile|new"}));
}

void TestWidgetDialogs::fileFilter_data()
{
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QStringList>("qt");
    // Windows-style "description|patterns" pairs ending in "||" become Qt name filters: "*.*"
    // becomes "*", and a description that already holds its patterns in parentheses is kept as is.
    QTest::newRow("two") << "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*||"
                         << QStringList({"CSV Files (*.csv)", "All Files (*)"});
    // A description without parentheses gets the patterns appended; the next row shows ';'
    // separators becoming spaces, e.g. "Pictures (*.jpg *.jpeg *.gif)".
    QTest::newRow("plain description") << "Backup|*.kvz||" << QStringList({"Backup (*.kvz)"});
    QTest::newRow("several patterns") << "Pictures|*.jpg;*.jpeg;*.gif||"
                                      << QStringList({"Pictures (*.jpg *.jpeg *.gif)"});
    QTest::newRow("no closing bars") << "Text|*.txt" << QStringList({"Text (*.txt)"});
    QTest::newRow("empty") << "" << QStringList();
}

void TestWidgetDialogs::fileFilter()
{
    QFETCH(QString, windows);
    QFETCH(QStringList, qt);
    QCOMPARE(GuiUtils::ConvertFileFilter(windows), qt);
}

void TestWidgetDialogs::fillComboBox_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("current");
    const QStringList makes{"Audi", "BMW", "Ford"};
    // Existing entries stay first and the three makes follow; "bm" selects "BMW" at index 2 by a
    // case-insensitive prefix.
    QTest::newRow("prefix match") << QStringList{"-- Select Make --"} << "bm"
                                  << QStringList{"-- Select Make --", "Audi", "BMW", "Ford"} << 2;
    // A selection that matches no make is inserted at index 1, after the existing placeholder, and
    // made current.
    QTest::newRow("missing inserted at 1") << QStringList{"-- Select Make --"} << "Lada"
                                           << QStringList{"-- Select Make --", "Lada", "Audi", "BMW", "Ford"} << 1;
    QTest::newRow("no selection") << QStringList{} << "" << makes << 0;
    QTest::newRow("first item found last") << QStringList{} << "Au" << makes << 0;
}

void TestWidgetDialogs::fillComboBox()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, selection);
    QFETCH(QStringList, items);
    QFETCH(int, current);
    QComboBox combo;
    combo.addItems(existing);
    // The same three makes are used for every row; the row's items column is the whole list
    // expected afterwards.
    GuiUtils::FillComboBox({"Audi", "BMW", "Ford"}, &combo, selection);
    QStringList got;
    for (int i = 0; i < combo.count(); ++i)
        got << combo.itemText(i);
    QCOMPARE(got, items);
    QCOMPARE(combo.currentIndex(), current);
}

void TestWidgetDialogs::singleComboItem()
{
    QComboBox combo;
    combo.addItems({"a", "b"});
    // Replaces the two existing entries with one item, which becomes current.
    GuiUtils::SetSingleComboItem(&combo, QStringLiteral("Ford"));
    QCOMPARE(combo.count(), 1);
    QCOMPARE(combo.currentText(), QStringLiteral("Ford"));
}

// Needs no TestApp; the box is found by the object name "submissionErrorBox".
void TestWidgetDialogs::submissionError()
{
    QString seen;
    WhenModal(QStringLiteral("submissionErrorBox"), [&](QWidget *w) {
        seen = w->windowTitle() + u'|' + ModalHelper::BoxText(w);
        ModalHelper::ClickBox(w, QMessageBox::Ok);
    });
    GuiUtils::ShowSubmissionError(QStringLiteral("- Make\n- Model\n"));
    // The field list keeps its own trailing newline, so with the added "\n" a blank line sits
    // before the closing sentence.
    QCOMPARE(seen, QStringLiteral("Submission Error|Sorry, the following fields are invalid and/or missing:\n\n"
                                  "- Make\n- Model\n\nPlease revise the above field(s) and try again."));
}

void TestWidgetDialogs::openOnlyWebAndMail_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    // Only http and https with a host, in any letter case, and mailto reach the opener; every
    // other row is refused and logged.
    QTest::newRow("http") << "http://market.example/page" << true;
    QTest::newRow("https upper") << "HTTPS://market.example/page" << true;
    QTest::newRow("mailto") << "mailto:support@market.example" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("custom handler") << "steam://run/1" << false;
    QTest::newRow("no scheme") << "market.example/page" << false;
    QTest::newRow("http without host") << "http:///x" << false;
    QTest::newRow("empty") << "" << false;
}

void TestWidgetDialogs::openOnlyWebAndMail()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);
    TestApp t;
    int calls = 0;
    // SetUrlOpener returns the opener it replaces; the stub counts calls so a refused address is
    // shown never to reach it.
    const auto previous = GuiUtils::SetUrlOpener([&](const QUrl &) {
        ++calls;
        return true;
    });
    QCOMPARE(GuiUtils::OpenNewBrowserWindow(url), opened);
    // Puts the previous opener back so later tests use it.
    GuiUtils::SetUrlOpener(previous);
    QCOMPARE(calls, opened ? 1 : 0);
    if (!opened)
        QVERIFY(t.LogText().contains(QStringLiteral("refused to open the address")));
}

void TestWidgetDialogs::splash()
{
    {
        CSplashWnd splash;
        // -1 shows the splash with no time-out, and the call returns 1 when it is shown.
        QCOMPARE(splash.ShowSplash(-1), 1);
        QVERIFY(splash.IsShown());
        // The window shows the picture at its own size.
        QCOMPARE(splash.Window()->pixmap().size(), CSplashWnd::Picture().size());
        QTest::qWait(20);
        QVERIFY(splash.IsShown());  // no time-out: stays until destroyed
    }
    {
        CSplashWnd splash;
        // A time-out in milliseconds hides the splash by itself; QTRY_VERIFY processes events
        // while it waits, so the 30 ms timer can fire.
        QCOMPARE(splash.ShowSplash(30), 1);
        QTRY_VERIFY(!splash.IsShown());
    }
    CSplashWnd disabled;
    // A disabled splash or a null picture makes ShowSplash return 0 and leaves nothing on screen.
    disabled.SetEnabled(false);
    QCOMPARE(disabled.ShowSplash(-1), 0);
    CSplashWnd missing;
    missing.SetPicture(QPixmap());
    QCOMPARE(missing.ShowSplash(-1), 0);
    QVERIFY(!missing.IsShown());
}

// The picture read in place is the one Qt's own reader makes of the file.
void TestWidgetDialogs::splashPixelsReadInPlace()
{
    // Registers the splash resource so the ":/korvant" paths resolve.
    Q_INIT_RESOURCE(splash);
    // The splash reads the resource bytes where they lie, which needs them stored uncompressed;
    // this compare checks the build keeps it so.
    QCOMPARE(QResource(QStringLiteral(":/korvant/splash.ppm")).compressionAlgorithm(), QResource::NoCompression);
    QFile file(QStringLiteral(":/korvant/splash.ppm"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QImage plain = CSplashWnd::FromPlainPixels(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size());
    // Qt's own PPM reader, converted to RGB32, is the reference that both FromPlainPixels and the
    // loaded Picture() must equal.
    const QImage read = QImage::fromData(bytes, "PPM").convertToFormat(QImage::Format_RGB32);
    QVERIFY(!read.isNull());
    QCOMPARE(plain, read);
    QCOMPARE(CSplashWnd::Picture().toImage().convertToFormat(QImage::Format_RGB32), read);
}

void TestWidgetDialogs::splashPixelsOfAnotherShape_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A 2 by 3 image at 3 bytes per pixel is 18 bytes, the exact body a binary "P6 2 3 255" header
    // needs. Each row below departs from that shape in one way, e.g. maxval 65535 needs two bytes
    // per sample, 36 bytes.
    const QByteArray pixels(2 * 3 * 3, '\x7f');
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text pixels") << QByteArray("P3\n2 3\n255\n") + pixels;
    QTest::newRow("16-bit samples") << QByteArray("P6\n2 3\n65535\n") + pixels + pixels;
    QTest::newRow("one short") << QByteArray("P6\n2 3\n255\n") + pixels.left(pixels.size() - 1);
    QTest::newRow("no height") << QByteArray("P6\n2\n255\n") + pixels;
    QTest::newRow("zero width") << QByteArray("P6\n0 3\n255\n") + pixels;
    QTest::newRow("header cut") << QByteArray("P6\n2 3\n25");
    QTest::newRow("no blank before the pixels") << QByteArray("P6\n2 3\n255") + pixels;
    QTest::newRow("a comment") << QByteArray("P6\n# made by hand\n2 3\n255\n") + pixels;
    QTest::newRow("huge") << QByteArray("P6\n9999999 9999999\n255\n") + pixels;
    QTest::newRow("too many digits") << QByteArray("P6\n00000002 3\n255\n") + pixels;
}

// Any other shape reads as nothing (the picture then goes through Qt's reader).
void TestWidgetDialogs::splashPixelsOfAnotherShape()
{
    QFETCH(QByteArray, bytes);
    // A null image is the reader's way of declining the bytes.
    QVERIFY(CSplashWnd::FromPlainPixels(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size()).isNull());
}

void TestWidgetDialogs::splashGivesWayToBoxes_data()
{
    // Each row's name is also its value.
    QTest::addColumn<QString>("box");
    // The start-up's own boxes ("Cannot retrieve main info" is the second
    // kind), and any other modal dialog.
    for (const char *box : {"MessageDlg", "MessageDlg2", "QMessageBox", "dialog"})
        QTest::newRow(box) << box;
}

// A box of the start-up never stands unseen under the splash: the splash
// goes as it shows. A window that is not modal leaves it.
void TestWidgetDialogs::splashGivesWayToBoxes()
{
    QFETCH(QString, box);
    TestApp t;
    WidgetDialogs dialogs;
    theApp().SetDialogs(&dialogs);
    CSplashWnd splash;
    QCOMPARE(splash.ShowSplash(-1), 1);
    // An ordinary window shown first must not hide the splash, so the later check proves it is the
    // modal box that makes the splash give way.
    QWidget other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QVERIFY(splash.IsShown());

    // Starts true so a callback that never ran fails the final check.
    bool splashUnder = true;
    const auto seen = [&](QWidget *w) {
        splashUnder = splash.IsShown();
        // Rejecting ends the dialog's modal loop, so the call that opened it returns; a
        // QMessageBox is a QDialog too.
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
    };
    // The flag is passed by address; its value after the box is not checked here.
    int flag = 1;
    if (box == QLatin1String("MessageDlg")) {
        WhenModal(box, seen);
        theApp().ShowMessageDlg(QStringLiteral("Korvant"), QStringLiteral("Go on?"), &flag, 1, MsgBox::IconResQuestion);
    } else if (box == QLatin1String("MessageDlg2")) {
        WhenModal(box, seen);
        theApp().ShowMessageDlg2(QStringLiteral("Cannot retrieve main info"), QStringLiteral("Connection refused"),
                                 &flag, 1, MsgBox::IconResWarning);
    } else if (box == QLatin1String("QMessageBox")) {
        // A bare QMessageBox or QDialog carries no name WhenModal could wait for, so a zero-time
        // timer fires inside the modal loop and inspects the active modal widget.
        QTimer::singleShot(0, [&] { seen(QApplication::activeModalWidget()); });
        QMessageBox::warning(nullptr, QStringLiteral("Korvant"), QStringLiteral("Cannot start."));
    } else {
        QDialog dialog;
        QTimer::singleShot(0, [&] { seen(QApplication::activeModalWidget()); });
        dialog.exec();
    }
    QVERIFY(!splashUnder);
}

KORVANT_TEST_MAIN(TestWidgetDialogs)
#include "tst_widgetdialogs.moc"
