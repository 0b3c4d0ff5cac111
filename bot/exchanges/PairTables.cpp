/*
 * Turns an exchange's answers about markets and currencies into two database tables, and those
 * tables into the shared lists the program works with. A New... routine fetches with resends,
 * parses, filters and rewrites its table; the matching BIRZAType... routine then loads the table
 * into its array. Pairs come first: YoBit's currencies and the quote list are both derived from
 * ArrayValutnayaPara, so it has to be loaded before them. GetValPairFromSymbol uses both arrays to
 * turn a joined symbol back into a pair and caches its results under a mutex until either array
 * changes.
 */
#include "exchanges/PairTables.h"

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/ApiResend.h"
#include "exchanges/Binance.h"
#include "exchanges/Endpoints.h"
#include "exchanges/Hitbtc.h"
#include "exchanges/Kuna.h"
#include "exchanges/Yobit.h"
#include "exchanges/orders/AccountRequests.h"
#include "services/Globals.h"
#include "services/Guarded.h"
#include "services/HardStop.h"
#include "services/Hooks.h"
#include "services/Numbers.h"
#include "services/http/RedactUrl.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

// Binance's account answer whose "balances" list is empty: the account holds nothing to trade with.
bool holdsNoBalances(const QString& answer)
{
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    // An answer that does not parse, or has no "balances" array, gives false: a broken answer must
    // not be taken for an empty account, which ends the start-up.
    const exchanges::json::Node* balances = root ? root->find(u"balances") : nullptr;
    return balances && balances->isArray() && balances->items.empty();
}

using exchanges::json::Node;

// The program ends as a failure when the exchange cannot be initialised.
constexpr int ExitInitialisationFailed = 1;

// Appended to the exchange's name to form the table name, so "EXMO" leads to
// EXMO_TYPEVALUTNAYAPARA.
constexpr QStringView PairSuffix = u"_TYPEVALUTNAYAPARA";
constexpr QStringView CurrencySuffix = u"_TYPECRIPTOVALUTA";
constexpr QStringView PairColumn = u"VALUTNAYAPARA";
// The characters VALUTNAYAPARA holds in the exchange's pair table: a longer name cannot be stored.
constexpr qsizetype PairColumnLength = 20;
constexpr QStringView CurrencyColumn = u"CRIPTOVALUTA";
// An exchange currency that is never stored.
constexpr QStringView NeverStored = u"CON";

// Both hooks are defined above enrolledHooks at the end of the file; within one source file
// globals are initialised in order of definition, so they exist before they are enrolled.
Guarded<std::function<void()>> iconHook;
Guarded<std::function<void()>> apiSettingsHook;

void runHook(const Guarded<std::function<void()>>& hook)
{
    // The call runs on a local copy, so replacing the hook during the call does not destroy the
    // function being run. An empty hook is skipped, because calling an empty std::function throws.
    if (const std::function<void()> copy = hook.get())
        copy();
}

// ------------------------------------------------------------------ reading the answers

bool holdsDigit(QStringView name)
{
    return std::any_of(name.begin(), name.end(), [](QChar c) { return c.isDigit(); });
}

// A missing key reads as an empty string. The rules below rely on this: an absent status or asset
// fails their comparisons and drops the record without a separate check.
QString textOf(const Node& record, QStringView key)
{
    return record.scalar(key).value_or(QString());
}

// A record's name, or none when the exchange's rules drop it.
using PairRule = std::optional<QString> (*)(const QString& key, const Node& record);

// The name is the member's key, so "BTC_USD" becomes "BTC/USD". Array elements arrive with an
// empty key and are dropped, as are members whose value is not an object.
std::optional<QString> exmoPair(const QString& key, const Node& record)
{
    if (!record.isObject() || key.isEmpty())
        return std::nullopt;
    return QString(key).replace(u'_', u'/');
}

// The key is ignored and the name is built from two fields: "LTC" and "BTC" give "LTC/BTC". A
// digit on either side drops the pair, so base "1INCH" is left out even while its status is
// "TRADING".
std::optional<QString> binancePair(const QString&, const Node& record)
{
    const QString base = textOf(record, u"baseAsset");
    const QString quote = textOf(record, u"quoteAsset");
    if (base.isEmpty() || quote.isEmpty() || textOf(record, u"status") != u"TRADING" || holdsDigit(base) ||
        holdsDigit(quote))
        return std::nullopt;
    return base + u'/' + quote;
}

// Keys are upper-cased before the underscore is replaced: "ltc_btc" gives "LTC/BTC". A record
// without a "hidden" field is dropped too, since its empty text differs from "0".
std::optional<QString> yobitPair(const QString& key, const Node& record)
{
    QString name = key.toUpper();
    if (!record.isObject() || name.isEmpty() || textOf(record, u"hidden") != u"0" || holdsDigit(name))
        return std::nullopt;
    return name.replace(u'_', u'/');
}

// Keeps working spot symbols whose assets hold no digit and whose step sizes pass the limits
// below. The filters see the exchange's own spelling; the base is renamed after them.
std::optional<QString> hitbtcPair(const QString&, const Node& record)
{
    QString base = textOf(record, u"base_currency");
    const QString quote = textOf(record, u"quote_currency");
    if (base.isEmpty() || quote.isEmpty() || textOf(record, u"type") != u"spot" ||
        textOf(record, u"status") != u"working" || holdsDigit(base) || holdsDigit(quote))
        return std::nullopt;
    // The decimal point is swapped for a comma before parsing, so "0.001" reaches tryParse as
    // "0,001". Missing or unreadable text gives no number, and the pair is dropped.
    const std::optional<double> tick = numbers::tryParse(textOf(record, u"tick_size").replace(u'.', u','));
    const std::optional<double> increment =
        numbers::tryParse(textOf(record, u"quantity_increment").replace(u'.', u','));
    // A tick of exactly 0.00000001 passes while a smaller one is dropped; an increment is refused
    // when it equals 10, so 1 and 100 both pass.
    if (!tick || !increment || *tick < 0.00000001 || *increment == 10)
        return std::nullopt;
    // Just the base is renamed: "USD" with quote "DAI" is stored as "USDT/DAI", while a quote
    // "USD" keeps its spelling. symbolsOfPairs and splitSymbol depend on this asymmetry when they
    // match HitBTC symbols.
    if (base == u"USD")
        base = QStringLiteral("USDT");
    return base + u'/' + quote;
}

// Upper-cases both units, so "btc" and "uah" give "BTC/UAH". No status or digit filter applies
// here, unlike in the Binance and HitBTC rules.
std::optional<QString> kunaPair(const QString&, const Node& record)
{
    const QString base = textOf(record, u"base_unit").toUpper();
    const QString quote = textOf(record, u"quote_unit").toUpper();
    if (base.isEmpty() || quote.isEmpty())
        return std::nullopt;
    return base + u'/' + quote;
}

// A pair name made of ASCII letters and digits, "/" between base and quote, and the "_" or "-" some exchanges'
// symbols hold. Names go into tables, log lines and the status page, so nothing else is taken from a list.
bool isPlainPairName(const QString& name)
{
    // The explicit emptiness test is needed because all_of is true for an empty range.
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        // Code units are compared with ASCII ranges because QChar::isLetter would also accept
        // letters of other alphabets, such as a Cyrillic "А" that looks like the Latin one.
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'/' ||
               u == u'_' || u == u'-';
    });
}

// One entry of an exchange's list in a form that suits objects and arrays alike, so that one loop
// can serve all the pair rules.
struct Record
{
    QString key;
    // Borrowed from the parsed tree, not owned: a Record is valid as long as the root Node it came
    // from is alive and unmodified.
    const Node* node;
};

// The records of a list: an object's members or an array's elements.
std::vector<Record> recordsOf(const Node* list)
{
    // A null list, as find returns for a missing key, gives no records, so callers may pass the
    // result of find unchecked.
    std::vector<Record> records;
    if (!list)
        return records;
    for (const exchanges::json::Member& member : list->members)
        records.push_back({member.key, &member.value});
    // Array elements have no name and get an empty key; rules that take the pair from the key
    // reject such records.
    for (const Node& item : list->items)
        records.push_back({{}, &item});
    return records;
}

// ------------------------------------------------------------------ the tables

// The table of the exchange, or empty after the refusal was reported: only the five names go into a statement.
QString checkedTable(const QString& exchange, QStringView suffix, const QString& tag)
{
    return accessor::exchangeTable(exchange, suffix, {.tag = tag});
}

// Empties the table and writes `names` in order, in one transaction of the insert pair, unless it already holds
// exactly them. A failure rolls the whole change back.
void rewriteIfChanged(const QString& table, QStringView column, const QStringList& names, const QString& tag)
{
    // Table and column names cannot be bound as parameters and are pasted into the statement text,
    // so `table` has to come from checkedTable. The names themselves come from the exchange and
    // are bound as values.
    const QString col = column.toString();
    accessor::runRoutine(TDM::Q::QueryADD, {.tag = tag}, [&](fb::Query& q, fb::Transaction& t) {
        QStringList stored;
        accessor::execLines(q, {QStringLiteral("select %1 from %2").arg(col, table)});
        // The old rows are read to the end before anything is written, since the same query object
        // then runs the delete and the inserts. NULL is read as an empty string.
        while (!q.eof()) {
            stored.push_back(q.isNull(0) ? QString() : q.asString(0));
            q.next();
        }
        // The comparison includes order and repeats: stored "A, B" against new "B, A" counts as a
        // change and rewrites the table. When the lists match, nothing is written.
        if (stored != names) {
            // Delete and inserts share the transaction with the read above, so a failed insert
            // also brings back the deleted rows.
            accessor::execLines(q, {QStringLiteral("delete from ") + table});
            for (const QString& name : names)
                accessor::execLines(
                    q, {QStringLiteral("insert into %1 (%2)").arg(table, col), QStringLiteral("values (:%1)").arg(col)},
                    [&](fb::Query& insert) { insert.setParam(col, name); });
        }
        if (t.active())
            t.commit();
        q.close();
    });
}

// The rows of one column: the count, then up to that many rows. None after a failure.
std::optional<QStringList> loadColumn(const QString& table, QStringView column, QStringView orderBy, const QString& tag)
{
    QStringList rows;
    // `rows` is filled by reference while the routine runs; if the routine fails halfway, the
    // partial list is discarded below.
    const bool ran = accessor::runRoutine(TDM::Q::QuerySelect, {.tag = tag}, [&](fb::Query& q, fb::Transaction& t) {
        accessor::execLines(q, {QStringLiteral("select count(%1) from %2").arg(column.toString(), table)});
        const int count = q.asInteger(0);
        // With a zero count the second select is skipped and the result is an empty list, which is
        // a success.
        if (count > 0) {
            QStringList lines{QStringLiteral("select %1 from %2").arg(column.toString(), table)};
            if (!orderBy.isEmpty())
                lines.push_back(orderBy.toString());
            accessor::execLines(q, lines);
            while (!q.eof() && rows.size() < count) {
                rows.push_back(q.isNull(0) ? QString() : q.asString(0));
                q.next();
            }
        }
        if (t.active())
            t.commit();
        q.close();
    });
    // Callers need failure and emptiness kept apart: after a failure they leave the shared array
    // as it was, while an empty table is a real result that they act on.
    if (!ran)
        return std::nullopt;
    return rows;
}

// Shared by both Clear routines. `routine` only labels the tag; an exchange name that checkedTable
// refuses ends here, before any statement is built.
void clearTable(const QString& exchange, QStringView suffix, QStringView routine)
{
    const QString tag = procedureTag(routine);
    const QString table = checkedTable(exchange, suffix, tag);
    if (table.isEmpty())
        return;
    accessor::runStatement(TDM::Q::QueryDEL, {.tag = tag}, {QStringLiteral("delete from ") + table});
}

// ------------------------------------------------------------------ the requests

// One request of a list with the resends of a reading request; "" when the last try failed. `last`, when given,
// receives the last try's own outcome.
QString fetchWithResend(const std::function<QString()>& request,
                        const std::function<void(exchanges::ResendLoop&)>& adjust = {},
                        const std::function<void(const exchanges::PassOutcome&)>& afterFailedPass = {},
                        exchanges::PassOutcome* last = nullptr)
{
    QString answer;
    // The pass runs as often as the loop decides and overwrites `answer` through the reference, so
    // a later success replaces what an earlier try left.
    exchanges::ResendLoop loop = exchanges::readingLoop([&] {
        const exchanges::PassOutcome outcome = exchanges::ownPass([&] { answer = request(); });
        // Copied on every pass, failed or not, so after the loop it describes the final try even
        // when this function returns an empty string.
        if (last)
            *last = outcome;
        // Runs inside the failed pass, before the loop gets the outcome, so the callback can
        // change settings or reset counters ahead of the next try.
        if (!outcome.ok && afterFailedPass)
            afterFailedPass(outcome);
        return outcome;
    });
    // The loop has to be adjusted before resendApi starts it.
    if (adjust)
        adjust(loop);
    // Whatever text the failed tries left in `answer` is not returned; callers test for an empty
    // string alone.
    if (!exchanges::resendApi(loop))
        return {};
    return answer;
}

// A non-empty answer that gave nothing to store leaves the table as it is; a line says so.
void reportNothingFound(const QString& exchange, const QString& address)
{
    AddLog(QStringLiteral("ОШИБКА! Ответ биржи %1 на запрос %2 не содержит ни одной записи, список не изменен"),
           {exchange, http::redactUrl(address)});
}

void progressStep(const QString& exchange, int done, int total)
{
    UiBridge& ui = uiBridge();
    if (!ui.startupWindowVisible())
        return;
    // Rounded to the nearest whole number: 1 of 3 gives 33, 2 of 3 gives 67. A zero total counts
    // as finished and avoids a division by zero.
    const int percent = total > 0 ? int(std::lround(done * 100.0 / total)) : 100;
    ui.showStartupStep(QStringLiteral("Инициализация биржи ") + exchange + QStringLiteral(" (поиск валютных пар ") +
                       QString::number(percent) + QStringLiteral("%) ..."));
}

// The box comes before the termination, so the user learns the reason before the program ends.
void startupFailureBox(const QString& text, const QString& caption)
{
    uiBridge().messageBox(text, caption, UiBridge::Icon::Error);
    TerminateBot(ExitInitialisationFailed);
}

} // namespace

// ------------------------------------------------------------------ hooks

void LoadImageListIcon()
{
    runHook(iconHook);
}

void setLoadImageListIconHook(std::function<void()> hook)
{
    iconHook.set(std::move(hook));
}

void ShowApiSettingsWindow()
{
    runHook(apiSettingsHook);
}

void setApiSettingsWindowHook(std::function<void()> hook)
{
    apiSettingsHook.set(std::move(hook));
}

// ------------------------------------------------------------------ answers

namespace exchanges {

// Picks the list and the rule by exchange, then runs one common loop: rule, character check,
// length check. An answer that does not parse and an unknown exchange both give an empty list,
// which the caller treats as nothing to store.
QStringList pairNamesOf(QStringView exchange, const QString& answer,
                        const std::function<void(int done, int total)>& progress)
{
    const std::optional<Node> root = json::parse(answer);
    if (!root)
        return {};
    // Stays null when the expected member is missing; recordsOf then yields nothing and the result
    // is empty. The pointers refer into `root`, which outlives the loop.
    const Node* list = nullptr;
    PairRule rule = nullptr;
    if (exchange == u"EXMO") {
        list = &*root;
        rule = exmoPair;
    } else if (exchange == u"BINANCE") {
        list = root->find(u"symbols");
        rule = binancePair;
    } else if (exchange == u"YOBIT") {
        list = root->find(u"pairs");
        rule = yobitPair;
    } else if (exchange == u"HITBTC") {
        list = &*root;
        rule = hitbtcPair;
    } else if (exchange == u"KUNA") {
        list = &*root;
        rule = kunaPair;
    } else {
        return {};
    }
    const std::vector<Record> records = recordsOf(list);
    QStringList names;
    const int total = int(records.size());
    for (int i = 0; i < total; ++i) {
        // Reports the records finished so far, so the first call passes 0 and the last one total -
        // 1.
        if (progress)
            progress(i, total);
        std::optional<QString> name = rule(records[size_t(i)].key, *records[size_t(i)].node);
        if (!name)
            continue;
        // Checked after the rule, on the final spelling. One unsuitable name is skipped and logged
        // instead of failing the whole list.
        if (!isPlainPairName(*name)) {
            AddLog(QStringLiteral("Биржа %1: пара %2 из списка пар биржи пропущена, в названии недопустимые символы"),
                   {exchange.toString(), *name});
            continue;
        }
        // A 20-character name still fits and a 21-character one is skipped. Left in, it would make
        // its insert fail and roll back the rewrite of the whole table.
        if (name->size() > PairColumnLength) {
            AddLog(QStringLiteral("Биржа %1: пара %2 из списка пар биржи пропущена, название длиннее %3 символов"),
                   {exchange.toString(), *name, QString::number(PairColumnLength)});
            continue;
        }
        names.push_back(*name);
    }
    return names;
}

// Each exchange has its own answer shape: an array of strings for EXMO, a "balances" list for
// Binance, an object keyed by code for HitBTC, an array of objects for Kuna. Any other exchange
// name gives an empty list.
QStringList currencyCodesOf(QStringView exchange, const QString& answer)
{
    const std::optional<Node> root = json::parse(answer);
    if (!root)
        return {};
    QStringList codes;
    if (exchange == u"EXMO") {
        for (const Node& item : root->items)
            if (item.kind == Node::Kind::String && !item.text.isEmpty())
                codes.push_back(item.text);
    } else if (exchange == u"BINANCE") {
        // These are the assets listed in the account's balances, and the amounts are not looked
        // at, so an asset with a zero balance is kept.
        for (const Record& record : recordsOf(root->find(u"balances"))) {
            const QString asset = textOf(*record.node, u"asset");
            if (!asset.isEmpty() && !holdsDigit(asset))
                codes.push_back(asset);
        }
    } else if (exchange == u"HITBTC") {
        for (const json::Member& member : root->members) {
            // A currency is kept when "delisted" is exactly "false"; a record without that field
            // is dropped.
            if (!member.value.isObject() || member.key.isEmpty() || holdsDigit(member.key) ||
                textOf(member.value, u"delisted") != u"false")
                continue;
            // Uses the same renaming as hitbtcPair, so that a stored base "USDT" is also found
            // among the currencies.
            codes.push_back(member.key == u"USD" ? QStringLiteral("USDT") : member.key);
        }
    } else if (exchange == u"KUNA") {
        for (const Node& item : root->items) {
            const QString code = textOf(item, u"code").toUpper();
            if (!code.isEmpty())
                codes.push_back(code);
        }
    }
    return codes;
}

// Splits at "/" and merges both sides: "LTC/BTC" and "BTC/USD" give BTC, LTC, USD. Empty parts are
// skipped, so a name with nothing before or after the slash adds no blank code.
QStringList currenciesOfPairs(const QStringList& pairs)
{
    QStringList codes;
    for (const QString& pair : pairs)
        for (const QString& part : pair.split(u'/'))
            if (!part.isEmpty())
                codes.push_back(part);
    codes.sort();
    codes.removeDuplicates();
    return codes;
}

} // namespace exchanges

// ------------------------------------------------------------------ the routines

void NewValutnayaPara(const QString& exchange)
{
    // The table name is checked before any request is sent, so an unknown exchange causes no
    // network traffic.
    const QString table = checkedTable(exchange, PairSuffix, procedureTag(u"NewValutnayaPara"));
    if (table.isEmpty())
        return;
    QString address;
    std::function<QString()> request;
    if (exchange == u"EXMO") {
        address = EP_EXMO_ticker.get();
        request = [] { return GetStatValParEXMO(); };
    } else if (exchange == u"BINANCE") {
        address = EP_BINANCE_exchangeInfo.get();
        request = [address] { return GetResponceToServerBINANCE(address); };
    } else if (exchange == u"YOBIT") {
        address = EP_YOBIT_info.get();
        request = [address] { return GetResponceToServerYOBIT(address); };
    } else if (exchange == u"HITBTC") {
        address = EP_HITBTC_symbol.get();
        request = [address] { return GetResponceToServerHITBTC(address); };
    } else {
        // KUNA is the remaining case, because checkedTable has already turned away names outside
        // the five exchanges.
        address = EP_KUNA_markets.get();
        request = [address] { return GetResponceToServerKUNA(address); };
    }
    const QString answer = fetchWithResend(request);
    // After a failed fetch the stored list stays in use; the table is not cleared.
    if (answer.isEmpty())
        return;
    const QStringList names =
        exchanges::pairNamesOf(exchange, answer, [&](int done, int total) { progressStep(exchange, done, total); });
    // An empty list must not reach rewriteIfChanged, which would take it as a change and delete
    // every stored pair.
    if (names.isEmpty()) {
        reportNothingFound(exchange, address);
        return;
    }
    rewriteIfChanged(table, PairColumn, names, procedureTag(u"NewValutnayaPara"));
}

void ClearValutnayaPara(const QString& exchange)
{
    clearTable(exchange, PairSuffix, u"ClearValutnayaPara");
}

void BIRZATypeValutnayaPara(const QString& exchange)
{
    const QString tag = functionTag(u"BIRZATypeValutnayaPara");
    const QString table = checkedTable(exchange, PairSuffix, tag);
    if (table.isEmpty())
        return;
    // A failed load leaves the previous array in place; a successful load of an empty table
    // replaces it with an empty one.
    if (const std::optional<QStringList> rows = loadColumn(table, PairColumn, {}, tag))
        ArrayValutnayaPara.set(*rows);
}

void NewCriptovaluta(const QString& exchange)
{
    const QString tag = procedureTag(u"NewCriptovaluta");
    const QString table = checkedTable(exchange, CurrencySuffix, tag);
    if (table.isEmpty())
        return;
    UiBridge& ui = uiBridge();
    QStringList codes;
    QString address;
    if (exchange == u"YOBIT") {
        // No request is made here: the codes come from the pairs already in memory, so
        // BIRZATypeValutnayaPara has to run first. With that array empty, the routine ends without
        // touching the table.
        codes = exchanges::currenciesOfPairs(ArrayValutnayaPara.get());
    } else {
        QString answer;
        if (exchange == u"EXMO") {
            address = EP_EXMO_currency.get();
            exchanges::PassOutcome last;
            answer = fetchWithResend([] { return GetCurrencyEXMO(); }, {}, {}, &last);
            const QString errorText = last.errorText;
            // Both texts are examined because a failed fetch returns an empty answer, and the
            // maintenance notice is then found in the error text of the last try alone.
            if (exmoMaintenance(answer) || exmoMaintenance(errorText)) {
                if (ui.startupWindowVisible())
                    startupFailureBox(QStringLiteral("Ошибка запроса на API сервер биржи\rНа API биржи ведутся "
                                                     "технические работы \r\rКод ошибки: ") +
                                          (errorText.isEmpty() ? answer : errorText),
                                      QStringLiteral("Ошибка данных"));
                // Outside the start-up the notice is just logged and the stored currencies stay as
                // they are.
                AddLog(QStringLiteral("ОШИБКА API! На API биржи ведутся технические работы"));
                return;
            }
        } else if (exchange == u"BINANCE") {
            address = EP_BINANCE_account.get();
            answer = fetchWithResend(
                [] { return GetUserInfoBINANCE(); }, [](exchanges::ResendLoop& loop) { loop.errorStyleLine = true; },
                [&ui](const exchanges::PassOutcome& failed) {
                    const QString& errorText = failed.errorText;
                    // The question is asked during start-up and for a key refusal; other failures
                    // go straight back to the resend loop without involving the user.
                    if (!ui.startupWindowVisible() ||
                        exchanges::refusalOf(errorText).kind != exchanges::RefusalKind::Key)
                        return;
                    if (!ui.askYesNo(QStringLiteral("Некорректная настройка API\rОтвет сервера: ") + errorText +
                                         QStringLiteral("\r\rХотите заного настроить API?"),
                                     QStringLiteral("Ошибка данных"), UiBridge::Icon::Question))
                        TerminateBot(ExitInitialisationFailed);
                    // Comes after a Yes. The window is modal, so the next try begins once the user
                    // has closed it.
                    ShowApiSettingsWindow();
                    // The new settings get the full count of resends.
                    CountErrorAPI = 0;
                });
            // Tested on the final answer, after the resends are over. When no start-up window is
            // visible, an empty account ends in the nothing-found line further down instead.
            if (ui.startupWindowVisible() && holdsNoBalances(answer))
                startupFailureBox(QStringLiteral("На бирже отсутсвуют средства для торговли, пополните баланс\r"
                                                 "Дальнейшая инициализация невозможна"),
                                  QStringLiteral("Ошибка"));
        } else if (exchange == u"HITBTC") {
            address = EP_HITBTC_currency.get();
            answer = fetchWithResend([address] { return GetResponceToServerHITBTC(address); },
                                     [](exchanges::ResendLoop& loop) {
                                         loop.errorStyleLine = true;
                                         loop.pause = http::Wait::SpeedDelay;
                                     });
        } else {
            address = EP_KUNA_currencies.get();
            answer = fetchWithResend([address] { return GetResponceToServerKUNA(address); });
        }
        if (answer.isEmpty())
            return;
        codes = exchanges::currencyCodesOf(exchange, answer);
    }
    // Applied to every exchange before the emptiness test, so a list holding just "CON" counts as
    // empty and leaves the table alone.
    codes.removeAll(NeverStored.toString());
    if (codes.isEmpty()) {
        // The address is empty for YOBIT, where no request was sent and there is no answer to
        // report.
        if (!address.isEmpty())
            reportNothingFound(exchange, address);
        return;
    }
    rewriteIfChanged(table, CurrencyColumn, codes, tag);
}

void ClearCriptoValuta(const QString& exchange)
{
    clearTable(exchange, CurrencySuffix, u"ClearCriptoValuta");
}

void BIRZATypeCriptovaluta(const QString& exchange)
{
    const QString tag = functionTag(u"TypeCriptovaluta");
    const QString table = checkedTable(exchange, CurrencySuffix, tag);
    if (table.isEmpty())
        return;
    // The sorted order is passed on to splitSymbol, which tries the currencies in the order of
    // this array.
    const std::optional<QStringList> rows = loadColumn(table, CurrencyColumn, u"order by CRIPTOVALUTA", tag);
    if (!rows)
        return;
    if (rows->isEmpty())
        startupFailureBox(QStringLiteral("Отсутствуют типы валют\rДальнейшая инициализация невозможна"),
                          QStringLiteral("Ошибка"));
    ArrayCriptovaluta.set(*rows);
    // Has to follow the assignment above, because the icon list is built for the contents of
    // ArrayCriptovaluta.
    LoadImageListIcon();
}

void BIRZATypePumpBalance(const QString&)
{
    // Copied before entering SLPumpBalance, so the two shared lists are not held at once. The
    // parameter is unused: the array decides which pairs are taken.
    const QStringList pairs = ArrayValutnayaPara.get();
    SLPumpBalance.with([&](QStringList& list) {
        for (const QString& pair : pairs) {
            const qsizetype slash = pair.indexOf(u'/');
            if (slash < 0)
                continue;
            // "LTC/BTC" gives "BTC". Names without a slash were skipped above, since they have no
            // quote.
            const QString quote = pair.mid(slash + 1);
            // The binary search needs the list sorted on entry; inserting at the position it finds
            // keeps it sorted and free of repeats. Code that appends to SLPumpBalance out of order
            // would break this lookup.
            const auto at = std::lower_bound(list.begin(), list.end(), quote);
            if (at == list.end() || *at != quote)
                list.insert(at, quote);
        }
    });
}

namespace {

// Tries each currency as the start of the quote and accepts a cut when both sides are known
// currencies. For "LTCBTC" with BTC and LTC listed, BTC is found at index 3, the rest is "LTC",
// and the result is "LTC/BTC".
QString splitSymbol(const QString& symbol, bool hitbtc, const QStringList& currencies)
{
    for (const QString& currency : currencies) {
        // HitBTC writes "USD" where the currency list holds "USDT", so the search uses the
        // exchange's spelling. "LTCUSD" is thus cut before "USD".
        const QString sought = hitbtc && currency == u"USDT" ? QStringLiteral("USD") : currency;
        if (sought.isEmpty())
            continue;
        // indexOf gives -1 when the currency does not occur, which the test below also turns away.
        const qsizetype at = symbol.indexOf(sought);
        // Found at position 1 or 2 (counted from 1) leaves no base: try the next currency.
        if (at < 2)
            continue;
        // The quote is everything from the match to the end, not just the matched text, so a
        // currency that is merely the beginning of the real quote still leads to the full quote
        // being checked.
        const QString quoteText = symbol.mid(at);
        const QString quote = hitbtc && quoteText == u"USD" ? QStringLiteral("USDT") : quoteText;
        if (!currencies.contains(quote))
            continue;
        QString base = symbol;
        base.remove(base.indexOf(quoteText), quoteText.size());
        if (!currencies.contains(base))
            continue;
        // The result keeps the symbol's own spelling: "LTCUSD" becomes "LTC/USD" although the
        // lookup used "USDT".
        return symbol.left(at) + u'/' + symbol.mid(at);
    }
    // No cut fitted, so the symbol goes back unchanged; callers can recognise this by the missing
    // slash.
    return symbol;
}

// The symbols the exchange writes for the pairs of the list, each to its pair: base and quote joined, as Binance,
// HitBTC and Kuna (its market upper-cased) name them. HitBTC's base "USD" is stored as "USDT", so on HitBTC its own
// spelling finds the pair too, unless another pair writes exactly that symbol.
QHash<QString, QString> symbolsOfPairs(const QStringList& pairs, bool hitbtc)
{
    QHash<QString, QString> symbols;
    symbols.reserve(pairs.size());
    // The first pair to claim a symbol keeps it, so list order settles a clash such as "AB/C" and
    // "A/BC", which both join to "ABC".
    const auto add = [&symbols](const QString& symbol, const QString& pair) {
        if (!symbols.contains(symbol))
            symbols.insert(symbol, pair);
    };
    for (const QString& pair : pairs) {
        // Requires text on both sides of the slash. "LTC/BTC" has it at index 3, and removing that
        // character gives "LTCBTC".
        const qsizetype slash = pair.indexOf(u'/');
        if (slash > 0 && slash < pair.size() - 1)
            add(QString(pair).remove(slash, 1), pair);
    }
    // A second pass, run after all exact symbols are in, so an alias cannot displace a real one.
    // "USDT/DAI" is already listed as "USDTDAI" and is added here as "USDDAI"; 5 is the length of
    // "USDT/".
    if (hitbtc)
        for (const QString& pair : pairs)
            if (pair.startsWith(u"USDT/") && pair.size() > 5)
                add(QStringLiteral("USD") + pair.mid(5), pair);
    return symbols;
}

// Takes `now` as the list last seen; true when its entries differ. The same shared list is the usual case and costs
// one pointer compare; a list set anew is compared whole.
bool changedList(QStringList& seen, const QStringList& now)
{
    // Equal pointers prove equal contents because `seen` shares the data: while it holds a
    // reference, the memory cannot be reused, and a writer to the other list detaches to a new
    // block.
    if (seen.constData() == now.constData() && seen.size() == now.size())
        return false;
    const bool changed = seen != now;
    // Taken over even when the contents are equal, so the next call with this list succeeds on the
    // pointer compare.
    seen = now;
    return changed;
}

// The split of a symbol depends only on the symbol, the exchange, the pair list and the currency list, and every
// open-order and ticker answer names the same few symbols again: the answers are kept until a list changes.
struct SymbolSplits
{
    // Guards all the members below; GetValPairFromSymbol holds it from the comparison of the lists
    // until the result is stored.
    std::mutex mutex;
    QStringList pairList;
    QStringList currencies;
    // An unset optional means not built yet, which differs from a built but empty table for an
    // empty pair list.
    std::optional<QHash<QString, QString>> listed[2]; // [hitbtc]: symbolsOfPairs, made at the first need
    // Results already given, including symbols that came back unchanged, so a symbol that cannot
    // be split is not searched again on every call.
    QHash<QString, QString> pairs[2];                 // [hitbtc]
};

SymbolSplits& symbolSplits()
{
    static SymbolSplits splits;
    return splits;
}

} // namespace

QString GetValPairFromSymbol(const QString& symbol, const QString& exchange)
{
    // Selects one of two caches: HitBTC has its own because of its USD spelling, and the other
    // exchanges share index 0.
    const int hitbtc = exchange == u"HITBTC" ? 1 : 0;
    const QStringList pairList = ArrayValutnayaPara.get();
    const QStringList currencies = ArrayCriptovaluta.get();
    SymbolSplits& splits = symbolSplits();
    const std::lock_guard lock(splits.mutex);
    // Evaluated on its own line so that both lists are updated: inside the condition below, ||
    // could skip the second comparison and leave an outdated list behind.
    const bool pairsChanged = changedList(splits.pairList, pairList);
    if (changedList(splits.currencies, currencies) || pairsChanged) {
        // Both slots are emptied, since they were built from the same two lists.
        for (int i = 0; i < 2; ++i) {
            splits.pairs[i].clear();
            splits.listed[i].reset();
        }
    }
    QHash<QString, QString>& pairs = splits.pairs[hitbtc];
    if (const auto found = pairs.constFind(symbol); found != pairs.cend())
        return *found;
    std::optional<QHash<QString, QString>>& listed = splits.listed[hitbtc];
    if (!listed)
        listed = symbolsOfPairs(pairList, hitbtc != 0);
    // A symbol no listed pair writes (an order on a pair the list left out) is split at its currencies.
    const auto exact = listed->constFind(symbol);
    // The listed pair takes priority because it is exact; cutting at currencies can be ambiguous
    // when one code is contained in another.
    const QString pair = exact != listed->cend() ? *exact : splitSymbol(symbol, hitbtc != 0, currencies);
    pairs.insert(symbol, pair);
    return pair;
}

namespace {

// Enrolled so that the program's start-up names every hook it left out.
[[maybe_unused]] const bool enrolledHooks =
    hookroll::enrol("LoadImageListIcon", [] { return static_cast<bool>(iconHook.get()); }) &&
    hookroll::enrol("ApiSettingsWindow", [] { return static_cast<bool>(apiSettingsHook.get()); });

} // namespace
