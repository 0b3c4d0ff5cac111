// The fake_exchange command as its own process: what it serves on the exchange port, how its control port moves it,
// and how it ends.

#include "FakeExchangeProcess.h"
#include "TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace {

using testsupport::FakeExchangeProcess;
using namespace Qt::StringLiterals;

// FAKE_EXCHANGE_PROGRAM is a preprocessor definition that has to expand to a string, so the build
// must supply the path of the command; without it this line does not compile.
const std::string Program = FAKE_EXCHANGE_PROGRAM;

// Text that is not JSON, or whose top level is no object, gives an empty object. Lookups in it
// then yield empty strings, zeros and false, so a bad answer shows as a failed expectation rather
// than a crash.
QJsonObject json(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// The digest as lower-case hex, 64 characters for SHA-256's 32 bytes, which is the form the
// signature parameter takes.
std::string hmacSha256Hex(const std::string& text, const std::string& secret)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), int(secret.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), out, &length);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half of the byte first, then the low half: 0xa7 becomes "a7".
        hex += "0123456789abcdef"[out[i] >> 4];
        hex += "0123456789abcdef"[out[i] & 15];
    }
    return hex;
}

// Asks until the condition holds, at most `bound`; each ask is a round trip to the fake, which paces the loop.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(20))
{
    // The steady clock keeps the bound right even if the machine's time is set while the loop
    // runs.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline)
        if (condition())
            return true;
    // One last ask after the deadline, so a condition that came true during the final round trip
    // still counts and a bound of zero still asks once.
    return condition();
}

// A POST with neither body nor Content-Length, on a connection of its own; the whole answer as it came.
std::string barePost(int port, const std::string& path)
{
    // The request is written by hand on a plain socket because a client library may add a
    // Content-Length of its own. A failed connect or send gives an empty answer, which the
    // caller's search for the expected text then reports.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the whole test process.
        if (send(socket, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            pollfd wait{socket, POLLIN, 0};
            char buffer[4096];
            ssize_t got = 0;
            // "Connection: close" asks the server to hang up after its answer, so the loop
            // normally ends with recv returning 0. Ten seconds without data, or an error, end it
            // too, and what has arrived by then is returned.
            while (poll(&wait, 1, 10'000) > 0 && (got = recv(socket, buffer, sizeof buffer, 0)) > 0)
                answer.append(buffer, std::size_t(got));
        }
    }
    close(socket);
    return answer;
}

// Copies through the stream buffer, so line breaks and blanks are kept and two files can be
// compared exactly. A file that cannot be opened reads as empty.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// googletest builds a new fixture for each test, so tests share no folder. The processes are
// locals of the test bodies and are destroyed before the fixture, and so before the folder they
// run in.
class FakeExchangeCommand : public ::testing::Test
{
protected:
    // Readiness is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value. The tests therefore assert on the port or the stream host themselves before they go
    // on.
    std::unique_ptr<FakeExchangeProcess> start(const std::string& dialect, const std::vector<std::string>& arguments)
    {
        auto fake = std::make_unique<FakeExchangeProcess>(Program, dialect, m_folder.path().string(), arguments);
        EXPECT_TRUE(fake->waitReady()) << "fake_exchange " << dialect << " did not become ready";
        return fake;
    }

    // Passed to the process as its folder, and also the place for the market file and
    // certificates. Starting twice within one test reuses it, which the restart test relies on.
    testsupport::TempDir m_folder;
};

// Binance's signed requests as the account "k2"/"s2" makes them.
struct BinanceAccount
{
    // A reference, so the process has to outlive the account.
    FakeExchangeProcess& fake;

    // The exchange's clock runs in whole seconds from a whole second, up to 2 s behind the machine's: a timestamp
    // that far back, in a window of a minute, stands whatever the fractions.
    static std::string timestamp()
    {
        // The text carries the window parameter along, so callers put it right after
        // "&timestamp=". At 1700000002500 ms it gives "1700000000500&recvWindow=60000".
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count() -
                              2000) +
               "&recvWindow=60000";
    }

    // The signature covers the form body and travels in the query string. The body is built once
    // and used for both signing and sending, because a second call of timestamp() could give
    // another millisecond and the signature would no longer match.
    httplib::Result place(const std::string& quantity, const std::string& price)
    {
        const std::string body = "symbol=BTCUSDT&side=BUY&type=LIMIT&timeInForce=GTC&quantity=" + quantity +
                                 "&price=" + price + "&timestamp=" + timestamp();
        return fake.exchange()->Post("/api/v3/order?signature=" + hmacSha256Hex(body, "s2"), {{"X-MBX-APIKEY", "k2"}},
                                     body, "application/x-www-form-urlencoded");
    }
    QJsonObject order(const std::string& id)
    {
        // Here the query itself is what gets signed, so the signature is appended after it is
        // computed. An order the exchange refuses to show still comes back as an object, with its
        // error code in "code"; a failed connection gives an empty one.
        const std::string query = "symbol=BTCUSDT&orderId=" + id + "&timestamp=" + timestamp();
        const httplib::Result answer = fake.exchange()->Get(
            "/api/v3/order?" + query + "&signature=" + hmacSha256Hex(query, "s2"), {{"X-MBX-APIKEY", "k2"}});
        return answer ? json(answer->body) : QJsonObject{};
    }
};

// Follows one order through both ports: placed on the exchange port, filled by a quarter and then
// to the end on the control port, and read back from each side to see that they agree.
TEST_F(FakeExchangeCommand, ServesItsMarketAndFillsOrdersAsTheControlPortSays)
{
    const std::string market = m_folder.file("market.json");
    // The stream is a temporary, destroyed at the end of this statement; that flushes and closes
    // the file before the command is started and reads it.
    std::ofstream(market) << R"({"pairs":[{"base":"BTC","quote":"USDT","tickSize":"0.01000000"}],)"
                             R"("tickers":{"BTC/USDT":{"bid":"100.00","ask":"101.00","average":"100.50"}},)"
                             R"("balances":{"USDT":{"free":"500","locked":"0"}}})";
    const std::unique_ptr<FakeExchangeProcess> fake =
        start("BINANCE", {"--market", market, "--key", "k2", "--secret", "s2", "--cert-dir", m_folder.file("certs")});
    ASSERT_GT(fake->port(), 0);
    EXPECT_EQ(fake->readyPid(), fake->pid());
    EXPECT_EQ(fake->hosts(), (std::map<std::string, std::string>{{"BINANCE", "127.0.0.1:" + std::to_string(fake->port())}}));
    EXPECT_EQ(fake->caFile(), m_folder.file("certs") + "/ca.pem");

    // The market of the file, over TLS with the fake's own CA; a ticker moved shows in the next public answer.
    httplib::Result tickers = fake->exchange()->Get("/api/v3/ticker/bookTicker");
    // Has to be an ASSERT: a failed request holds no response, and the next line dereferences it.
    ASSERT_TRUE(tickers) << httplib::to_string(tickers.error());
    // Comparing the whole text also pins the order of the fields, the prices exactly as the file
    // spells them, and the quantities, which the file does not give.
    EXPECT_EQ(tickers->body, R"([{"symbol":"BTCUSDT","bidPrice":"100.00","bidQty":"1.00000000","askPrice":"101.00",)"
                             R"("askQty":"1.00000000"}])");
    EXPECT_EQ(fake->control("POST", "/ticker", "pair=BTC/USDT&bid=99.50&ask=99.70").body, R"({"ok":true})");
    tickers = fake->exchange()->Get("/api/v3/ticker/bookTicker");
    ASSERT_TRUE(tickers);
    EXPECT_NE(tickers->body.find(R"("bidPrice":"99.50")"), std::string::npos) << tickers->body;

    // An order placed through the exchange port, filled in two parts through the control port.
    BinanceAccount account{*fake};
    const httplib::Result placed = account.place("2.00000000", "99.00");
    ASSERT_TRUE(placed);
    ASSERT_EQ(placed->status, 200) << placed->body;
    // The exchange sends the id as a JSON number, read here as a 64-bit integer. It is kept as
    // text because the order query and the control port's id parameter both need it so.
    const std::string id = std::to_string(json(placed->body).value(u"orderId"_s).toInteger());
    // Pair and side are enough to find the open order; the answer names the one that was filled,
    // with its id as a string. A fraction of 0.25 of 2.00000000 fills 0.50000000.
    EXPECT_EQ(json(fake->control("POST", "/fill", "pair=BTC/USDT&side=buy&fraction=0.25").body),
              (QJsonObject{{u"ok"_s, true}, {u"id"_s, QString::fromStdString(id)}}));
    QJsonObject order = account.order(id);
    EXPECT_EQ(order.value(u"status"_s).toString(), u"PARTIALLY_FILLED"_s);
    EXPECT_EQ(order.value(u"executedQty"_s).toString(), u"0.50000000"_s);
    // Without a fraction the rest is filled: 1.50000000 on top of 0.50000000 makes the full
    // 2.00000000.
    EXPECT_EQ(fake->control("POST", "/fill", "id=" + id).status, 200);
    order = account.order(id);
    EXPECT_EQ(order.value(u"status"_s).toString(), u"FILLED"_s);
    EXPECT_EQ(order.value(u"executedQty"_s).toString(), u"2.00000000"_s);
    EXPECT_EQ(fake->control("POST", "/fill", "id=" + id).status, 400) << "a filled order is filled once";

    const QJsonObject state = json(fake->control("GET", "/state").body);
    const QJsonObject filled = state.value(u"orders"_s).toArray().at(0).toObject();
    // Two entries, one for each successful call of /fill; the third call, answered 400, must leave
    // no trace here.
    EXPECT_EQ(filled.value(u"fills"_s).toArray().size(), 2);
    EXPECT_EQ(state.value(u"balances"_s).toObject().value(u"BTC"_s).toObject().value(u"free"_s).toString(), u"2.00000000"_s);
    // 500 less 2 x 99.00 is 302, so the purchase is charged at the order's own price. The full
    // 2.00000000 BTC above shows that no fee is taken from what was bought.
    EXPECT_EQ(state.value(u"balances"_s).toObject().value(u"USDT"_s).toObject().value(u"free"_s).toString(), u"302.00000000"_s);
    EXPECT_EQ(state.value(u"pairs"_s).toArray().size(), 1);

    EXPECT_EQ(fake->end(SIGTERM), 0);
}

// Arms a single refusal, sends requests that do and do not match it, then checks that the log, its
// counts and its numbering agree with what was sent.
TEST_F(FakeExchangeCommand, RefusesAsToldAndLogsEveryRequestWithItsKind)
{
    const std::unique_ptr<FakeExchangeProcess> fake = start("BINANCE", {"--key", "k2", "--secret", "s2"});
    ASSERT_GT(fake->port(), 0);
    BinanceAccount account{*fake};
    // Kept in a variable because it is used twice: percent-encoded in the form, as its quotes,
    // braces and blanks need, and as the text the refused request must get back unchanged.
    const std::string refusal = R"({"code":-2010,"msg":"Account has insufficient balance for requested action."})";
    // The parameters in a form body, as `curl -d` sends them.
    EXPECT_EQ(fake->control("POST", "/refuse", {},
                            "path=/api/v3/order&method=POST&status=400&retryAfter=7&body=" +
                                httplib::detail::encode_query_param(refusal))
                  .status,
              200);
    // A GET of the same path is not refused: the exchange answers it.
    EXPECT_EQ(account.order("1").value(u"code"_s).toInt(), -2013);
    // The same placement is sent twice. The first uses up the armed refusal, the second is
    // accepted, so one call of /refuse serves one matching request.
    const httplib::Result refused = account.place("0.01000000", "50000.00");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(refused->body, refusal);
    EXPECT_EQ(refused->get_header_value("Retry-After"), "7");
    const httplib::Result taken = account.place("0.01000000", "50000.00");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 200) << taken->body;
    ASSERT_TRUE(fake->exchange()->Get("/api/v3/time"));

    // Four requests went to the exchange port: the order query, two placements and the time. The
    // calls to the control port must not appear among them.
    const QJsonObject log = json(fake->control("GET", "/requests").body);
    const QJsonArray requests = log.value(u"requests"_s).toArray();
    ASSERT_EQ(requests.size(), 4);
    // In the order sent. A refused placement is logged as a placement like the accepted one.
    const char* const kinds[] = {"OrderStatus", "Placement", "Placement", "Public"};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject request = requests.at(i).toObject();
        EXPECT_EQ(request.value(u"seq"_s).toInteger(), i + 1);
        EXPECT_EQ(request.value(u"kind"_s).toString(), QLatin1String(kinds[i])) << i;
        // The first three carry account k2's signature; the request for the time has none, so both
        // flags must be false for it.
        EXPECT_EQ(request.value(u"signed"_s).toBool(), i < 3) << i;
        EXPECT_EQ(request.value(u"signatureMatched"_s).toBool(), i < 3) << i;
        // The bound tells the unit: a present-day time in milliseconds lies above 1.6 x 10^12,
        // while the same time in seconds is about a thousand times smaller and would fail.
        EXPECT_GT(request.value(u"ms"_s).toInteger(), 1'600'000'000'000LL);
    }
    // The number the next request will get: four are logged, so 5. Passed as "since", it asks for
    // what comes after this answer.
    EXPECT_EQ(log.value(u"next"_s).toInteger(), 5);
    // A request's form and nonce, so a trial tells the pair a request served and the nonces that went out.
    const QJsonObject placed = requests.at(2).toObject();
    EXPECT_TRUE(placed.value(u"body"_s).toString().startsWith(u"symbol=BTCUSDT&side=BUY&"_s))
        << placed.value(u"body"_s).toString().toStdString();
    // Checked before the next line because an empty nonce would make that search succeed on
    // "timestamp=" alone. For this dialect the nonce is the timestamp the request was signed with.
    EXPECT_FALSE(placed.value(u"nonce"_s).toString().isEmpty());
    EXPECT_TRUE(placed.value(u"body"_s).toString().contains(u"timestamp="_s + placed.value(u"nonce"_s).toString()));
    EXPECT_EQ(log.value(u"requests"_s).toArray().at(3).toObject().value(u"path"_s).toString(), u"/api/v3/time"_s);
    // The log does contain signatures, but those are hex and have no letter s, so a hit for "s2"
    // could not come from one of them by chance.
    EXPECT_EQ(fake->control("GET", "/requests").body.find("s2"), std::string::npos) << "the secret stays unsaid";

    // With a window of 60 seconds the count in the window and the rate per minute are the same
    // number, 4.
    const QJsonObject count = json(fake->control("GET", "/requests/count", "seconds=60").body);
    EXPECT_EQ(count.value(u"total"_s).toInt(), 4);
    EXPECT_EQ(count.value(u"inWindow"_s).toInt(), 4);
    EXPECT_DOUBLE_EQ(count.value(u"perMinute"_s).toDouble(), 4);
    // The keys are method and path without the query: the order query carried parameters and still
    // counts under "GET /api/v3/order".
    EXPECT_EQ(count.value(u"byPath"_s).toObject(),
              (QJsonObject{{u"GET /api/v3/order"_s, 1}, {u"POST /api/v3/order"_s, 2}, {u"GET /api/v3/time"_s, 1}}));

    // Only what came since: after a clear the count goes on.
    EXPECT_EQ(fake->control("POST", "/requests/clear").status, 200);
    // The first request after the clear takes number 5, so a reader that remembered "next" from
    // before misses nothing.
    ASSERT_TRUE(fake->exchange()->Get("/api/v3/time"));
    // "since" includes the number it names: 5 returns request 5, and 6, asked below, returns an
    // empty list.
    const QJsonObject since = json(fake->control("GET", "/requests", "since=5").body);
    ASSERT_EQ(since.value(u"requests"_s).toArray().size(), 1);
    EXPECT_EQ(since.value(u"requests"_s).toArray().at(0).toObject().value(u"seq"_s).toInteger(), 5);
    EXPECT_EQ(json(fake->control("GET", "/requests", "since=6").body).value(u"requests"_s).toArray().size(), 0);

    EXPECT_EQ(fake->end(SIGINT), 0);
}

// Takes one process through its layouts, a hold until release, a timed hold, a dropped answer and
// both ways of being down, then starts a second process on the same port and certificate folder.
TEST_F(FakeExchangeCommand, HoldsDropsGoesDownAndComesBackWithItsCertificate)
{
    const std::string certs = m_folder.file("certs");
    std::unique_ptr<FakeExchangeProcess> fake = start("EXMO", {"--cert-dir", certs, "--layout", "spaced"});
    ASSERT_GT(fake->port(), 0);
    // Captures the pointer variable by reference, so after `fake` is replaced further down the
    // same lambda speaks to the new process.
    const auto ticker = [&fake](std::chrono::milliseconds readTimeout = std::chrono::seconds(10)) {
        return fake->exchange(readTimeout)->Get("/v1/ticker");
    };
    httplib::Result answer = ticker();
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->body.find("\": "), std::string::npos) << "spaced: " << answer->body;
    EXPECT_EQ(fake->control("POST", "/layout", "name=compact").status, 200);
    answer = ticker();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body.find("\": "), std::string::npos) << "compact: " << answer->body;

    // The next request waits until released.
    EXPECT_EQ(fake->control("POST", "/hold-next").status, 200);
    // Atomic because it is read here while the other thread may be writing it. heldStatus can be a
    // plain int, as it is read only after the join.
    std::atomic<bool> answered{false};
    int heldStatus = 0;
    std::thread held([&] {
        // A minute is longer than the 20 seconds `eventually` may take, so the held request does
        // not time out while the test is still waiting to see it held.
        const httplib::Result result = ticker(std::chrono::seconds(60));
        heldStatus = result ? result->status : -1;
        answered = true;
    });
    // Waits until the fake itself reports the held request. Without this, `answered` could be
    // false merely because the thread had not sent anything yet. These checks are EXPECTs because
    // an ASSERT would leave the test with the thread unjoined, and destroying it then ends the
    // program.
    EXPECT_TRUE(eventually([&] { return json(fake->control("GET", "/holding").body).value(u"holding"_s).toBool(); }));
    EXPECT_FALSE(answered);
    EXPECT_EQ(fake->control("POST", "/release").status, 200);
    held.join();
    EXPECT_EQ(heldStatus, 200);

    // Held for a time, then answered; dropped in the middle once.
    EXPECT_EQ(fake->control("POST", "/hold", "path=*&seconds=0.3").status, 200);
    // Taken once the hold is armed and before the request is sent, so the fake's 0.3 seconds lie
    // wholly inside the measured span. Only a lower bound is checked, since a busy machine may
    // take longer.
    const auto before = std::chrono::steady_clock::now();
    answer = ticker();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
    EXPECT_EQ(fake->control("POST", "/drop", "path=/v1/ticker").status, 200);
    // One drop is armed, so this request gets no usable answer and the one after it is served.
    EXPECT_FALSE(ticker());
    EXPECT_TRUE(ticker());

    // Down: refused, then silent (connections open and hear nothing), then up on the same port and certificate.
    EXPECT_EQ(fake->control("POST", "/ticker", "pair=LTC/BTC&bid=0.004&ask=0.005").status, 200);
    // The ticker was moved just before going down, so that the price 0.004 can show after /up that
    // the market outlived the closed port.
    EXPECT_EQ(fake->control("POST", "/down", "mode=refuse").status, 200);
    answer = ticker();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), httplib::Error::Connection);
    EXPECT_EQ(fake->control("POST", "/down", "mode=silent").status, 200);
    // A silent port gives no answer, so the read timeout sets how long this takes; 300 ms keeps it
    // short.
    answer = ticker(std::chrono::milliseconds(300));
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error(), httplib::Error::Connection) << "the silent port takes the connection";
    EXPECT_EQ(fake->control("POST", "/up").status, 200);
    answer = ticker();
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_NE(answer->body.find("\"buy_price\":\"0.004\""), std::string::npos) << "the state stays: " << answer->body;

    // A restart in the same folder serves with the certificate a peer already trusts. The quit comes as a bare
    // `curl -X POST` sends it: no body and no length.
    const std::string ca = readFile(fake->caFile());
    const int port = fake->port();
    EXPECT_NE(barePost(fake->controlPort(), "/quit").find(R"({"ok":true})"), std::string::npos);
    // The first process must be gone before the next start, which asks for the same port. Status 0
    // shows that /quit is an orderly end, like the signals.
    EXPECT_EQ(fake->waitEnd(), 0);
    fake = start("EXMO", {"--cert-dir", certs, "--port", std::to_string(port)});
    EXPECT_EQ(fake->port(), port);
    EXPECT_EQ(readFile(fake->caFile()), ca);
    EXPECT_TRUE(ticker());
    EXPECT_EQ(fake->end(SIGTERM), 0);
}

// A websocket client of the fake's market stream as the pump's recorders are: TLS trusting the fake's CA, one
// upgraded GET of a combined stream, then text frames. Reads block at most a few seconds.
class StreamClient
{
public:
    // Connects, checks the certificate and asks for the upgrade. A failure at any of these steps
    // leaves upgraded() false, so callers check that before they read frames.
    StreamClient(const std::string& host, const std::string& caFile, const std::string& path)
    {
        m_context = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(m_context, caFile.c_str(), nullptr);
        // Peer verification makes the handshake fail unless the certificate chains to the CA file
        // loaded above.
        SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
        m_bio = BIO_new_ssl_connect(m_context);
        BIO_set_conn_hostname(m_bio, host.c_str());
        SSL* ssl = nullptr;
        BIO_get_ssl(m_bio, &ssl);
        // Besides the chain, the certificate has to name 127.0.0.1. The SSL object belongs to the
        // BIO and is not freed separately.
        SSL_set1_host(ssl, "127.0.0.1");
        if (BIO_do_connect(m_bio) != 1 || BIO_do_handshake(m_bio) != 1)
            return;
        const int socket = int(BIO_get_fd(m_bio, nullptr));
        const timeval bound{5, 0};
        // Set once the handshake is done, so it bounds the reads that follow: after 5 seconds
        // without data a read fails instead of blocking the test.
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        const std::string request = "GET " + path +
                                    " HTTP/1.1\r\nHost: " + host +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        if (BIO_write(m_bio, request.data(), int(request.size())) != int(request.size()))
            return;
        std::string head;
        char c = 0;
        // Read one byte at a time so as to stop exactly at the blank line. A frame may follow the
        // head at once, and a larger read would swallow its beginning, which frame() needs.
        while (head.find("\r\n\r\n") == std::string::npos && BIO_read(m_bio, &c, 1) == 1)
            head += c;
        m_upgraded = head.rfind("HTTP/1.1 101", 0) == 0;
    }
    ~StreamClient()
    {
        // Frees the whole chain, the SSL object and the socket's BIO included, which closes the
        // connection.
        if (m_bio)
            BIO_free_all(m_bio);
        SSL_CTX_free(m_context);
    }
    // The destructor frees raw OpenSSL pointers, so a copy would free them a second time.
    StreamClient(const StreamClient&) = delete;
    StreamClient& operator=(const StreamClient&) = delete;

    bool upgraded() const { return m_upgraded; }

    // The next text frame's payload (the server's frames are not masked); empty when none came.
    std::string frame()
    {
        unsigned char head[2];
        // The low four bits of the first byte are the kind of frame, 1 for text. Another kind, a
        // timeout or a closed connection gives an empty string.
        if (!read(head, 2) || (head[0] & 0x0f) != 1)
            return {};
        std::uint64_t length = head[1] & 0x7f;
        // Lengths up to 125 stand in the second byte itself; 126 says that two more bytes hold the
        // length, 127 that eight do.
        if (length >= 126) {
            unsigned char extended[8];
            const int bytes = length == 126 ? 2 : 8;
            if (!read(extended, bytes))
                return {};
            length = 0;
            // Highest byte first: 0x01 0x2c gives 1 x 256 + 44 = 300.
            for (int i = 0; i < bytes; ++i)
                length = length << 8 | extended[i];
        }
        std::string payload(length, '\0');
        if (length > 0 && !read(reinterpret_cast<unsigned char*>(payload.data()), int(length)))
            return {};
        return payload;
    }

private:
    // BIO_read may return fewer bytes than asked for, as when a payload spans several TLS records,
    // so it is repeated until `size` bytes are there. False means the connection ended, failed or
    // timed out first.
    bool read(unsigned char* into, int size)
    {
        for (int got = 0; got < size;) {
            const int n = BIO_read(m_bio, into + got, size - got);
            if (n <= 0)
                return false;
            got += n;
        }
        return true;
    }

    SSL_CTX* m_context = nullptr;
    BIO* m_bio = nullptr;
    bool m_upgraded = false;
};

// The pump's market stream beside the exchange: named in the ready file, trusted through the same CA, and fed from
// the control port in the exchange's own message shapes.
TEST_F(FakeExchangeCommand, ServesAMarketStreamThatTheControlPortFeeds)
{
    const std::unique_ptr<FakeExchangeProcess> fake = start("BINANCE", {"--cert-dir", m_folder.file("certs")});
    // Without a streamHost in the ready text this is empty, and the next line stops the test with
    // that text in its message.
    const std::string host = json(fake->readyText()).value(u"streamHost"_s).toString().toStdString();
    ASSERT_EQ(host.rfind("127.0.0.1:", 0), 0u) << fake->readyText();

    // Sent before anyone subscribed: it waits for the subscriber.
    const FakeExchangeProcess::Answer kline = fake->control(
        "POST", "/stream",
        "stream=btcusdt@kline_3m&kind=kline&symbol=BTCUSDT&closeMs=1700000059999&close=101.5&volume=12.0");
    ASSERT_EQ(kline.status, 200) << kline.body;

    // Connects only after the candle was sent, so the frame read below must have been kept for it.
    StreamClient candles(host, fake->caFile(), "/stream?streams=btcusdt@kline_3m");
    ASSERT_TRUE(candles.upgraded());
    const QJsonObject message = json(candles.frame());
    EXPECT_EQ(message.value(u"stream"_s).toString(), u"btcusdt@kline_3m"_s);
    const QJsonObject k = message.value(u"data"_s).toObject().value(u"k"_s).toObject();
    EXPECT_EQ(k.value(u"c"_s).toString(), u"101.5"_s);
    EXPECT_EQ(k.value(u"v"_s).toString(), u"12.0"_s);
    // The control port's closeMs, close and volume come out as T, c and v, and x marks the candle
    // as closed. The time does not fit into 32 bits, hence toInteger.
    EXPECT_EQ(k.value(u"T"_s).toInteger(), 1700000059999);
    EXPECT_TRUE(k.value(u"x"_s).toBool());

    StreamClient trades(host, fake->caFile(), "/stream?streams=btcusdt@aggTrade");
    ASSERT_TRUE(trades.upgraded());
    // Asked repeatedly, so the test does not depend on the fake counting a connection at the very
    // moment its client has read the upgrade answer.
    ASSERT_TRUE(eventually([&] { return json(fake->control("GET", "/stream").body).value(u"open"_s).toInt() == 2; }));
    const QJsonObject listed = json(fake->control("GET", "/stream").body);
    // Listed in the order the clients connected, each path with its query.
    EXPECT_EQ(listed.value(u"paths"_s).toArray(),
              (QJsonArray{u"/stream?streams=btcusdt@kline_3m"_s, u"/stream?streams=btcusdt@aggTrade"_s}));
    ASSERT_EQ(fake->control("POST", "/stream",
                            "stream=btcusdt@aggTrade&kind=aggTrade&symbol=BTCUSDT&timeMs=1700000072000&price=104.0")
                  .status,
              200);
    const QJsonObject trade = json(trades.frame()).value(u"data"_s).toObject();
    EXPECT_EQ(trade.value(u"p"_s).toString(), u"104.0"_s);
    EXPECT_EQ(trade.value(u"T"_s).toInteger(), 1700000072000);
    // A payload given whole goes as it is.
    ASSERT_EQ(fake->control("POST", "/stream", "stream=btcusdt@aggTrade", "data=%7B%22p%22%3A%2299.5%22%7D").status,
              200);
    // The form's data decodes to {"p":"99.5"}. It still arrives under "data", so a whole payload
    // replaces the message's content and not the envelope around it.
    EXPECT_EQ(json(trades.frame()).value(u"data"_s).toObject().value(u"p"_s).toString(), u"99.5"_s);
    EXPECT_EQ(fake->end(SIGTERM), 0);
}

// Taken down silent straight from serving, while a client keeps its connection alive (as the program does): the
// take-down succeeds and no connection meanwhile hears a refusal, so a client sees a silent host, never a refusing one.
TEST_F(FakeExchangeCommand, GoesSilentFromServingWithoutARefusal)
{
    const std::unique_ptr<FakeExchangeProcess> fake = start("EXMO", {});
    ASSERT_GT(fake->port(), 0);
    // This client stays alive to the end of the test, so its connection is still kept when the
    // port changes from serving to silent.
    const auto kept = fake->exchange(std::chrono::seconds(10));
    kept->set_keep_alive(true);
    ASSERT_TRUE(kept->Get("/v1/ticker"));
    ASSERT_TRUE(kept->Get("/v1/ticker"));

    EXPECT_EQ(fake->control("POST", "/down", "mode=silent").status, 200);
    // A client of its own, so the request needs a new connection; the kept one would not show
    // whether the port still accepts.
    const httplib::Result answer = fake->exchange(std::chrono::milliseconds(300))->Get("/v1/ticker");
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error(), httplib::Error::Connection) << "the silent port takes the connection";
    EXPECT_EQ(fake->control("POST", "/up").status, 200);
    EXPECT_TRUE(fake->exchange(std::chrono::seconds(10))->Get("/v1/ticker"));
    EXPECT_EQ(fake->end(SIGTERM), 0);
}

TEST_F(FakeExchangeCommand, AnswersABadControlRequestWithItsError)
{
    const std::unique_ptr<FakeExchangeProcess> fake = start("KUNA", {});
    ASSERT_GT(fake->port(), 0);
    // This dialect answers under two host names, and both must lead to the one exchange port.
    EXPECT_EQ(fake->hosts(), (std::map<std::string, std::string>{
                                 {"KUNA", "127.0.0.1:" + std::to_string(fake->port())},
                                 {"KUNA_PUBLIC", "127.0.0.1:" + std::to_string(fake->port())}}));
    struct Case
    {
        const char* method;
        const char* path;
        const char* query;
        int status;
        const char* error; // a part of the error's text
    };
    // Most rows break one thing in a request and name the word its error must contain.
    // "id=1&fraction=1.5" must complain of the fraction although no order was placed, so the
    // fraction is checked before the order is looked up. The last row is a path that exists for
    // POST but not for GET, hence 404.
    const Case cases[] = {
        {"POST", "/ticker", "bid=1&ask=2", 400, "pair"},
        {"POST", "/ticker", "pair=BTC/USDT&bid=cheap&ask=2", 400, "bid"},
        {"POST", "/ticker", "pair=SUN/MOON&bid=1&ask=2", 400, "SUN/MOON"},
        {"POST", "/balance", "currency=USDT", 400, "free"},
        {"POST", "/fill", "id=777", 400, "777"},
        {"POST", "/fill", "pair=BTC/USDT&side=buy", 400, "no open order"},
        {"POST", "/fill", "id=1&fraction=1.5", 400, "fraction"},
        {"POST", "/placements", "next=Accept,Maybe", 400, "Maybe"},
        {"POST", "/refuse", "path=/v3/order/list", 400, "status"},
        {"POST", "/refuse", "status=500", 400, "path"},
        {"POST", "/hold", "path=*&seconds=-1", 400, "seconds"},
        {"POST", "/down", "mode=later", 400, "mode"},
        {"POST", "/layout", "name=wide", 400, "wide"},
        {"POST", "/delay", "ms=1.5", 400, "ms"},
        {"GET", "/requests", "since=x", 400, "since"},
        {"POST", "/stream", "data={}", 400, "stream"},
        {"POST", "/stream", "stream=btcusdt@aggTrade&data=not-json", 400, "data"},
        {"POST", "/stream", "stream=btcusdt@aggTrade&kind=depth", 400, "kind"},
        {"POST", "/stream", "stream=btcusdt@aggTrade&kind=aggTrade&symbol=BTCUSDT&timeMs=1.5&price=1", 400, "timeMs"},
        {"GET", "/ticker", "", 404, "GET /ticker"},
    };
    for (const Case& c : cases) {
        const FakeExchangeProcess::Answer answer = fake->control(c.method, c.path, c.query);
        EXPECT_EQ(answer.status, c.status) << c.method << ' ' << c.path << '?' << c.query;
        // An answer without an "error" text reads as an empty string, in which nothing is found,
        // so it fails here too.
        EXPECT_NE(json(answer.body).value(u"error"_s).toString().indexOf(QLatin1String(c.error)), -1)
            << c.method << ' ' << c.path << '?' << c.query << ": " << answer.body;
    }
    EXPECT_EQ(json(fake->control("GET", "/state").body).value(u"placements"_s).toArray(), QJsonArray{})
        << "a list with one bad name is taken not at all";
    EXPECT_EQ(fake->end(SIGTERM), 0);

    // A command line it cannot serve: status 2, no ready file.
    const std::vector<std::vector<std::string>> lines = {
        {"--port", "70000"}, {"--layout", "wide"}, {"--market", m_folder.file("none.json")}, {"--speed", "1"}};
    for (const std::vector<std::string>& line : lines) {
        // Built directly and not through start(), which would record a failure because the process
        // does not become ready. 70000 is beyond the highest port, 65535.
        FakeExchangeProcess refused(Program, "EXMO", m_folder.file("bad"), line);
        EXPECT_EQ(refused.waitEnd(), 2) << line.front();
    }
    // The dialect is checked as well: an unknown exchange name ends with the same status 2, even
    // with no other arguments.
    FakeExchangeProcess unknown(Program, "NYSE", m_folder.path().string(), {});
    EXPECT_EQ(unknown.waitEnd(), 2);
}

} // namespace
