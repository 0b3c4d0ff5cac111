/*
 * Watches a band's pairs for a price rise worth entering. Each pair has a window of four candle
 * slots, 0 to 3, in its PUMP row; a pass stores at most one candle per pair, and once the window
 * is full it compares the current price with the stored closes. An entry marks the pair and raises
 * the band's active flag; otherwise the pair's check count is taken further or the window slides.
 * Windows and thresholds are read in bulk and trusted only while no later write touched their
 * columns, else single statements answer. The pass shares one transaction, which must be committed
 * before the exchange's clock is asked and before the flag is raised.
 */
#include "pump/PumpDetection.h"

#include <QtCore/qhash.h>
#include <QtCore/qset.h>

#include <array>
#include <functional>
#include <optional>

#include "core/Clock.h"
#include "core/DateTimeText.h"
#include "database/Accessor.h"
#include "database/AccessorPrefetch.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/PumpAccessors.h"
#include "database/accessors/PumpTableAccessors.h"
#include "database/fb/Counters.h"
#include "database/fb/Query.h"
#include "database/upkeep/Schema.h"
#include "exchanges/ExchangeClock.h"
#include "positions/StopLossCommon.h"
#include "pump/PumpSettings.h"
#include "pump/PumpStreams.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/log/LogText.h"
#include "trading/pumpstate/PumpBands.h"

namespace pump {

namespace {

// Its two parameters are the ones bindPair fills, so the names here and there must agree.
const QString WherePair = QStringLiteral("where VALUTNAYAPARA=:valpar AND BIRZA=:birza");
constexpr int ShiftTries = 10;
// One more than the last slot number: as a slot value it says that no slot is left to fill.
constexpr int FullWindow = 4;
constexpr int DefaultNextPumpMinutes = 30;

DbFailureSite siteOf(const QString& threadName, QString tag)
{
    DbFailureSite site;
    site.tag = std::move(tag);
    site.report = DbReport::PumpDetailOnly;
    site.threadName = threadName;
    site.separator = QStringLiteral(". ");
    return site;
}

void bindPair(fb::Query& q, const QString& pair, const QString& exchange)
{
    q.setParam(u"valpar", pair);
    q.setParam(u"birza", exchange);
}

// A stored text, or NULL for an empty one.
void bindText(fb::Query& q, QStringView name, const QString& value)
{
    if (value.isEmpty())
        q.setParamNull(name);
    else
        q.setParam(name, value);
}

std::optional<QString> field(fb::Query& q, int index)
{
    // A row that does not exist and a column that is NULL look the same to the caller.
    if (q.eof() || q.isNull(index))
        return std::nullopt;
    return q.asString(index);
}

// Reads `columns` of the pair's row; none after a failure (its detail line is written), NULL values as none.
template <std::size_t N>
std::optional<std::array<std::optional<QString>, N>>
readRow(TDM::Q pairOfBand, DbFailureSite site, const QString& select, const QString& pair, const QString& exchange)
{
    // A pair without a row gives an array of empty fields and not a failure; only a failed
    // statement makes the outer result empty.
    std::array<std::optional<QString>, N> values;
    const bool ok = accessor::runQuery(
        pairOfBand, std::move(site), {select, QStringLiteral("from PUMP"), WherePair},
        [&](fb::Query& q) { bindPair(q, pair, exchange); },
        [&](fb::Query& q) {
            for (std::size_t i = 0; i < N; ++i)
                values[i] = field(q, static_cast<int>(i));
        });
    if (!ok)
        return std::nullopt;
    return values;
}

std::optional<double> number(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return numbers::tryParse(*text);
}

// A value of the pump log's own text: escaped like an outside fragment.
QString escaped(const QString& value)
{
    return logtext::withOutside(QStringLiteral("%1"), {value}, true);
}

int nextPumpMinutes(const QString& threadName)
{
    const QString value = GetConfValue(conf::section::core, conf::key::NextPumpValue, u"30");
    bool ok = false;
    const int minutes = value.toInt(&ok);
    // Values such as "abc", "-5" or "70000" are logged and replaced by 30. Zero is accepted, and
    // the check for a repeated entry then stops only an entry whose elapsed time is not above 0
    // whole seconds.
    if (ok && minutes >= 0 && minutes <= 65535)
        return minutes;
    AddLogPump(threadName + QStringLiteral(". ОШИБКА! Значение NextPumpValue %1 не является числом минут от 0 до "
                                           "65535, взято 30"),
               {value});
    return DefaultNextPumpMinutes;
}

std::optional<QString> keyOf(const QString& value)
{
    // No key means that this text cannot be matched in a set, and the callers then fall back to a
    // single statement. The view is copied, so the key does not depend on how long `value` lives.
    const std::optional<QStringView> key = accessor::prefetch::keyView(value);
    return key ? std::optional<QString>(key->toString()) : std::nullopt;
}

// Rows read set-wise by key: a key with more than one row is not served (the single statement takes its first row,
// which the set cannot tell), a key without a row is served as none.
class KeyedRows
{
public:
    // False after a failure; only the rows `keep` takes (by key) are held.
    bool load(const QString& threadName, const QStringList& lines,
              std::initializer_list<std::pair<QStringView, QString>> params, const QSet<QString>* keep = nullptr)
    {
        // The old rows go first, so a failed read leaves nothing that could be taken for current
        // data.
        m_rows.clear();
        // Taken before the read: a write that lands while the rows are being fetched gets a later
        // number, so the set counts as stale instead of hiding that write.
        m_generation = fb::writeGeneration();
        const auto rows = readPumpRowsQuietly(threadName, lines, params, [&](const QString& key) {
            const std::optional<QString> k = keyOf(key);
            return k && (!keep || keep->contains(*k));
        });
        m_loaded = rows.has_value();
        if (!rows)
            return false;
        // The first column is the key and is cut off, so field 0 of a held row is the second
        // column of the select. The dereferences rely on the filter above, which takes only rows
        // whose key can be told.
        for (const PumpRow& row : *rows)
            m_rows[*keyOf(*row.front())].push_back(PumpRow(row.begin() + 1, row.end()));
        return true;
    }
    bool loaded() const { return m_loaded; }
    std::uint64_t generation() const { return m_generation; }
    // The key's one row (all fields none when it has none); none when it cannot be told, or after a failed read.
    std::optional<PumpRow> row(const QString& key, std::size_t fields) const
    {
        const std::optional<QString> k = keyOf(key);
        if (!m_loaded || !k)
            return std::nullopt;
        const auto found = m_rows.constFind(*k);
        // The missing row is returned as a row of empty fields, the same shape as a stored row
        // full of NULLs, so callers need no third case.
        if (found == m_rows.cend())
            return PumpRow(fields);
        if (found->size() != 1)
            return std::nullopt;
        return found->front();
    }

private:
    QHash<QString, std::vector<PumpRow>> m_rows;
    std::uint64_t m_generation = 0;
    bool m_loaded = false;
};

// The columns of a pair's window in its PUMP row, in the order the pass reads them (after the pair's name).
enum WindowColumn : std::size_t {
    // The order is bound twice: it follows WindowSelect without its first column, and PairWindow
    // adds a slot number to Close0, Time0 and Msec0, so each of these runs must stay unbroken and
    // ascending.
    Close0,
    Close1,
    Close2,
    Close3,
    Volume1,
    Volume2,
    Volume3,
    Time0,
    Time1,
    Time2,
    Time3,
    CheckCount,
    Msec0, // milliseconds of Time0 .. Time2: a time with them equals no whole-second text
    Msec1,
    Msec2,
    // Not a column but their number, 15, used as the size of the row that stands for a pair
    // without one.
    WindowColumns
};
const QString WindowSelect = QStringLiteral(
    "select VALUTNAYAPARA,CLOSEPRICE0,CLOSEPRICE,CLOSEPRICE2,CLOSEPRICE3,VOLUME,VOLUME2,VOLUME3,DATETIMECHECK0,"
    "DATETIMECHECK,DATETIMECHECK2,DATETIMECHECK3,CHECKCLINECOUNT,extract(millisecond from DATETIMECHECK0),"
    "extract(millisecond from DATETIMECHECK),extract(millisecond from DATETIMECHECK2) from PUMP");
// What a write must not have touched since the read for the window to stand for the single reads.
const QStringList WindowWrites = {
    QStringLiteral("VALUTNAYAPARA"),  QStringLiteral("BIRZA"),          QStringLiteral("CLOSEPRICE0"),
    QStringLiteral("CLOSEPRICE"),     QStringLiteral("CLOSEPRICE2"),    QStringLiteral("CLOSEPRICE3"),
    QStringLiteral("VOLUME"),         QStringLiteral("VOLUME2"),        QStringLiteral("VOLUME3"),
    QStringLiteral("DATETIMECHECK0"), QStringLiteral("DATETIMECHECK"),  QStringLiteral("DATETIMECHECK2"),
    QStringLiteral("DATETIMECHECK3"), QStringLiteral("CHECKCLINECOUNT")};

bool windowUnchangedSince(std::uint64_t generation)
{
    // A last write numbered 7 against a read of generation 7 was there before the read began, so
    // the window holds; a write numbered 8 came later and makes it stale.
    return fb::lastWriteTo(u"PUMP", WindowWrites) <= generation;
}

// A pair's window as read before its turn. Each value stands for the single statement only while no write touched
// table PUMP's window since the read (the pass's own writes of the pair included); else the statement runs.
class PairWindow
{
public:
    PairWindow(std::optional<PumpRow> row, std::uint64_t generation, const QString& pair, const QString& exchange,
               const QString& threadName)
        : m_row(std::move(row)), m_generation(generation), m_pair(pair), m_exchange(exchange), m_thread(threadName)
    {
    }

    QString close(std::uint16_t k) const
    {
        // A NULL price comes back as an empty text, which the pass takes as an empty slot. A null
        // pointer is different: the window cannot answer, and the statement is asked instead.
        if (const auto* v = fresh(Close0 + k))
            return v->value_or(QString());
        return GetPricePumpMin(m_thread, m_pair, m_exchange, k);
    }
    QString time(std::uint16_t k) const
    {
        if (const auto* v = fresh(Time0 + k))
            return v->value_or(QString());
        return GetTimePumpCheck(m_thread, m_pair, m_exchange, k);
    }
    QString fourthTime() const
    {
        // The same column as time(3), but with the fallback statement that belongs to the price
        // step.
        if (const auto* v = fresh(Time3))
            return v->value_or(QString());
        return GetTime3minPump(m_pair, m_exchange, m_thread);
    }
    // The snapshot before slot `index` (1 .. 3) holds `dateTime`.
    bool holdsTime(const QString& dateTime, std::uint16_t index) const
    {
        // One slot back: index 1 looks at Time0 and index 3 at Time2, which is why milliseconds
        // are read for the first three times only.
        const auto* time = fresh(Time0 + index - 1u);
        const auto* msec = fresh(Msec0 + index - 1u);
        if (time && msec) {
            if (!*time)
                return false; // NULL equals nothing
            const std::optional<core::DateTime> stored = core::parseDateTime(time->value().toStdString());
            const std::optional<core::DateTime> asked = core::parseDateTime(dateTime.toStdString());
            const std::optional<double> below = number(*msec);
            // A stored 12:00:00.500 is not equal to an asked 12:00:00, so the milliseconds must be
            // 0 as well. If one of the three values cannot be parsed, the statement below decides.
            if (stored && asked && below)
                return *below == 0 && *stored == *asked;
        }
        return GetPumpExistTime(m_pair, m_exchange, m_thread, dateTime, index);
    }
    bool volumeGrows() const
    {
        const auto* first = fresh(Volume1);
        const auto* second = fresh(Volume2);
        // Mode 0 of the statement compares the same two columns, the volumes of slots 1 and 2.
        if (!first || !second)
            return GetPumpVolumeCompare(m_pair, m_exchange, m_thread, 0);
        return volumeAbove(*first, *second);
    }
    std::optional<std::array<std::optional<QString>, 2>> startCloses() const
    {
        const auto* c0 = fresh(Close0);
        const auto* c3 = fresh(Close3);
        // An empty result here means that the window is stale, not that prices are missing; the
        // caller then reads the two closes itself.
        if (!c0 || !c3)
            return std::nullopt;
        return std::array<std::optional<QString>, 2>{*c0, *c3};
    }
    std::uint16_t count() const
    {
        if (const auto* v = fresh(CheckCount)) {
            // A NULL count starts out as valid and gives 0, "2" gives 2, and a text that is not a
            // number leaves the answer to the statement.
            bool ok = !*v;
            const int value = *v ? (*v)->toInt(&ok) : 0;
            if (ok)
                return static_cast<std::uint16_t>(value);
        }
        return GetCline4CountPump(m_pair, m_exchange, m_thread, QStringLiteral("select"), 0);
    }

    static bool volumeAbove(const std::optional<QString>& first, const std::optional<QString>& second)
    {
        // Growth is strict: 100 after 100 is none, 101 after 100 is. A volume that is missing or
        // cannot be parsed also gives false.
        const std::optional<double> a = number(first);
        const std::optional<double> b = number(second);
        return a && b && *b > *a;
    }

private:
    const std::optional<QString>* fresh(std::size_t column) const
    {
        // Tested at each access and not once per turn, so after a write by the turn itself the
        // later values come from the statements.
        if (!m_row || !windowUnchangedSince(m_generation))
            return nullptr;
        return &(*m_row)[column];
    }

    std::optional<PumpRow> m_row;
    std::uint64_t m_generation;
    // References and not copies: the pair, the exchange and the thread name must outlive the
    // window. In a pass they belong to its list of pairs and its parameters.
    const QString& m_pair;
    const QString& m_exchange;
    const QString& m_thread;
};

// The windows of the band's pairs for one pass: read set-wise at the first turn, and again when a write touched them
// if the last set served enough turns to pay for itself (a set read costs about as much as eight reads of one row);
// else the turn's pair alone is read, and every 64th such turn the set is tried again. A pass that writes every pair
// thus reads one row per pair, a pass that writes few reads the set a few times.
class PassWindows
{
public:
    PassWindows(const QString& threadName, const QString& exchange, const QStringList& pairs)
        : m_thread(threadName), m_exchange(exchange)
    {
        // A pair whose key cannot be told is left out of the filter; its window then has no row,
        // and its values come from single statements.
        for (const QString& pair : pairs) {
            if (const std::optional<QString> key = keyOf(pair))
                m_keys.insert(*key);
        }
    }

    PairWindow turn(const QString& pair)
    {
        const auto window = [&](std::optional<PumpRow> row, std::uint64_t generation) {
            return PairWindow(std::move(row), generation, pair, m_exchange, m_thread);
        };
        // A window without a row sends each question to its own statement, so one failed bulk read
        // costs speed but no answers.
        if (m_failed)
            return window(std::nullopt, 0);
        if (!m_set.loaded() || !windowUnchangedSince(m_set.generation())) {
            // The counter rises only when the stale set had served fewer than 8 turns. After a set
            // that served 3 turns, the next 63 turns made stale by writes read one row each and
            // the 64th reads the set again; a set that served 8 or more is read again at once.
            if (m_set.loaded() && m_servedBySet < SetWorth && ++m_singles % SetRetry != 0) {
                KeyedRows one;
                if (!one.load(m_thread, {WindowSelect, WherePair}, {{u"valpar", pair}, {u"birza", m_exchange}}))
                    m_failed = true;
                // The single row brings its own generation. The set keeps its old one and so stays
                // stale for the next turn.
                return window(one.row(pair, WindowColumns), one.generation());
            }
            m_servedBySet = 0;
            // The statement returns the rows of the whole exchange; the key filter keeps only
            // those of the pairs this band watches.
            if (!m_set.load(m_thread, {WindowSelect, QStringLiteral("where BIRZA=:birza")}, {{u"birza", m_exchange}},
                            &m_keys)) {
                m_failed = true;
                return window(std::nullopt, 0);
            }
        }
        ++m_servedBySet;
        return window(m_set.row(pair, WindowColumns), m_set.generation());
    }

private:
    static constexpr int SetWorth = 8;
    static constexpr int SetRetry = 64;
    const QString& m_thread;
    const QString& m_exchange;
    QSet<QString> m_keys;
    KeyedRows m_set;
    int m_servedBySet = 0;
    int m_singles = 0;
    bool m_failed = false; // after a failed read the statements answer (and report)
};

// The price decimals of the exchange's pairs and the ROST and DELTA of its tick-size groups, read set-wise and kept
// by the thread while no write touched their tables (a pass weighs every pair against them). A key they cannot tell,
// and every key after a failed read in this pass, is read by its own statement.
class PassSettings
{
public:
    // Starting a pass clears the failure marks of the one before, so each pass tries its bulk
    // reads anew, while the rows already held by the thread are kept.
    PassSettings()
    {
        // The range is evaluated before the loop variable comes into scope, so kept() here is the
        // function although the variable has the same name.
        for (Kept& kept : kept().limits)
            kept.failed = false;
        for (Kept& kept : kept().groups)
            kept.failed = false;
    }

    int tickDecimals(const QString& pair, const QString& exchange, const QString& threadName)
    {
        static const QStringList Columns = {QStringLiteral("VALUTNAYAPARA"), QStringLiteral("TICKSIZE")};
        // An empty table name means there is nothing to read in bulk for this exchange, and the
        // single statement answers.
        const QString table = schema::exchangeTableName(exchange, u"_LIMITS");
        if (!table.isEmpty() && fresh(kept().limits[exchange], table, Columns, threadName,
                                      {QStringLiteral("select VALUTNAYAPARA,TICKSIZE from ") + table}, {})) {
            // A pair that is missing from the table, or whose TICKSIZE is NULL, gives 0 decimals;
            // a pair with two rows gives no row here and falls through to the single statement.
            if (const std::optional<PumpRow> row = kept().limits[exchange].rows.row(pair, 1))
                return row->front() ? limitPrecision(*row->front()) : 0;
        }
        return GetLimitsTickSizePump(pair, exchange, threadName);
    }
    // ROST and DELTA of the group, "0" for none.
    std::pair<QString, QString> group(const QString& exchange, const QString& group, const QString& threadName)
    {
        // The list decides which writes make the held rows stale, so it has to name the columns of
        // the select and of the condition alike.
        static const QStringList Columns = {QStringLiteral("GROUPSETTINGS"), QStringLiteral("BIRZA"),
                                            QStringLiteral("ROST"), QStringLiteral("DELTA")};
        if (fresh(kept().groups[exchange], QStringLiteral("PUMP_SETTINGS"), Columns, threadName,
                  {QStringLiteral("select GROUPSETTINGS,ROST,DELTA from PUMP_SETTINGS"),
                   QStringLiteral("where BIRZA=:birza")},
                  {{u"birza", exchange}})) {
            if (const std::optional<PumpRow> row = kept().groups[exchange].rows.row(group, 2))
                return {(*row)[0].value_or(QStringLiteral("0")), (*row)[1].value_or(QStringLiteral("0"))};
        }
        return {GetRostPumpPotok(exchange, group, threadName), GetDeltaPump(exchange, group, threadName)};
    }

private:
    struct Kept
    {
        KeyedRows rows;
        bool failed = false;
    };
    struct ByExchange
    {
        QHash<QString, Kept> limits;
        QHash<QString, Kept> groups;
    };
    static ByExchange& kept()
    {
        // One store per thread, so threads of different bands need no lock for it, and its rows
        // last from one pass to the next.
        thread_local ByExchange all;
        return all;
    }

    static bool fresh(Kept& kept, const QString& table, const QStringList& columns, const QString& threadName,
                      const QStringList& lines, std::initializer_list<std::pair<QStringView, QString>> params)
    {
        // Rows that are still current are used first. After a failed read none are loaded, so the
        // mark below decides, and it prevents a second bulk try for this table within the same
        // pass.
        if (kept.rows.loaded() && fb::lastWriteTo(table, columns) <= kept.rows.generation())
            return true;
        if (kept.failed)
            return false;
        kept.failed = !kept.rows.load(threadName, lines, params);
        return !kept.failed;
    }
};

using StartCloses = std::optional<std::array<std::optional<QString>, 2>>;

StartCloses readStartCloses(TDM::Q band, const QString& pair, const QString& exchange, const QString& threadName)
{
    return readRow<2>(band, siteOf(threadName, functionTag(u"GetPumpStart")),
                      QStringLiteral("select CLOSEPRICE0,CLOSEPRICE3"), pair, exchange);
}

// The entry decision on the first and last closes read; `settings` answers the tick group's thresholds in a pass,
// whose shared transaction `shared` is committed before the exchange's clock is asked.
bool startDecision(const QString& pair, const QString& price, const QString& exchange, const QString& threadName,
                   const StartCloses& row, PassSettings* settings, accessor::SharedTransaction* shared);

} // namespace

void UpdatePricePumpMin(const QString& close, const QString& volume, const QString& time, const QString& pair,
                        const QString& threadName, const QString& exchange, int slot)
{
    // Indexed by the slot. The line of slot 0 has no volume, which is why :vol is bound only for
    // slots above 0.
    static const std::array<QString, 4> Sets = {
        QStringLiteral("set DATETIMECHECK0=:times,CLOSEPRICE0=:price"),
        QStringLiteral("set DATETIMECHECK=:times,CLOSEPRICE=:price,VOLUME=:vol"),
        QStringLiteral("set DATETIMECHECK2=:times,CLOSEPRICE2=:price,VOLUME2=:vol"),
        QStringLiteral("set DATETIMECHECK3=:times,CLOSEPRICE3=:price,VOLUME3=:vol"),
    };
    const std::optional<TDM::Q> band = accessor::bandPair(threadName);
    if (!band || slot < 0 || slot > 3)
        return;
    accessor::runStatement(*band, siteOf(threadName, procedureTag(u"UpdatePricePumpMin")),
                           {QStringLiteral("update PUMP"), Sets[static_cast<std::size_t>(slot)], WherePair},
                           [&](fb::Query& q) {
                               bindPair(q, pair, exchange);
                               // A candle without a time of its own is stored under the exchange
                               // time last known to the program.
                               q.setParam(u"times", time.isEmpty() ? TimeBirza.get() : time);
                               bindText(q, u"price", close);
                               if (slot > 0)
                                   bindText(q, u"vol", volume);
                           });
}

// Slides a pair's window forward and restarts its check count. In mode 0, closes 10, 11, 12 in
// slots 0 to 2 leave 11 and 12 in slots 0 and 1; in mode 1, closes 10, 11, 12, 13 leave 12 and 13
// there. The emptied time of slot 2 is what tells the next pass to fill from there.
void PumpClearPriceVolume(const QString& pair, const QString& exchange, const QString& threadName, int mode)
{
    const std::optional<TDM::Q> band = accessor::bandPair(threadName);
    if (!band || (mode != 0 && mode != 1))
        return;
    for (int attempt = 1;; ++attempt) {
        // Mode 0: slots 1, 2 become 0, 1; mode 1: slots 2, 3 become 0, 1. The slots behind them are emptied.
        const auto row = readRow<5>(*band, siteOf(threadName, functionTag(u"PumpClearPriceVolume")),
                                    mode == 0 ? QStringLiteral("select CLOSEPRICE,CLOSEPRICE2,VOLUME2,DATETIMECHECK,"
                                                               "DATETIMECHECK2")
                                              : QStringLiteral("select VOLUME3,CLOSEPRICE2,CLOSEPRICE3,"
                                                               "DATETIMECHECK2,DATETIMECHECK3"),
                                    pair, exchange);
        // A failed read ends the call at once; only a failed write is tried again.
        if (!row)
            return;
        const auto& v = *row;
        const auto bindValue = [](fb::Query& q, QStringView name, const std::optional<QString>& value) {
            bindText(q, name, value.value_or(QString()));
        };
        const QStringList lines =
            mode == 0
                ? QStringList{QStringLiteral("update PUMP"),
                              QStringLiteral("set CLOSEPRICE0=:price0,CLOSEPRICE=:price1,VOLUME=:vol1,"
                                             "DATETIMECHECK0=:time0,DATETIMECHECK=:time1,VOLUME2=:vol2,"
                                             "CLOSEPRICE2=:price2,DATETIMECHECK2=:time2,CHECKCLINECOUNT=:check"),
                              WherePair}
                : QStringList{QStringLiteral("update PUMP"),
                              QStringLiteral("set VOLUME=:vol1,VOLUME2=:vol2,CLOSEPRICE0=:price0,CLOSEPRICE=:price1,"
                                             "DATETIMECHECK0=:times0,DATETIMECHECK=:times1,DATETIMECHECK2=:times2,"
                                             "DATETIMECHECK3=:times3,VOLUME3=:vol3,CLOSEPRICE3=:price3,"
                                             "CHECKCLINECOUNT=:check"),
                              WherePair};
        const bool written = accessor::runStatement(
            *band, siteOf(threadName, procedureTag(u"PumpClearPriceVolume")), lines, [&](fb::Query& q) {
                bindPair(q, pair, exchange);
                // Both modes set the count back to 0, so the checks of the moved window start
                // afresh.
                q.setParam(u"check", QStringLiteral("0"));
                // The two selects list their columns in different orders: v[0] is CLOSEPRICE in
                // mode 0 and VOLUME3 in mode 1. A change to a select must be carried over to the
                // indexes in its branch.
                if (mode == 0) {
                    bindValue(q, u"price0", v[0]);
                    bindValue(q, u"price1", v[1]);
                    bindValue(q, u"vol1", v[2]);
                    bindValue(q, u"time0", v[3]);
                    bindValue(q, u"time1", v[4]);
                    for (const QStringView empty : {u"vol2", u"price2", u"time2"})
                        q.setParamNull(empty);
                } else {
                    bindValue(q, u"vol1", v[0]);
                    bindValue(q, u"price0", v[1]);
                    bindValue(q, u"price1", v[2]);
                    bindValue(q, u"times0", v[3]);
                    bindValue(q, u"times1", v[4]);
                    for (const QStringView empty : {u"vol2", u"times2", u"times3", u"vol3", u"price3"})
                        q.setParamNull(empty);
                }
            });
        if (written)
            return;
        // Attempts count from 1, so the tenth failed write is the last. Each earlier failure
        // starts over from the read, so a retry writes values just fetched and not those of the
        // failed try.
        if (attempt == ShiftTries) {
            AddLogPump(threadName + QStringLiteral(". ОШИБКА! Не удалось сдвинуть свечи валютной пары %1 после %2 "
                                                   "попыток"),
                       {pair, QString::number(ShiftTries)});
            return;
        }
        WriteLogPumpHTML(threadName + QStringLiteral("Отправка повторного запроса"), logstyle::Plain);
    }
}

bool GetPumpVolumeCompare(const QString& pair, const QString& exchange, const QString& threadName, int mode)
{
    const std::optional<TDM::Q> band = accessor::bandPair(threadName);
    if (!band || (mode != 0 && mode != 1))
        return false;
    // Mode 0 compares slots 1 and 2, mode 1 slots 2 and 3; slot 0 takes no part because no volume
    // is stored for it.
    const auto row = readRow<2>(
        *band, siteOf(threadName, functionTag(u"GetPumpVolumeCompare")),
        mode == 0 ? QStringLiteral("select VOLUME,VOLUME2") : QStringLiteral("select VOLUME2,VOLUME3"), pair, exchange);
    // A failed read gives the same false as volumes that do not grow, so the caller cannot tell
    // the two apart.
    return row && PairWindow::volumeAbove((*row)[0], (*row)[1]);
}

bool GetPumpStart(const QString& pair, const QString& price, const QString& exchange, const QString& threadName)
{
    const std::optional<TDM::Q> band = accessor::bandPair(threadName);
    if (!band)
        return false;
    // Outside a pass there are neither kept settings nor a shared transaction, so the decision
    // reads its thresholds by single statements and has nothing to commit.
    return startDecision(pair, price, exchange, threadName, readStartCloses(*band, pair, exchange, threadName), nullptr,
                         nullptr);
}

namespace {

bool startDecision(const QString& pair, const QString& price, const QString& exchange, const QString& threadName,
                   const StartCloses& row, PassSettings* settings, accessor::SharedTransaction* shared)
{
    // A failed read or an empty first close ends quietly; the unusable values tested further down
    // are logged.
    if (!row || !(*row)[0])
        return false;
    const std::optional<double> p = numbers::tryParse(price);
    const std::optional<double> c0 = number((*row)[0]);
    const std::optional<double> c3 = number((*row)[1]);
    // A snapshot that cannot be compared gives no entry; the pair's count goes on and slides its window.
    if (!p || !c0 || !c3 || *c0 == 0) {
        AddLogPump(
            threadName + QStringLiteral(". ОШИБКА! По валютной паре %1 свечи не годятся для расчета роста "
                                        "(CLOSEPRICE0=%2, CLOSEPRICE3=%3, цена=%4)"),
            {pair, (*row)[0].value_or(QStringLiteral("null")), (*row)[1].value_or(QStringLiteral("null")), price});
        return false;
    }
    // The rise in percent over the oldest close: 100 and a price of 105 give 5. With CLOSEPRICE3
    // at 103, DELTA 1 and ROST 4, the price must be above 103 * 1 / 100 + 103 = 104.03 and the
    // rise at least 4, so this pair goes on.
    const double rise = *p * 100 / *c0 - 100;

    // The number of price decimals selects the tick group, and the group's name selects ROST and
    // DELTA. When no group fits, the name stays empty and the thresholds are looked up under it
    // all the same.
    const TickGroup* tick = tickGroupOfDecimals(settings ? settings->tickDecimals(pair, exchange, threadName)
                                                         : GetLimitsTickSizePump(pair, exchange, threadName));
    const QString group = tick ? tick->group.toString() : QString();
    const auto [rostText, deltaText] =
        settings ? settings->group(exchange, group, threadName)
                 : std::pair{GetRostPumpPotok(exchange, group, threadName), GetDeltaPump(exchange, group, threadName)};
    const std::optional<double> rost = numbers::tryParse(rostText);
    const std::optional<double> delta = numbers::tryParse(deltaText);
    if (!rost || !delta) {
        AddLogPump(threadName + QStringLiteral(". ОШИБКА! Настройки группы %1 не являются числами (ROST=%2, "
                                               "DELTA=%3)"),
                   {group, rostText, deltaText});
        return false;
    }
    // Compared at the eighth decimal: 0.1035 over 0.1 is a rise of 3.4999999999999858 in doubles.
    if (!positions::detail::greater(*p, *c3 * *delta / 100 + *c3) || positions::detail::less(rise, *rost))
        return false;

    // No transaction stays open over the request.
    if (shared)
        shared->commit();
    // Asked only for a pair that passed both thresholds, so the decision makes no such request for
    // the others. The call comes before TimeBirza is read, which supplies the entry time for the
    // log.
    UpdateTimeBirza(exchange);
    const QString entryTime = TimeBirza.get();
    AddLogPump(threadName +
                   (PumpEmulationMode ? QStringLiteral(" (ЭМУЛЯЦИЯ). По валютной паре ")
                                      : QStringLiteral(". По валютной паре ")) +
                   QStringLiteral("%1 обнаружен рост цены на %2% | Время входа по бирже=%3 цена=%4"),
               {pair, numbers::format(rise, u"0.00"), entryTime, price});
    // Written before the check for a repeated entry, because that check may slide the window and
    // replace the values shown here.
    DebugAllValuePump(pair, exchange, threadName, price, entryTime);

    if (GetConfValue(conf::section::core, conf::key::NextPump, u"false") == u"true") {
        const int minutes = nextPumpMinutes(threadName);
        // The text "null" stands for no earlier date, and the pair may enter. A date that cannot
        // be parsed does not stop the entry either.
        const QString last = GetLastDateBuyPump(pair, exchange, threadName, QStringLiteral("sell"));
        if (last == u"null")
            return true;
        const std::optional<core::DateTime> lastTime = core::parseDateTime(last.toStdString());
        if (lastTime) {
            const std::int64_t lastMsecs = core::toNaiveMsecs(*lastTime);
            const std::int64_t elapsed = (core::toNaiveMsecs(core::clock::localNow()) - lastMsecs) / 1000;
            // With 30 minutes the limit is 1800 seconds: after a last entry at 12:00:00, a check
            // at 12:29:00 finds 1740 and skips the pair, and exactly 1800 is still skipped. The
            // product is taken in 64 bits.
            if (std::int64_t(minutes) * 60 >= elapsed) {
                const QString next = QString::fromStdString(
                    core::formatDateTime(core::fromNaiveMsecs(lastMsecs + std::int64_t(minutes) * 60 * 1000)));
                AddLogPump(threadName + QStringLiteral(". В настройке включен параметр \"Не входить повторно в ранее "
                                                       "найденную пару\". Последний раз вход по валютной паре %1 был "
                                                       "%2 новый вход возможен не раньше %3. Пропуск пары"),
                           {pair, last, next});
                // Slides the window by two slots, so slots 2 and 3 have to be filled by new
                // candles before this pair is weighed again.
                PumpClearPriceVolume(pair, exchange, threadName, 1);
                return false;
            }
        }
    }
    // Pairs chosen by hand and chosen automatically enter alike.
    return true;
}

} // namespace

void DebugAllValuePump(const QString& pair, const QString& exchange, const QString& threadName, const QString& price,
                       const QString& time)
{
    const std::optional<TDM::Q> band = accessor::bandPair(threadName);
    if (!band)
        return;
    const auto row = readRow<11>(*band, siteOf(threadName, procedureTag(u"DebugAllValuePump")),
                                 QStringLiteral("select CLOSEPRICE0,CLOSEPRICE,CLOSEPRICE2,CLOSEPRICE3,VOLUME,VOLUME2,"
                                                "VOLUME3,DATETIMECHECK0,DATETIMECHECK,DATETIMECHECK2,DATETIMECHECK3"),
                                 pair, exchange);
    if (!row)
        return;
    // The names follow the columns of the select one for one, so the two lists must be changed
    // together.
    static const std::array<QStringView, 11> Names = {u"Price0",  u"Price1",  u"Price2",  u"Price3",
                                                      u"Volume1", u"Volume2", u"Volume3", u"Date0",
                                                      u"Date1",   u"Date2",   u"Date3"};
    const auto item = [](QStringView name, const QString& value) {
        // The log gets one finished line without separate values, so each value has to be escaped
        // here while the <br> stays markup.
        return QStringLiteral("<br>") + name.toString() + QLatin1Char('=') + escaped(value);
    };
    QString line = threadName + QStringLiteral(" | DEBUG ");
    for (std::size_t i = 0; i < Names.size(); ++i) {
        line += item(Names[i], (*row)[i].value_or(QStringLiteral("null")));
        // The price and the entry time are not stored in the window; they are slipped in as a
        // fifth price after Price3 and as a fifth date at the end.
        if (i == 3)
            line += item(u"Price4", price);
    }
    line += item(u"Date4", time);
    AddLogPump(line);
}

void PumpEnabledValPair(const QString& threadName, const QString& pair, const QString& exchange)
{
    const std::optional<TDM::Q> band = accessor::bandPair(threadName);
    if (!band)
        return;
    accessor::runStatement(*band, siteOf(threadName, procedureTag(u"PumpEnabledValPair")),
                           {QStringLiteral("update PUMP"), QStringLiteral("set PUMPENABLED=:pump"), WherePair},
                           [&](fb::Query& q) {
                               bindPair(q, pair, exchange);
                               q.setParam(u"pump", QStringLiteral("да"));
                           });
}

void PumpPotokMonitoring(const QString& threadName, const QString& exchange)
{
    BandState* state = bandState(threadName);
    if (!state)
        return;
    const std::optional<TDM::Q> band = accessor::bandPair(threadName);
    // The pass's statements share one transaction: its writes wait for the disk once. It ends with the pass, and
    // before its pairs are marked, so the pause and the trade step hold none.
    const QStringList pairs = state->PumpValPairList.get();
    // Opened only for a known band with pairs to watch. As a local it also ends on the early
    // returns inside the loop.
    std::optional<accessor::SharedTransaction> shared;
    if (band && !pairs.isEmpty())
        shared.emplace(*band);
    // Made anew for each pass, so the decision to read in bulk or singly, and the marks of failed
    // reads, start afresh.
    PassWindows windows(threadName, exchange, pairs);
    PassSettings settings;
    for (const QString& pair : pairs) {
        // Tested before each pair: once an entry has raised the flag, the next turn leaves the
        // pass, so the remaining pairs are not weighed.
        if (state->PumpActive || !PumpStrategyRunning)
            return;
        const PairWindow window = windows.turn(pair);
        // Finds the first slot to fill. An empty close means slot 0; after that the times decide,
        // so with times in slots 1 and 3 but none in slot 2 the result is 2. With no gap it is
        // FullWindow.
        int slot = 0;
        if (!window.close(0).isEmpty()) {
            slot = FullWindow;
            for (std::uint16_t k = 1; k <= 3; ++k) {
                if (window.time(k).isEmpty()) {
                    slot = k;
                    break;
                }
            }
        }
        if (slot < FullWindow) {
            // The newest closed candle; from slot 1 on only one newer than the slot before.
            QStringList candle = GetPumpClineStream(pair, exchange, threadName, true, slot, true);
            // The last item of the candle is its time. A time already held by the slot before
            // means that no new candle has closed since, and the pair waits for a later pass.
            if (!candle.isEmpty() && slot > 0 && window.holdsTime(candle.last(), static_cast<std::uint16_t>(slot)))
                candle.clear();
            if (candle.isEmpty())
                continue;
            if (slot <= 2) {
                UpdatePricePumpMin(candle.value(0), candle.value(1), candle.value(2), pair, threadName, exchange, slot);
                continue;
            }
            // Slot 3 is filled only when slot 2 holds more volume than slot 1. With 50 and 40 the
            // window slides by one instead and the fetched candle is not stored, so slot 2 is the
            // next to fill.
            if (!window.volumeGrows()) {
                PumpClearPriceVolume(pair, exchange, threadName, 0);
                continue;
            }
            UpdatePricePumpMin(candle.value(0), candle.value(1), candle.value(2), pair, threadName, exchange, 3);
            continue;
        }
        // The volumes of a full window are tested before a price is asked for, so a pair that
        // fails here costs no price lookup.
        if (!window.volumeGrows()) {
            PumpClearPriceVolume(pair, exchange, threadName, 0);
            continue;
        }
        // The fourth time is handed over as a function, so it is read only if the price lookup
        // calls for it.
        const QString price = pumpPriceAfter(pair, exchange, threadName, [&] { return window.fourthTime(); });
        if (price.isEmpty())
            continue;
        // Looked at again because the strategy can be switched off while the price is being
        // fetched.
        if (!PumpStrategyRunning)
            return;
        // Empty when a write has made the window stale; the two closes are then read by their own
        // statement.
        StartCloses closes = window.startCloses();
        if (!closes && band)
            closes = readStartCloses(*band, pair, exchange, threadName);
        if (shared && startDecision(pair, price, exchange, threadName, closes, &settings, &*shared)) {
            PumpEnabledValPair(threadName, pair, exchange);
            // Committed before the flag goes up, so whoever acts on PumpActive finds the pair's
            // mark already stored.
            shared->commit();
            state->PumpActive = true;
            continue;
        }
        // Reached when the pair does not enter. Counts of 0 to 3 are passed on to the update; from
        // 4 on the window slides by two slots, which also sets the count back to 0.
        const std::uint16_t count = window.count();
        if (count <= 3)
            GetCline4CountPump(pair, exchange, threadName, QStringLiteral("update"), count);
        else
            PumpClearPriceVolume(pair, exchange, threadName, 1);
    }
}

} // namespace pump
