#include "database/DataModule.h"

#include "services/Hooks.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

#include <atomic>
#include <stdexcept>

namespace {

using Tx = TDM::Tx;
using Q = TDM::Q;

struct TxRow
{
    Tx tx;
    QStringView name;
    fb::TransactionOptions options;
    bool remote = false;
    bool win1251 = false;
};

struct QRow
{
    Q q;
    QStringView name;
    Tx tx;
};

// The option sets of the table: "read", "write", "nowait", "rec_version", "read_committed"; none: the engine's.
constexpr fb::TransactionOptions Default{};
constexpr fb::TransactionOptions Read{.read = true};
// Read-committed reads take rec_version everywhere: without it a read fails ("nowait") or waits (a window on the
// GUI thread) at any row another pair has written but not committed yet, instead of reading its last committed
// version.
constexpr fb::TransactionOptions ReadCommitted{.read = true, .recVersion = true, .readCommitted = true};
constexpr fb::TransactionOptions ReadRecVersion{
    .read = true, .noWait = true, .recVersion = true, .readCommitted = true};
constexpr fb::TransactionOptions WriteRecVersion{
    .write = true, .noWait = true, .recVersion = true, .readCommitted = true};
// The open-order count: "nowait", "read", "read_committed" (with rec_version, as above). Its "commit on time-out"
// has no effect: there is no transaction time-out to trigger it.
constexpr fb::TransactionOptions OpenOrders{.read = true, .noWait = true, .recVersion = true, .readCommitted = true};

constexpr TxRow TransactionTable[] = {
    // The accessors' pair: read-committed, so that its transaction may stay active between reads (see Accessor.h);
    // every read is one statement and sees what a snapshot begun for it would see.
    {Tx::TransactionLocalBDQuerySelect, u"TransactionLocalBDQuerySelect", ReadCommitted},
    {Tx::TransactionLocalBDQuerySelect2, u"TransactionLocalBDQuerySelect2", ReadRecVersion},
    {Tx::TransactionLocalBDQuerySelect3, u"TransactionLocalBDQuerySelect3", ReadRecVersion},
    {Tx::TransactionLocalBDQueryAdd, u"TransactionLocalBDQueryAdd", Default},
    {Tx::TransactionLocalBDQueryUpdate, u"TransactionLocalBDQueryUpdate", Default},
    {Tx::TransactionLocalBDQueryDel, u"TransactionLocalBDQueryDel", WriteRecVersion},
    {Tx::TransactionLocalBDQueryFormSelect, u"TransactionLocalBDQueryFormSelect", Default},
    {Tx::TransactionLocalBDBalance, u"TransactionLocalBDBalance", ReadRecVersion},
    {Tx::TransactionLocalBDTheadInfoDepoAndPrice, u"TransactionLocalBDTheadInfoDepoAndPrice", ReadRecVersion},
    {Tx::TransactionLocalBDTheadDynamicPriceFunction, u"TransactionLocalBDTheadDynamicPriceFunction", Default},
    {Tx::TransactionLocalBDTheadBotWorkingTime, u"TransactionLocalBDTheadBotWorkingTime", Read},
    {Tx::TransactionLocalBDTheadFreezEnableDisable, u"TransactionLocalBDTheadFreezEnableDisable", Default},
    {Tx::TransactionLocalBDTheadHousekeeping, u"TransactionLocalBDTheadHousekeeping", Default},
    {Tx::TransactionLocalBDPumpPotok0_100, u"TransactionLocalBDPumpPotok0_100", Default},
    {Tx::TransactionLocalBDPumpPotok100_200, u"TransactionLocalBDPumpPotok100_200", Default},
    {Tx::TransactionLocalBDPumpPotok200_300, u"TransactionLocalBDPumpPotok200_300", Default},
    {Tx::TransactionLocalBDPumpPotok300_400, u"TransactionLocalBDPumpPotok300_400", Default},
    {Tx::TransactionLocalBDPumpPotok400_500, u"TransactionLocalBDPumpPotok400_500", Default},
    // Only the precision readers use it, one statement each: read-committed lets it stay active between reads, where
    // a write transaction per read cost a header-page write (a quarter of a millisecond with forced writes) each.
    {Tx::TransactionLocalBDQueryLimitsStepSize, u"TransactionLocalBDQueryLimitsStepSize", ReadCommitted},
    {Tx::TransactionLocalBDQuerySelectShort, u"TransactionLocalBDQuerySelectShort", ReadRecVersion},
    {Tx::TransactionLocalBDQueryOpenOrdersCheckShortSelect, u"TransactionLocalBDQueryOpenOrdersCheckShortSelect",
     ReadRecVersion},
    {Tx::TransactionLocalBDQueryManualEditSellOrder, u"TransactionLocalBDQueryManualEditSellOrder", Default},
    {Tx::TransactionLocalBDQueryOpenOrders, u"TransactionLocalBDQueryOpenOrders", OpenOrders},
    {Tx::TransactionLocalBDQueryDepoRelised, u"TransactionLocalBDQueryDepoRelised", Default},
    {Tx::TransactionLocalBDQueryWebServer, u"TransactionLocalBDQueryWebServer", ReadRecVersion},
    {Tx::TransactionLocalBDQueryUpdateMyBalanceForm, u"TransactionLocalBDQueryUpdateMyBalanceForm", Default},
    {Tx::TransactionLocalBDQueryUpdateEditValPairFly, u"TransactionLocalBDQueryUpdateEditValPairFly", Default},
    {Tx::TransactionLocalBDQueryMyBalanceSelect, u"TransactionLocalBDQueryMyBalanceSelect", Read},
    {Tx::TransactionLocalBDQueryOpenForm, u"TransactionLocalBDQueryOpenForm", ReadCommitted},
    {Tx::TransactionLocalBDQueryTA, u"TransactionLocalBDQueryTA", ReadCommitted},
    {Tx::TransactionRemoteBD, u"TransactionRemoteBD", Default, true},
    {Tx::TransactionLocalBDQueryImport, u"TransactionLocalBDQueryImport", Default},
    // Read-committed like the window grids' pair it serves.
    {Tx::TransactionLocalBDWin1251Read, u"TransactionLocalBDWin1251Read", ReadCommitted, false, true},
    // A snapshot, like the refreshes' pair: the copy and the delete see the same rows. On the second attachment: a
    // move holds its attachment for tens of milliseconds, and the statements of every other thread on the first one
    // would wait for it. The move passes no text, so that attachment's character set changes nothing.
    {Tx::TransactionLocalBDHistoryMove, u"TransactionLocalBDHistoryMove", Default, false, true},
    {Tx::TransactionLocalBDNonce, u"TransactionLocalBDNonce", Default},
};

constexpr QRow QueryTable[] = {
    {Q::QuerySelect, u"QuerySelect", Tx::TransactionLocalBDQuerySelect},
    {Q::QuerySelect2, u"QuerySelect2", Tx::TransactionLocalBDQuerySelect2},
    {Q::QuerySelect3, u"QuerySelect3", Tx::TransactionLocalBDQuerySelect3},
    {Q::QueryADD, u"QueryADD", Tx::TransactionLocalBDQueryAdd},
    {Q::QueryUpdate, u"QueryUpdate", Tx::TransactionLocalBDQueryUpdate},
    {Q::QueryDEL, u"QueryDEL", Tx::TransactionLocalBDQueryDel},
    {Q::QueryFormSelect, u"QueryFormSelect", Tx::TransactionLocalBDQueryFormSelect},
    {Q::QueryMyBalance, u"QueryMyBalance", Tx::TransactionLocalBDQueryFormSelect},
    {Q::QueryExportExcel, u"QueryExportExcel", Tx::TransactionLocalBDQueryFormSelect},
    {Q::QueryFromBalance, u"QueryFromBalance", Tx::TransactionLocalBDBalance},
    {Q::QueryTheadInfoDepoAndPrice, u"QueryTheadInfoDepoAndPrice", Tx::TransactionLocalBDTheadInfoDepoAndPrice},
    {Q::QueryTheadDynamicPriceFunction, u"QueryTheadDynamicPriceFunction",
     Tx::TransactionLocalBDTheadDynamicPriceFunction},
    {Q::QueryTheadBotWorkingTime, u"QueryTheadBotWorkingTime", Tx::TransactionLocalBDTheadBotWorkingTime},
    {Q::QueryTheadFreezEnableDisable, u"QueryTheadFreezEnableDisable", Tx::TransactionLocalBDTheadFreezEnableDisable},
    {Q::QueryTheadHousekeeping, u"QueryTheadHousekeeping", Tx::TransactionLocalBDTheadHousekeeping},
    {Q::QueryPumpPotok0_100, u"QueryPumpPotok0_100", Tx::TransactionLocalBDPumpPotok0_100},
    {Q::QueryPumpPotok100_200, u"QueryPumpPotok100_200", Tx::TransactionLocalBDPumpPotok100_200},
    {Q::QueryPumpPotok200_300, u"QueryPumpPotok200_300", Tx::TransactionLocalBDPumpPotok200_300},
    {Q::QueryPumpPotok300_400, u"QueryPumpPotok300_400", Tx::TransactionLocalBDPumpPotok300_400},
    {Q::QueryPumpPotok400_500, u"QueryPumpPotok400_500", Tx::TransactionLocalBDPumpPotok400_500},
    {Q::QueryLimitsStepSize, u"QueryLimitsStepSize", Tx::TransactionLocalBDQueryLimitsStepSize},
    {Q::QuerySelectShort, u"QuerySelectShort", Tx::TransactionLocalBDQuerySelectShort},
    {Q::QueryOpenOrdersCheckShortSelect, u"QueryOpenOrdersCheckShortSelect",
     Tx::TransactionLocalBDQueryOpenOrdersCheckShortSelect},
    {Q::QueryManualEditSellOrder, u"QueryManualEditSellOrder", Tx::TransactionLocalBDQueryManualEditSellOrder},
    {Q::QueryOpenOrders, u"QueryOpenOrders", Tx::TransactionLocalBDQueryOpenOrders},
    {Q::QueryDepoRelised, u"QueryDepoRelised", Tx::TransactionLocalBDQueryDepoRelised},
    {Q::QueryWebServer, u"QueryWebServer", Tx::TransactionLocalBDQueryWebServer},
    {Q::QueryUpdateMyBalanceForm, u"QueryUpdateMyBalanceForm", Tx::TransactionLocalBDQueryUpdateMyBalanceForm},
    {Q::QueryUpdateEditValPairFly, u"QueryUpdateEditValPairFly", Tx::TransactionLocalBDQueryUpdateEditValPairFly},
    {Q::QueryMyBalaceSelect, u"QueryMyBalaceSelect", Tx::TransactionLocalBDQueryMyBalanceSelect},
    {Q::QueryViewRemoteSRV, u"QueryViewRemoteSRV", Tx::TransactionRemoteBD},
    {Q::QuerySRVPumpBlacklist, u"QuerySRVPumpBlacklist", Tx::TransactionRemoteBD},
    {Q::QueryImport, u"QueryImport", Tx::TransactionLocalBDQueryImport},
    {Q::QueryViewOrderSell, u"QueryViewOrderSell", Tx::TransactionLocalBDQuerySelect},
    {Q::FIBDSManualStopLossFindOrderBuy, u"FIBDSManualStopLossFindOrderBuy", Tx::TransactionLocalBDQueryOpenForm},
    {Q::FIBDSOrderBuy, u"FIBDSOrderBuy", Tx::TransactionLocalBDWin1251Read},
    {Q::FIBDSOrderMinimal, u"FIBDSOrderMinimal", Tx::TransactionLocalBDQueryOpenForm},
    {Q::FIBDSOrderBuyShort, u"FIBDSOrderBuyShort", Tx::TransactionLocalBDQueryOpenForm},
    // The pair settings window's grid.
    {Q::FIBDSValPairSetting, u"FIBDSValPairSetting", Tx::TransactionLocalBDQueryOpenForm},
    // The technical-analysis window's grid.
    {Q::FIBDSTA, u"FIBDSTA", Tx::TransactionLocalBDQueryTA},
    // The pump orders window's grid.
    {Q::FIBDSOrderBuyPump, u"FIBDSOrderBuyPump", Tx::TransactionLocalBDQueryOpenForm},
    {Q::QueryHistoryMove, u"QueryHistoryMove", Tx::TransactionLocalBDHistoryMove},
    {Q::QueryNonce, u"QueryNonce", Tx::TransactionLocalBDNonce},
};

static_assert(std::size(TransactionTable) == TDM::TxCount, "one row per transaction");
static_assert(std::size(QueryTable) == TDM::QCount, "one row per query");

constexpr bool tablesInEnumOrder()
{
    for (int i = 0; i < TDM::TxCount; ++i) {
        if (static_cast<int>(TransactionTable[i].tx) != i)
            return false;
    }
    for (int i = 0; i < TDM::QCount; ++i) {
        if (static_cast<int>(QueryTable[i].q) != i)
            return false;
    }
    return true;
}
static_assert(tablesInEnumOrder(), "rows in the order of the enums");

const TxRow& row(Tx tx)
{
    return TransactionTable[static_cast<int>(tx)];
}

const QRow& row(Q q)
{
    return QueryTable[static_cast<int>(q)];
}

std::atomic<TDM*> g_dataModule{nullptr};

} // namespace

QStringView TDM::name(Tx tx)
{
    return row(tx).name;
}

QStringView TDM::name(Q q)
{
    return row(q).name;
}

fb::TransactionOptions TDM::options(Tx tx)
{
    return row(tx).options;
}

TDM::Tx TDM::transactionOf(Q q)
{
    return row(q).tx;
}

bool TDM::isRemote(Tx tx)
{
    return row(tx).remote;
}

bool TDM::isWin1251(Tx tx)
{
    return row(tx).win1251;
}

fb::Database& TDM::database(Tx tx)
{
    if (isRemote(tx))
        return DBASERemote_BD;
    return isWin1251(tx) ? DBASELOCAL_BD_WIN1251 : DBASELOCAL_BD;
}

std::optional<TDM::Tx> TDM::findTransaction(QStringView name)
{
    for (const TxRow& r : TransactionTable) {
        if (r.name == name)
            return r.tx;
    }
    return std::nullopt;
}

std::optional<TDM::Q> TDM::findQuery(QStringView name)
{
    for (const QRow& r : QueryTable) {
        if (r.name == name)
            return r.q;
    }
    return std::nullopt;
}

TDM::TDM()
{
    DBASELOCAL_BD.setUserName(QStringLiteral("SYSDBA"));
    DBASELOCAL_BD.setCharacterSet(QStringLiteral("UTF8"));
    DBASELOCAL_BD.setSqlDialect(3);
    DBASERemote_BD.setCharacterSet(QStringLiteral("NONE"));
    DBASERemote_BD.setSqlDialect(3);
    DBASELOCAL_BD_WIN1251.setCharacterSet(QStringLiteral("WIN1251"));
    DBASELOCAL_BD_WIN1251.follow(DBASELOCAL_BD);

    for (const TxRow& r : TransactionTable) {
        auto transaction = std::make_unique<fb::Transaction>(r.name.toString(), r.options);
        transaction->setLockOrder(static_cast<int>(r.tx));
        m_transactions[static_cast<size_t>(r.tx)] = std::move(transaction);
    }
    for (const QRow& r : QueryTable)
        m_queries[static_cast<size_t>(r.q)] = std::make_unique<fb::Query>(r.name.toString());
}

TDM::~TDM()
{
    TDM* self = this;
    g_dataModule.compare_exchange_strong(self, nullptr);
    // The members go in reverse order: queries, then transactions, then the connections.
}

fb::Transaction& TDM::transaction(Tx tx)
{
    return *m_transactions[static_cast<size_t>(tx)];
}

fb::Query& TDM::query(Q q)
{
    return *m_queries[static_cast<size_t>(q)];
}

void TDM::InitDMTransactions()
{
    DBASELOCAL_BD.setPassword(
        GetConfValue(conf::section::core, conf::key::FirebirdPassword, conf::key::FirebirdPasswordDefault));
    for (const TxRow& r : TransactionTable)
        transaction(r.tx).setDefaultDatabase(&database(r.tx));
    for (const QRow& r : QueryTable) {
        fb::Query& q = query(r.q);
        q.setDatabase(&database(r.tx));
        q.setTransaction(&transaction(r.tx));
    }
}

TDM::Pair::Pair(TDM& dm, Q q) : m_query(dm.query(q)), m_transaction(dm.transactionOfQuery(q)), m_lock(m_transaction) {}

TDM& DM()
{
    TDM* dataModule = g_dataModule.load();
    if (!dataModule)
        throw std::logic_error("no data module installed");
    return *dataModule;
}

void setDataModule(TDM* dataModule)
{
    g_dataModule.store(dataModule);
}

bool localDatabaseConnected()
{
    const TDM* dataModule = g_dataModule.load();
    return dataModule && dataModule->DBASELOCAL_BD.connected();
}

void InitDMTransactions()
{
    DM().InitDMTransactions();
}

namespace {

// Enrolled so that the program's start-up names every hook it left out.
[[maybe_unused]] const bool enrolledHooks =
    hookroll::enrol("DataModule", [] { return g_dataModule.load() != nullptr; });

} // namespace
