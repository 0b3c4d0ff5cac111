#include "ui/main/ModelFollower.h"

ModelFollower::ModelFollower(std::function<void()> update, QObject* parent)
    : QObject(parent), m_update(std::move(update))
{
}

void ModelFollower::changed()
{
    if (m_pending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first: a write during the update posts the next one.
            m_pending = false;
            ++m_updates;
            m_update();
        },
        Qt::QueuedConnection);
}
