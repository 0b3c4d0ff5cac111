#pragma once
// TDM: every database connection, transaction and query of bot, paired so that each thread and window reads and
// writes through a query and transaction assigned to it. The pairs are data: the enums below list them in a fixed
// order, and DataModule.cpp holds one table of names, option sets and bindings in that order.
//
// Locking rule. Each transaction carries one recursive lock, shared by the queries bound to it (QueryFormSelect,
// QueryMyBalance and QueryExportExcel share one transaction, the open-orders transaction serves the engine and the
// grid). Every routine that uses a pair, accessor or not, holds that lock for the whole routine (TDM::Pair or
// fb::Transaction::Lock). A thread holds a second pair's lock only if it took the locks in ascending table order
// (the order of TDM::Tx); taking a lower one while holding a higher one is a deadlock waiting to happen and stops
// debug builds. Simplest: finish one pair's routine before calling a routine of another pair.
//
// Threads: the object is built and bound on the main thread at start; from then on its members are reached from
// any thread under the locks above; the databases are connected and disconnected as fb::Database says.

#include "database/fb/Database.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"

#include <QtCore/qstring.h>

#include <array>
#include <memory>
#include <optional>

class TDM
{
public:
    // Transactions, in lock order.
    enum class Tx {
        TransactionLocalBDQuerySelect,
        TransactionLocalBDQuerySelect2,
        TransactionLocalBDQuerySelect3,
        TransactionLocalBDQueryAdd,
        TransactionLocalBDQueryUpdate,
        TransactionLocalBDQueryDel,
        TransactionLocalBDQueryFormSelect,
        TransactionLocalBDBalance,
        TransactionLocalBDTheadInfoDepoAndPrice,
        TransactionLocalBDTheadDynamicPriceFunction,
        TransactionLocalBDTheadBotWorkingTime,
        TransactionLocalBDTheadFreezEnableDisable,
        TransactionLocalBDTheadHousekeeping,
        TransactionLocalBDPumpPotok0_100,
        TransactionLocalBDPumpPotok100_200,
        TransactionLocalBDPumpPotok200_300,
        TransactionLocalBDPumpPotok300_400,
        TransactionLocalBDPumpPotok400_500,
        TransactionLocalBDQueryLimitsStepSize,
        TransactionLocalBDQuerySelectShort,
        TransactionLocalBDQueryOpenOrdersCheckShortSelect,
        TransactionLocalBDQueryManualEditSellOrder,
        TransactionLocalBDQueryOpenOrders,
        TransactionLocalBDQueryDepoRelised,
        TransactionLocalBDQueryWebServer,
        TransactionLocalBDQueryUpdateMyBalanceForm,
        TransactionLocalBDQueryUpdateEditValPairFly,
        TransactionLocalBDQueryMyBalanceSelect,
        TransactionLocalBDQueryOpenForm,
        TransactionLocalBDQueryTA,
        TransactionRemoteBD,
        // The pair-settings import: one table's deletions, checks and inserts committed together.
        TransactionLocalBDQueryImport,
        // Bulk reads on DBASELOCAL_BD_WIN1251.
        TransactionLocalBDWin1251Read,
        // The newest price rows' move into the history, on the thread that moves them.
        TransactionLocalBDHistoryMove,
        // The nonce reserve's writes, from whichever thread signs a request: its own, so that a write never commits
        // a routine's work in progress on the same thread.
        TransactionLocalBDNonce,
        Count
    };

    enum class Q {
        QuerySelect,
        QuerySelect2,
        QuerySelect3,
        QueryADD,
        QueryUpdate,
        QueryDEL,
        QueryFormSelect,
        QueryMyBalance,
        QueryExportExcel,
        QueryFromBalance,
        QueryTheadInfoDepoAndPrice,
        QueryTheadDynamicPriceFunction,
        QueryTheadBotWorkingTime,
        QueryTheadFreezEnableDisable,
        QueryTheadHousekeeping,
        QueryPumpPotok0_100,
        QueryPumpPotok100_200,
        QueryPumpPotok200_300,
        QueryPumpPotok300_400,
        QueryPumpPotok400_500,
        QueryLimitsStepSize,
        QuerySelectShort,
        QueryOpenOrdersCheckShortSelect,
        QueryManualEditSellOrder,
        QueryOpenOrders,
        QueryDepoRelised,
        QueryWebServer,
        QueryUpdateMyBalanceForm,
        QueryUpdateEditValPairFly,
        QueryMyBalaceSelect,
        QueryViewRemoteSRV,
        QuerySRVPumpBlacklist,
        QueryImport,
        QueryViewOrderSell,
        // The manual stop-loss dialog's buy-order search grid.
        FIBDSManualStopLossFindOrderBuy,
        // The order history window's grid (on DBASELOCAL_BD_WIN1251).
        FIBDSOrderBuy,
        // The below-minimum orders window's grid.
        FIBDSOrderMinimal,
        // The short orders window's grid.
        FIBDSOrderBuyShort,
        // The pair settings window's grid.
        FIBDSValPairSetting,
        // The technical-analysis window's grid.
        FIBDSTA,
        // The pump orders window's grid.
        FIBDSOrderBuyPump,
        // The newest price rows' move into the history.
        QueryHistoryMove,
        // The nonce reserve.
        QueryNonce,
        Count
    };

    static constexpr int TxCount = static_cast<int>(Tx::Count);
    static constexpr int QCount = static_cast<int>(Q::Count);

    // The table: names, option sets, which transaction each query uses, which transactions are remote.
    static QStringView name(Tx tx);
    static QStringView name(Q q);
    static fb::TransactionOptions options(Tx tx);
    static Tx transactionOf(Q q);
    static bool isRemote(Tx tx);
    static bool isWin1251(Tx tx); // bound to DBASELOCAL_BD_WIN1251
    static std::optional<Tx> findTransaction(QStringView name);
    static std::optional<Q> findQuery(QStringView name);

    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // The local database: user SYSDBA, the password setting, UTF8, dialect 3; its file is set by the main window.
    fb::Database DBASELOCAL_BD{QStringLiteral("DBASELOCAL_BD")};
    // The remote service database: character set NONE, dialect 3; address and credentials set when connected.
    fb::Database DBASERemote_BD{QStringLiteral("DBASERemote_BD")};
    // A second attachment to the local database, character set WIN1251, for reads of many rows of text: the columns
    // are WIN1251, so their texts reach us as stored, where UTF8 makes the engine convert every one of them (most of
    // a large read's cost). It follows DBASELOCAL_BD (fb::Database::follow): attached on its first use, detached
    // with it. The newest price rows' move runs on it as well, apart from the trading thread's statements.
    fb::Database DBASELOCAL_BD_WIN1251{QStringLiteral("DBASELOCAL_BD_WIN1251")};

    fb::Transaction& transaction(Tx tx);
    fb::Query& query(Q q);
    fb::Transaction& transactionOfQuery(Q q) { return transaction(transactionOf(q)); }

    // The database a transaction is bound to.
    fb::Database& database(Tx tx);

    // Binds every transaction to its database and every query to its database and transaction (names and options
    // are set at construction). Reads the local password setting. Connects nothing.
    void InitDMTransactions();

    // One pair held for a routine: the query, its transaction and the transaction's lock.
    class Pair
    {
    public:
        Pair(TDM& dm, Q q);
        fb::Query& query() const { return m_query; }
        fb::Transaction& transaction() const { return m_transaction; }

    private:
        fb::Query& m_query;
        fb::Transaction& m_transaction;
        fb::Transaction::Lock m_lock;
    };
    Pair use(Q q) { return Pair(*this, q); }

private:
    std::array<std::unique_ptr<fb::Transaction>, TxCount> m_transactions;
    std::array<std::unique_ptr<fb::Query>, QCount> m_queries;
};

// The program's data module: installed once in main (tests install their own). Throws std::logic_error when none
// is installed.
TDM& DM();
void setDataModule(TDM* dataModule);
// Whether a data module is installed and its local database connected.
bool localDatabaseConnected();

// InitDMTransactions on the installed data module.
void InitDMTransactions();
