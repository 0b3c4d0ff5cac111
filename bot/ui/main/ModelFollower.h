#pragma once
// Lets a window follow a Watched model: any number of writes between two turns of the event loop give one queued
// update on the GUI thread. Lives on the GUI thread; changed() is called by writer threads under the model's lock
// and only sets a flag and posts one event.

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>

#include "services/Watched.h"

class ModelFollower final : public QObject, public WatchListener
{
public:
    explicit ModelFollower(std::function<void()> update, QObject* parent = nullptr);

    void changed() override;
    // Updates run so far (for the benchmark and tests).
    std::uint64_t updates() const { return m_updates; }

private:
    std::function<void()> m_update;
    std::atomic<bool> m_pending{false};
    std::atomic<std::uint64_t> m_updates{0};
};
