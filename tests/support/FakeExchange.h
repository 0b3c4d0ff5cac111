#pragma once
// A fake exchange for tests: one instance per exchange dialect, an HTTPS server on 127.0.0.1 (LoopbackHttpServer
// with the test certificate) that answers the requests of that exchange from a scripted state, checks signatures
// and nonces as the exchange does, fails on demand and records every request. start() points the program's
// endpoint table at it through [ExchangeHosts] of conf.conf (the test's program folder) and InitBirzaURL; serve()
// only serves (the fake_exchange command, whose peer is another process).
// Test thread and server threads: the state, the faults and the record sit behind one mutex.
// Later issues add endpoints (cancel, status, history, placement) to the dialect files over the same state.

#include "FakeExchangeLayout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class LoopbackHttpServer;

enum class ExchangeDialect { Exmo, Binance, Yobit, Hitbtc, Kuna };

struct FakePair
{
    std::string base;    // upper case, e.g. "LTC"
    std::string quote;   // upper case, e.g. "BTC"
    bool trading = true; // Binance TRADING, YoBit hidden 0, HitBTC working
    std::string minQuantity = "0.001";
    std::string maxQuantity = "100000";
    std::string minPrice = "0.00000001";
    std::string maxPrice = "100000";
    std::string minAmount = "0.0001";
    std::string tickSize = "0.00000100";
    std::string stepSize = "0.00100000";
    int pricePrecision = 6;    // digits, where the exchange gives digits (EXMO, Kuna)
    int quantityPrecision = 3; // digits (Kuna)
};

struct FakeTicker
{
    std::string bid;
    std::string ask;
    std::string average;
};

struct FakeBalance
{
    std::string free = "0";
    std::string locked = "0";
};

struct FakeFill
{
    std::string id;
    std::string price;
    std::string quantity;
    std::string fee = "0";
    long long time = 0;           // Unix seconds
    std::string feeAsset = "BNB"; // the currency the fee was paid in; with FakeState::commissionPercent the
                                  // currency the fill delivered
};

struct FakeOrder
{
    std::string id;
    std::string clientId;
    std::string pair; // "BASE/QUOTE"
    std::string side; // "buy" or "sell"
    std::string type = "limit";
    std::string price;
    std::string quantity;
    std::string executed = "0";
    std::string status = "open"; // "open", "filled", "cancelled", "partly"
    long long created = 0;       // Unix seconds
    std::vector<FakeFill> fills;
    // A stop order's trigger price (Binance's STOP_LOSS*, TAKE_PROFIT* types) and an iceberg order's visible
    // quantity as sent; empty for orders without them, which the exchanges' answers then leave out. Initialised
    // here, so that an order written member by member up to its fills needs neither.
    std::string stopPrice = {};
    std::string icebergQuantity = {};
};

// What a placement answers: accepted (the order is booked open with the next id), refused with the exchange's own
// error, or refused for want of funds in the exchange's words. Fill and FillPartly accept and fill the order at
// once, wholly or half, at its price (a market order at the ticker), moving the balances; an accepted market order
// fills wholly at once as well. PercentPrice and TradingDisabled are Binance's refusals of a price too far from the
// market and of an account without API trading; elsewhere they refuse like Refuse.
enum class FakePlacement { Accept, Refuse, InsufficientFunds, Fill, FillPartly, PercentPrice, TradingDisabled };

struct FakeState
{
    long long serverTime = 1613663518; // Unix seconds of the exchange's clock
    std::vector<FakePair> pairs;
    std::vector<std::string> currencies;         // upper case
    std::map<std::string, FakeTicker> tickers;   // by pair "BASE/QUOTE"
    std::map<std::string, FakeBalance> balances; // by currency
    std::vector<FakeOrder> orders;               // open ones are listed by the open-order endpoints
    // The answers of the next placements, front first; none left: accept. Accepted orders take nextOrderId (HitBTC
    // also the client id "c" + id).
    std::vector<FakePlacement> placements;
    long long nextOrderId = 5001;
    // Order ids whose cancel the exchange refuses with its own error (the order stays open).
    std::vector<std::string> refusedCancels;
    // The exchange's commission on every fill, in percent of what the fill delivers (the base currency of a buy, the
    // quote of a sell): kept back from that balance and named in the fill's fee (FakeFill::fee and feeAsset). "0"
    // keeps nothing back.
    std::string commissionPercent = "0";
    // The commission of every fill is taken in the quote currency, a buy's too (HitBTC's spot symbols name the quote
    // as their fee currency): a buy delivers all its coins. Set by the HitBTC fake.
    bool commissionInQuote = false;
    // The currency that commission is taken in (kept back from its balance instead); empty: the one delivered.
    std::string commissionAsset;
    // Placements that the free balance does not cover (a sell's quantity of the base, a buy's amount of the quote, less
    // what the other open orders hold of it) are refused for want of funds. Off: every placement is taken.
    bool checkFunds = false;
    // Binance: the request weight counted in the minute usedWeightMinute (of the program's clock, in minutes since
    // 1970); each request adds its documented weight and every answer reports the sum in X-MBX-USED-WEIGHT-1M.
    long long usedWeight = 0;
    long long usedWeightMinute = 0;
};

// A fault for the next calls of one endpoint.
struct FakeFault
{
    enum class Kind {
        Status,        // an error status with this body
        ExchangeError, // the exchange's own error answer with this text (EXMO, YoBit: inside a 200 answer)
        Delay,         // the answer only after `delay` (past the client's read time-out)
        Drop,          // the connection closes in the middle of the answer
        Truncated,     // status 200 with only the first half of the answer (or `body` when given)
    };
    Kind kind = Kind::Status;
    int status = 500;
    std::string body;
    std::chrono::milliseconds delay{0};
    // The request is served first (an order is placed) and only its answer suffers the fault: Delay then loses the
    // answer past the read time-out, Status replaces it, Drop and Truncated cut it.
    bool afterServing = false;
    // A Status answer's Retry-After seconds (with a 429 or 418); below 0: none.
    int retryAfter = -1;
};

// What a request asks of the exchange: a public read, a read of the account, or an order operation.
enum class RequestKind { Public, Balances, OpenOrders, TradeHistory, Placement, Cancel, OrderStatus, Unknown };

struct RecordedRequest
{
    std::string method;
    std::string path;      // without the query
    std::string operation; // where one path serves several requests (YoBit's "/tapi"): the one named, e.g. "Trade"
    std::string query;     // as sent
    std::string body;
    std::multimap<std::string, std::string> headers; // as cpp-httplib keeps them (sorted by name)
    std::string key;                                 // the API key the request named; empty for a public request
    std::string nonce;                               // nonce, timestamp or tonce; empty when none
    std::string tls;                                 // the TLS version of the connection, e.g. "TLSv1.3"
    std::string from; // the address the connection came from (ProxiedFrom through a SOCKS peer)
    bool signedRequest = false;
    bool signatureMatched = false;
    long long seq = 0;       // 1 for the first request the exchange got, counting on across clearRequests()
    long long arrivalMs = 0; // Unix milliseconds of the machine's clock when it came
};

class FakeExchange
{
public:
    explicit FakeExchange(ExchangeDialect dialect);
    ~FakeExchange();
    FakeExchange(const FakeExchange&) = delete;
    FakeExchange& operator=(const FakeExchange&) = delete;

    // Starts serving and points the endpoint table at this instance (needs the test's program folder).
    void start();
    // Starts serving on 127.0.0.1 at this port (0: one the OS chooses), nothing more; false when it cannot bind.
    // Again after stopServing(): the same port, certificate and state.
    bool serve(int port = 0);
    // The port stops listening (connections are refused); the state stays.
    void stopServing();
    int port() const;
    // The [ExchangeHosts] keys of conf.conf that must name this exchange.
    std::vector<std::string> hostKeys() const;
    ExchangeDialect dialect() const { return m_dialect; }

    // The account: requests signed with this key and secret pass (defaults "key" and "secret").
    void setCredentials(const std::string& key, const std::string& secret);
    // Nonce checks are on by default: EXMO, YoBit, Kuna refuse a nonce not above the key's last; Binance a
    // timestamp outside recvWindow (default 5000) of the server clock; HitBTC takes no nonce.
    void setNonceChecks(bool on);

    // From now on the exchange's clock (FakeState::serverTime) moves on with the real time, a second a second, as
    // the program's exchange clock does between its synchronisations.
    void runClock();

    // Changes the scripted state under the lock.
    void edit(const std::function<void(FakeState&)>& change);
    FakeState state() const;
    // Fills the open order with this id wholly or half at its price, as a trade at the exchange would; false when
    // no open order has this id.
    bool fill(const std::string& id, bool half = false);
    // Fills this fraction (0 < fraction <= 1) of the open order's quantity, at most what is still open of it; the
    // order is filled once nothing is left open. False when no open order has this id.
    bool fillPart(const std::string& id, double fraction);

    // The next `times` calls of the endpoint (its path without query, e.g. "/api/v3/account") get the fault. Where
    // one path serves several operations, "path#operation" (e.g. "/tapi#Trade") names one of them; the path alone
    // names them all; "*" names every request (after the faults of its own path). requestsTo() takes the same names
    // but "*".
    void failNext(const std::string& path, int times, const FakeFault& fault);
    // The same for the calls of one method only ("GET", "POST"), where one path serves several requests; these
    // faults come before those of failNext.
    void failNextOf(const std::string& method, const std::string& path, int times, const FakeFault& fault);
    // The same faults, armed only once the exchange has placed its next order (for the reads that follow a
    // placement: a look-up that fails after the answer was lost). `path` as for failNext, "METHOD path" for one method.
    void failAfterPlacement(const std::string& path, int times, const FakeFault& fault);

    // Every call of this kind (kindOf) from now on gets the fault, unless a fault of its path comes first: a Delay
    // holds every such request as a slow exchange would, whatever path each exchange gives it.
    void failEvery(RequestKind kind, const FakeFault& fault);

    // Every answer comes this long after its request arrived (0 by default), as a distant exchange's would.
    void setAnswerDelay(std::chrono::milliseconds delay);
    // How every JSON answer of the exchange is laid out from now on, its error answers too (compact by default);
    // the bodies of scripted Status faults stay as the test wrote them.
    void setLayout(const FakeLayout& layout);

    std::vector<RecordedRequest> requests() const;
    // The recorded requests whose seq is at least `seq`.
    std::vector<RecordedRequest> requestsSince(long long seq) const;
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    void clearRequests();

    // Every signed request matched the exchange's scheme.
    ::testing::AssertionResult signaturesMatched() const;
    // The nonces of the signed requests rose strictly per key, in the order they came.
    ::testing::AssertionResult noncesRose() const;
    // No request whose path begins with one of the prefixes came (e.g. placement, cancel, status).
    ::testing::AssertionResult noRequestTo(const std::vector<std::string>& pathPrefixes) const;
    // What the recorded request asked, in this exchange's dialect.
    RequestKind kindOf(const RecordedRequest& request) const;
    // Every recorded request was of one of these kinds; the failure names those that were not.
    ::testing::AssertionResult onlyRequestsOf(const std::vector<RequestKind>& kinds) const;

    struct Impl;

    // Where the exchange stops its traffic once, so that a test can kill the program there: the answer to the next
    // placement it accepts (the order is placed, the answer waits), the first request that comes after that answer
    // went out (the request waits unserved), or simply the next request that comes (it waits unserved; later ones
    // pass).
    enum class HoldPoint { PlacementAnswer, RequestAfterPlacement, NextRequest };
    void holdAt(HoldPoint point);
    // A request is waiting at the hold point now.
    bool holding() const;
    // The waiting request goes on; nothing more is held.
    void releaseHold();

private:
    ExchangeDialect m_dialect;
    std::unique_ptr<Impl> m_impl;
};

// The default state: pairs LTC/BTC and BTC/USDT, currencies BTC, LTC, USDT, their tickers and balances.
FakeState defaultFakeState();

} // namespace testsupport
