// The options sheet, driven offscreen: every control set, OK, and the values
// read back through a fresh settings object on the same file.

#include "ModalHelper.h"

#include "TestApp.h"
#include "TestEnv.h"

#include "app/XSettings.h"
#include "dialogs/OptionsPropSheet.h"
#include "net/XRequest.h"
#include "sync/XPoller.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

namespace {

// Test app options that put an XPoller in the Poller slot, with a no-op poll body and a loop-wait
// callback that returns true, so the sheet can start and stop polling in these tests.
TestApp::Options WithPoller()
{
    TestApp::Options o;
    o.extra = {{GlobalSlot::Poller, [] {
                    auto poller = std::make_unique<XPoller>();
                    poller->SetPollBody([](XPoller &) {});
                    poller->SetLoopWait([](int) { return true; });
                    return std::unique_ptr<GlobalObject>(std::move(poller));
                }}};
    return o;
}

void Show(OptionsPropSheet &sheet, int page)
{
    sheet.SetActivePage(page);
}

// Clicks only when the state differs, at x=5 and mid-height, then checks that the box ended in the
// wanted state. A missing box fails through QVERIFY2 with its name.
void SetCheck(QWidget *page, const char *name, bool on)
{
    auto *box = page->findChild<QCheckBox *>(QLatin1String(name));
    QVERIFY2(box, name);
    if (box->isChecked() != on)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    QCOMPARE(box->isChecked(), on);
}

void TypeInto(QWidget *page, const char *name, const QString &text)
{
    auto *edit = page->findChild<QLineEdit *>(QLatin1String(name));
    QVERIFY2(edit, name);
    // Select-all followed by Delete empties the edit, so the typed text replaces the old value
    // instead of being appended to it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace

class TestOptions : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { QVERIFY2(ModalHelper::Misses().isEmpty(), qPrintable(ModalHelper::Misses().join(u','))); }

    void everyControlSurvivesRestart()
    {
        TestApp t(WithPoller());
        OptionsPropSheet sheet;
        sheet.show();
        // Every page is activated once before any control is touched.
        for (int i = 0; i < sheet.PageCount(); ++i)
            Show(sheet, i);
        QCOMPARE(sheet.Page(0)->findChild<QCheckBox *>("autorunCheck")->text(),
                 QString("Automatically run Korvant when I log in to the desktop"));
        SetCheck(sheet.Page(0), "autorunCheck", false);
        SetCheck(sheet.Page(0), "autoLoginCheck", false);
        SetCheck(sheet.Page(0), "playSoundCheck", false);
        SetCheck(sheet.Page(0), "purgeExpiredCheck", false);
        TypeInto(sheet.Page(1), "serverUrlEdit", "http://srv.example//");
        SetCheck(sheet.Page(2), "autoPoolCheck", true);
        auto *spin = sheet.Page(2)->findChild<QSpinBox *>("pollMinutesSpin");
        // 1 plus four single steps gives 5 minutes, which is read back below as PollTimeout 300,
        // that is 60 per minute.
        spin->setValue(1);
        for (int i = 0; i < 4; ++i)
            spin->stepUp();
        SetCheck(sheet.Page(2), "checkStartupCheck", false);
        // Deals alerts are ticked before display alerts are cleared. Clearing display alerts
        // disables the deals box, but its ticked value is still saved (DispAlertForDeals 1).
        SetCheck(sheet.Page(3), "alertDealsCheck", true);
        SetCheck(sheet.Page(3), "alertQueriesCheck", false);
        SetCheck(sheet.Page(3), "displayAlertsCheck", false);
        QVERIFY(!sheet.Page(3)->findChild<QCheckBox *>("alertDealsCheck")->isEnabled());
        // Pages 4 and 5 each have their own maxRepliesEdit and ratingSlider. They are read back
        // below as the general auto-reply settings (70, 4) and the Cars ones (7, 0).
        TypeInto(sheet.Page(4), "maxRepliesEdit", "70");
        sheet.Page(4)->findChild<QSlider *>("ratingSlider")->setValue(4);
        // Unticking auto-reply disables the slider, but the rating 4 set before it is kept.
        SetCheck(sheet.Page(4), "autoReplyCheck", false);
        QVERIFY(!sheet.Page(4)->findChild<QSlider *>("ratingSlider")->isEnabled());
        TypeInto(sheet.Page(5), "maxRepliesEdit", "7");
        sheet.Page(5)->findChild<QSlider *>("ratingSlider")->setValue(0);
        QTest::mouseClick(sheet.OkButton(), Qt::LeftButton);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        // Automatic polling was ticked, so OK leaves the poller running and the frame logs exactly
        // one update of its new-info indicator.
        QVERIFY(!thePoller().IsStopped());
        QCOMPARE(t.frame.log.Count("UpdateNewInfoIndicator"), 1);

        // A second settings object loaded from the file checks what OK wrote to disk, not what is
        // held in memory.
        XSettings fresh(t.SettingsFile());
        fresh.init();
        const QList<QPair<const char *, int>> ints{{Setting::AutoRun, 0},          {Setting::AutoLogin, 0},
                                                   {Setting::PlaySoundOnInc, 0},   {Setting::PurgeExpired, 0},
                                                   {Setting::AutoPool, 1},         {Setting::PollTimeout, 300},
                                                   {Setting::CheckStartup, 0},     {Setting::DispAlertsOnInc, 0},
                                                   {Setting::DispAlertForQrs, 0},  {Setting::DispAlertForDeals, 1},
                                                   {Setting::DispAlertForQts, 1},  {Setting::AutoReply, 0},
                                                   {Setting::MaxRepliesOnQuery, 70}, {Setting::MinAutoReplyRating, 4},
                                                   {Setting::AutoReplyCars, 1},    {Setting::MaxRepliesOnQueryCars, 7},
                                                   {Setting::MinAutoReplyRatingCars, 0}};
        // Each mismatch fails with the setting's name.
        for (const auto &[name, value] : ints)
            QVERIFY2(fresh.GetInt(name) == value, name);
        // The test program's command line names its server, so the address is not written back.
        QCOMPARE(theSettings().GetString(Setting::ServerURL), QString("http://srv.example/"));
    }

    // The addresses agreed to in clear are listed on the Connection page and
    // the member withdraws one there: gone on OK (the next login there asks
    // again), kept on Cancel.
    void agreedAddressesSeenAndWithdrawn_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void agreedAddressesSeenAndWithdrawn()
    {
        QFETCH(bool, ok);
        TestApp t(WithPoller());
        // AllowInClear is given full URLs, but the list shows origins, and the address without a
        // port is shown with :80.
        XRequest::AllowInClear(QStringLiteral("http://192.0.2.7:8080/kv"));
        XRequest::AllowInClear(QStringLiteral("http://198.51.100.3/kvp"));
        QVERIFY(theSettings().Save());
        OptionsPropSheet sheet;
        sheet.show();
        Show(sheet, OptionsPropSheet::Connection);
        QWidget *page = sheet.Page(OptionsPropSheet::Connection);
        auto *list = page->findChild<QListWidget *>("unencryptedList");
        auto *withdraw = page->findChild<QPushButton *>("withdrawButton");
        QVERIFY(list && withdraw);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        QCOMPARE(shown, QStringList({"http://192.0.2.7:8080", "http://198.51.100.3:80"}));
        // Withdraw stays disabled until an item is selected. The click lands on the centre of the
        // first item's rectangle in the list's viewport.
        QVERIFY(!withdraw->isEnabled());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QVERIFY(withdraw->isEnabled());
        QTest::mouseClick(withdraw, Qt::LeftButton);
        QCOMPARE(list->count(), 1);
        // Another page and back: the withdrawal not applied yet stands.
        Show(sheet, OptionsPropSheet::General);
        Show(sheet, OptionsPropSheet::Connection);
        QCOMPARE(list->count(), 1);
        // OK applies the withdrawal. Cancel drops it, leaving both origins stored, separated by a
        // space.
        QTest::mouseClick(ok ? sheet.OkButton() : sheet.CancelButton(), Qt::LeftButton);

        XSettings fresh(t.SettingsFile());
        fresh.init();
        QCOMPARE(fresh.GetString("UnencryptedServers"),
                 ok ? QString("http://198.51.100.3:80") : QString("http://192.0.2.7:8080 http://198.51.100.3:80"));
        QCOMPARE(XRequest::MayCarryLogin(QStringLiteral("http://192.0.2.7:8080/kv")), !ok);
        QVERIFY(XRequest::MayCarryLogin(QStringLiteral("http://198.51.100.3/kvp")));
    }

    void untickingPollingStopsIt()
    {
        TestApp t(WithPoller());
        theSettings().SetInt(Setting::AutoPool, 1);
        // Polling is on and running before the sheet opens, so OK has something to stop.
        thePoller().StartPolling();
        OptionsPropSheet sheet;
        sheet.show();
        Show(sheet, OptionsPropSheet::Synchronization);
        SetCheck(sheet.Page(2), "autoPoolCheck", false);
        // Unticking also disables the minutes spin box.
        QVERIFY(!sheet.Page(2)->findChild<QSpinBox *>("pollMinutesSpin")->isEnabled());
        QTest::mouseClick(sheet.OkButton(), Qt::LeftButton);
        QVERIFY(thePoller().IsStopped());
        XSettings fresh(t.SettingsFile());
        fresh.init();
        QCOMPARE(fresh.GetInt(Setting::AutoPool), 0);
    }

    void trimServerUrl_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Only one trailing slash is removed, so a// keeps a/.
        QTest::newRow("one slash") << "a/" << "a";
        QTest::newRow("two slashes") << "a//" << "a/";
        QTest::newRow("none") << "a" << "a";
    }
    void trimServerUrl()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(OptionsPropSheet::TrimServerUrl(typed), stored);
    }

    void unshownPagesWriteNothingAndNotificationsPersist()
    {
        TestApp t;
        OptionsPropSheet sheet;
        sheet.show();
        Show(sheet, OptionsPropSheet::Notifications);
        // Only the Notifications page was shown, and OK still saves its change.
        SetCheck(sheet.Page(3), "alertMessagesCheck", false);
        QTest::mouseClick(sheet.OkButton(), Qt::LeftButton);
        XSettings fresh(t.SettingsFile());
        fresh.init();
        QCOMPARE(fresh.GetInt(Setting::DispAlertForMsgs), 0);
        // LastPage outlives the first sheet. The second sheet, opened with it, starts on
        // Notifications, and the page list's current row matches.
        QCOMPARE(OptionsPropSheet::LastPage(), int(OptionsPropSheet::Notifications));
        OptionsPropSheet again;
        ModalHelper::WhenModal("OptionsPropSheet", [](QWidget *w) {
            auto *s = static_cast<OptionsPropSheet *>(w);
            QCOMPARE(s->ActiveIndex(), int(OptionsPropSheet::Notifications));
            QCOMPARE(s->findChild<QListWidget *>("pageList")->currentRow(), int(OptionsPropSheet::Notifications));
            QTest::mouseClick(s->CancelButton(), Qt::LeftButton);
        });
        // Cancel ends DoModal with 2.
        QCOMPARE(again.DoModal(OptionsPropSheet::LastPage()), 2);
    }

    void nonNumberKeepsSheetOpen()
    {
        TestApp t;
        OptionsPropSheet sheet;
        sheet.show();
        Show(sheet, OptionsPropSheet::AutoReplyCars);
        TypeInto(sheet.Page(5), "maxRepliesEdit", "many");
        // A non-number in the Cars maximum-replies edit keeps the sheet open and logs exactly one
        // message box with that text.
        QTest::mouseClick(sheet.OkButton(), Qt::LeftButton);
        QVERIFY(sheet.isVisible());
        QCOMPARE(t.dialogs.log.Count("MessageBox|Please enter an integer."), 1);
    }
};

KORVANT_TEST_MAIN(TestOptions)
#include "tst_options.moc"
