#pragma once
// Inside the fake exchange: what one exchange's dialect gives (endpoints, authentication, error answers) and the
// small helpers the dialect files share. Only FakeExchange*.cpp include this.

#include "FakeExchange.h"

#include <httplib.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport::fake {

struct Call
{
    std::string method;
    std::string path;
    std::string query; // raw, as sent
    std::string body;
    const httplib::Request* request = nullptr;

    std::string header(const std::string& name) const;
};

struct Answer
{
    int status = 200;
    std::string body;
};

struct Auth
{
    std::string key;
    std::string nonce;
    bool matched = false;
    bool knownKey = false;
    bool checkNonce = false;  // the request carries a nonce the exchange checks
    long long recvWindow = 0; // Binance: the window the request asked for (ms)
};

enum class NonceRule { Rising, RecvWindow, RecordOnly };

class Dialect
{
public:
    virtual ~Dialect() = default;
    // The [ExchangeHosts] keys this exchange answers for.
    virtual std::vector<std::string> hostKeys() const = 0;
    virtual NonceRule nonceRule() const = 0;
    // What the request asks of the exchange, by its endpoint (and, where one endpoint serves several, its method).
    virtual RequestKind kindOf(const Call& call) const = 0;
    // Whether the endpoint is signed (checked against the account).
    virtual bool isPrivate(const Call& call) const = 0;
    virtual Auth authenticate(const Call& call, const std::string& key, const std::string& secret) const = 0;
    // The answer from the state; nothing when the exchange has no such endpoint.
    virtual std::optional<Answer> answer(const Call& call, const FakeState& state) const = 0;
    virtual Answer authError(const Auth& auth) const = 0;
    virtual Answer nonceError(const Auth& auth) const = 0;
    // The exchange's own error answer with this text, where its readers look for it.
    virtual Answer exchangeError(const std::string& text) const = 0;
    // The order endpoints (placement, cancel, status, history), which may change the state; asked first.
    virtual std::optional<Answer> orderAnswer(const Call&, FakeState&) const { return std::nullopt; }
    // The operation a request names where one path serves several (YoBit's trade API: its form's "method");
    // empty elsewhere.
    virtual std::string operation(const Call&) const { return {}; }
    // Header lines that every answer to the request carries, its faults' too (Binance's used weight); asked once
    // per request, under the state's lock.
    virtual std::vector<std::pair<std::string, std::string>> answerHeaders(const Call&, FakeState&) const
    {
        return {};
    }
    // The members whose numbers the exchange's examples write bare in the answer to this request, where the fake
    // quotes them (FakeLayout::bareNumbers); none by default.
    virtual std::set<std::string> bareNumberMembers(const Call&) const { return {}; }
};

// The kind `name` (a path or an operation) has in `kinds`; Unknown when it is not listed.
inline RequestKind kindByName(std::string_view name,
                              std::initializer_list<std::pair<std::string_view, RequestKind>> kinds)
{
    for (const auto& [listed, kind] : kinds)
        if (listed == name)
            return kind;
    return RequestKind::Unknown;
}

std::unique_ptr<Dialect> makeExmoDialect();
std::unique_ptr<Dialect> makeBinanceDialect();
std::unique_ptr<Dialect> makeYobitDialect();
std::unique_ptr<Dialect> makeHitbtcDialect();
std::unique_ptr<Dialect> makeKunaDialect();

// Helpers.
std::string quoted(const std::string& text);
// An order or trade id as a JSON value: bare when it is a number, as the exchanges write theirs, quoted otherwise.
std::string idValue(const std::string& id);
std::string lower(std::string text);
std::string upper(std::string text);
// The value of a parameter of a form or query text ("a=1&b=2"); empty when absent.
std::string formValue(const std::string& text, const std::string& name);
// The query without its trailing "&signature=..." (or "signature=..." alone), and that signature.
std::pair<std::string, std::string> splitSignature(const std::string& query);
std::string hmacSha512Hex(const std::string& text, const std::string& secret);
std::string hmacSha256Hex(const std::string& text, const std::string& secret);
std::string base64Encode(const std::string& bytes);
std::string base64Decode(const std::string& text);
// "2021-02-18T15:51:58.000Z" (with milliseconds) or "2021-02-18T15:51:58Z".
std::string isoTime(long long unixSeconds, bool milliseconds);
// price x quantity with 8 decimals.
std::string amountOf(const std::string& price, const std::string& quantity);
// a + b with 8 decimals.
std::string sumOf(const std::string& a, const std::string& b);
// The joined symbol of a pair "BASE/QUOTE", lower case or not, with a separator.
std::string symbolOf(const std::string& pair, const std::string& separator, bool lowerCase);
// The pair "BASE/QUOTE" of a FakePair.
std::string pairName(const FakePair& pair);
bool isOpen(const FakeOrder& order);

// Orders of the fake's state. The order with this id (or HitBTC client id); null when none.
FakeOrder* findOrder(FakeState& state, const std::string& id, bool byClientId = false);
// How a cancel went: the open order is now cancelled; the exchange does not know it (or it is finished); the
// script refuses it.
enum class CancelResult { Cancelled, Gone, Refused };
CancelResult cancelOrder(FakeState& state, FakeOrder* order);
// Takes the next scripted placement answer; an accepted one books the order open and returns it.
struct Placed
{
    FakePlacement answer = FakePlacement::Accept;
    FakeOrder order;
};
Placed placeOrder(FakeState& state, const std::string& pair, const std::string& side, const std::string& type,
                  const std::string& price, const std::string& quantity);
// The pair "BASE/QUOTE" of an exchange symbol among the state's pairs, compared without regard to case and "_";
// empty when none.
std::string pairOfSymbol(const FakeState& state, const std::string& symbol);
// The sum of the fills' quantities, 8 decimals; "0.00000000" without fills.
std::string filledQuantity(const FakeOrder& order);
// The fills' price weighted by their quantities, as the exchanges' average price is: one fill's price as written,
// several fills' average with 8 decimals; empty without fills.
std::string averageFillPrice(const FakeOrder& order);
// Fills an open order wholly or half at its price, moving the balances; false when no open order has this id.
bool fillOpenOrder(FakeState& state, const std::string& id, bool half);
// Fills this fraction of the open order's quantity, at most its open rest; filled once no rest is left.
bool fillOpenOrderPart(FakeState& state, const std::string& id, double fraction);

} // namespace testsupport::fake
