// The import settings pages and the two spare import dialogs, driven offscreen by clicks.

#include "ModalHelper.h"

#include "TestApp.h"
#include "TestEnv.h"

#include "app/TasksDispatcher.h"
#include "app/XSettings.h"
#include "db/KVDatabase.h"
#include "dialogs/CapInvImportProgrDlg.h"
#include "dialogs/CMyHyperLink.h"
#include "dialogs/ImportSettingsPages.h"
#include "dialogs/OptionsPropSheet.h"
#include "dialogs/PageLinks.h"
#include "dialogs/SpareImportDlgs.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// Stands in for the page-link handler: it records each URL it is given and reports success, so a
// test can read which link a dialog followed.
struct RecordingLinks : IPageLinks
{
    QStringList urls;
    bool RunPageLink(const QString &url) override
    {
        urls << url;
        return true;
    }
};

// Clicks near the left edge at mid-height rather than the centre, because a check box or radio
// button takes clicks only on its indicator and label, which a wide control's centre may miss. A
// missing button fails the test with its name.
void ClickBox(QWidget *root, const char *name)
{
    auto *b = root->findChild<QAbstractButton *>(QLatin1String(name));
    QVERIFY2(b, name);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, b->height() / 2));
}

// The page alone in a sheet, shown.
template<class Page>
Page *ShowPage(PropertySheet &sheet)
{
    auto *page = new Page;
    sheet.AddPage(page);
    sheet.show();
    // The page is the sheet's only one, so its index is 0.
    sheet.SetActivePage(0);
    return page;
}

template<class T>
T *Child(QWidget *root, const char *name)
{
    return root->findChild<T *>(QLatin1String(name));
}

} // namespace

class TestImportSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestApp> m_app;

private slots:
    void init() { m_app = std::make_unique<TestApp>(); }
    // Each test runs on a fresh TestApp from init. Cleanup first fails the test if ModalHelper
    // reports any misses, listing them comma-separated.
    void cleanup()
    {
        QVERIFY2(ModalHelper::Misses().isEmpty(), qPrintable(ModalHelper::Misses().join(u',')));
        m_app.reset();
    }

    void duplicateOptionsFollowTheCheck()
    {
        theSettings().SetInt(Setting::ImportIgnoreId, 1);
        theSettings().SetInt(Setting::ImportIDsEqualsOperation, 0);
        PropertySheet sheet(QStringLiteral("Options"));
        auto *page = ShowPage<ImportSettingsDlg>(sheet);
        auto *ignore = Child<QRadioButton>(page, "ignoreRadio");
        auto *overwrite = Child<QRadioButton>(page, "overwriteRadio");
        QVERIFY(ignore->isChecked() && ignore->isEnabled() && overwrite->isEnabled());

        // Toggling the check disables both radios but keeps the selection; toggling it back brings
        // them back as they were.
        ClickBox(page, "checkDuplicatesCheck");
        QVERIFY(!ignore->isEnabled() && !overwrite->isEnabled());
        QVERIFY(ignore->isChecked());
        ClickBox(page, "checkDuplicatesCheck");
        QVERIFY(ignore->isEnabled() && ignore->isChecked());

        ClickBox(page, "overwriteRadio");
        QVERIFY(!ignore->isChecked());
        // After this third toggle the radios are disabled again with overwrite chosen, and OK
        // still saves the pair 0 and 1.
        ClickBox(page, "checkDuplicatesCheck");
        QTest::mouseClick(sheet.OkButton(), Qt::LeftButton);
        QCOMPARE(theSettings().GetInt(Setting::ImportIgnoreId), 0);
        QCOMPARE(theSettings().GetInt(Setting::ImportIDsEqualsOperation), 1);
    }

    void cancelledFileDialogKeepsSource()
    {
        theSettings().SetString(Setting::Import2SrcFile, QStringLiteral("/a/INVENT.CAP"));
        PropertySheet sheet(QStringLiteral("Options"));
        auto *page = ShowPage<Import2SettingsDlg>(sheet);
        auto *edit = Child<QLineEdit>(page, "sourceFileEdit");
        QCOMPARE(edit->text(), QString("/a/INVENT.CAP"));

        // No file name is queued, so the dialog answers as cancelled. The call is logged with the
        // default documents folder and the file's name.
        ClickBox(page, "browseButton");
        // A source whose folder is gone is looked for in the member's own folder.
        QCOMPARE(m_app->dialogs.log.Count("GetOpenFileName|Import Source File|Cap files (*.cap)|*.cap|||" +
                                          FileFolders::DefaultFolder(FileFolders::Kind::Documents) + "/INVENT.CAP"),
                 1);
        QCOMPARE(edit->text(), QString("/a/INVENT.CAP"));

        // The next file dialog answers with this path.
        m_app->dialogs.QueueFileName(QStringLiteral("/b/daily.cap"));
        ClickBox(page, "browseButton");
        QCOMPARE(edit->text(), QString("/b/daily.cap"));
        ClickBox(page, "dailyCheck");
        QTest::mouseClick(sheet.OkButton(), Qt::LeftButton);
        QCOMPARE(theSettings().GetString(Setting::Import2SrcFile), QString("/b/daily.cap"));
        // dailyCheck was clicked once before OK, and the saved value is 0.
        QCOMPARE(theSettings().GetInt(Setting::ImportAutomaticallyDaily), 0);
    }

    void optionsSheetListsNeither()
    {
        OptionsPropSheet sheet;
        sheet.show();
        // Both import pages exist but stay hidden, and none of the six listed page titles mentions
        // Import.
        QCOMPARE(sheet.PageCount(), 6);
        QVERIFY(sheet.ImportSettingsPage() && !sheet.ImportSettingsPage()->isVisible());
        QVERIFY(sheet.Import2SettingsPage() && !sheet.Import2SettingsPage()->isVisible());
        for (int i = 0; i < sheet.PageCount(); ++i)
            QVERIFY(!sheet.Page(i)->Title().contains("Import"));
    }

    void importDlgOpensOptionsOnFifthPage()
    {
        ImportDlg dlg;
        dlg.show();
        int active = -1;
        // Runs when an OptionsPropSheet goes modal: it records the active page and rejects the
        // sheet so that the link's click returns. An index of 4 is the fifth page.
        ModalHelper::WhenModal("OptionsPropSheet", [&active](QWidget *w) {
            active = static_cast<OptionsPropSheet *>(w)->ActiveIndex();
            static_cast<QDialog *>(w)->reject();
        });
        QTest::mouseClick(Child<CMyHyperLink>(&dlg, "settingsLink"), Qt::LeftButton);
        QCOMPARE(active, 4);
    }

    void importStartDlgFormatAndLink()
    {
        RecordingLinks links;
        SetPageLinks(&links);
        ImportStartDlg dlg;
        dlg.show();
        QTest::mouseClick(Child<CMyHyperLink>(&dlg, "settingsLink"), Qt::LeftButton);
        // This is reset at once, so no later code reaches the stack object links.
        SetPageLinks(nullptr);
        QCOMPARE(links.urls, QStringList{"app:extended-profile"});
        QCOMPARE(Child<CMyHyperLink>(&dlg, "settingsLink")->toolTip(), QString("Click Here to view/change settings"));
        QVERIFY(Child<QRadioButton>(&dlg, "korvantRadio")->isChecked());
        ClickBox(&dlg, "carPartsRadio");
        ClickBox(&dlg, "okButton");
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.Format(), int(ImportStartDlg::CarParts));
    }

    void capProgressWindow_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("runs to the end") << false;
        QTest::newRow("cancelled mid-run") << true;
    }
    void capProgressWindow()
    {
        QFETCH(bool, cancel);
        TestApp::Options o;
        // The database slot gets a KVDatabase. The app from init is dropped before the new one is
        // made, so two never exist at once.
        o.extra = {{GlobalSlot::Database, [] { return std::make_unique<KVDatabase>(); }}};
        m_app.reset();
        m_app = std::make_unique<TestApp>(o);
        QVERIFY(theDatabase().init());
        const QString ref = theApp().GetDataFolder() + "ref";
        QVERIFY(QDir().mkpath(ref));
        auto write = [](const QString &path, const QByteArray &bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write(ref + "/parts-codes.csv", "1234;Door\r\n");
        write(ref + "/make-models.csv", "FOCUS;Ford\r\n");
        QByteArray dump = "year,model_name,inventory_number,retail_price,w,stock,conditions\r\n";
        // 200,000 rows keep the run going long enough to cancel it part way.
        const int rows = cancel ? 200000 : 300;
        // Rows differ only in their stock field, S0, S1 and so on. FOCUS and the part number's
        // leading 1234 match the two reference files written above.
        for (int i = 0; i < rows; ++i)
            dump += "2004,FOCUS,1234-L,5,1,S" + QByteArray::number(i) + ",NEW\r\n";
        const QString file = TestEnv::NewFolder(QStringLiteral("capdlg")) + "/INVENT.CAP";
        write(file, dump);

        QPointer<CapInvImportProgrDlg> dlg = new CapInvImportProgrDlg(file);
        dlg->show();
        // By the time show returns, the foreground run is busy.
        QVERIFY(ForegroundRun::IsBusy());
        if (cancel) {
            // Waits for some progress, so the cancel lands mid-run.
            QTRY_VERIFY(dlg->PercentText() != "0%");
            ClickBox(dlg, "cancelButton");
            // QPointer clears when the dialog is deleted, so cancelling must destroy the window.
            QTRY_VERIFY(!dlg);
            QTest::qWait(100);  // queued steps of the ending run find no window
            // A cancelled import keeps none of its rows in Inventory.
            QCOMPARE(theDatabase().Connection().Scalar("SELECT COUNT(*) FROM Inventory").toInt(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(dlg->PercentText(), QString("100%"), 20000);
            // The run is awaited, for up to 10 s, after the 100% text appears and before the rows
            // are counted.
            QVERIFY(dlg->Importer().WaitForRun(10000));
            QCOMPARE(theDatabase().Connection().Scalar("SELECT COUNT(*) FROM Inventory").toInt(), rows);
            // This path deletes the dialog itself; the cancelled one was already gone.
            delete dlg;
        }
        QVERIFY(!ForegroundRun::IsBusy());
        // Neither path may put up a message box.
        QCOMPARE(m_app->dialogs.log.Count("MessageBox|"), 0);
    }
};

KORVANT_TEST_MAIN(TestImportSettings)
#include "tst_importsettings.moc"
