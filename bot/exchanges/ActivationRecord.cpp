/*
 * Merges each activation's results into one mutex-guarded copy, then passes the record to the
 * windows through the bridge. Storing comes first, so a window created meanwhile can already read
 * the new parts. The caption helpers never touch that copy.
 */
#include "exchanges/ActivationRecord.h"

#include <mutex>

#include "database/upkeep/Schema.h"
#include "services/views/UiBridge.h"

std::optional<QString> windowCaptionOf(const ActivationRecord& record, QStringView window)
{
    if (!record.adaptation)
        return std::nullopt;
    std::optional<QString> found;
    for (const auto& [name, caption] : record.adaptation->windowCaptions) {
        // No break here: of two entries with the same name, the later one wins.
        if (name == window)
            found = caption;
    }
    return found;
}

namespace {

std::mutex lastMutex;
ActivationRecord last;

} // namespace

QString mainCaptionFor(const QString& caption, const QString& exchange)
{
    for (const QString& name : schema::BirzaList())
        if (!name.isEmpty() && caption.contains(name))
            return QString(caption).replace(name, exchange);
    return caption;
}

ActivationRecord lastActivationRecord()
{
    std::lock_guard lock(lastMutex);
    return last;
}

void applyActivationRecord(const ActivationRecord& record)
{
    {
        std::lock_guard lock(lastMutex);
        last.exchange = record.exchange;
        if (record.settingsView)
            last.settingsView = record.settingsView;
        if (record.adaptation)
            last.adaptation = record.adaptation;
        if (record.apiKeys)
            last.apiKeys = record.apiKeys;
    }
    // Runs outside the lock: a window calling lastActivationRecord on this thread while applying
    // the record would otherwise lock lastMutex twice.
    uiBridge().applyActivationRecord(record);
}
