#include "services/log/OnceLines.h"

#include <QtCore/qset.h>

#include "services/Guarded.h"

namespace oncelines {

namespace {

Guarded<QSet<QString>> told;

} // namespace

bool firstTime(const QString& key)
{
    return told.with([&](QSet<QString>& keys) {
        if (keys.contains(key))
            return false;
        keys.insert(key);
        return true;
    });
}

void forget(const QString& key)
{
    told.with([&](QSet<QString>& keys) { keys.remove(key); });
}

void beginPeriod()
{
    told.with([](QSet<QString>& keys) { keys.clear(); });
}

} // namespace oncelines
