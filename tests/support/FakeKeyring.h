#pragma once

// A keyring store the test drives: locked for reads and for writes apart, a
// Secret Service that is not on the bus, one entry's write failing. Installed
// for the life of the object (the keyring turned on); the calls still run on
// the keyring's thread, as the desktop's do.

#include "app/Keyring.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <mutex>

class FakeKeyring
{
public:
    struct State : Keyring::Store
    {
        std::mutex mutex;
        QHash<QString, QByteArray> entries;
        // What the next calls meet.
        bool onBus = true;
        bool readsLocked = false;   // entries look absent, a collection reads locked
        bool writesLocked = false;  // a write's unlock prompt is refused
        QHash<QString, Keyring::Answer> failWrite;  // a write of this entry answers so
        QStringList writes;  // the entries written, in order

        Keyring::Answer Run(Keyring::Op op, const QString &key, const QByteArray &value, QByteArray *data,
                            QString *why) override
        {
            std::lock_guard lock(mutex);
            if (!onBus) {
                *why = QStringLiteral("no keyring backend");
                return Keyring::Answer::Failed;
            }
            switch (op) {
            case Keyring::Op::Read:
                if (readsLocked || !entries.contains(key))
                    return Keyring::Answer::NoEntry;
                *data = entries.value(key);
                return Keyring::Answer::Ok;
            case Keyring::Op::Write:
                writes << key;
                if (failWrite.contains(key)) {
                    *why = QStringLiteral("the write failed");
                    return failWrite.value(key);
                }
                if (writesLocked) {
                    *why = QStringLiteral("the unlock prompt was dismissed");
                    return Keyring::Answer::Denied;
                }
                entries.insert(key, value);
                return Keyring::Answer::Ok;
            case Keyring::Op::Remove:
                if (!readsLocked)
                    entries.remove(key);
                return Keyring::Answer::Ok;
            }
            return Keyring::Answer::Failed;
        }
        bool OnBus() override
        {
            std::lock_guard lock(mutex);
            return onBus;
        }
        bool AnyLocked() override
        {
            std::lock_guard lock(mutex);
            return readsLocked;
        }
    };

    FakeKeyring() : m_state(std::make_shared<State>())
    {
        Keyring::SetEnabled(true);
        Keyring::SetStore(m_state);
    }
    ~FakeKeyring()
    {
        Keyring::SetStore(nullptr);
        Keyring::SetEnabled(qgetenv("KORVANT_KEYRING") != "off");
    }
    FakeKeyring(const FakeKeyring &) = delete;
    FakeKeyring &operator=(const FakeKeyring &) = delete;

    // Changes what the next calls meet: `fake.Set([](State &s) { s.readsLocked = true; })`.
    template <typename F>
    void Set(F change)
    {
        std::lock_guard lock(m_state->mutex);
        change(*m_state);
    }
    template <typename R, typename F>
    R Get(F read)
    {
        std::lock_guard lock(m_state->mutex);
        return read(*m_state);
    }

private:
    std::shared_ptr<State> m_state;
};
