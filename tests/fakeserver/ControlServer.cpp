#include "ControlServer.h"

#include "FakeStateJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

namespace testsupport::fakeserver {

using namespace Qt::StringLiterals;

namespace {

// A parameter missing or not of its kind: status 400 with this text.
struct BadRequest : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

void reply(httplib::Response& response, int status, const QJsonObject& body)
{
    response.status = status;
    response.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

// The handler's answer with "ok":true, 400 for a bad request; no exception leaves for the server's thread.
httplib::Server::Handler answering(std::function<QJsonObject(const httplib::Request&)> handler)
{
    return [handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
        try {
            QJsonObject body = handler(request);
            body.insert(QLatin1String("ok"), true);
            reply(response, 200, body);
        } catch (const BadRequest& bad) {
            reply(response, 400, {{u"error"_s, QString::fromStdString(bad.what())}});
        } catch (const std::exception& failure) {
            reply(response, 500, {{u"error"_s, QString::fromStdString(failure.what())}});
        }
    };
}

// The same for a POST, whose body is read only when its length is given (or it comes in chunks): a bare
// `curl -X POST` sends none, and the server would wait for the connection's end.
httplib::Server::HandlerWithContentReader posting(std::function<QJsonObject(const httplib::Request&)> handler)
{
    return [answer = answering(std::move(handler))](const httplib::Request& request, httplib::Response& response,
                                                    const httplib::ContentReader& content) {
        httplib::Request withForm = request;
        if (request.has_header("Content-Length") || request.get_header_value("Transfer-Encoding") == "chunked") {
            std::string body;
            content([&body](const char* data, std::size_t length) {
                body.append(data, length);
                return body.size() < 1'000'000;
            });
            if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
                httplib::detail::parse_query_text(body, withForm.params);
        }
        answer(withForm, response);
    };
}

std::optional<std::string> optionalParam(const httplib::Request& request, const char* name)
{
    if (!request.has_param(name))
        return std::nullopt;
    return request.get_param_value(name);
}

std::string param(const httplib::Request& request, const char* name)
{
    std::optional<std::string> value = optionalParam(request, name);
    if (!value || value->empty())
        throw BadRequest(std::string("missing parameter ") + name);
    return *value;
}

double number(const std::string& text, const char* name)
{
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || !(value >= 0))
        throw BadRequest(std::string("parameter ") + name + " is no number: " + text);
    return value;
}

// A price or quantity: kept as written, once it reads as a number.
std::string decimal(const httplib::Request& request, const char* name)
{
    std::string text = param(request, name);
    number(text, name);
    return text;
}

int whole(const httplib::Request& request, const char* name, int otherwise, int least)
{
    const std::optional<std::string> text = optionalParam(request, name);
    if (!text)
        return otherwise;
    const double value = number(*text, name);
    if (value != double(int(value)) || value < least)
        throw BadRequest(std::string("parameter ") + name + " is no whole number from " + std::to_string(least));
    return int(value);
}

// The fault for `times` requests to path= (of method= only when given).
void arm(FakeExchange& fake, const httplib::Request& request, const FakeFault& fault)
{
    const std::string path = param(request, "path");
    const int times = whole(request, "times", 1, 1);
    if (std::optional<std::string> method = optionalParam(request, "method"); method && !method->empty())
        fake.failNextOf(*method, path, times, fault);
    else
        fake.failNext(path, times, fault);
}

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

ControlServer::ControlServer(FakeExchange& fake, FakeMarketStream& stream, std::function<void()> quit)
    : m_fake(fake), m_stream(stream), m_quit(std::move(quit))
{
    route();
}

ControlServer::~ControlServer()
{
    stop();
}

bool ControlServer::start(int port)
{
    m_server.start(port);
    return m_server.server().is_running();
}

void ControlServer::stop()
{
    m_server.stop();
    std::lock_guard lock(m_mutex);
    if (m_silentSocket >= 0)
        close(m_silentSocket);
    m_silentSocket = -1;
}

void ControlServer::takeDown(Down mode)
{
    std::lock_guard lock(m_mutex);
    if (mode == Down::Silent && m_silentSocket < 0) {
        // The kernel takes the connections into the backlog of a socket nobody accepts from: they open and hear
        // nothing, as with an exchange that stopped answering. It listens before the server stops, beside it (the
        // server's sockets share the port by SO_REUSEPORT), so no connection meanwhile hears a refusal.
        m_silentSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(m_silentSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(m_silentSocket, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(m_fake.port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_silentSocket < 0 || bind(m_silentSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_silentSocket, 128) != 0) {
            if (m_silentSocket >= 0)
                close(m_silentSocket);
            m_silentSocket = -1;
            if (m_down == Down::No)
                m_fake.stopServing();
            m_down = Down::Refusing;
            throw std::runtime_error("the silent socket could not listen on the exchange port");
        }
    } else if (mode == Down::Refusing && m_silentSocket >= 0) {
        close(m_silentSocket);
        m_silentSocket = -1;
    }
    if (m_down == Down::No)
        m_fake.stopServing();
    m_down = mode;
}

bool ControlServer::bringUp()
{
    std::lock_guard lock(m_mutex);
    if (m_silentSocket >= 0)
        close(m_silentSocket); // the connections it kept hear a reset
    m_silentSocket = -1;
    if (m_down == Down::No)
        return true;
    if (!m_fake.serve(m_fake.port()))
        return false;
    m_down = Down::No;
    return true;
}

void ControlServer::route()
{
    httplib::Server& server = m_server.server();
    FakeExchange& fake = m_fake;

    server.Get("/state", answering([&fake](const httplib::Request&) { return stateJson(fake.state()); }));

    server.Post("/ticker", posting([&fake](const httplib::Request& request) {
        const std::string pair = param(request, "pair");
        const std::string bid = decimal(request, "bid");
        const std::string ask = decimal(request, "ask");
        std::string average;
        if (request.has_param("average")) {
            average = decimal(request, "average");
        } else {
            char mid[64];
            std::snprintf(mid, sizeof mid, "%.8f", (std::stod(bid) + std::stod(ask)) / 2);
            average = mid;
        }
        bool known = false;
        fake.edit([&](FakeState& state) {
            for (const FakePair& listed : state.pairs)
                known = known || listed.base + '/' + listed.quote == pair;
            if (known)
                state.tickers[pair] = {bid, ask, average};
        });
        if (!known)
            throw BadRequest("no such pair: " + pair);
        return QJsonObject{};
    }));

    server.Post("/balance", posting([&fake](const httplib::Request& request) {
        const std::string currency = param(request, "currency");
        const std::string free = decimal(request, "free");
        const std::optional<std::string> locked =
            request.has_param("locked") ? std::optional(decimal(request, "locked")) : std::nullopt;
        fake.edit([&](FakeState& state) {
            FakeBalance& balance = state.balances[currency];
            balance.free = free;
            if (locked)
                balance.locked = *locked;
            if (std::find(state.currencies.begin(), state.currencies.end(), currency) == state.currencies.end())
                state.currencies.push_back(currency);
        });
        return QJsonObject{};
    }));

    server.Post("/fill", posting([&fake](const httplib::Request& request) {
        const double fraction = request.has_param("fraction") ? number(param(request, "fraction"), "fraction") : 1.0;
        if (!(fraction > 0 && fraction <= 1))
            throw BadRequest("parameter fraction is not above 0 and at most 1");
        std::string id;
        if (request.has_param("id")) {
            id = param(request, "id");
        } else {
            const std::string pair = param(request, "pair");
            const std::string side = param(request, "side");
            if (side != "buy" && side != "sell")
                throw BadRequest("parameter side is neither buy nor sell");
            const FakeState state = fake.state();
            for (auto it = state.orders.rbegin(); it != state.orders.rend() && id.empty(); ++it)
                if (it->pair == pair && it->side == side && (it->status == "open" || it->status == "partly"))
                    id = it->id;
        }
        if (id.empty() || !fake.fillPart(id, fraction))
            throw BadRequest("no open order " + (id.empty() ? std::string("of that pair and side") : id));
        return QJsonObject{{u"id"_s, QString::fromStdString(id)}};
    }));

    server.Post("/placements", posting([&fake](const httplib::Request& request) {
        std::vector<FakePlacement> next;
        const std::string names = param(request, "next");
        for (std::size_t start = 0; start <= names.size();) {
            std::size_t end = names.find(',', start);
            if (end == std::string::npos)
                end = names.size();
            const std::string name = names.substr(start, end - start);
            const std::optional<FakePlacement> placement = placementNamed(name);
            if (!placement)
                throw BadRequest("no such placement answer: " + name);
            next.push_back(*placement);
            start = end + 1;
        }
        fake.edit([&](FakeState& state) { state.placements.insert(state.placements.end(), next.begin(), next.end()); });
        return QJsonObject{};
    }));

    server.Post("/refuse", posting([&fake](const httplib::Request& request) {
        FakeFault fault;
        if (request.has_param("error")) {
            fault.kind = FakeFault::Kind::ExchangeError;
            fault.body = param(request, "error");
        } else {
            fault.kind = FakeFault::Kind::Status;
            fault.status = whole(request, "status", -1, 100);
            if (fault.status < 0)
                throw BadRequest("missing parameter status (or error)");
            fault.body = optionalParam(request, "body").value_or("");
            fault.retryAfter = whole(request, "retryAfter", -1, 0);
        }
        arm(fake, request, fault);
        return QJsonObject{};
    }));

    server.Post("/hold", posting([&fake](const httplib::Request& request) {
        FakeFault fault;
        fault.kind = FakeFault::Kind::Delay;
        fault.delay = std::chrono::milliseconds(std::llround(number(param(request, "seconds"), "seconds") * 1000));
        arm(fake, request, fault);
        return QJsonObject{};
    }));

    server.Post("/drop", posting([&fake](const httplib::Request& request) {
        FakeFault fault;
        fault.kind = FakeFault::Kind::Drop;
        arm(fake, request, fault);
        return QJsonObject{};
    }));

    server.Post("/hold-next", posting([&fake](const httplib::Request&) {
        fake.holdAt(FakeExchange::HoldPoint::NextRequest);
        return QJsonObject{};
    }));
    server.Post("/release", posting([&fake](const httplib::Request&) {
        fake.releaseHold();
        return QJsonObject{};
    }));
    server.Get("/holding",
               answering([&fake](const httplib::Request&) { return QJsonObject{{u"holding"_s, fake.holding()}}; }));

    server.Post("/down", posting([this](const httplib::Request& request) {
        const std::string mode = param(request, "mode");
        if (mode != "refuse" && mode != "silent")
            throw BadRequest("parameter mode is neither refuse nor silent");
        takeDown(mode == "silent" ? Down::Silent : Down::Refusing);
        return QJsonObject{};
    }));
    server.Post("/up", posting([this](const httplib::Request&) {
        if (!bringUp())
            throw std::runtime_error("the exchange port could not listen again");
        return QJsonObject{};
    }));

    server.Post("/layout", posting([&fake](const httplib::Request& request) {
        const std::string name = param(request, "name");
        const std::optional<FakeLayout> layout = layoutNamed(name);
        if (!layout)
            throw BadRequest("no such layout: " + name);
        fake.setLayout(*layout);
        return QJsonObject{};
    }));
    server.Post("/delay", posting([&fake](const httplib::Request& request) {
        fake.setAnswerDelay(std::chrono::milliseconds(whole(request, "ms", 0, 0)));
        return QJsonObject{};
    }));

    server.Get("/requests", answering([&fake](const httplib::Request& request) {
        const long long since = whole(request, "since", 0, 0);
        QJsonArray list;
        long long next = std::max(since, 1LL);
        for (const RecordedRequest& recorded : fake.requestsSince(since)) {
            list.append(requestJson(recorded, fake.kindOf(recorded)));
            next = recorded.seq + 1;
        }
        return QJsonObject{{u"requests"_s, list}, {u"next"_s, next}};
    }));
    server.Get("/requests/count", answering([&fake](const httplib::Request& request) {
        const int seconds = whole(request, "seconds", 60, 1);
        const long long from = nowMs() - seconds * 1000LL;
        const std::vector<RecordedRequest> requests = fake.requests();
        std::map<std::string, int> byPath;
        int inWindow = 0;
        for (const RecordedRequest& recorded : requests)
            if (recorded.arrivalMs >= from) {
                ++inWindow;
                ++byPath[recorded.method + ' ' + recorded.path];
            }
        QJsonObject paths;
        for (const auto& [path, count] : byPath)
            paths.insert(QString::fromStdString(path), count);
        return QJsonObject{{u"total"_s, qint64(requests.size())},
                           {u"seconds"_s, seconds},
                           {u"inWindow"_s, inWindow},
                           {u"perMinute"_s, inWindow * 60.0 / seconds},
                           {u"byPath"_s, paths}};
    }));
    server.Post("/requests/clear", posting([&fake](const httplib::Request&) {
        fake.clearRequests();
        return QJsonObject{};
    }));

    // The market stream: one message of `stream`, its payload given whole (data=) or shaped like the exchange's
    // (kind=kline: symbol, closeMs, close, volume[, closed=0]; kind=aggTrade: symbol, timeMs, price). A message
    // waits until a connection subscribed to its stream.
    server.Post("/stream", posting([this](const httplib::Request& request) {
        const std::string stream = param(request, "stream");
        const std::string kind = optionalParam(request, "kind").value_or("");
        const auto milliseconds = [&](const char* name) {
            const double value = number(param(request, name), name);
            if (value != std::floor(value))
                throw BadRequest(std::string("parameter ") + name + " is no whole number");
            return static_cast<std::int64_t>(value);
        };
        std::string data;
        if (kind.empty())
            data = param(request, "data");
        else if (kind == "kline")
            data = FakeMarketStream::kline(param(request, "symbol"), milliseconds("closeMs"), decimal(request, "close"),
                                           decimal(request, "volume"),
                                           optionalParam(request, "closed").value_or("1") != "0");
        else if (kind == "aggTrade")
            data = FakeMarketStream::aggTrade(param(request, "symbol"), milliseconds("timeMs"),
                                              decimal(request, "price"));
        else
            throw BadRequest("parameter kind is neither kline nor aggTrade");
        if (!QJsonDocument::fromJson(QByteArray::fromStdString(data)).isObject())
            throw BadRequest("parameter data is no JSON object");
        m_stream.send(stream, data);
        return QJsonObject{};
    }));
    server.Get("/stream", answering([this](const httplib::Request&) {
        QJsonArray paths;
        for (const std::string& path : m_stream.paths())
            paths.append(QString::fromStdString(path));
        return QJsonObject{{u"paths"_s, paths}, {u"open"_s, m_stream.openConnections()}};
    }));
    server.Post("/stream/close", posting([this](const httplib::Request&) {
        m_stream.closeAll();
        return QJsonObject{};
    }));

    server.Post("/quit", posting([this](const httplib::Request&) {
        m_quit();
        return QJsonObject{};
    }));

    // Anything else: a JSON answer still.
    const auto unknown = [](const httplib::Request& request, httplib::Response& response) {
        reply(response, 404,
              {{u"error"_s, QString::fromStdString("no such control: " + request.method + ' ' + request.path)}});
    };
    server.Get(".*", unknown);
    server.Post(".*", [unknown](const httplib::Request& request, httplib::Response& response,
                                const httplib::ContentReader&) { unknown(request, response); });
}

} // namespace testsupport::fakeserver
