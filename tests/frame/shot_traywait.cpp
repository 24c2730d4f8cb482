// The tray's menu on a real X server with a tray of the older protocol
// (trayer), right-clicked at generated moments of the waits of a compaction,
// a backup's snapshot (alone, and followed by its archive's progress window)
// and a restore's chain of waits (its gaps included): before a wait's box
// shows and after, the menu opens and its Exit ends the wait. A menu left
// open across the end of a wait whose box showed, or as a progress window
// comes, stays open: its Exit, chosen later, is not lost. The tray comes back once before,
// as a desktop's tray does when it restarts: Qt then makes the icon's window
// anew.

#include "TestEnv.h"

#include "app/ThreadWait.h"
#include "dialogs/ProgressDlg.h"
#include "dialogs/WaitBox.h"
#include "frame/CTrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

QWidget *IconWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0 && w->isVisible())
            return w;
    return nullptr;
}

// As the member clicks: through the X server, not into Qt's queue.
void Click(QPoint at, int button)
{
    QProcess::startDetached(QStringLiteral("xdotool"),
                            {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                             QStringLiteral("click"), QString::number(button)});
}

struct Step
{
    QString operation;  // empty: work between waits, no wait
    int ms;
    bool progress = false;  // a run's progress window, not a wait
};

} // namespace

class TrayWait : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void exitAtEveryMoment_data();
    void exitAtEveryMoment();

private:
    void StartTray();
    std::unique_ptr<QProcess> m_trayHost;
    std::unique_ptr<CWaitBox> m_waitUi;
    std::unique_ptr<CTrayIcon> m_tray;
    // The program's window, which a box hands the focus back to.
    std::unique_ptr<QMainWindow> m_main;
    bool m_shot = false;
};

void TrayWait::StartTray()
{
    m_trayHost = std::make_unique<QProcess>();
    m_trayHost->start(QStringLiteral("trayer"),
                      {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                       QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"),
                       QStringLiteral("120"), QStringLiteral("--height"), QStringLiteral("32")});
    QVERIFY2(m_trayHost->waitForStarted(), "trayer, the tray these clicks need, did not start");
}

void TrayWait::initTestCase()
{
    StartTray();
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    m_main = std::make_unique<QMainWindow>();
    m_main->setWindowTitle(QStringLiteral("Korvant"));
    m_main->setGeometry(40, 60, 700, 500);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    m_waitUi = std::make_unique<CWaitBox>();
    m_tray = std::make_unique<CTrayIcon>();
    QVERIFY(m_tray->Add(QStringLiteral("Korvant")));
    QTRY_VERIFY_WITH_TIMEOUT(IconWindow(), 10000);
    const QPointer<QWidget> first = IconWindow();
    // The desktop's tray restarts: the icon comes back in a window Qt makes anew.
    m_trayHost->terminate();
    QVERIFY(m_trayHost->waitForFinished());
    StartTray();
    QTRY_VERIFY_WITH_TIMEOUT(IconWindow() && IconWindow() != first.data(), 10000);
    // Docked and drawn before the first click.
    QTest::qWait(1000);
    connect(m_tray->Action(CTrayIcon::Exit), &QAction::triggered, this, [] { CancelForegroundWaits(); });
}

void TrayWait::cleanupTestCase()
{
    m_tray.reset();
    m_waitUi.reset();
    m_main.reset();
    m_trayHost->terminate();
    m_trayHost->waitForFinished();
}

void TrayWait::exitAtEveryMoment_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("moment");
    // From the menu showing to the click on its Exit.
    QTest::addColumn<int>("exitAfter");
    const QList<QPair<const char *, QList<Step>>> commands{
        {"compaction", {{QStringLiteral("Compacting the database..."), 2500}}},
        {"backup's snapshot", {{QStringLiteral("Backing up data..."), 2500}}},
        // The snapshot's wait, then the archive's progress window.
        {"backup",
         {{QStringLiteral("Backing up data..."), 900}, {QStringLiteral("Backing up data..."), 1500, true}}},
        // About a second each, with work between them that has no wait.
        {"restore",
         {{QStringLiteral("Checking the backup..."), 900},
          {QString(), 150},
          {QStringLiteral("Waiting for the synchronization to end..."), 900},
          {QString(), 150},
          {QStringLiteral("Checking the restored data..."), 900}}},
    };
    for (const auto &[command, steps] : commands) {
        for (int moment : {0, 100, 300, 450, 600, 950, 1150, 1400, 2000})
            QTest::addRow("%s, %d ms", command, moment) << steps << moment << 0;
        // The menu opens over each wait's box shortly before that wait ends,
        // and its Exit is chosen after: in what follows (a progress window
        // showing), or once it is over.
        int end = 0;
        for (const Step &step : steps) {
            end += step.ms;
            if (!step.operation.isEmpty() && !step.progress)
                QTest::addRow("%s, menu open as \"%s\" ends", command, qPrintable(step.operation))
                    << steps << end - 350 << 700;
        }
    }
}

void TrayWait::exitAtEveryMoment()
{
    QFETCH(QList<Step>, steps);
    QFETCH(int, moment);
    QFETCH(int, exitAfter);
    const auto cleared = qScopeGuard([] { ClearForegroundWaitsCancelled(); });
    // The member works in the window when the command starts.
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    QWidget *icon = IconWindow();
    QVERIFY(icon);
    const QPoint iconAt = icon->mapToGlobal(icon->rect().center());
    QMenu *menu = m_tray->Menu();
    QElapsedTimer clock;
    QTimer rightClick;
    rightClick.setSingleShot(true);
    connect(&rightClick, &QTimer::timeout, [&] { Click(iconAt, 3); });
    qint64 menuAt = -1;
    qint64 exitAt = -1;
    const QMetaObject::Connection exitSeen = connect(m_tray->Action(CTrayIcon::Exit), &QAction::triggered, this,
                                                     [&] { exitAt = clock.elapsed(); });
    const auto exitUnseen = qScopeGuard([&] { disconnect(exitSeen); });
    QTimer exitClick;
    exitClick.setSingleShot(true);
    connect(&exitClick, &QTimer::timeout, [&] {
        Click(menu->mapToGlobal(menu->actionGeometry(m_tray->Action(CTrayIcon::Exit)).center()), 1);
    });
    QTimer menuWatch;
    menuWatch.setInterval(20);
    connect(&menuWatch, &QTimer::timeout, [&] {
        if (menuAt >= 0 || !menu->isVisible())
            return;
        menuAt = clock.elapsed();
        if (!m_shot) {
            m_shot = true;
            QDir().mkpath(QStringLiteral(KORVANT_SCREENSHOT_DIR));
            QApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(KORVANT_SCREENSHOT_DIR) +
                                                              QStringLiteral("/tray-menu-during-a-wait.png"));
        }
        exitClick.start(exitAfter);
    });

    clock.start();
    rightClick.start(moment);
    menuWatch.start();
    QStringList run;
    for (const Step &step : steps) {
        if (ForegroundWaitsCancelled())
            break;
        QElapsedTimer length;
        length.start();
        if (step.operation.isEmpty()) {
            // Work between waits serves the events as any run does: the loop
            // of the wait that follows, or of the caller.
            QTest::qWait(step.ms);
            continue;
        }
        if (step.progress) {
            // As a run pumps its progress window; Exit stops it.
            run << step.operation + QStringLiteral(" (progress)");
            CProgressDlg progress;
            progress.SetStatus(step.operation);
            progress.SetRange(0, step.ms);
            progress.SetStep(20);
            QVERIFY(progress.Create());
            while (length.elapsed() < step.ms && !ForegroundWaitsCancelled()) {
                progress.StepIt();
                QThread::msleep(20);
            }
            progress.DestroyWindow();
            continue;
        }
        run << step.operation;
        WaitSpec spec;
        spec.operation = step.operation;
        WaitOnMain([&] { return length.elapsed() >= step.ms; }, spec);
    }
    const qint64 ended = clock.elapsed();
    // The clicks go through other processes: on a busy machine the Exit may
    // come after the command, which the menu standing open must not lose.
    // Every click lands within the row, so none falls into the next one.
    const bool exitCame = QTest::qWaitFor([&] { return exitAt >= 0; }, 6000);
    menuWatch.stop();
    // A menu the Exit missed stays open over the next row.
    menu->hide();
    QVERIFY2(menuAt >= 0, qPrintable(QStringLiteral("no menu for a right click at %1 ms").arg(moment)));
    // Not held back until the wait ends: a single wait lasts over a second
    // past most of these clicks.
    QVERIFY2(menuAt - moment < 1200,
             qPrintable(QStringLiteral("the menu showed %1 ms after the right click").arg(menuAt - moment)));
    QVERIFY2(exitCame && ForegroundWaitsCancelled(),
             qPrintable(QStringLiteral("the menu's Exit was lost (menu at %1 ms, Exit clicked %2 ms later; "
                                       "waits run: %3; the command ended at %4 ms)")
                            .arg(menuAt)
                            .arg(exitAfter)
                            .arg(run.join(QStringLiteral(", ")))
                            .arg(ended)));
    // Chosen while the command ran, the Exit ends it at once.
    if (exitAt <= ended)
        QVERIFY2(ended - exitAt < 1000, qPrintable(QStringLiteral("ended %1 ms after the Exit").arg(ended - exitAt)));
}

KORVANT_TEST_MAIN(TrayWait)
#include "shot_traywait.moc"
