#include "FakeExchange.h"

#include "FakeExchangeDialect.h"
#include "LoopbackHttpServer.h"
#include "exchanges/Endpoints.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/RateLimit.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <utility>

namespace testsupport {

namespace fake {

std::string Call::header(const std::string& name) const
{
    return request ? request->get_header_value(name) : std::string();
}

std::string quoted(const std::string& text)
{
    return '"' + text + '"';
}

std::string idValue(const std::string& id)
{
    const bool number = !id.empty() && (id.size() == 1 || id.front() != '0') &&
                        std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
    return number ? id : quoted(id);
}

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

std::string formValue(const std::string& text, const std::string& name)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(start, end - start);
        const std::size_t equals = part.find('=');
        if (equals != std::string::npos && part.substr(0, equals) == name)
            return part.substr(equals + 1);
        start = end + 1;
    }
    return {};
}

std::pair<std::string, std::string> splitSignature(const std::string& query)
{
    const std::size_t at = query.rfind("signature=");
    if (at == std::string::npos || (at > 0 && query[at - 1] != '&'))
        return {query, {}};
    const std::string signature = query.substr(at + 10);
    return {query.substr(0, at == 0 ? 0 : at - 1), signature};
}

namespace {

std::string hmacHex(const EVP_MD* digest, const std::string& text, const std::string& secret)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    static const unsigned char empty[1] = {0};
    HMAC(digest, secret.empty() ? empty : reinterpret_cast<const unsigned char*>(secret.data()), int(secret.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), out, &length);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[out[i] >> 4];
        hex += digits[out[i] & 15];
    }
    return hex;
}

} // namespace

std::string hmacSha512Hex(const std::string& text, const std::string& secret)
{
    return hmacHex(EVP_sha512(), text, secret);
}

std::string hmacSha256Hex(const std::string& text, const std::string& secret)
{
    return hmacHex(EVP_sha256(), text, secret);
}

std::string base64Encode(const std::string& bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(std::size_t(written));
    return out;
}

std::string base64Decode(const std::string& text)
{
    std::string out(3 * (text.size() / 4) + 3, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (written < 0)
        return {};
    out.resize(std::size_t(written));
    // EVP_DecodeBlock keeps the zero bytes the padding stands for.
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it)
        ++padding;
    out.resize(out.size() - std::min(padding, out.size()));
    return out;
}

std::string isoTime(long long unixSeconds, bool milliseconds)
{
    const std::time_t time = std::time_t(unixSeconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return std::string(text) + (milliseconds ? ".000Z" : "Z");
}

std::string amountOf(const std::string& price, const std::string& quantity)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.8f", std::stod(price) * std::stod(quantity));
    return text;
}

std::string sumOf(const std::string& a, const std::string& b)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.8f", std::stod(a) + std::stod(b));
    return text;
}

std::string symbolOf(const std::string& pair, const std::string& separator, bool lowerCase)
{
    const std::size_t slash = pair.find('/');
    std::string symbol = slash == std::string::npos ? pair : pair.substr(0, slash) + separator + pair.substr(slash + 1);
    return lowerCase ? lower(symbol) : symbol;
}

std::string pairName(const FakePair& pair)
{
    return pair.base + '/' + pair.quote;
}

bool isOpen(const FakeOrder& order)
{
    return order.status == "open" || order.status == "partly";
}

} // namespace fake

FakeState defaultFakeState()
{
    FakeState state;
    FakePair ltc{"LTC", "BTC"};
    FakePair btc{"BTC", "USDT"};
    btc.minPrice = "0.01";
    btc.tickSize = "0.01000000";
    btc.stepSize = "0.00001000";
    btc.pricePrecision = 2;
    btc.quantityPrecision = 5;
    state.pairs = {ltc, btc};
    state.currencies = {"BTC", "LTC", "USDT"};
    state.tickers["LTC/BTC"] = {"0.00350000", "0.00351000", "0.00350500"};
    state.tickers["BTC/USDT"] = {"50000.10", "50001.20", "50000.60"};
    state.balances["BTC"] = {"0.50000000", "0.01000000"};
    state.balances["LTC"] = {"3.00000000", "0"};
    state.balances["USDT"] = {"1000.00000000", "0"};
    return state;
}

namespace {

// When the request that this server thread routes came: taken before a hold or an answer delay keeps it waiting.
thread_local long long t_arrivalMs = 0;

} // namespace

// Where the exchange stops its traffic once (holdAt).
struct FakeHold
{
    FakeExchange::HoldPoint point = FakeExchange::HoldPoint::PlacementAnswer;
    std::size_t ordersAtArm = 0;
    bool answered = false; // the placement's answer went out (RequestAfterPlacement), the request came (NextRequest)
    bool waiting = false;
    bool released = false;
};

struct FakeExchange::Impl
{
    std::unique_ptr<fake::Dialect> dialect;
    LoopbackHttpServer server;

    mutable std::mutex mutex;
    std::condition_variable stopping;
    bool stopped = false;
    FakeState state = defaultFakeState();
    std::string key = "key";
    std::string secret = "secret";
    bool nonceChecks = true;
    std::chrono::milliseconds answerDelay{0};
    FakeLayout layout;
    std::map<std::string, long long> lastNonce; // per key
    std::map<std::string, std::vector<FakeFault>> faults;
    std::map<std::string, std::vector<FakeFault>> faultsAfterPlacement;
    std::map<RequestKind, FakeFault> faultsOfKind;
    std::vector<RecordedRequest> record;
    long long lastSeq = 0;
    // holdAt() arms a new one while the server runs: the routing handlers read it under the lock.
    std::shared_ptr<FakeHold> hold;
    // runClock(): serverTime = clockBase + the whole seconds since clockStart.
    std::optional<std::chrono::steady_clock::time_point> clockStart;
    long long clockBase = 0;

    void handle(const std::string& method, const httplib::Request& request, httplib::Response& response);
    // The fault waiting for this path, if any; taken under the lock.
    std::optional<FakeFault> takeFault(const std::string& path);
    std::optional<FakeFault> takeFault(const std::string& method, const std::string& path, const std::string& operation)
    {
        for (const std::string& endpoint : {operation.empty() ? path : path + '#' + operation, path, std::string("*")}) {
            if (std::optional<FakeFault> ofMethod = takeFault(method + ' ' + endpoint))
                return ofMethod;
            if (std::optional<FakeFault> any = takeFault(endpoint))
                return any;
        }
        return std::nullopt;
    }
    bool nonceAccepted(const fake::Auth& auth);
    // Before and after the routing of every request: the waits of the hold, if one is armed.
    void holdBeforeRouting();
    void holdAfterRouting(const httplib::Request& request, const httplib::Response& response);
    // Waits under the lock until the hold is released or the exchange stops (the destructor wakes it).
    void waitAtHold(std::unique_lock<std::mutex>& lock, FakeHold& at);
};

std::optional<FakeFault> FakeExchange::Impl::takeFault(const std::string& path)
{
    auto it = faults.find(path);
    if (it == faults.end() || it->second.empty())
        return std::nullopt;
    FakeFault fault = it->second.front();
    it->second.erase(it->second.begin());
    return fault;
}

bool FakeExchange::Impl::nonceAccepted(const fake::Auth& auth)
{
    if (!nonceChecks || !auth.checkNonce)
        return true;
    long long value = 0;
    try {
        value = std::stoll(auth.nonce);
    } catch (...) {
        return false;
    }
    switch (dialect->nonceRule()) {
    case fake::NonceRule::Rising: {
        auto it = lastNonce.find(auth.key);
        if (it != lastNonce.end() && value <= it->second)
            return false;
        lastNonce[auth.key] = value;
        return true;
    }
    case fake::NonceRule::RecvWindow: {
        const long long serverMs = state.serverTime * 1000;
        const long long window = auth.recvWindow > 0 ? auth.recvWindow : 5000;
        return value < serverMs + 1000 && serverMs - value <= window;
    }
    case fake::NonceRule::RecordOnly:
        break;
    }
    return true;
}

void FakeExchange::Impl::handle(const std::string& method, const httplib::Request& request, httplib::Response& response)
{
    {
        std::unique_lock lock(mutex);
        if (answerDelay.count() > 0)
            stopping.wait_for(lock, answerDelay, [this] { return stopped; });
    }
    fake::Call call;
    call.method = method;
    call.path = request.path;
    const std::size_t question = request.target.find('?');
    call.query = question == std::string::npos ? std::string() : request.target.substr(question + 1);
    call.body = request.body;
    call.request = &request;

    RecordedRequest recorded;
    recorded.method = method;
    recorded.path = call.path;
    recorded.operation = dialect->operation(call);
    recorded.query = call.query;
    recorded.body = call.body;
    recorded.headers.insert(request.headers.begin(), request.headers.end());
    recorded.tls = request.ssl ? SSL_get_version(request.ssl) : "";
    recorded.from = request.remote_addr;
    recorded.arrivalMs = std::exchange(t_arrivalMs, 0);

    std::optional<FakeFault> fault;
    fake::Auth auth;
    bool isPrivate = false;
    std::vector<std::pair<std::string, std::string>> headers;
    FakeLayout laidOut;
    {
        std::lock_guard lock(mutex);
        laidOut = layout;
        if (clockStart)
            state.serverTime = clockBase + std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::steady_clock::now() - *clockStart)
                                               .count();
        isPrivate = dialect->isPrivate(call);
        if (isPrivate) {
            auth = dialect->authenticate(call, key, secret);
            recorded.signedRequest = true;
            recorded.signatureMatched = auth.matched;
            recorded.key = auth.key;
        }
        recorded.nonce = auth.nonce;
        recorded.seq = ++lastSeq;
        record.push_back(recorded);
        fault = takeFault(method, call.path, recorded.operation);
        if (const auto ofKind = faultsOfKind.find(dialect->kindOf(call)); !fault && ofKind != faultsOfKind.end())
            fault = ofKind->second;
        headers = dialect->answerHeaders(call, state);
    }
    for (const auto& [name, value] : headers)
        response.set_header(name, value);
    // Every answer the exchange itself writes passes here, in the layout the test chose.
    const auto inLayout = [&](fake::Answer answer) {
        if (std::optional<std::string> relaid = relaidJson(answer.body, laidOut, dialect->bareNumberMembers(call)))
            answer.body = std::move(*relaid);
        return answer;
    };

    // A fault before serving answers instead of the exchange; one after serving spoils the real answer.
    const auto spoil = [&](const FakeFault& f, const fake::Answer& served) -> bool {
        switch (f.kind) {
        case FakeFault::Kind::Status:
            response.status = f.status;
            if (f.retryAfter >= 0)
                response.set_header("Retry-After", std::to_string(f.retryAfter));
            response.set_content(f.body, "application/json");
            return true;
        case FakeFault::Kind::ExchangeError: {
            const fake::Answer answer = inLayout(dialect->exchangeError(f.body));
            response.status = answer.status;
            response.set_content(answer.body, "application/json");
            return true;
        }
        case FakeFault::Kind::Drop:
            response.set_content_provider(1000, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
                sink.write("{\"", 2);
                return false;
            });
            return true;
        case FakeFault::Kind::Truncated:
            response.status = 200;
            response.set_content(f.body.empty() ? served.body.substr(0, served.body.size() / 2) : f.body,
                                 "application/json");
            return true;
        case FakeFault::Kind::Delay: {
            std::unique_lock lock(mutex);
            stopping.wait_for(lock, f.delay, [this] { return stopped; });
            return false;
        }
        }
        return false;
    };
    if (fault && !fault->afterServing && spoil(*fault, {}))
        return;

    fake::Answer answer;
    {
        std::lock_guard lock(mutex);
        const std::size_t ordersBefore = state.orders.size();
        if (isPrivate && !auth.matched) {
            answer = dialect->authError(auth);
        } else if (isPrivate && !nonceAccepted(auth)) {
            answer = dialect->nonceError(auth);
        } else if (std::optional<fake::Answer> order = dialect->orderAnswer(call, state)) {
            answer = *order;
        } else if (std::optional<fake::Answer> found = dialect->answer(call, state)) {
            answer = *found;
        } else {
            answer = {404, "{\"error\":\"no such endpoint\"}"};
        }
        if (state.orders.size() > ordersBefore) {
            for (auto& [endpoint, armed] : faultsAfterPlacement)
                faults[endpoint].insert(faults[endpoint].end(), armed.begin(), armed.end());
            faultsAfterPlacement.clear();
        }
    }
    answer = inLayout(std::move(answer));
    if (fault && fault->afterServing && spoil(*fault, answer))
        return;
    response.status = answer.status;
    response.set_content(answer.body, "application/json");
}

FakeExchange::FakeExchange(ExchangeDialect dialect) : m_dialect(dialect), m_impl(std::make_unique<Impl>())
{
    switch (dialect) {
    case ExchangeDialect::Exmo:
        m_impl->dialect = fake::makeExmoDialect();
        break;
    case ExchangeDialect::Binance:
        m_impl->dialect = fake::makeBinanceDialect();
        break;
    case ExchangeDialect::Yobit:
        m_impl->dialect = fake::makeYobitDialect();
        break;
    case ExchangeDialect::Hitbtc:
        m_impl->dialect = fake::makeHitbtcDialect();
        m_impl->state.commissionInQuote = true;
        break;
    case ExchangeDialect::Kuna:
        m_impl->dialect = fake::makeKunaDialect();
        break;
    }
    Impl* impl = m_impl.get();
    httplib::Server& server = impl->server.server();
    server.Get(".*", [impl](const httplib::Request& q, httplib::Response& r) { impl->handle("GET", q, r); });
    server.Post(".*", [impl](const httplib::Request& q, httplib::Response& r) { impl->handle("POST", q, r); });
    server.Delete(".*", [impl](const httplib::Request& q, httplib::Response& r) { impl->handle("DELETE", q, r); });
    server.set_pre_routing_handler([impl](const httplib::Request&, httplib::Response&) {
        impl->holdBeforeRouting();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_post_routing_handler(
        [impl](const httplib::Request& q, httplib::Response& r) { impl->holdAfterRouting(q, r); });
}

FakeExchange::~FakeExchange()
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopped = true;
    }
    m_impl->stopping.notify_all();
    m_impl->server.stop();
}

bool FakeExchange::serve(int port)
{
    m_impl->server.start(port);
    return m_impl->server.server().is_running();
}

void FakeExchange::stopServing()
{
    m_impl->server.stop();
}

std::vector<std::string> FakeExchange::hostKeys() const
{
    return m_impl->dialect->hostKeys();
}

void FakeExchange::start()
{
    serve();
    const QString host = QStringLiteral("127.0.0.1:%1").arg(m_impl->server.port());
    for (const std::string& key : m_impl->dialect->hostKeys())
        SetConfValue(conf::section::ExchangeHosts, QString::fromStdString(key), host);
    InitBirzaURL();
    // A new peer, perhaps on the port of an earlier one: no limit of that one holds for it.
    http::resetRateLimits();
}

int FakeExchange::port() const
{
    return m_impl->server.port();
}

void FakeExchange::setCredentials(const std::string& key, const std::string& secret)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->key = key;
    m_impl->secret = secret;
}

void FakeExchange::setNonceChecks(bool on)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->nonceChecks = on;
}

void FakeExchange::setAnswerDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->answerDelay = delay;
}

void FakeExchange::setLayout(const FakeLayout& layout)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->layout = layout;
}

void FakeExchange::edit(const std::function<void(FakeState&)>& change)
{
    std::lock_guard lock(m_impl->mutex);
    change(m_impl->state);
}

FakeState FakeExchange::state() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->state;
}

void FakeExchange::runClock()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->clockStart = std::chrono::steady_clock::now();
    m_impl->clockBase = m_impl->state.serverTime;
}

bool FakeExchange::fill(const std::string& id, bool half)
{
    std::lock_guard lock(m_impl->mutex);
    return fake::fillOpenOrder(m_impl->state, id, half);
}

bool FakeExchange::fillPart(const std::string& id, double fraction)
{
    if (!(fraction > 0 && fraction <= 1))
        return false;
    std::lock_guard lock(m_impl->mutex);
    return fake::fillOpenOrderPart(m_impl->state, id, fraction);
}

void FakeExchange::failNext(const std::string& path, int times, const FakeFault& fault)
{
    std::lock_guard lock(m_impl->mutex);
    for (int i = 0; i < times; ++i)
        m_impl->faults[path].push_back(fault);
}

void FakeExchange::failAfterPlacement(const std::string& path, int times, const FakeFault& fault)
{
    std::lock_guard lock(m_impl->mutex);
    for (int i = 0; i < times; ++i)
        m_impl->faultsAfterPlacement[path].push_back(fault);
}

void FakeExchange::failNextOf(const std::string& method, const std::string& path, int times, const FakeFault& fault)
{
    failNext(method + ' ' + path, times, fault);
}

std::vector<RecordedRequest> FakeExchange::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->record;
}

std::vector<RecordedRequest> FakeExchange::requestsSince(long long seq) const
{
    std::lock_guard lock(m_impl->mutex);
    const auto from = std::find_if(m_impl->record.begin(), m_impl->record.end(),
                                   [seq](const RecordedRequest& request) { return request.seq >= seq; });
    return {from, m_impl->record.end()};
}

std::vector<RecordedRequest> FakeExchange::requestsTo(const std::string& path) const
{
    std::vector<RecordedRequest> matching;
    for (RecordedRequest& request : requests())
        if (request.path == path || (!request.operation.empty() && request.path + '#' + request.operation == path))
            matching.push_back(std::move(request));
    return matching;
}

void FakeExchange::clearRequests()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->record.clear();
}

::testing::AssertionResult FakeExchange::signaturesMatched() const
{
    for (const RecordedRequest& request : requests())
        if (request.signedRequest && !request.signatureMatched)
            return ::testing::AssertionFailure() << request.method << ' ' << request.path << '?' << request.query
                                                 << " carries a signature that does not match";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult FakeExchange::noncesRose() const
{
    std::map<std::string, long long> last;
    for (const RecordedRequest& request : requests()) {
        if (!request.signedRequest || request.nonce.empty())
            continue;
        const long long nonce = std::stoll(request.nonce);
        auto it = last.find(request.key);
        if (it != last.end() && nonce <= it->second)
            return ::testing::AssertionFailure()
                   << "nonce " << nonce << " of " << request.path << " after " << it->second;
        last[request.key] = nonce;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult FakeExchange::noRequestTo(const std::vector<std::string>& pathPrefixes) const
{
    for (const RecordedRequest& request : requests())
        for (const std::string& prefix : pathPrefixes)
            if (request.path.rfind(prefix, 0) == 0)
                return ::testing::AssertionFailure() << request.method << ' ' << request.path << " came";
    return ::testing::AssertionSuccess();
}

void FakeExchange::failEvery(RequestKind kind, const FakeFault& fault)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->faultsOfKind[kind] = fault;
}

RequestKind FakeExchange::kindOf(const RecordedRequest& request) const
{
    fake::Call call;
    call.method = request.method;
    call.path = request.path;
    call.query = request.query;
    call.body = request.body;
    return m_impl->dialect->kindOf(call);
}

::testing::AssertionResult FakeExchange::onlyRequestsOf(const std::vector<RequestKind>& kinds) const
{
    static const char* const Names[] = {"public read", "balances", "open orders", "trade history",
                                        "placement",   "cancel",   "order status", "unknown request"};
    std::string strays;
    for (const RecordedRequest& request : requests()) {
        const RequestKind kind = kindOf(request);
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            strays += std::string("\n") + Names[int(kind)] + ": " + request.method + ' ' + request.path + '?' +
                      request.query + ' ' + request.body;
    }
    if (strays.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "requests of other kinds came:" << strays;
}

void FakeExchange::holdAt(HoldPoint point)
{
    auto hold = std::make_shared<FakeHold>();
    std::lock_guard lock(m_impl->mutex);
    hold->point = point;
    hold->ordersAtArm = m_impl->state.orders.size();
    m_impl->hold = std::move(hold);
}

void FakeExchange::Impl::waitAtHold(std::unique_lock<std::mutex>& lock, FakeHold& at)
{
    at.waiting = true;
    stopping.wait(lock, [&] { return stopped || at.released; });
    at.waiting = false;
}

void FakeExchange::Impl::holdBeforeRouting()
{
    t_arrivalMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    std::unique_lock lock(mutex);
    // Its own reference: a hold armed anew while this request waits leaves this one to its release.
    const std::shared_ptr<FakeHold> at = hold;
    if (!at || at->released)
        return;
    if (at->point == HoldPoint::NextRequest && !at->answered) {
        at->answered = true; // later requests pass
        waitAtHold(lock, *at);
    } else if (at->point == HoldPoint::RequestAfterPlacement && at->answered) {
        waitAtHold(lock, *at);
    }
}

void FakeExchange::Impl::holdAfterRouting(const httplib::Request& request, const httplib::Response& response)
{
    std::unique_lock lock(mutex);
    const std::shared_ptr<FakeHold> at = hold;
    // The placement: a POST that left a new order whose id its answer carries.
    if (!at || at->point == HoldPoint::NextRequest || at->released || at->answered || request.method != "POST" ||
        state.orders.size() <= at->ordersAtArm || response.body.find(state.orders[at->ordersAtArm].id) == std::string::npos)
        return;
    if (at->point == HoldPoint::PlacementAnswer)
        waitAtHold(lock, *at);
    else
        at->answered = true;
}

bool FakeExchange::holding() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->hold && m_impl->hold->waiting;
}

void FakeExchange::releaseHold()
{
    {
        std::lock_guard lock(m_impl->mutex);
        if (m_impl->hold)
            m_impl->hold->released = true;
    }
    m_impl->stopping.notify_all();
}

} // namespace testsupport
