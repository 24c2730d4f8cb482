#pragma once

// The time from asking the database's background reader for a piece of work
// to its end being known back on this thread, the event loop running
// meanwhile. A bare baseline timed this way runs on the very thread the
// program's read runs on: on a virtual machine one core can run half as fast
// as another for seconds, and a baseline on the window's thread would then
// measure the cores, not the work.

#include "db/BackgroundReads.h"
#include "db/KVDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>

#include <functional>

inline double AskedToBackMs(const std::function<void()> &work)
{
    QObject receiver;
    // A loop of its own: the application's quit would close its windows
    // (the list under measure among them), and a closed list paints nothing.
    QEventLoop loop;
    QElapsedTimer clock;
    double ms = 0;
    clock.start();
    theDatabase().Background().Post<bool>(
        QStringLiteral("bare"), &receiver,
        [work] {
            work();
            return true;
        },
        [&](bool) {
            ms = clock.nsecsElapsed() / 1e6;
            loop.quit();
        });
    loop.exec();
    return ms;
}
