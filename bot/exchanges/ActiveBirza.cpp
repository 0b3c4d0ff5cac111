/*
 * Reads the enabled exchange's name and hands out ids for emulated orders, both through accessor
 * definitions. An id's number is weighed against the order tables and an in-memory map of the
 * numbers issued in this run. One mutex covers the reads, the choice and the booking, so
 * concurrent callers cannot pick the same number. A failed read yields an empty id rather than a
 * guessed one.
 */
#include "exchanges/ActiveBirza.h"

#include "database/Accessor.h"

#include <map>
#include <mutex>
#include <optional>

namespace {

using accessor::Definition;

constexpr Definition ActiveBirza{
    .name = u"GetActiveBirza", .select = u"select NAMEBIRZA from BIRZA", .where = u"where ENABLEDBIRZA=:enablebirza"};

constexpr Definition emulationRead(QStringView select)
{
    return {.name = u"GetGenerateOrderIDEmulyation",
            .select = select,
            .report = DbReport::DetailOnly,
            .bandPairs = true,
            .bandReport = DbReport::PumpDetailOnly};
}

constexpr Definition OrderCount = emulationRead(u"select count(ORDERID) from ORDERBUY");
constexpr Definition UsedIds =
    emulationRead(u"select ORDERID from ORDERBUY where ORDERID like :used1 union select ORDERIDSELL from ORDERBUY "
                  u"where ORDERIDSELL like :used2 union select ORDERID from ORDERBUYSHORT where ORDERID like :used3 "
                  u"union select ORDERID from VIRTUALORDERS where ORDERID like :used4");

// Ids are booked after the order is placed, so the ones handed out in this run are remembered as well.
std::mutex idMutex;
// Highest number issued per letter, guarded by idMutex; a letter not met yet starts at 0 through
// operator[].
std::map<QChar, qint64> lastIssued;

// The number of an id "<letter><digits>"; none for any other text.
std::optional<qint64> idNumber(const QString& id, QChar letter)
{
    if (id.size() < 2 || id[0] != letter)
        return std::nullopt;
    bool ok = false;
    const qint64 number = QStringView(id).mid(1).toLongLong(&ok);
    // toLongLong also accepts a sign or leading space, so the digit check keeps out texts such as
    // "b-5" and "b+5"; an overflowing number already fails through ok.
    if (!ok || !id[1].isDigit())
        return std::nullopt;
    return number;
}

// The highest number used after the letter in the order tables; none after a failure.
std::optional<qint64> highestUsed(QChar letter, QStringView threadName)
{
    const QString pattern = QString(letter) + u'%';
    return accessor::read<std::optional<qint64>>(
        UsedIds, {{u"used1", pattern}, {u"used2", pattern}, {u"used3", pattern}, {u"used4", pattern}}, threadName,
        std::nullopt,
        [letter](fb::Query& q) {
            qint64 highest = 0;
            // The pattern also matches texts that merely begin with the letter; those count as 0
            // and cannot raise the maximum.
            for (; !q.eof(); q.next())
                highest = std::max(highest, idNumber(q.asString(0), letter).value_or(0));
            return std::optional<qint64>(highest);
        });
}

} // namespace

QString GetActiveBirza()
{
    return accessor::readText(ActiveBirza, {{u"enablebirza", u"Да"}}, u"Нет");
}

QString GetGenerateOrderIDEmulyation(const QString& threadName, const QString& orderType)
{
    const bool buy = orderType == u"buy";
    if (!buy && orderType != u"sell")
        return {};
    const QChar letter = buy ? u'b' : u's';

    // A name that is no pump thread counts 0 and looks up the used ids on the main pair.
    const bool known = threadName.isEmpty() || accessor::bandPair(threadName);
    const QStringView pairName = known ? QStringView(threadName) : QStringView();

    std::lock_guard lock(idMutex);
    std::optional<int> count = 0;
    if (known) {
        count = accessor::read<std::optional<int>>(OrderCount, {}, threadName, std::nullopt,
                                                   [](fb::Query& q) { return std::optional<int>(q.asInteger(0)); });
    }
    // No value means the read failed, which is kept apart from a true count of 0.
    if (!count)
        return {};
    const std::optional<qint64> used = highestUsed(letter, pairName);
    if (!used)
        return {};

    // With 7 rows a buy counts 8: if the highest known number is 5 the id is b8, but if it is 8
    // already the id becomes b9. A sell counts 7 from the same rows.
    const qint64 counted = buy ? qint64(*count) + 1 : qint64(*count);
    const qint64 highest = std::max(*used, lastIssued[letter]);
    const qint64 number = counted > highest ? counted : highest + 1;
    lastIssued[letter] = number;
    return QString(letter) + QString::number(number);
}

QString BoolToStrTrueFalse(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

namespace exchanges {

void forgetIssuedEmulationIds()
{
    std::lock_guard lock(idMutex);
    lastIssued.clear();
}

} // namespace exchanges
