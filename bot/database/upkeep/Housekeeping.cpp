/*
 * Deletes rows past their age from one of two tables and words the result for the user. A call
 * takes its age limit from the settings, turns it into one cutoff time, counts the rows up to that
 * time and runs the DELETE only when there are some. Both statements and their commits run inside
 * one runRoutine call, and the number the DELETE reports goes to staleRecordsNoun for the matching
 * Russian word form.
 */
#include "database/upkeep/Housekeeping.h"

#include "core/Core.h"
#include "core/DateTimeText.h"
#include "database/Accessor.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

#include <stdexcept>

namespace {

constexpr qint64 DayMsecs = 24LL * 60 * 60 * 1000;

int wholeDays(QStringView key, QStringView defaultValue)
{
    const QString text = GetConfValue(conf::section::HouseKeeping, key, defaultValue);
    bool ok = false;
    // Spaces around the number pass, so " 7 " gives 7, while "7.5" or an empty text leaves ok
    // false and throws before any cutoff exists.
    const int days = text.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument("BotHousekeeping: " + key.toString().toStdString() + " \"" + text.toStdString() +
                                    "\" is not a whole number");
    return days;
}

core::DateTime dateTime(const QString& text)
{
    const std::optional<core::DateTime> value = core::parseDateTime(text.toStdString());
    if (!value)
        throw std::invalid_argument("BotHousekeeping: \"" + text.toStdString() + "\" is not a date-time");
    return *value;
}

} // namespace

QString BotHousekeeping(const QString& exchange, qint16 mode)
{
    const QString exchangeTime = TimeBirza.get();
    // The exchange time gates both modes, although mode 1 reckons from local time: the log is not
    // cleared either until that time is known.
    if (exchangeTime.isEmpty() || (mode != 0 && mode != 1))
        return {};
    const bool prices = mode == 0;
    const int days =
        prices ? wholeDays(conf::key::DaysHouseKeeping, u"7") : wholeDays(conf::key::DaysHouseKeepingLog, u"30");
    const core::DateTime base = dateTime(prices ? exchangeTime : QString::fromStdString(core::GetDate()));
    // DayMsecs is 64-bit, so the product is too: 30 days make 2,592,000,000 ms, more than a 32-bit
    // int holds. With 7 days, 15 March 12:00 gives 8 March 12:00, and a row of exactly that time
    // goes as well.
    const QString cutoff =
        QString::fromStdString(core::formatDateTime(core::fromNaiveMsecs(core::toNaiveMsecs(base) - days * DayMsecs)));

    const QStringList count =
        prices ? QStringList{QStringLiteral("select count(VALUTNAYAPARA) from PRICECHANGEOVERTIME"),
                             QStringLiteral("where DATETIME<=:date AND BIRZA=:birza AND NOT_DELETE='FALSE'")}
               : QStringList{QStringLiteral("select count(TYPELOG) from LOGGING"),
                             QStringLiteral("where DATETIMELOCAL<=:date")};
    const QString remove =
        prices ? QStringLiteral("DELETE from PRICECHANGEOVERTIME where DATETIME<=:date AND BIRZA=:birza AND "
                                "NOT_DELETE='FALSE'")
               : QStringLiteral("DELETE from LOGGING where DATETIMELOCAL<=:date");
    // One binding serves both statements, so they select by the same cutoff; the log statements
    // have no :birza parameter, hence the test.
    const auto bind = [&](fb::Query& q) {
        q.setParam(u"date", cutoff);
        if (prices)
            q.setParam(u"birza", exchange);
    };

    // The report gives what the DELETE removed: rows may age out between the count and the deletion.
    qint64 deleted = 0;
    const bool done = accessor::runRoutine(TDM::Q::QueryTheadHousekeeping, {.tag = procedureTag(u"BotHousekeeping")},
                                           [&](fb::Query& q, fb::Transaction& t) {
                                               accessor::execLines(q, count, bind);
                                               const qint64 found = q.asInt64(0);
                                               if (t.active())
                                                   t.commit();
                                               q.close();
                                               if (found == 0)
                                                   return;
                                               accessor::execLines(q, {remove}, bind);
                                               deleted = q.rowsAffected();
                                               if (t.active())
                                                   t.commit();
                                               q.close();
                                           });
    // A count taken from the DELETE is dropped here when the routine did not finish, for instance
    // when its commit failed.
    if (!done || deleted <= 0)
        return {};
    return QStringLiteral("Housekeeping: удалено из БД ") + QString::number(deleted) + u' ' +
           housekeeping::staleRecordsNoun(deleted) + (prices ? QString() : QStringLiteral(" лога"));
}

namespace housekeeping {

QString staleRecordsNoun(qint64 count)
{
    const qint64 lastTwo = count % 100;
    const qint64 last = count % 10;
    // The teens come first because their last digit misleads: 11 ends in 1 and 112 in 2, yet both
    // take this form. 21 passes on to the singular, while 0 and 5 reach the last return.
    if (lastTwo >= 11 && lastTwo <= 14)
        return QStringLiteral("устаревших записей");
    if (last == 1)
        return QStringLiteral("устаревшая запись");
    if (last >= 2 && last <= 4)
        return QStringLiteral("устаревшие записи");
    return QStringLiteral("устаревших записей");
}

} // namespace housekeeping
