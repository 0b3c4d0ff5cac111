#pragma once
// The market of the trading-run benchmarks and the run's weight test: a program folder, a temp database with the
// whole schema and the loopback fake of Binance with N pairs listed and configured, each with one booked buy whose
// sell is open on the exchange, the waits instant and recorded. One thread sets it up.

#include "FakeExchange.h"
#include "TempDatabase.h"
#include "TempDir.h"
#include "TestCertificate.h"
#include "core/Clock.h"
#include "core/DateTimeText.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/ProgramFolder.h"
#include "services/http/Client.h"
#include "services/http/Waits.h"
#include "trading/threads/EngineSetup.h"
#include "trading/threads/PairStepCalls.h"
#include "trading/threads/TradingThread.h"

#include <QtCore/qfile.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <string>

namespace binancemarket {

using namespace std::chrono_literals;

inline const QString Exchange = QStringLiteral("BINANCE");
inline constexpr long long ServerTime = 1613663518; // the fake's clock, 18.02.2021 15:51:58 UTC

// Four capital letters per pair, so that no name is a prefix of another: QAAA, QAAB, ...
inline std::string baseOf(int i)
{
    std::string base = "Q";
    for (int div : {26 * 26, 26, 1})
        base += char('A' + (i / div) % 26);
    return base;
}

inline QString pairOf(int i)
{
    return QString::fromStdString(baseOf(i)) + QStringLiteral("/USDT");
}

inline std::string sellIdOf(int i)
{
    return std::to_string(700000 + i);
}

inline const char* waitName(http::Wait kind)
{
    static const char* const Names[] = {"Resend",      "Offline",    "EchoError",     "NonceResync", "SpeedDelay",
                                        "PauseApi",    "Maintenance", "FiveMinutes",  "OneMs",       "TenMs",
                                        "FiveSeconds", "OneSecond",  "TenSeconds",    "ThirtySeconds", "OneMinute",
                                        "StepMark",    "BotWorkPass", "RunEnd",       "IdleRun",     "LadderLevel",
                                        "BalanceRefreshRetry", "RateLimit", "PumpTurn"};
    const auto index = std::size_t(kind);
    return index < std::size(Names) ? Names[index] : "?";
}

// The program-wide state of runs against a loopback fake: the waits instant and recorded, the test certificate
// trusted, the local clock and the exchange's time fixed, the keys set.
inline void setLoopbackGlobals()
{
    http::setWaits({0ms, 0ms, 0ms});
    http::setExtraCaFile(QString::fromStdString(testsupport::TestCertificate::instance().caFile()));
    http::setInstantWaits(true);
    core::clock::setLocalForTest({2026, 3, 5, 7, 8, 9, 0});
    BirzaAPIKey.set(QStringLiteral("key"));
    BirzaAPISecret.set(QStringLiteral("secret"));
    // Each nonce is one above the last; the fake's clock stands still, so each benchmark starts them afresh within
    // its receive window.
    LastNonce = 0;
    TimeBirzaClock.with([](TimeBirzaPoint& point) {
        point = {*core::parseDateTime("18.02.2021 15:51:58"), 0};
        TimeBirza.set(QStringLiteral("18.02.2021 15:51:58"));
    });
}

// Undoes setLoopbackGlobals() and what a run against the fake left in the program-wide state.
inline void resetLoopbackGlobals()
{
    BirzaAPIKey.set({});
    BirzaAPISecret.set({});
    ActiveBirzaName.set({});
    HomeForm.CheckBalance = false;
    SLValutnayaParaTrade.set({});
    http::setInstantWaits(false);
    http::setWaits({});
    http::setExtraCaFile({});
    core::clock::resetForTest();
}

// The program folder, the database and the fake exchange of one benchmark: N pairs listed, configured and each with
// its booked buy and open sell.
class Market
{
public:
    // The folder lies in the temp root, or inside `parent` when one is given (a benchmark on a given file system).
    Market(int count, std::chrono::milliseconds delay, const std::filesystem::path& parent = {})
        : m_count(count)
    {
        if (!parent.empty())
            m_ownFolder.emplace(parent);
        const std::filesystem::path& folder = m_ownFolder ? m_ownFolder->path : m_dir.path();
        m_folder = QFile::decodeName(QByteArray::fromStdString(folder.string())) + u'/';
        services::setProgramFolderOverride(m_folder);
        m_database = std::make_unique<testsupport::InstalledDatabase>(m_folder);
        setLoopbackGlobals();

        m_fake = std::make_unique<testsupport::FakeExchange>(testsupport::ExchangeDialect::Binance);
        m_fake->edit([count](testsupport::FakeState& state) {
            state.serverTime = ServerTime;
            state.pairs.clear();
            state.tickers.clear();
            state.currencies = {"USDT", "BNB"};
            state.balances = {{"USDT", {"100000.00000000", "0"}}, {"BNB", {"10.00000000", "0"}}};
            for (int i = 0; i < count; ++i) {
                testsupport::FakePair pair{baseOf(i), "USDT"};
                pair.minPrice = "0.01";
                pair.tickSize = "0.01000000";
                state.pairs.push_back(pair);
                state.currencies.push_back(baseOf(i));
                state.tickers[baseOf(i) + "/USDT"] = {"100.00", "100.10", "100.05"};
                state.balances[baseOf(i)] = {"0", "10.00000000"};
                testsupport::FakeOrder sell;
                sell.id = sellIdOf(i);
                sell.pair = baseOf(i) + "/USDT";
                sell.side = "sell";
                sell.price = "101.50";
                sell.quantity = "10.00000000";
                sell.created = ServerTime - 3600;
                state.orders.push_back(sell);
            }
        });
        m_fake->setAnswerDelay(delay);
        m_fake->start();
        ActiveBirzaName.set(Exchange);
        fillDatabase();
    }

    ~Market()
    {
        m_fake.reset();
        resetLoopbackGlobals();
        ArrayValutnayaPara.set({});
        ArrayCriptovaluta.set({});
        ViewBalanceStore.clear();
        ValPairTradeCount = 0;
        m_database.reset();
        services::clearProgramFolderOverride();
    }

    testsupport::FakeExchange& fake() { return *m_fake; }
    testsupport::TempDatabase& database() { return m_database->database(); }

    // The trading thread's first run after a start, over the pairs without stepping them: it loads the balances, the
    // open orders and the pair list, so that the measured runs find them loaded.
    static void firstRun(UpdateUserInfo& thread)
    {
        installEngineHooks();
        BotRunning = true;
        HomeForm.CheckBalance = false;
        thread.endPeriodAfterRun(true);
        trading::setPairStepHook([](trading::RunState&, const QString&) { return trading::PairEnd::NextPair; });
        thread.BotWork();
        trading::setPairStepHook({});
    }
    int count() const { return m_count; }

private:
    void sql(const QString& statement) { m_database->database().execute(statement); }

    void fillDatabase()
    {
        sql(QStringLiteral("update BIRZA set ENABLEDBIRZA = 'Да' where NAMEBIRZA = 'BINANCE'"));
        QStringList pairs;
        QStringList currencies = {QStringLiteral("USDT"), QStringLiteral("BNB")};
        for (int i = 0; i < m_count; ++i) {
            const QString pair = pairOf(i);
            pairs << pair;
            currencies << QString::fromStdString(baseOf(i));
            sql(QStringLiteral("insert into BINANCE_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('%1')").arg(pair));
            sql(QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, DEPO, DEPOPROCENT, DEPOREALISED, "
                               "DEPOPROCENTFIKS, NOTBUY, HIGHTPROFIT, TYPESTRATEGY, MAXORDERBUY, PROCENTSELL, "
                               "SHORTENABLE, STOPLOSS, TRAILINGSTOP, TIMEPRICE) values ('%1', 'BINANCE', '1000', "
                               "'0', '1000', '0', 'нет', 'нет', 'агрессивная', '1', '1.5', 'нет', 'нет', 'нет', '0')")
                    .arg(pair));
            sql(QStringLiteral("insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL, MIN_QUANTITY, "
                               "MAX_QUANTITY, MIN_PRICE, MAX_PRICE, MIN_AMOUNT, MAX_AMOUNT) values ('%1', 'BINANCE', "
                               "'100.10', '100.00', '0.001', '100000', '0.01', '100000', '0.0001', '10000000')")
                    .arg(pair));
            sql(QStringLiteral("insert into BINANCE_LIMITS (VALUTNAYAPARA, TICKSIZE, STEPSIZE) values ('%1', "
                               "'0.01000000', '0.00100000')")
                    .arg(pair));
            sql(QStringLiteral("insert into ORDERBUY (ORDERID, ORDERIDSELL, DATETIME, VALUTNAYAPARA, BIRZA, "
                               "TYPERECORDS, TYPEPOSITION, TYPEORDER, PRICE, QUANTITY, ORDERSELLS, STOPLOSS, "
                               "TRAILINGPRICE, SUMMASELL, SELL, SELLYES, PUMP) values ('B%2', '%2', "
                               "'18.02.2021 10:00:00', '%1', 'BINANCE', 'ботом', 'long', 'buy', '100', '10', '100', "
                               "'0', '0', '1015', 'Да', 'Нет', 'Нет')")
                    .arg(pair, QString::fromStdString(sellIdOf(i))));
        }
        for (const QString& currency : currencies)
            sql(QStringLiteral("insert into BINANCE_TYPECRIPTOVALUTA (CRIPTOVALUTA) values ('%1')").arg(currency));
        ArrayValutnayaPara.set(pairs);
        ArrayCriptovaluta.set(currencies);
    }

    // A fresh folder inside a given one, removed with everything in it when the market goes.
    struct FolderIn
    {
        explicit FolderIn(const std::filesystem::path& parent)
        {
            std::filesystem::create_directories(parent);
            std::string pattern = (parent / "market-XXXXXX").string();
            if (!::mkdtemp(pattern.data()))
                throw std::runtime_error("cannot create a folder in " + parent.string());
            path = pattern;
        }
        ~FolderIn()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        FolderIn(const FolderIn&) = delete;
        FolderIn& operator=(const FolderIn&) = delete;
        std::filesystem::path path;
    };

    testsupport::TempDir m_dir;
    std::optional<FolderIn> m_ownFolder;
    QString m_folder;
    std::unique_ptr<testsupport::InstalledDatabase> m_database;
    std::unique_ptr<testsupport::FakeExchange> m_fake;
    int m_count;
};

} // namespace binancemarket
