// A test program that ends the way PASSRULE_CASE says, for the pass rule's
// own check (check.sh): to its end, failing, or cut short with status 0, by
// the program's last-resort exit or by the signal's watchdog (armed by a
// shutdown begun on the window's thread, or by the handler while that thread
// is held).

#include "TestEnv.h"

#include "app/HardExit.h"
#include "application/TerminationSignals.h"
#include "frame/SignalShutdown.h"

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

class CutShort : public QObject
{
    Q_OBJECT
private slots:
    void first() { QVERIFY(true); }
    void second()
    {
        const QByteArray how = qgetenv("PASSRULE_CASE");
        if (how == "exit0")
            ::_exit(0);
        if (how == "skip")
            ::_exit(77);
        if (how == "fail")
            QFAIL("failed on purpose");
        if (how == "hardexit")
            HardExit();
        if (how == "signalguard") {
            // A shutdown that never ends: the window's thread stays stuck
            // until the guard ends the process.
            SignalShutdown shutdown(nullptr, nullptr);
            shutdown.Begin(SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(60));
            QFAIL("the signal's guard did not end the process");
        }
        if (how == "signalheld") {
            // The signal comes while the window's thread is held and serves
            // no events: only what the handler itself armed can end it.
            TerminationSignals termination;
            ::raise(SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(60));
            QFAIL("the signal's guard did not end the process");
        }
    }
    void third() { QVERIFY(true); }
};

KORVANT_TEST_MAIN(CutShort)
#include "cutshort.moc"
