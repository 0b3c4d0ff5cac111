/*
 * Holds the layout of the local Firebird database as constant arrays and turns it into the lines
 * of the statements that build it. Short helpers fill the Column values; the arrays split the
 * layout into base tables, tables an upgrade creates, columns added step by step and tables made
 * per exchange. A lookup by name joins a table's first columns with its steps, giving the finished
 * table. The line builders go from table to column to type and only return text: the caller runs
 * it, in an order where each statement finds the domain, table, column or generator it refers to.
 */
#include "database/upkeep/Schema.h"

namespace schema {

namespace {

// The size is the VARCHAR length in characters. Text columns made here accept NULL, as the last
// field shows.
constexpr Column text(QStringView name, int length)
{
    return Column{name, ColumnType::Text, length, false};
}
// The one helper that can set notNull; OPENORDERS.IDNUMBER uses it.
constexpr Column integer(QStringView name, bool notNull = false)
{
    return Column{name, ColumnType::Integer, 0, notNull};
}
constexpr Column timestamp(QStringView name)
{
    return Column{name, ColumnType::Timestamp, 0, false};
}
// The size field carries the segment size here, not a length limit: a blob may grow past it.
// columnTypeSql tells the two meanings apart by the column's type.
constexpr Column textBlob(QStringView name, int segmentSize)
{
    return Column{name, ColumnType::TextBlob, segmentSize, false};
}
// notNull stays false because the domain that stands for this type already brings its own NOT
// NULL, default and check (see domainLines).
constexpr Column boolean(QStringView name)
{
    return Column{name, ColumnType::Boolean, 0, false};
}

// Lengths the program uses for each kind of text column.
constexpr int PairLength = 20;   // pair and exchange names
// To the database these numbers are text: a comparison or ORDER BY on such a column goes character
// by character, so '10' comes before '9'.
constexpr int AmountLength = 30; // amounts, prices, percents, counts, kinds
constexpr int SwitchLength = 3;  // "да" / "нет", "Да" / "Нет"
// The same length UpdateOrdersID gives the INTEGER id columns it converts, so new and converted
// tables agree; change both together. Tables the upgrade creates set their own id lengths, such as
// 50 in TRASH_ORDERS.
constexpr int OrderIdLength = 100;

constexpr Column pair(QStringView name)
{
    return text(name, PairLength);
}
constexpr Column amount(QStringView name)
{
    return text(name, AmountLength);
}
constexpr Column yesNo(QStringView name)
{
    return text(name, SwitchLength);
}
constexpr Column orderId(QStringView name)
{
    return text(name, OrderIdLength);
}

// ------------------------------------------------------------------ the base database

constexpr Column ValutnayaParaBase[] = {
    pair(u"VALPAIR"),
    amount(u"PROCENTSELL"),
    amount(u"TRADE"),
    amount(u"HOLDORDERBUY"),
    amount(u"TYPEORDERS"),
    amount(u"CURRENTBUYCOST"),
    amount(u"CURRENTSELLCOST"),
    amount(u"HOLDORDERSELL"),
    yesNo(u"NOTBUY"),
    amount(u"PROCENTBUY"),
    text(u"DEPOPROCENT", 20),
    text(u"DEPO", 20),
    amount(u"MAXORDERBUY"),
    yesNo(u"ORDERSELLBEFORE"),
    amount(u"TIMEPRICE"),
    amount(u"DEPOREALISED"),
    amount(u"DONOTBUYIFTHEPRICEISHIGH"),
    yesNo(u"HIGHTPROFIT"),
    amount(u"MAXPROFITBUY"),
    amount(u"MAXPROFITSELL"),
    amount(u"TYPESTRATEGY"),
    amount(u"MAXPOFITTIME"),
    yesNo(u"STOPLOSS"),
    amount(u"STOPLOSSPROCENT"),
    amount(u"STOPLOSSFIKS"),
    yesNo(u"SMSNOTIFICATIONUP"),
    amount(u"SMSNOTIFICATIONUPROCENT"),
    amount(u"SMSNOTIFICATIONUPTIME"),
    yesNo(u"SMSNOTIFICATIONUPONESMS"),
    // Never written by the program; the settings file carries it as "null", which a TIMESTAMP would refuse.
    amount(u"SMSNOTIFICATIONUPLASTSMS"),
    amount(u"SMSNOTIFICATIONUPTYPE"),
    yesNo(u"SMSNOTIFICATIONDOWN"),
    amount(u"SMSNOTIFICATIONDOWNROCENT"),
    amount(u"SMSNOTIFICATIONDOWNTIME"),
    yesNo(u"SMSNOTIFICATIONDOWNONESMS"),
    amount(u"SMSNOTIFICATIONDOWNLASTSMS"),
    amount(u"SMSNOTIFICATIONDOWNTYPE"),
    yesNo(u"SHORTENABLE"),
    amount(u"SHORTPROCENTDOWNKURS"),
    amount(u"SHORTPROFIT"),
    amount(u"SHORTCOUNTORDERS"),
    yesNo(u"SHORTALLORDERS"),
    amount(u"SHORTDEPO"),
    amount(u"SHORTKOEFFICIENT"),
    yesNo(u"VKENABLED"),
    yesNo(u"VKORDERBUY"),
    yesNo(u"VKORDERSELL"),
    yesNo(u"VKSTOPLOSS"),
    yesNo(u"VKSHORTENABLED"),
    yesNo(u"VKSHORTDISABLE"),
    yesNo(u"VKPRICELIMIT"),
    // Written only as the program's date-time text and read back as "dd.MM.yyyy H:mm:ss".
    timestamp(u"VKPRICELIMITTIME"),
    yesNo(u"TELENABLED"),
    yesNo(u"TELORDERBUY"),
    yesNo(u"TELORDERSELL"),
    yesNo(u"TELSTOPLOSS"),
    yesNo(u"TELSHORTENABLED"),
    yesNo(u"TELSHORTDISABLE"),
    yesNo(u"TELPRICELIMIT"),
    timestamp(u"TELPRICELIMITTIME"),
    pair(u"BIRZA"),
};
// A compile-time guard against an entry lost or doubled while editing. A column belongs either in
// this array or in ColumnSteps, not in both: tableColumns appends the steps, so it would be listed
// twice. Here 61 columns and 33 steps give 94.
static_assert(std::size(ValutnayaParaBase) == 61);

// IDNUMBER may be NULL by its declaration; the trigger from orderBuyTriggerLines fills it when an
// insert leaves it out.
constexpr Column OrderBuyBase[] = {
    orderId(u"ORDERID"),  timestamp(u"DATETIME"), pair(u"VALUTNAYAPARA"),  amount(u"QUANTITY"),
    amount(u"PRICE"),     amount(u"TYPEORDER"),   amount(u"ORDERSELLS"),   amount(u"PROCENTSELL"),
    amount(u"SUMMASELL"), yesNo(u"SELL"),         amount(u"SUMM"),         orderId(u"ORDERIDSELL"),
    integer(u"IDNUMBER"), amount(u"TYPERECORDS"), amount(u"TYPEPOSITION"), timestamp(u"DATETIMELOCAL"),
    pair(u"BIRZA"),       amount(u"KOMISSIYA"),
};
static_assert(std::size(OrderBuyBase) == 18);

// IDSHORT and ORDERID are found by these names when older INTEGER columns are converted, and
// VALUTNAYAPARA's 20 is the width CheckOrderColumns brings a shorter column to.
constexpr Column OrderBuyShortBase[] = {
    orderId(u"IDSHORT"),         orderId(u"ORDERID"), timestamp(u"DATETIME"),
    pair(u"VALUTNAYAPARA"),      amount(u"QUANTITY"), amount(u"PRICE"),
    amount(u"ORDERSELLS"),       yesNo(u"SELL"),      amount(u"TYPEORDER"),
    timestamp(u"DATETIMELOCAL"), pair(u"BIRZA"),
};

constexpr Column OrdersShortCurrentBase[] = {
    orderId(u"IDSHORT"), timestamp(u"DATETIME"), pair(u"VALUTNAYAPARA"), amount(u"QUANTITY"),
    amount(u"PRICE"),    amount(u"ORDERSELLS"),  orderId(u"ORDERID"),    pair(u"BIRZA"),
};

constexpr Column MinimalBase[] = {
    orderId(u"ORDERID"), timestamp(u"DATETIME"), timestamp(u"DATETIMELOCAL"), pair(u"VALUTNAYAPARA"),
    amount(u"QUANTITY"), amount(u"PRICE"),       amount(u"ORDERSELLS"),       amount(u"SUMMASELL"),
    yesNo(u"SELL"),      pair(u"BIRZA"),
};

constexpr Column PriceAllValutnayaParaBase[] = {
    pair(u"VALUTNAYAPARA"),  amount(u"BUY"),       amount(u"SELL"),      pair(u"BIRZA"),        amount(u"MIN_QUANTITY"),
    amount(u"MAX_QUANTITY"), amount(u"MIN_PRICE"), amount(u"MAX_PRICE"), amount(u"MIN_AMOUNT"), amount(u"MAX_AMOUNT"),
};

// Used for two tables, PRICECHANGEOVERTIME and the table of newest rows, which must keep the same
// columns because priceHistoryViewLines joins them. A column added later needs a step for each
// table, as NOT_DELETE has, and a place in the view's column list.
constexpr Column PriceChangeOverTimeBase[] = {
    pair(u"VALUTNAYAPARA"), timestamp(u"DATETIME"), amount(u"BUY"), amount(u"SELL"), amount(u"AVERAGE"), pair(u"BIRZA"),
};

constexpr Column BirzaBase[] = {pair(u"NAMEBIRZA"), yesNo(u"ENABLEDBIRZA")};

constexpr Column MyBalanceBase[] = {
    timestamp(u"DATETIME"), amount(u"OLD_USD"),     amount(u"OLD_USD_ORD"), amount(u"OLD_RUB"),
    amount(u"OLD_RUB_ORD"), amount(u"NEW_USD"),     amount(u"NEW_USD_ORD"), amount(u"NEW_RUB"),
    amount(u"NEW_RUB_ORD"), pair(u"BIRZA"),         amount(u"OLD_BTC"),     amount(u"OLD_BTC_ORD"),
    amount(u"NEW_BTC"),     amount(u"NEW_BTC_ORD"),
};

// Each entry refers to its column array rather than copying it; the arrays have static storage, so
// the spans handed out stay valid for the whole run.
constexpr Table BaseTables[] = {
    {u"VALUTNAYAPARA", ValutnayaParaBase},
    {u"ORDERBUY", OrderBuyBase},
    {u"ORDERBUYSHORT", OrderBuyShortBase},
    {u"ORDERSSHORTCURRENT", OrdersShortCurrentBase},
    {u"MINIMAL", MinimalBase},
    {u"PRICEALLVALUTNAYAPARA", PriceAllValutnayaParaBase},
    {u"PRICECHANGEOVERTIME", PriceChangeOverTimeBase},
    {u"BIRZA", BirzaBase},
    {u"MYBALANCE", MyBalanceBase},
};

// ------------------------------------------------------------------ tables the upgrade creates

constexpr Column LimitsColumns[] = {
    text(u"VALUTNAYAPARA", 30), integer(u"BASEASSETPRECISION"), integer(u"QUOTEPRECISION"), text(u"MINPRICE", 20),
    text(u"MAXPRICE", 20),      text(u"TICKSIZE", 20),          text(u"MINQTY", 20),        text(u"MAXQTY", 20),
    text(u"STEPSIZE", 20),      text(u"MINNOTIONAL", 20),
};

// Only the columns PUMP is created with. Its 13 steps in ColumnSteps bring the finished table to
// 17, which is what tableColumns returns.
constexpr Column PumpColumns[] = {
    text(u"VALUTNAYAPARA", 20),
    text(u"BIRZA", 20),
    text(u"VOLUME", 30),
    text(u"CLOSEPRICE", 30),
};

constexpr Column PumpSettings0Columns[] = {text(u"PUMPENABLED", 3), text(u"BIRZA", 20), text(u"PUMPTYPE", 20)};

constexpr Column PumpSettingsValPairColumns[] = {
    text(u"VALPAIR", 20),
    text(u"GROUPSETTINGS", 15),
    text(u"BIRZA", 20),
};

constexpr Column PumpSettingsColumns[] = {
    text(u"GROUPSETTINGS", 15), text(u"DEPO", 100), text(u"ROST", 10),     text(u"STOPLOSS", 10),
    text(u"TRAILINGSTOP", 10),  text(u"BIRZA", 20), text(u"MULTIDEPO", 3),
};

constexpr Column PumpNotificationColumns[] = {
    text(u"VK_BUY", 3),       text(u"VK_STOPLOSS", 3),      text(u"VK_TRAILINGSTOP", 3), text(u"TEL_BUY", 3),
    text(u"TEL_STOPLOSS", 3), text(u"TEL_TRAILINGSTOP", 3), text(u"BIRZA", 20),
};

constexpr Column PumpBlacklistColumns[] = {text(u"VALUTNAYAPARA", 20), text(u"BIRZA", 20)};

constexpr Column TrashOrdersColumns[] = {text(u"VALUTNAYAPARA", 20), text(u"BIRZA", 20), text(u"ORDERID", 50)};

constexpr Column OrderBuyPumpColumns[] = {
    text(u"ORDERID", 50), timestamp(u"DATETIME"),   text(u"VALUTNAYAPARA", 20), text(u"QUANTITY", 30),
    text(u"PRICE", 30),   text(u"ORDERSELLS", 30),  text(u"SELL", 3),           timestamp(u"DATETIMELOCAL"),
    text(u"BIRZA", 20),   text(u"ORDERIDSELL", 50),
};

// K and S hold sealed values: a 64-character secret seals into 129 characters.
constexpr Column ApiColumns[] = {text(u"K", 255), text(u"S", 255), text(u"BIRZA", 20)};

// IDNUMBER is NOT NULL, so an insert that omits it depends on the trigger from
// openOrdersTriggerLines being in place.
constexpr Column OpenOrdersColumns[] = {
    text(u"ORDERID", 100),     timestamp(u"DATETIME"), text(u"VALUTNAYAPARA", 20), text(u"TYPEORDER", 10),
    text(u"PRICE", 20),        text(u"QUANTITY", 30),  text(u"AMOUNT", 30),        text(u"STOPLOSS", 50),
    text(u"TRAILINGSTOP", 50), text(u"BIRZA", 20),     integer(u"IDNUMBER", true),
};

constexpr Column BinanceKomissiyaBnbColumns[] = {
    text(u"ORDERID", 100),
    text(u"VALUTNAYAPARA", 20),
    text(u"BNBKOMISSIYA", 50),
    text(u"BIRZA", 20),
};

constexpr Column OrderCreateHistoryColumns[] = {
    timestamp(u"DATETIMELOCAL"), text(u"VALUTNAYAPARA", 20), text(u"BIRZA", 20),
    textBlob(u"HISTORY", 1024),  text(u"TYPEORDER", 30),
};

constexpr Column OrderIdStringColumns[] = {
    timestamp(u"DATETIMELOCAL"), text(u"VALUTNAYAPARA", 20), text(u"BIRZA", 20),
    text(u"TYPEORDER", 30),      text(u"ORDERID", 100),      text(u"ORDERIDSTRING", 100),
};

// Shared by HITBTC_LIMITS and EXMO_LIMITS: a change here alters both tables.
constexpr Column TickLimitsColumns[] = {text(u"VALUTNAYAPARA", 30), text(u"TICKSIZE", 20), text(u"STEPSIZE", 20)};

constexpr Column LoggingColumns[] = {timestamp(u"DATETIMELOCAL"), text(u"TYPELOG", 30), textBlob(u"LOG", 16384)};

constexpr Column MyBalance2Columns[] = {
    timestamp(u"DATETIMELOCAL"),
    text(u"BIRZA", 20),
    text(u"BTC_NEW", 20),
    text(u"BTC_OLD", 20),
};

constexpr Column MyBalance2SettingsColumns[] = {text(u"TYPECRIPTOVALUTA", 30), text(u"BIRZA", 20)};

constexpr Column TaColumns[] = {
    text(u"VALUTNAYAPARA", 30), text(u"BIRZA", 20),  text(u"INT_5M", 10),
    text(u"INT_1H", 10),        text(u"INT_4H", 10), text(u"INT_1D", 10),
};

// The virtual order book of emulation: one row per emulated order, times in UTC.
constexpr Column VirtualOrdersColumns[] = {
    text(u"ORDERID", 30), text(u"VALUTNAYAPARA", 30), text(u"BIRZA", 20),    text(u"TYPEORDER", 4),
    text(u"KIND", 6),     text(u"PRICE", 30),         text(u"QUANTITY", 30), text(u"STATE", 10),
    text(u"PUMP", 5),     timestamp(u"PLACED"),       timestamp(u"FILLED"),
};

// The order requests whose fate the answer has not settled yet: written before the request leaves, removed once
// the answer or a look-up settles the order, so that a lost answer outlives a restart.
constexpr Column OrderCreateJournalColumns[] = {
    text(u"ID", 40),        timestamp(u"DATETIMELOCAL"), text(u"BIRZA", 20),        text(u"VALUTNAYAPARA", 30),
    text(u"TYPEORDER", 30), text(u"SENTAT", 30),         textBlob(u"RECORD", 1024),
};

// The highest nonce each exchange key may have been sent (YoBit's), by the key's SHA-256: a new run of the program
// goes on above it, since the exchange refuses any nonce not above the last it took.
constexpr Column ApiNonceColumns[] = {text(u"BIRZA", 20), text(u"KEYHASH", 64), text(u"LASTNONCE", 20)};

// findTable searches this array before BaseTables, so a name placed in both would be answered from
// here.
constexpr Table UpgradeTables[] = {
    {u"BINANCE_LIMITS", LimitsColumns},
    {u"PUMP", PumpColumns},
    {u"PUMP_SETTINGS0", PumpSettings0Columns},
    {u"PUMP_SETTINGS_VALPAIR", PumpSettingsValPairColumns},
    {u"PUMP_SETTINGS", PumpSettingsColumns},
    {u"PUMP_NOTIFICATION", PumpNotificationColumns},
    {u"PUMP_BLACKLIST", PumpBlacklistColumns},
    {u"TRASH_ORDERS", TrashOrdersColumns},
    {u"ORDERBUYPUMP", OrderBuyPumpColumns},
    {u"API", ApiColumns},
    {u"OPENORDERS", OpenOrdersColumns},
    {u"BINANCE_KOMISSIYA_BNB", BinanceKomissiyaBnbColumns},
    {u"ORDERCREATE_HISTORY", OrderCreateHistoryColumns},
    {u"ORDERID_STRING", OrderIdStringColumns},
    {u"HITBTC_LIMITS", TickLimitsColumns},
    {u"EXMO_LIMITS", TickLimitsColumns},
    {u"LOGGING", LoggingColumns},
    {u"MYBALANCE2", MyBalance2Columns},
    {u"MYBALANCE2_SETTINGS", MyBalance2SettingsColumns},
    {u"TA", TaColumns},
    {u"VIRTUALORDERS", VirtualOrdersColumns},
    {u"ORDERCREATE_JOURNAL", OrderCreateJournalColumns},
    {PriceHistoryRecentTable, PriceChangeOverTimeBase},
    {u"API_NONCE", ApiNonceColumns},
};
// Adding or removing a table means changing this number too, which makes an entry lost by accident
// a compile error.
static_assert(std::size(UpgradeTables) == 24);

// ------------------------------------------------------------------ column steps

constexpr ColumnStep ColumnSteps[] = {
    {u"VALUTNAYAPARA", text(u"DEPOPROCENTFIKS", 30)},
    {u"VALUTNAYAPARA", text(u"TRAILINGSTOP", 3)},
    {u"VALUTNAYAPARA", text(u"TRAILINGSTOPPROCENT", 10)},
    {u"VALUTNAYAPARA", text(u"VKTRAILINGSTOP", 3)},
    {u"VALUTNAYAPARA", text(u"TELTRAILINGSTOP", 3)},
    {u"VALUTNAYAPARA", text(u"DEPOPROCENTFIRSTBALANCE", 30)},
    {u"VALUTNAYAPARA", text(u"FREEZVALPAIROFF", 3)},
    {u"VALUTNAYAPARA", text(u"FREEZVALPAIROFFPROCENT", 5)},
    {u"VALUTNAYAPARA", text(u"FREEZVALPAIROFFTIME", 4)},
    {u"VALUTNAYAPARA", text(u"TYPERECORDS", 7)},
    {u"VALUTNAYAPARA", text(u"TRAILINGSTOPPOROG", 10)},
    {u"VALUTNAYAPARA", text(u"AUTOFREEZBUY", 3)},
    {u"VALUTNAYAPARA", text(u"AUTOFREEZBUYPROCENTDOWN", 10)},
    {u"VALUTNAYAPARA", text(u"AUTOFREEZBUYTIMEDOWN", 4)},
    {u"VALUTNAYAPARA", text(u"AUTOFREEZBUYPROCENTUP", 10)},
    {u"VALUTNAYAPARA", text(u"AUTOFREEZBUYTIMEUP", 4)},
    {u"VALUTNAYAPARA", text(u"AUTOFREEZBUYTIMEVALUE", 3)},
    {u"VALUTNAYAPARA", timestamp(u"AUTOFREEZBUYTIME")},
    {u"VALUTNAYAPARA", text(u"FIRSTSELL", 3)},
    {u"VALUTNAYAPARA", text(u"FIRSTSELLQUANTITY", 30)},
    {u"VALUTNAYAPARA", text(u"FIRSTSELLPRICE", 30)},
    {u"VALUTNAYAPARA", text(u"FIRSTSELLNOW", 3)},
    {u"VALUTNAYAPARA", text(u"STAKANCHANGEPRICEMIN", 3)},
    {u"VALUTNAYAPARA", text(u"STAKANCHANGEPRICEMINPROCENT", 10)},
    {u"VALUTNAYAPARA", timestamp(u"FREEZPAIRTIME")},
    {u"VALUTNAYAPARA", text(u"NOTBUYNOWAFTERSELL", 3)},
    {u"VALUTNAYAPARA", text(u"TRAILINGACTIVESHORT", 3)},
    {u"VALUTNAYAPARA", text(u"ACTIVESHORTDELTA", 5)},
    {u"VALUTNAYAPARA", text(u"VKACTIVESHORTTRAILING", 3)},
    {u"VALUTNAYAPARA", text(u"TELACTIVESHORTTRAILING", 3)},
    {u"VALUTNAYAPARA", text(u"ZASHITACENIPROCENT", 4)},
    {u"VALUTNAYAPARA", integer(u"ZASHITACENICOUNT")},
    {u"VALUTNAYAPARA", text(u"TRAILINGSTOPFIRSTPROCENT", 10)},

    {u"ORDERBUY", text(u"STOPLOSS", 30)},
    {u"ORDERBUY", text(u"TRAILINGPRICE", 30)},
    {u"ORDERBUY", text(u"SELLYES", 3)},
    {u"ORDERBUY", text(u"PUMP", 3)},
    {u"ORDERBUY", text(u"STARTORDERBUYPRICE", 100)},
    {u"ORDERBUY", text(u"TYPEPUMP", 15)},
    {u"ORDERBUY", text(u"FIRSTSELL", 3)},

    {u"PRICECHANGEOVERTIME", boolean(u"NOT_DELETE")},
    {PriceHistoryRecentTable, boolean(u"NOT_DELETE")},

    {u"ORDERBUY", boolean(u"ORDERPARTS")},

    {u"PUMP", text(u"PUMPENABLED", 3)},
    {u"PUMP", text(u"VOLUME2", 30)},
    {u"PUMP", text(u"VOLUME3", 30)},
    {u"PUMP", text(u"CLOSEPRICE2", 30)},
    {u"PUMP", text(u"CLOSEPRICE3", 30)},
    {u"PUMP", timestamp(u"DATETIMECHECK")},
    {u"PUMP", timestamp(u"DATETIMECHECK2")},
    {u"PUMP", timestamp(u"DATETIMECHECK3")},
    {u"PUMP", text(u"CLOSEPRICE0", 30)},
    {u"PUMP", timestamp(u"DATETIMECHECK0")},
    {u"PUMP", text(u"ORDERBUY", 3)},
    {u"PUMP", text(u"TYPEPUMP", 15)},
    {u"PUMP", integer(u"CHECKCLINECOUNT")},

    {u"PUMP_SETTINGS0", text(u"TEMPDISABLED", 3)},
    {u"PUMP_SETTINGS", text(u"DELTA", 10)},
    {u"ORDERBUYPUMP", timestamp(u"LASTDATE")},

    {u"BINANCE_KOMISSIYA_BNB", text(u"TYPEORDER", 20)},
    {u"BINANCE_KOMISSIYA_BNB", timestamp(u"DATETIME")},

    {u"PRICEALLVALUTNAYAPARA", integer(u"ZASHITACENICOUNT")},

    {u"TRASH_ORDERS", boolean(u"ORDER_EXECUTED")},
    {u"TRASH_ORDERS", boolean(u"ORDER_NOT_ADD")},

    {u"BIRZA", text(u"VALUTNAYAPARA_START", 20)},

    {u"ORDERSSHORTCURRENT", boolean(u"MANUALSHORTTOLONG")},
};

// Kept by hand beside ColumnSteps: each table with a step stands here once, 13 in all. A step for
// a table that had none needs the table's name added here, or columnStepTables will not report it.
constexpr QStringView ColumnStepTables[] = {
    u"VALUTNAYAPARA",
    u"ORDERBUY",
    u"PUMP",
    u"PUMP_SETTINGS0",
    u"ORDERBUYPUMP",
    u"PUMP_SETTINGS",
    u"BINANCE_KOMISSIYA_BNB",
    u"PRICECHANGEOVERTIME",
    PriceHistoryRecentTable,
    u"PRICEALLVALUTNAYAPARA",
    u"TRASH_ORDERS",
    u"BIRZA",
    u"ORDERSSHORTCURRENT",
};

// ------------------------------------------------------------------ per-exchange tables

constexpr Column TypeCriptovalutaColumns[] = {text(u"CRIPTOVALUTA", 30)};
constexpr Column TypeValutnayaParaColumns[] = {text(u"VALUTNAYAPARA", 20)};

// The suffix brings its own underscore, so "YOBIT" and "_LIMITS" join without a separator. The
// first two kinds have a single column, which createExchangeTableLines writes on one line.
constexpr ExchangeTable ExchangeTables[] = {
    {u"_TYPECRIPTOVALUTA", TypeCriptovalutaColumns},
    {u"_TYPEVALUTNAYAPARA", TypeValutnayaParaColumns},
    {u"_LIMITS", LimitsColumns},
};

// A before-insert trigger "<table>_bi" that numbers rows inserted without IDNUMBER from the generator.
QStringList triggerLines(QStringView table, QStringView generator)
{
    // Firebird folds unquoted names to upper case, so the lower-case text still means the same
    // table: for ORDERBUY the trigger is written orderbuy_bi and stored as ORDERBUY_BI.
    const QString lower = table.toString().toLower();
    // These lines form one statement: the semicolon after gen_id belongs to the trigger's body and
    // must not be taken as a place to split. gen_id(...,1) advances the generator and returns the
    // new value; a row that brings its own IDNUMBER keeps it and leaves the generator alone.
    return {QStringLiteral("create trigger ") + lower + QStringLiteral("_bi for ") + lower,
            QStringLiteral("active before insert position 0"),
            QStringLiteral("as"),
            QStringLiteral("begin"),
            QStringLiteral("if (new.idnumber is null) then"),
            QStringLiteral("new.idnumber = gen_id(") + generator.toString().toLower() + QStringLiteral(",1);"),
            QStringLiteral("end")};
}

} // namespace

// ------------------------------------------------------------------ names from data

const QStringList& BirzaList()
{
    // The third entry has no name but holds its place, so positions here differ from those in
    // exchangeNames: YOBIT is at index 3 in this list and at index 2 in that one. An index into
    // one must not be used on the other.
    static const QStringList list{QStringLiteral("EXMO"),  QStringLiteral("BINANCE"), QString(),
                                  QStringLiteral("YOBIT"), QStringLiteral("HITBTC"),  QStringLiteral("KUNA")};
    return list;
}

QStringList exchangeNames()
{
    QStringList names;
    for (const QString& name : BirzaList())
        if (!name.isEmpty())
            names << name;
    return names;
}

bool isExchangeName(QStringView name)
{
    // Refused before the loop, as the list itself has an entry without a name that an empty
    // argument would otherwise equal.
    if (name.isEmpty())
        return false;
    // The comparison is exact and case-sensitive: "EXMO" is known, "exmo" is not.
    for (const QString& known : BirzaList())
        if (!known.isEmpty() && name == known)
            return true;
    return false;
}

QString checkedExchangeName(QStringView name)
{
    // Gives back the name only when it is in the list; an empty result means refused, and callers
    // have to test for it before building a table name.
    return isExchangeName(name) ? name.toString() : QString();
}

bool isSafeIdentifier(QStringView name)
{
    constexpr qsizetype maxLength = 27;
    // A name of 27 characters passes and one of 28 does not.
    if (name.isEmpty() || name.size() > maxLength)
        return false;
    // A digit or an underscore may follow but not lead, so "PUMP_SETTINGS0" passes and "_PUMP"
    // does not.
    const char16_t first = name.front().unicode();
    if (first < u'A' || first > u'Z')
        return false;
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        // Plain ASCII ranges instead of a letter test, which would let Cyrillic look-alikes
        // through. Lower case, spaces, quotes, semicolons and the $ of RDB$FIELDS are refused as
        // well, so an accepted name cannot end or extend the statement it is put into.
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
        if (!ok)
            return false;
    }
    return true;
}

// ------------------------------------------------------------------ tables and columns

std::span<const Table> baseTables()
{
    return BaseTables;
}

std::span<const Table> upgradeTables()
{
    return UpgradeTables;
}

QStringList virtualOrdersIndexLines()
{
    // UNIQUE makes the database itself refuse a second row with the same ORDERID; on a table that
    // already holds duplicates the index cannot be created.
    return {QStringLiteral("CREATE UNIQUE INDEX ") + VirtualOrdersIndex.toString(),
            QStringLiteral("ON ") + VirtualOrdersTable.toString() + QStringLiteral(" (ORDERID)")};
}

QStringList pairIndexLines(const PairIndex& index)
{
    // A Firebird index is read in one direction only, so the descending form is what serves a
    // newest-first ORDER BY or a MAX on its columns.
    return {(index.descending ? QStringLiteral("CREATE DESCENDING INDEX ") : QStringLiteral("CREATE INDEX ")) +
                index.name.toString(),
            QStringLiteral("ON ") + index.table.toString() + QStringLiteral(" (") + index.columns.toString() + u')'};
}

QStringList priceHistoryViewLines()
{
    // One list for the view's header and both SELECTs, because UNION ALL matches columns by
    // position. NOT_DELETE comes to both tables through ColumnSteps, so the view can be created
    // only after those steps. UNION ALL also keeps duplicates: a row present in both tables would
    // show twice.
    const QString columns = QStringLiteral("VALUTNAYAPARA, DATETIME, BUY, SELL, AVERAGE, BIRZA, NOT_DELETE");
    return {QStringLiteral("CREATE VIEW ") + PriceHistoryView.toString() + QStringLiteral(" (") + columns +
                QStringLiteral(") AS"),
            QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + PriceHistoryTable.toString(),
            QStringLiteral("UNION ALL"),
            QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + PriceHistoryRecentTable.toString()};
}

std::span<const ColumnStep> columnSteps()
{
    return ColumnSteps;
}

QStringList columnStepTables()
{
    QStringList names;
    for (QStringView name : ColumnStepTables)
        names << name.toString();
    return names;
}

std::span<const ExchangeTable> exchangeTables()
{
    return ExchangeTables;
}

QString exchangeTableName(QStringView exchange, QStringView suffix)
{
    // An unknown exchange yields an empty name instead of the bare suffix; "YOBIT" with "_LIMITS"
    // yields "YOBIT_LIMITS".
    const QString name = checkedExchangeName(exchange);
    return name.isEmpty() ? QString() : name + suffix.toString();
}

const Table* findTable(QStringView name)
{
    // The match is exact, in upper case as the arrays have it. The pointer leads into a constant
    // array and stays valid; a per-exchange table or an unknown name gives nullptr, which the
    // caller must test.
    for (const Table& table : UpgradeTables)
        if (table.name == name)
            return &table;
    for (const Table& table : BaseTables)
        if (table.name == name)
            return &table;
    return nullptr;
}

std::vector<Column> tableColumns(QStringView table)
{
    std::vector<Column> columns;
    // Fixed tables win over the per-exchange pattern: HITBTC_LIMITS also fits exchange plus
    // "_LIMITS", but it is found here with its three columns, while YOBIT_LIMITS goes on to the
    // loop below and gets ten.
    if (const Table* found = findTable(table)) {
        columns.assign(found->columns.begin(), found->columns.end());
        // Steps follow the creation columns in the order of ColumnSteps, which is also the order
        // in which running them one after another adds the columns.
        for (const ColumnStep& step : ColumnSteps)
            if (step.table == table)
                columns.push_back(step.column);
        return columns;
    }
    for (const QString& exchange : exchangeNames()) {
        if (!table.startsWith(exchange))
            continue;
        // What remains after the exchange's name must equal a suffix in full:
        // "KUNA_TYPECRIPTOVALUTA" leaves "_TYPECRIPTOVALUTA" and matches, "KUNA_TYPE" matches
        // nothing.
        for (const ExchangeTable& kind : ExchangeTables)
            if (table.mid(exchange.size()) == kind.suffix)
                return {kind.columns.begin(), kind.columns.end()};
    }
    // Still empty here: an unknown table is reported as one without columns, not as an error.
    return columns;
}

QStringList tableColumnNames(QStringView table)
{
    QStringList names;
    for (const Column& column : tableColumns(table))
        names << column.name.toString();
    return names;
}

// ------------------------------------------------------------------ statement lines

QString columnTypeSql(const Column& column)
{
    QString type;
    switch (column.type) {
    case ColumnType::Text:
        // A length of 20 gives "VARCHAR(20) CHARACTER SET WIN1251 COLLATE WIN1251". The character
        // set is spelled out, so the column does not depend on the database's default.
        type = QStringLiteral("VARCHAR(%1) CHARACTER SET WIN1251 COLLATE WIN1251").arg(column.size);
        break;
    case ColumnType::Integer:
        type = QStringLiteral("INTEGER");
        break;
    case ColumnType::Timestamp:
        type = QStringLiteral("TIMESTAMP");
        break;
    case ColumnType::TextBlob:
        type = QStringLiteral("BLOB SUB_TYPE 1 SEGMENT SIZE %1 CHARACTER SET WIN1251").arg(column.size);
        break;
    case ColumnType::Boolean:
        // The type is the domain's name, so a statement with such a column fails unless the domain
        // was created first.
        type = DomainName.toString();
        break;
    }
    // Follows the finished type: OPENORDERS.IDNUMBER becomes "INTEGER NOT NULL".
    if (column.notNull)
        type += QStringLiteral(" NOT NULL");
    return type;
}

QString columnSql(const Column& column)
{
    return column.name.toString() + u' ' + columnTypeSql(column);
}

QStringList createTableLines(QStringView table, std::span<const Column> columns)
{
    QStringList lines{QStringLiteral("CREATE TABLE ") + table.toString(), QStringLiteral("(")};
    // Each column line ends in a comma but the last, which ends in the closing bracket. The span
    // must therefore hold at least one column, or the bracket opened above stays open. For BIRZA's
    // two columns the result has four lines.
    for (size_t i = 0; i < columns.size(); ++i)
        lines << columnSql(columns[i]) + (i + 1 < columns.size() ? u',' : u')');
    return lines;
}

QStringList createTableLines(const Table& table)
{
    return createTableLines(table.name, table.columns);
}

QStringList createExchangeTableLines(QStringView exchange, const ExchangeTable& table)
{
    const QString name = exchangeTableName(exchange, table.suffix);
    // No lines means the exchange is not in the list; the caller must not run an empty statement.
    if (name.isEmpty())
        return {};
    if (table.columns.size() == 1)
        return {QStringLiteral("CREATE TABLE ") + name + QStringLiteral(" (") + columnSql(table.columns.front()) +
                u')'};
    return createTableLines(name, table.columns);
}

QStringList addColumnLines(const ColumnStep& step)
{
    // Firebird refuses to add a column that is already there, so a step fits a table only while
    // the column is absent.
    return {QStringLiteral("ALTER TABLE ") + step.table.toString(), QStringLiteral("ADD ") + columnSql(step.column)};
}

QStringList domainLines()
{
    // The name written here has to equal DomainName, which columnTypeSql uses. The check lets NULL
    // pass, but NOT NULL refuses it, which leaves the upper-case texts 'FALSE' and 'TRUE'. Filters
    // such as NOT_DELETE='FALSE' rely on the default for rows inserted without a value.
    return {QStringLiteral("CREATE DOMAIN T_BOOLEAN AS"),
            QStringLiteral("VARCHAR(5) CHARACTER SET WIN1251"),
            QStringLiteral("DEFAULT 'FALSE'"),
            QStringLiteral("NOT NULL"),
            QStringLiteral("CHECK ((VALUE IS NULL) OR (VALUE IN ('FALSE','TRUE')))"),
            QStringLiteral("COLLATE WIN1251")};
}

QString openOrdersGeneratorSql()
{
    // To be run before openOrdersTriggerLines: the trigger's body names this generator, and
    // Firebird refuses a trigger whose generator does not exist.
    return QStringLiteral("CREATE SEQUENCE ") + OpenOrdersGenerator.toString();
}

QStringList openOrdersTriggerLines()
{
    return triggerLines(OpenOrdersTable, OpenOrdersGenerator);
}

QString orderBuyGeneratorSql()
{
    return QStringLiteral("CREATE SEQUENCE ") + OrderBuyGenerator.toString();
}

QStringList orderBuyTriggerLines()
{
    // Needs both the generator from orderBuyGeneratorSql and the ORDERBUY table with its IDNUMBER
    // column, since the trigger refers to the two.
    return triggerLines(u"ORDERBUY", OrderBuyGenerator);
}

} // namespace schema
