#pragma once

#include "app/ThreadWait.h"

#include <QStringList>

#include <functional>

// The window's wait, installed for its lifetime: each wait's operation is
// recorded and, while `cancel` is set, cancelled as soon as it begins.
struct RecordingWaits : IWaitUi
{
    explicit RecordingWaits(bool cancel = false) : cancel(cancel) { SetWaitUi(this); }
    ~RecordingWaits() override { SetWaitUi(nullptr); }
    RecordingWaits(const RecordingWaits &) = delete;
    RecordingWaits &operator=(const RecordingWaits &) = delete;
    void Begin(const QString &operation, std::function<void()> cancelWait) override
    {
        begun << operation;
        if (cancel && cancelWait)
            cancelWait();
    }
    void End() override {}
    bool cancel;
    QStringList begun;
};
