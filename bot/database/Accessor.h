#pragma once
// The one frame of every accessor: run one statement on a query pair of the data module, read field 0 of the
// first row, convert it by the accessor's kind, commit (a read-only read-committed transaction stays active for the
// pair's next read instead), close. Each accessor is a declaration of what varies
// (statement, pair, failure report, tag) and one call of a reader below with its key and default.
//
// What a reader does, in order: pick the pair (a thread-dependent accessor picks a pump thread's band pair by the
// thread's name), take the pair's lock for the whole call, rebuild the statement text (so it is prepared anew),
// set the parameters as texts, start the transaction when it is not active, run. A database failure takes the
// standard failure path (a transaction that stays active between reads is then ended) and the reader returns the
// empty result of its kind (never the default). Field 0 Null or
// no row gives the default. A stored value that does not convert (letters read as a number) passes to the caller
// as its exception, leaving the transaction active and the query open until the pair's next use.
// Any thread: the pair's lock serialises the uses of a pair.

#include "database/DataModule.h"
#include "database/DatabaseError.h"

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <array>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace accessor {

// The pump threads' names; position i selects the band pair i.
inline constexpr std::array<QStringView, 5> BandNames = {u"Pump0_100", u"Pump100_200", u"Pump200_300", u"Pump300_400",
                                                         u"Pump400_500"};
// The band pair of a pump thread's name (exact, case-sensitive); none for any other name.
std::optional<TDM::Q> bandPair(QStringView threadName);

// The set-wise form of a keyed accessor: one statement that reads its columns for every key at once, the key
// columns first, under the accessor's other parameters (the WHERE line names all of them). Inside a PrefetchScope
// of its thread the accessor answers from those rows; elsewhere, and for a key they do not hold, it runs its own
// statement.
struct SetWise
{
    QStringView select = {}; // the key columns, then the accessor's columns in its order
    QStringView where = {};
    QStringView groupBy = {};
    std::array<QStringView, 2> keys = {}; // the accessor's parameters that the key columns stand for, in their order
    // The column of the last key when its values grow with the history (order ids): only the values the scope
    // expects are read, and any other key is left to the accessor's own statement.
    QStringView expectedColumn = {};
};

// What varies from one accessor to the next; each accessor keeps one as constant data.
struct Definition
{
    QStringView name = {};   // the accessor's own name
    QStringView select = {}; // the statement, line by line; empty lines are left out
    QStringView where = {};
    QStringView orderBy = {};
    std::optional<TDM::Q> pair = TDM::Q::QuerySelect; // the plain pair; none: band pairs only
    DbReport report = DbReport::Log;                  // failure report on the plain pair
    bool bandPairs = false;                           // thread-dependent: a pump thread's name picks its pair
    DbReport bandReport = DbReport::PumpLog;          // failure report on a band pair, the thread name in front
    QStringView bandSeparator = u" ";                 // after the thread name: " " or ". "
    QStringView tag = {};                             // the error tag when not "функция: " + name
    // Forms some members need. The thread name goes in front of pump-log lines only, so a band report to the main
    // log (DbReport::Log) carries no name.
    std::optional<DbReport> secondReport = {};     // written after `report` on the plain pair
    std::optional<DbReport> bandSecondReport = {}; // written after `bandReport` on a band pair
    bool plainSeparator = false;                   // the plain pair's lines begin with bandSeparator, without a name
    bool restoreCursor = false;                    // a message-box report sets the cursor back to the arrow first
    const SetWise* setWise = nullptr;              // read set-wise inside a PrefetchScope
};

// While it lives, the keyed accessors with a set-wise form that this thread calls read all their keys in one
// statement at the first call and answer the next calls from those rows, as long as no write touched the table and
// columns the statement reads (such a write makes them read again, twice at most per scope, then key by key). The
// rows stay with the thread for its next scope under the same rule. For a refresh that asks the same few accessors
// for every listed pair or order. A scope inside another adds nothing. One thread.
class PrefetchScope
{
public:
    PrefetchScope();
    ~PrefetchScope();
    PrefetchScope(const PrefetchScope&) = delete;
    PrefetchScope& operator=(const PrefetchScope&) = delete;

    // The values an expected key column (SetWise::expectedColumn) is asked for.
    void expect(const QStringList& values);

    struct State;

private:
    std::unique_ptr<State> m_state; // none in a nested scope
};

// While it lives, this thread's accessors take the rows a PrefetchScope holds already but load none: for a few keys
// asked right after a write, each key's own statement costs less than reading the whole set again.
class HeldRowsOnly
{
public:
    HeldRowsOnly();
    ~HeldRowsOnly();
    HeldRowsOnly(const HeldRowsOnly&) = delete;
    HeldRowsOnly& operator=(const HeldRowsOnly&) = delete;
};

// The two thread-dependent shapes most accessors share.
// On `pair` for the empty name, a pump thread's band pair by its name; a band failure writes both pump-log lines
// with the thread name and a blank in front.
constexpr Definition banded(QStringView name, QStringView select, QStringView where,
                            TDM::Q pair = TDM::Q::QuerySelect)
{
    return {.name = name, .select = select, .where = where, .pair = pair, .bandPairs = true};
}
// No plain pair: a pump thread's name picks its band pair; a failure writes the pump log's detail line alone, the
// thread name and `separator` in front.
constexpr Definition bandOnly(QStringView name, QStringView select, QStringView where, QStringView orderBy = {},
                              QStringView separator = u". ")
{
    return {.name = name,
            .select = select,
            .where = where,
            .orderBy = orderBy,
            .pair = std::nullopt,
            .bandPairs = true,
            .bandReport = DbReport::PumpDetailOnly,
            .bandSeparator = separator};
}

struct Param
{
    QStringView name;
    QStringView value;
};
using Params = std::initializer_list<Param>;

// The failure report of `def` for the pair `threadName` picks, without a statement (a refused argument):
// `message` (an outside fragment) takes the place of the engine's text. Nothing for a name that picks no pair.
void refuse(const Definition& def, QStringView threadName, const QString& message);

// The select line of a statement on an exchange's own table: `selectStart` + the exchange's table of `suffix`.
// A name outside the five exchanges runs nothing: it takes def's failure report naming it, and the result is none.
std::optional<QString> exchangeSelect(const Definition& def, QStringView threadName, QStringView selectStart,
                                      QStringView exchange, QStringView suffix);

// A routine's own statement on an exchange's table: the exchange's table of `suffix`, or an empty text after a name
// outside the five exchanges took the failure report of `site` naming it (nothing may run then).
QString exchangeTable(QStringView exchange, QStringView suffix, const DbFailureSite& site);

// The pause between two reads of a reader that waits for a usable value; tests set it to 0.
std::chrono::milliseconds rereadPause();
void setRereadPause(std::chrono::milliseconds pause);

// The generic frame. `read` converts the current row (it may fetch further rows); a database failure inside it
// takes the failure path, any other exception passes to the caller. False when no statement ran (unknown thread
// name, no pair) or a step failed: the caller returns its empty result.
bool runFrame(const Definition& def, Params params, QStringView threadName,
              const std::function<void(fb::Query&)>& read);

template <typename T, typename Convert>
T read(const Definition& def, Params params, QStringView threadName, T empty, Convert&& convert)
{
    T result = empty;
    if (!runFrame(def, params, threadName, [&](fb::Query& query) { result = convert(query); }))
        return empty;
    return result;
}

// text: the value unchanged; Null or no row: whenNull.
QString readText(const Definition& def, Params params, QStringView whenNull = {}, QStringView threadName = {});
// text with every "," replaced by "."
QString readDecimalText(const Definition& def, Params params, QStringView whenNull = {}, QStringView threadName = {});
// number: "." or "," as separator; Null or no row: 0. A text that is no number throws numbers::NumberFormatError.
double readNumber(const Definition& def, Params params, QStringView threadName = {});
// integer; Null or no row: whenNull. A text that is no integer throws fb::ConversionError.
int readInteger(const Definition& def, Params params, int whenNull = 0, QStringView threadName = {});
// boolean: true exactly for trueText (case-sensitive); Null or no row: false.
bool readBoolean(const Definition& def, Params params, QStringView trueText = u"да", QStringView threadName = {});
// count: a statement that counts rows, read without a Null test; readExists: the count is at least 1.
int readCount(const Definition& def, Params params, QStringView threadName = {});
bool readExists(const Definition& def, Params params, QStringView threadName = {});
// rows: every field of up to `limit` rows (all when negative) as texts, Null as none. None after a failure.
using Row = std::vector<std::optional<QString>>;
std::optional<std::vector<Row>> readRows(const Definition& def, Params params, int limit = -1,
                                         QStringView threadName = {});
// field: field 0 of the first row, Null or no row as an empty inner value; none after a failure. The rows' read
// without their copy, for a refresh that asks one field of hundreds of keys.
std::optional<std::optional<QString>> readFirstField(const Definition& def, Params params, QStringView threadName = {});
// list: the count statement gives n, then the select's field 0 of up to n rows, as texts (Null as ""). Fewer rows
// than counted end the list at the end of the data. Empty after any failure.
QStringList readList(const Definition& count, const Definition& select, Params params, QStringView threadName = {});
// The same, none after a failure, so that the caller tells a failure from no rows.
std::optional<QStringList> tryReadList(const Definition& count, const Definition& select, Params params,
                                       QStringView threadName = {});

// Readers of a pair's setting keyed by pair and exchange (parameters "valpair" and "birza").
inline constexpr QStringView WherePair = u"where VALPAIR=:valpair AND BIRZA=:birza";
// A setting of table VALUTNAYAPARA: the select line as given, the WHERE line WherePair.
constexpr Definition pairSetting(QStringView name, QStringView select, TDM::Q pair = TDM::Q::QuerySelect,
                                 DbReport report = DbReport::Log, QStringView tag = {})
{
    return {.name = name, .select = select, .where = WherePair, .pair = pair, .report = report, .tag = tag};
}
// The set-wise form of such a setting: `select` names VALPAIR first, then the setting, of the exchange's rows.
constexpr SetWise pairRows(QStringView select)
{
    return {.select = select, .where = u"where BIRZA=:birza", .keys = {u"valpair"}};
}
// `def` read set-wise by `form` inside a PrefetchScope.
constexpr Definition readSetWise(Definition def, const SetWise& form)
{
    def.setWise = &form;
    return def;
}
QString pairText(const Definition& def, const QString& pair, const QString& birza, QStringView whenNull = {});
double pairNumber(const Definition& def, const QString& pair, const QString& birza);
int pairInteger(const Definition& def, const QString& pair, const QString& birza);
bool pairBoolean(const Definition& def, const QString& pair, const QString& birza);

// A routine of several statements on one pair: holds the pair's lock for the whole routine and runs `body`;
// a failure takes the standard path (site.statement is filled from the query) and gives false.
// The query is closed after a failure. The first form works on the program's data module, the second on `dm`.
bool runRoutine(TDM::Q pair, DbFailureSite site, const std::function<void(fb::Query&, fb::Transaction&)>& body);
bool runRoutine(TDM& dm, TDM::Q pair, DbFailureSite site,
                const std::function<void(fb::Query&, fb::Transaction&)>& body);

// While it lives, the statements this thread runs on `pair` through runFrame, runQuery and runStatement share one
// transaction, committed at the scope's end or at commit(): a pass of many small writes waits for the disk once.
// A statement that fails takes its kind's failure report; the engine has undone it alone, so the shared writes
// before it are committed (not rolled back) and the next statement starts afresh. A commit that fails writes the
// failure report of each kind of write it held, once, and drops the transaction. runRoutine, whose body decides its
// own commits, commits the shared writes first. Holds the pair's lock throughout: keep it short, and end it before
// any wait. One thread; scopes nest (an inner one on the same pair adds nothing).
class SharedTransaction
{
public:
    explicit SharedTransaction(TDM::Q pair);
    ~SharedTransaction();
    SharedTransaction(const SharedTransaction&) = delete;
    SharedTransaction& operator=(const SharedTransaction&) = delete;

    // Commits what the statements wrote so far; false after a failure (reported as above).
    bool commit();

    struct State;

private:
    std::unique_ptr<State> m_state; // none in a nested scope on the same pair
};

// One committed statement on a pair: close, clear, add the lines, `bind` sets the parameters, start the transaction
// when none is active, run, commit when active (a SharedTransaction's at its end), close. A failure takes the
// standard path and gives false.
bool runStatement(TDM::Q pair, DbFailureSite site, const QStringList& lines,
                  const std::function<void(fb::Query&)>& bind = {});
bool runStatement(TDM& dm, TDM::Q pair, DbFailureSite site, const QStringList& lines,
                  const std::function<void(fb::Query&)>& bind = {});

// One committed read on a pair: as runStatement, with `read` on the open result before the commit.
bool runQuery(TDM::Q pair, DbFailureSite site, const QStringList& lines, const std::function<void(fb::Query&)>& bind,
              const std::function<void(fb::Query&)>& read);
bool runQuery(TDM& dm, TDM::Q pair, DbFailureSite site, const QStringList& lines,
              const std::function<void(fb::Query&)>& bind, const std::function<void(fb::Query&)>& read);

// Inside a routine: close the query, give it the lines, `bind` sets the parameters, start the query's transaction
// when none is active, run. Throws as the query does.
void execLines(fb::Query& q, const QStringList& lines, const std::function<void(fb::Query&)>& bind = {});

} // namespace accessor
