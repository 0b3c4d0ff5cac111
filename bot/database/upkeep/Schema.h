#pragma once
// The one description of the local database's layout: the base tables, the tables, columns, domain, generators and
// trigger that the upgrade adds, the per-exchange tables, and the builders of their statement lines. The base
// database, the upgrade, the tests and the pair-settings export all read it from here.
// Any thread: constant data and pure functions.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <span>
#include <vector>

namespace schema {

// ------------------------------------------------------------------ names from data

// The exchange list with its empty slot: "EXMO", "BINANCE", "", "YOBIT", "HITBTC", "KUNA".
const QStringList& BirzaList();
// The five exchange names, in list order (the empty slot left out).
QStringList exchangeNames();

// True when `name` is one of the five exchange names (exact, upper case). Only such names may form a table name.
bool isExchangeName(QStringView name);
// `name` when it is one of the five exchanges, else an empty text (a caller building DDL refuses an empty name).
QString checkedExchangeName(QStringView name);

// True when `name` may be written into a statement as an identifier built from data: [A-Z][A-Z0-9_]* of at most
// 27 characters (a Firebird identifier has at most 31 bytes, and suffixes such as "_OLD" are added). The check is
// exact: upper-case the name before asking when that is wanted.
bool isSafeIdentifier(QStringView name);

// ------------------------------------------------------------------ tables and columns

enum class ColumnType {
    Text,      // VARCHAR(size) CHARACTER SET WIN1251 COLLATE WIN1251
    Integer,   // INTEGER
    Timestamp, // TIMESTAMP
    TextBlob,  // BLOB SUB_TYPE 1 SEGMENT SIZE size CHARACTER SET WIN1251
    Boolean,   // the domain T_BOOLEAN: VARCHAR(5), "TRUE" / "FALSE", default "FALSE"
};

struct Column
{
    QStringView name;
    ColumnType type = ColumnType::Text;
    int size = 0; // Text: length in characters; TextBlob: segment size; otherwise 0
    bool notNull = false;
};

struct Table
{
    QStringView name;
    std::span<const Column> columns; // base tables: the base columns; created tables: their creation columns
};

// One "ALTER TABLE t ADD c" of the upgrade.
struct ColumnStep
{
    QStringView table;
    Column column;
};

// A table every exchange gets: the exchange name followed by the suffix.
struct ExchangeTable
{
    QStringView suffix;
    std::span<const Column> columns;
};

inline constexpr QStringView DomainName = u"T_BOOLEAN";
inline constexpr QStringView OpenOrdersTable = u"OPENORDERS";
inline constexpr QStringView OpenOrdersGenerator = u"GEN_OPENORDERS_ID";
inline constexpr QStringView OpenOrdersTrigger = u"OPENORDERS_BI"; // as the catalogue stores it
inline constexpr QStringView OrderBuyGenerator = u"GEN_ORDERBUY_ID";
inline constexpr QStringView OrderBuyTrigger = u"ORDERBUY_BI";
// The virtual order book and the index that keeps its ids unique.
inline constexpr QStringView VirtualOrdersTable = u"VIRTUALORDERS";
inline constexpr QStringView VirtualOrdersIndex = u"VIRTUALORDERS_ORDERID";
// The indexes the upgrade adds. By pair (column VALUTNAYAPARA): the trading run reads these tables by pair many
// times a step, and without them every such read walks the whole table. The history's: the history window reads
// an exchange's whole ORDERBUY newest first on a timer, and walking this index spares it a sort of every row.
struct PairIndex
{
    QStringView table;
    QStringView name;
    QStringView columns = u"VALUTNAYAPARA";
    bool descending = false;
};
inline constexpr PairIndex OrderBuyPairIndex{u"ORDERBUY", u"ORDERBUY_VALUTNAYAPARA"};
inline constexpr PairIndex OpenOrdersPairIndex{u"OPENORDERS", u"OPENORDERS_VALUTNAYAPARA"};
inline constexpr PairIndex OrderBuyHistoryIndex{u"ORDERBUY", u"ORDERBUY_HISTORY", u"BIRZA, DATETIMELOCAL", true};
// The price history's: a pair's rows of one exchange in time order, so that a read of a window of them (the trading
// run's price extremes) walks that window alone, not the pair's whole history. It replaces the earlier index on pair
// and exchange only, which the upgrade drops once this one stands (every insert would keep both up to date).
inline constexpr QStringView PriceHistoryTable = u"PRICECHANGEOVERTIME";
inline constexpr PairIndex PriceHistoryIndex{PriceHistoryTable, u"PRICECHANGEOVERTIME_WINDOW_IDX",
                                             u"VALUTNAYAPARA, BIRZA, DATETIME"};
inline constexpr QStringView PriceHistoryPairIndex = u"PRICECHANGEOVERTIME_PAIR_IDX";
// A ticker refresh writes one row per traded pair; under the window index each lands on its pair's own leaf page, and
// every page a commit changes is a synchronous write. So the refreshes write into a small table of the newest rows,
// whose index spans a few pages, and move them into the history in batches; readers read both through the view.
inline constexpr QStringView PriceHistoryRecentTable = u"PRICECHANGEOVERTIME_RECENT";
inline constexpr PairIndex PriceHistoryRecentIndex{PriceHistoryRecentTable, u"PRICECHANGEOVERTIME_RECENT_IDX",
                                                   u"VALUTNAYAPARA, BIRZA, DATETIME"};
inline constexpr QStringView PriceHistoryView = u"PRICEHISTORY";
// The pump table's: every pump band reads and updates its pairs' rows one by one on each pass.
inline constexpr PairIndex PumpPairIndex{u"PUMP", u"PUMP_VALUTNAYAPARA"};
// By order id: each refresh of the realised deposit looks, for every open order, for a row of these tables that
// names it (the order is this folder's own), and without them each such look walks a whole table. ORDERBUY's two
// come with the base database; a database made by other means gets them here.
inline constexpr PairIndex OrderBuyIdIndex{u"ORDERBUY", u"ORDERBUY_ORDERID_IDX", u"ORDERID"};
inline constexpr PairIndex OrderBuySellIdIndex{u"ORDERBUY", u"ORDERBUY_ORDERIDSELL_IDX", u"ORDERIDSELL"};
inline constexpr PairIndex OrderBuyShortIdIndex{u"ORDERBUYSHORT", u"ORDERBUYSHORT_ORDERID_IDX", u"ORDERID"};
inline constexpr PairIndex OrdersShortCurrentIdIndex{u"ORDERSSHORTCURRENT", u"ORDERSSHORTCURRENT_ORDERID_IDX",
                                                     u"ORDERID"};
inline constexpr PairIndex OrderBuyPumpIdIndex{u"ORDERBUYPUMP", u"ORDERBUYPUMP_ORDERID_IDX", u"ORDERID"};
inline constexpr PairIndex OrderBuyPumpSellIdIndex{u"ORDERBUYPUMP", u"ORDERBUYPUMP_ORDERIDSELL_IDX", u"ORDERIDSELL"};
inline constexpr PairIndex MinimalIdIndex{u"MINIMAL", u"MINIMAL_ORDERID_IDX", u"ORDERID"};
inline constexpr PairIndex PairIndexes[] = {
    OrderBuyPairIndex,   OpenOrdersPairIndex,     OrderBuyHistoryIndex, PriceHistoryIndex,    PriceHistoryRecentIndex,
    PumpPairIndex,       OrderBuyIdIndex,         OrderBuySellIdIndex,  OrderBuyShortIdIndex, OrdersShortCurrentIdIndex,
    OrderBuyPumpIdIndex, OrderBuyPumpSellIdIndex, MinimalIdIndex};
// The column whose step brings the domain with it.
inline constexpr QStringView DomainStepTable = u"PRICECHANGEOVERTIME";
inline constexpr QStringView DomainStepColumn = u"NOT_DELETE";

// The nine tables of the base database, with their base columns.
std::span<const Table> baseTables();
// The tables the upgrade creates, in creation order, with the columns of their creation statements.
std::span<const Table> upgradeTables();
// The column steps of the upgrade, in order (an added column always lands at the end of its table).
std::span<const ColumnStep> columnSteps();
// The tables whose columns the upgrade reads before its steps, in the order it reads them.
QStringList columnStepTables();
// "_TYPECRIPTOVALUTA", "_TYPEVALUTNAYAPARA", "_LIMITS" with their columns.
std::span<const ExchangeTable> exchangeTables();
// The exchange's table of that suffix; empty when `exchange` is not one of the five.
QString exchangeTableName(QStringView exchange, QStringView suffix);

// A base or upgrade table by name; null when there is none. (BINANCE_LIMITS, HITBTC_LIMITS and EXMO_LIMITS are
// found as the upgrade creates them.)
const Table* findTable(QStringView name);
// Every column of a table in table order: base or creation columns, then the added ones in step order. A
// per-exchange table that is not an upgrade table (KUNA_LIMITS, EXMO_TYPECRIPTOVALUTA) gives its exchange columns.
// Empty for an unknown table. MYBALANCE2's per-coin columns are not included.
std::vector<Column> tableColumns(QStringView table);
QStringList tableColumnNames(QStringView table);

// ------------------------------------------------------------------ statement lines

// "VARCHAR(30) CHARACTER SET WIN1251 COLLATE WIN1251", "INTEGER NOT NULL", "T_BOOLEAN" ...
QString columnTypeSql(const Column& column);
// The column's name, a blank and its type.
QString columnSql(const Column& column);
// "CREATE TABLE T", "(", one column a line ("," after all but the last), the last closed with ")".
QStringList createTableLines(QStringView table, std::span<const Column> columns);
QStringList createTableLines(const Table& table);
// An exchange's table: a one-column table on one line ("CREATE TABLE KUNA_TYPEVALUTNAYAPARA (VALUTNAYAPARA ...)"),
// the limits table as createTableLines. Empty when `exchange` is not one of the five.
QStringList createExchangeTableLines(QStringView exchange, const ExchangeTable& table);
// "ALTER TABLE T", "ADD C <type>".
QStringList addColumnLines(const ColumnStep& step);
// The six lines of the domain T_BOOLEAN.
QStringList domainLines();
// "CREATE SEQUENCE GEN_OPENORDERS_ID" and the seven lines of trigger openorders_bi.
QString openOrdersGeneratorSql();
QStringList openOrdersTriggerLines();
// The base database's generator and its trigger of the same form on ORDERBUY.
QString orderBuyGeneratorSql();
QStringList orderBuyTriggerLines();
// "CREATE UNIQUE INDEX VIRTUALORDERS_ORDERID", "ON VIRTUALORDERS (ORDERID)".
QStringList virtualOrdersIndexLines();
// "CREATE INDEX <name>", "ON <table> (VALUTNAYAPARA)"; for ORDERBUY: "CREATE INDEX ORDERBUY_VALUTNAYAPARA", ...
QStringList pairIndexLines(const PairIndex& index);
// "CREATE VIEW PRICEHISTORY (...) AS", the history's rows, "UNION ALL", the newest rows not yet moved.
QStringList priceHistoryViewLines();

} // namespace schema
