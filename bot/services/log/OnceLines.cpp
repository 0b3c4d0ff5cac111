#include "services/log/OnceLines.h"

#include <QtCore/qhash.h>

#include "services/Guarded.h"

namespace oncelines {

namespace {

Guarded<QHash<QString, QString>> toldStates; // the state last told, by key

} // namespace

bool firstTime(const QString& key)
{
    return toldStates.with([&](QHash<QString, QString>& states) {
        if (states.contains(key))
            return false;
        states.insert(key, QString());
        return true;
    });
}

bool changed(const QString& key, const QString& state)
{
    return toldStates.with([&](QHash<QString, QString>& states) {
        const auto found = states.constFind(key);
        if (found != states.cend() && *found == state)
            return false;
        states.insert(key, state);
        return true;
    });
}

bool told(const QString& key)
{
    return toldStates.with([&](QHash<QString, QString>& states) { return states.contains(key); });
}

void forget(const QString& key)
{
    toldStates.with([&](QHash<QString, QString>& states) { states.remove(key); });
}

void beginPeriod()
{
    toldStates.with([](QHash<QString, QString>& states) { states.clear(); });
}

} // namespace oncelines
