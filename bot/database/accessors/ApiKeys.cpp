/*
 * Reads the exchanges' API keys and secrets from the table API and opens their sealed form, and
 * seals new values before they are stored. Both readers pass the stored text through opened, which
 * turns every failure into an empty text and limits how often it is logged. The marks for what was
 * already logged are shared by all threads and last until the program ends.
 */
#include "database/accessors/ApiKeys.h"

#include "database/Accessor.h"
#include "platform/Seal.h"
#include "services/log/Log.h"

#include <QtCore/qset.h>

#include <atomic>
#include <mutex>

namespace {

using accessor::Definition;

constexpr Definition ApiKey{.name = u"GetAPIKey",
                            .select = u"select K from API",
                            .where = u"where BIRZA=:birza",
                            .pair = TDM::Q::QueryFormSelect};
constexpr Definition ApiSecret{.name = u"GetAPISecret",
                               .select = u"select S from API",
                               .where = u"where BIRZA=:birza",
                               .pair = TDM::Q::QueryFormSelect};

std::atomic<bool> keyFileLogged{false};
std::mutex exchangesMutex;
QSet<QString> exchangesLogged;

void logKeyFile(const platform::SealResult& result)
{
    // exchange returns the previous value, so exactly one caller logs, even when several threads
    // fail together. Reading and sealing share this mark.
    if (!keyFileLogged.exchange(true))
        AddLog(QStringLiteral("ОШИБКА! Файл ключа шифрования ключей API не принят: %1"), {result.problem});
}

QString opened(const QString& stored, const QString& birza)
{
    const platform::SealResult result = platform::open(stored);
    switch (result.status) {
    case platform::SealStatus::Ok:
        return result.text;
    case platform::SealStatus::KeyRefused:
    case platform::SealStatus::KeyFailed:
        logKeyFile(result);
        return {};
    case platform::SealStatus::NoKey:
    case platform::SealStatus::DoesNotOpen:
        break;
    }
    bool first = false;
    {
        // Lookup and insertion happen under one lock, so two threads cannot both be first. Key and
        // secret share the set, so an exchange where both fail gets one line.
        std::lock_guard lock(exchangesMutex);
        first = !exchangesLogged.contains(birza);
        exchangesLogged.insert(birza);
    }
    if (first)
        AddLog(QStringLiteral("ОШИБКА! Ключи API биржи %1 не расшифровываются на этом компьютере. "
                              "Введите ключи API заново"),
               {birza});
    return {};
}

} // namespace

QString GetAPIKey(const QString& birza)
{
    return opened(accessor::readText(ApiKey, {{u"birza", birza}}), birza);
}

QString GetAPISecret(const QString& birza)
{
    return opened(accessor::readText(ApiSecret, {{u"birza", birza}}), birza);
}

std::optional<QString> SealApiValue(const QString& plain)
{
    if (plain.isEmpty())
        return QString();
    const platform::SealResult result = platform::seal(plain);
    // Nothing but Ok yields a text, so a caller that gets no value must not store plain in its
    // place.
    if (result.status != platform::SealStatus::Ok) {
        logKeyFile(result);
        return std::nullopt;
    }
    return result.text;
}
