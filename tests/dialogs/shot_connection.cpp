// Under a real display (xvfb-run): the Connection page of the options with
// the unencrypted addresses agreed to, and the login box that keeps
// automatic login for such an address; saved to the build's screenshots
// folder and checked not to be blank, with the controls inside the window.

#include "TestApp.h"
#include "TestEnv.h"

#include "app/XSettings.h"
#include "dialogs/LoginDlg.h"
#include "dialogs/OptionsPropSheet.h"
#include "net/XRequest.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QSet>
#include <QtTest/QtTest>

namespace {

// Waits until the window is exposed, checks that every visible widget of this window lies wholly
// inside it, and saves a grab as name.png in the screenshots folder. It then fails if a sparse
// sample of the grab holds 10 colours or fewer, as a blank or single-colour window would.
void SaveAndCheck(QWidget &window, const QString &name)
{
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100);
    const QRect inside = window.rect();
    for (const QWidget *w : window.findChildren<QWidget *>()) {
        // Widgets in another top-level window, such as a popup, have their own coordinates and are
        // skipped, as are hidden ones.
        if (!w->isVisible() || w->window() != &window)
            continue;
        const QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
        QVERIFY2(inside.contains(r), qPrintable(w->objectName() + " outside the window"));
    }
    const QImage image = window.grab().toImage();
    QDir().mkpath(QStringLiteral(KORVANT_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(KORVANT_SCREENSHOT_DIR "/%1.png").arg(name)));
    QSet<QRgb> colours;
    // This samples every fourth pixel each way: a 400x300 grab gives 100 x 75 = 7,500 samples.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    QVERIFY2(colours.size() > 10, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));
}

} // namespace

class ShotConnection : public QObject
{
    Q_OBJECT
private slots:
    void connectionPage()
    {
        TestApp app;
        // Exactly these two addresses are agreed to, so the page's list must hold two entries.
        XRequest::AllowInClear(QStringLiteral("http://192.0.2.7:8080/kv"));
        XRequest::AllowInClear(QStringLiteral("http://market.example/kvp"));
        OptionsPropSheet sheet;
        sheet.show();
        sheet.SetActivePage(OptionsPropSheet::Connection);
        auto *list = sheet.Page(OptionsPropSheet::Connection)->findChild<QListWidget *>("unencryptedList");
        QVERIFY(list);
        QCOMPARE(list->count(), 2);
        list->setCurrentRow(0);
        SaveAndCheck(sheet, QStringLiteral("options-connection"));
    }

    void loginKeepsAutoLogin()
    {
        TestApp app;
        theApp().GetSession().SetPassportId(QStringLiteral("P-1001"));
        // The server address is one of the plain-http ones, with automatic login on and a stored
        // password; the dialog must then show its savedNotSentNote label.
        theSettings().SetString(Setting::ServerURL, QStringLiteral("http://192.0.2.7:8080/kv"));
        theSettings().SetInt(Setting::AutoLogin, 1);
        theSettings().SetString(Setting::Password, QStringLiteral("stored-pass"));
        CLoginDlg dlg(2);
        dlg.show();
        QVERIFY(dlg.findChild<QLabel *>("savedNotSentNote"));
        SaveAndCheck(dlg, QStringLiteral("login-unencrypted-autologin"));
    }
};

KORVANT_TEST_MAIN(ShotConnection)
#include "shot_connection.moc"
