#include "services/http/Client.h"
#include "services/http/Counters.h"
#include "services/http/UserWait.h"

#include "core/TimeCounter.h"

#include "services/Globals.h"

#include <QtCore/qcryptographichash.h>
#include <QtCore/qfile.h>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

namespace http {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A reply larger than this is refused rather than held in memory.
constexpr qsizetype MaxBodyBytes = 64 * 1024 * 1024;

std::mutex extraCaMutex;
QString extraCa;

core::TimeCounter requestCounter;

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer
{
    QByteArray body;
    QString statusLine;
    QList<std::pair<QByteArray, QByteArray>> headers;
    bool tooLarge = false;
    QFile* sink = nullptr; // a download's file: the body goes there instead
    bool writeFailed = false;
    const Client::Progress* progress = nullptr;
    qint64 reportedReceived = -1;
    qint64 reportedExpected = -1;
    bool dataSeen = false;
    SteadyClock::time_point lastData = SteadyClock::now();
};

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->sink) {
        if (transfer->sink->write(data, qint64(bytes)) != qint64(bytes)) {
            transfer->writeFailed = true;
            return 0;
        }
    } else if (transfer->body.size() + qsizetype(bytes) > MaxBodyBytes) {
        transfer->tooLarge = true;
        return 0;
    } else {
        transfer->body.append(data, qsizetype(bytes));
    }
    transfer->dataSeen = true;
    transfer->lastData = SteadyClock::now();
    return bytes;
}

// Passes a change of the byte counts on to the caller's progress function.
int onProgress(void* user, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (received != transfer->reportedReceived || expected != transfer->reportedExpected) {
        transfer->reportedReceived = qint64(received);
        transfer->reportedExpected = qint64(expected);
        (*transfer->progress)(qint64(received), qint64(expected));
    }
    return 0;
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    // A later status line (after "100 Continue") replaces the earlier one.
    if (line.startsWith("HTTP/")) {
        transfer->statusLine = QString::fromLatin1(line);
        transfer->body.clear();
        transfer->headers.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        transfer->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    transfer->dataSeen = true;
    transfer->lastData = SteadyClock::now();
    return bytes;
}

// The trust store: the CA bundle file libcurl would load (the system's store), plus the extra CA file. Loading
// the system's bundle costs far more than a request on the loopback, so the store is built once and shared by the
// TLS contexts of all requests; it is rebuilt when the extra file changes. No hashed folder is added: a folder
// lookup adds certificates to the store during verification, while other threads read it.
class TrustStore
{
public:
    // A new reference to the store for this extra CA file, or nullptr when that file cannot be loaded.
    X509_STORE* acquire(CURL* easy, const QString& extraFile)
    {
        std::lock_guard lock(m_mutex);
        if (!m_built || extraFile != m_extraFile) {
            if (m_store)
                X509_STORE_free(m_store);
            m_store = build(easy, extraFile);
            m_extraFile = extraFile;
            m_built = true;
        }
        if (m_store)
            X509_STORE_up_ref(m_store);
        return m_store;
    }

private:
    static X509_STORE* build(CURL* easy, const QString& extraFile)
    {
        X509_STORE* store = X509_STORE_new();
        if (!store)
            return nullptr;
        // The bundle the process's environment names by OpenSSL's own variable (SSL_CERT_FILE), as OpenSSL programs
        // take it: a trial against a loopback exchange trusts its CA in that one process; else libcurl's bundle.
        char* systemFile = nullptr;
        curl_easy_getinfo(easy, CURLINFO_CAINFO, &systemFile);
        const char* named = std::getenv(X509_get_default_cert_file_env());
        const char* bundle = named && *named ? named
                             : systemFile && *systemFile ? systemFile
                                                         : X509_get_default_cert_file();
        X509_STORE_load_file(store, bundle);
        const QByteArray extra = QFile::encodeName(extraFile);
        if (!extra.isEmpty() && X509_STORE_load_file(store, extra.constData()) != 1) {
            X509_STORE_free(store);
            store = nullptr;
        }
        ERR_clear_error();
        return store;
    }

    std::mutex m_mutex;
    X509_STORE* m_store = nullptr;
    QString m_extraFile;
    bool m_built = false;
};

TrustStore& trustStore()
{
    static TrustStore* store = new TrustStore; // used until the process ends, by threads that may outlive statics
    return *store;
}

// What the TLS set-up of one request needs, and whether it has begun: libcurl builds the TLS context only once
// the connection (through a proxy: the proxy's tunnel) stands, so a time-out after that is the target's.
struct TlsSetup
{
    X509_STORE* store = nullptr;
    bool started = false;
};

CURLcode onSslContext(CURL*, void* context, void* user)
{
    auto* setup = static_cast<TlsSetup*>(user);
    setup->started = true;
    if (!setup->store)
        return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), setup->store);
    return CURLE_OK;
}

struct StoreDeleter
{
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};

struct EasyDeleter
{
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter
{
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// SOCKS replies that speak of the target, not of the proxy: the proxy works, the exchange cannot be reached.
bool proxyReportsTarget(long proxyError)
{
    switch (proxyError) {
    case CURLPX_REPLY_CONNECTION_REFUSED:
    case CURLPX_REPLY_HOST_UNREACHABLE:
    case CURLPX_REPLY_NETWORK_UNREACHABLE:
    case CURLPX_REPLY_TTL_EXPIRED:
    case CURLPX_REPLY_GENERAL_SERVER_FAILURE: // microsocks answers so when the target's name does not resolve
    case CURLPX_REQUEST_FAILED:               // SOCKS4 uses one code for "refused" and "target unreachable"
    case CURLPX_RESOLVE_HOST:
    case CURLPX_LONG_HOSTNAME:
    case CURLPX_BAD_ADDRESS_TYPE:
        return true;
    default:
        return false;
    }
}

FailureKind kindOf(CURLcode code, long proxyError)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return FailureKind::SocketDns;
    case CURLE_PROXY:
        return proxyError == CURLPX_RESOLVE_HOST ? FailureKind::SocketDns : FailureKind::Socket;
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return FailureKind::Socket;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return FailureKind::NotASocket;
    default:
        return FailureKind::Other;
    }
}

QByteArray proxyUrl(const ProxySettings& proxy)
{
    QByteArray host = proxy.host.toUtf8();
    if (host.contains(':') && !host.startsWith('['))
        host = '[' + host + ']';
    const QByteArray scheme = proxy.version == SocksVersion::Socks4 ? "socks4://" : "socks5h://";
    return scheme + host + ':' + QByteArray::number(proxy.port);
}

long curlTlsVersion(TlsVersion version)
{
    switch (version) {
    case TlsVersion::Tls1_3:
        return CURL_SSLVERSION_TLSv1_3;
    case TlsVersion::Tls1_2:
        break;
    }
    return CURL_SSLVERSION_TLSv1_2;
}

// The handles of one thread's GET requests, kept from one request to the next so that their connections stay open
// (libcurl keeps them in the multi handle). Built anew when the settings a connection depends on differ, and after a
// request that failed. One thread.
struct KeptGet
{
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<CURLM, MultiDeleter> multi;
    QByteArray settings; // a digest of the proxy, its login and the TLS settings the connections were made with

    void drop()
    {
        // The easy handle goes first: a multi handle cleaned up under it would leave it pointing at freed memory.
        easy.reset();
        multi.reset();
        settings.clear();
    }
    ~KeptGet() { drop(); }
};

thread_local KeptGet keptGet;

} // namespace

struct Client::Impl
{
    std::optional<ProxySettings> proxy;
    QStringList headers;
    QString userAgent;
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds readTimeout{0};
    TlsVersion minimumTls = TlsVersion::Tls1_2;
    Client::Progress progress;
    std::chrono::milliseconds requestDeadline{0};

    Response perform(const QString& url, const QByteArray* postBody, bool deleteMethod = false, bool headMethod = false,
                     QFile* sink = nullptr) const;
    // What a kept connection was made with: a change of any of these builds the handles anew.
    QByteArray connectionSettings() const;
};

QByteArray Client::Impl::connectionSettings() const
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    if (proxy) {
        digest.addData(proxyUrl(*proxy));
        digest.addData(QByteArrayView("\n"));
        digest.addData(proxy->login.toUtf8());
        digest.addData(QByteArrayView("\n"));
        digest.addData(proxy->password.toUtf8());
    }
    digest.addData(QByteArrayView("\n"));
    digest.addData(QByteArray::number(curlTlsVersion(minimumTls)));
    digest.addData(QByteArrayView("\n"));
    digest.addData(QFile::encodeName(extraCaFile()));
    return digest.result();
}

Response Client::Impl::perform(const QString& url, const QByteArray* postBody, bool deleteMethod, bool headMethod,
                               QFile* sink) const
{
    initCurlOnce();
    Response response;
    const bool keep = !postBody && !deleteMethod && !headMethod && !sink;
    std::unique_ptr<CURL, EasyDeleter> ownEasy;
    std::unique_ptr<CURLM, MultiDeleter> ownMulti;
    CURL* e = nullptr;
    CURLM* m = nullptr;
    if (keep) {
        const QByteArray settings = connectionSettings();
        if (keptGet.easy && keptGet.settings != settings)
            keptGet.drop();
        if (!keptGet.easy) {
            keptGet.easy.reset(curl_easy_init());
            keptGet.multi.reset(curl_multi_init());
            keptGet.settings = settings;
        } else {
            curl_easy_reset(keptGet.easy.get()); // options go; the connections, in the multi handle, stay
        }
        e = keptGet.easy.get();
        m = keptGet.multi.get();
    } else {
        ownEasy.reset(curl_easy_init());
        ownMulti.reset(curl_multi_init());
        e = ownEasy.get();
        m = ownMulti.get();
    }
    if (!e || !m) {
        if (keep)
            keptGet.drop();
        response.failure = FailureKind::Other;
        response.message = QStringLiteral("libcurl could not create a transfer");
        return response;
    }
    // A kept handle that failed is not trusted with the next request.
    struct DropUnlessOk
    {
        bool keep;
        const Response& response;
        ~DropUnlessOk()
        {
            if (keep && !response.ok())
                keptGet.drop();
        }
    } dropUnlessOk{keep, response};

    Transfer transfer;
    transfer.sink = sink;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray agent = userAgent.toUtf8();
    std::unique_ptr<curl_slist, ListDeleter> headerList;
    for (const QString& line : headers) {
        curl_slist* next = curl_slist_append(headerList.get(), line.toUtf8().constData());
        if (!next) {
            response.failure = FailureKind::Other;
            response.message = QStringLiteral("libcurl could not take the header lines");
            return response;
        }
        (void)headerList.release();
        headerList.reset(next);
    }

    curl_easy_setopt(e, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_SSLVERSION, curlTlsVersion(minimumTls));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, agent.isEmpty() ? nullptr : agent.constData());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    if (connectTimeout.count() > 0)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeout.count()));
    // A peer that trickles data never trips the read time-out: the whole request has a bound of its own.
    const std::chrono::milliseconds deadline = requestDeadline.count() > 0 ? requestDeadline : Client::RequestDeadline;
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(deadline.count()));
    const std::chrono::milliseconds readLimit = readTimeout.count() > 0 ? readTimeout : Client::DefaultReadTimeout;

    // An empty proxy text and an empty no-proxy list keep the environment's proxy variables out.
    const QByteArray proxyText = proxy ? proxyUrl(*proxy) : QByteArray();
    const QByteArray proxyUser = proxy ? proxy->login.toUtf8() : QByteArray();
    const QByteArray proxyPassword = proxy ? proxy->password.toUtf8() : QByteArray();
    curl_easy_setopt(e, CURLOPT_PROXY, proxyText.constData());
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    if (proxy && !proxy->login.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxyUser.constData());
        curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
    }

    if (postBody) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, postBody->constData());
    }
    if (deleteMethod)
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "DELETE");
    if (headMethod)
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    if (progress) {
        transfer.progress = &progress;
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    }

    // libcurl loads no CA file itself; the context gets the shared store instead.
    std::unique_ptr<X509_STORE, StoreDeleter> store(trustStore().acquire(e, extraCaFile()));
    curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    TlsSetup tlsSetup{store.get()};
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &tlsSetup);

    // Once the program ends or the user called the wait off, nothing goes out and nothing in flight is waited for.
    if (ExitRequested.load() || cancelledHere()) {
        response.failure = FailureKind::Other;
        // The program's end and the user's cancel both cut the request; only the end makes it no failure at all.
        response.endAborted = ExitRequested.load();
        response.message = response.endAborted ? EndAbortMessage.toString() : CancelledMessage.toString();
        return response;
    }

    // Our own loop instead of curl_easy_perform: the read time-out is a time without incoming data once the
    // connection is made, which libcurl's low-speed limit only knows in whole seconds.
    const auto sent = SteadyClock::now();
    curl_multi_add_handle(m, e);
    bool connected = false;
    bool readTimedOut = false;
    bool aborted = false;
    CURLMcode multiCode = CURLM_OK;
    for (;;) {
        if (ExitRequested.load() || cancelledHere()) {
            aborted = true;
            break;
        }
        int running = 0;
        multiCode = curl_multi_perform(m, &running);
        if (multiCode != CURLM_OK || running == 0)
            break;
        if (!connected) {
            curl_off_t pretransfer = 0;
            curl_easy_getinfo(e, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
            if (pretransfer > 0 || transfer.dataSeen) {
                connected = true;
                if (!transfer.dataSeen)
                    transfer.lastData = SteadyClock::now();
            }
        }
        int waitMs = 1000;
        if (connected) {
            const auto idle =
                std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - transfer.lastData);
            if (idle >= readLimit) {
                readTimedOut = true;
                break;
            }
            waitMs = int(std::clamp<qint64>((readLimit - idle).count(), 1, 1000));
        }
        // The end of the program and the user's cancel are looked at this often while a request waits.
        waitMs = std::min(waitMs, int(EndAbortPoll.count()));
        multiCode = curl_multi_poll(m, nullptr, 0, waitMs, nullptr);
        if (multiCode != CURLM_OK)
            break;
    }

    const auto roundTrip = SteadyClock::now() - sent;
    requestCounter.add(roundTrip);

    CURLcode code = CURLE_OK;
    bool finished = false;
    if (!readTimedOut && !aborted && multiCode == CURLM_OK) {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == e) {
                code = message->data.result;
                finished = true;
            }
        }
    }

    long proxyError = CURLPX_OK;
    curl_easy_getinfo(e, CURLINFO_PROXY_ERROR, &proxyError);
    curl_off_t connectTime = 0;
    curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &connectTime);
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t contentLength = -1;
    curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &contentLength);
    long newConnections = 0;
    curl_easy_getinfo(e, CURLINFO_NUM_CONNECTS, &newConnections);
    curl_multi_remove_handle(m, e);

    curl_off_t pretransfer = 0;
    curl_easy_getinfo(e, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    response.connected = connected || pretransfer > 0 || transfer.dataSeen || status > 0;
    response.status = int(status);
    response.contentLength = qint64(contentLength);
    response.statusLine = transfer.statusLine;
    response.headers = std::move(transfer.headers);
    response.body = std::move(transfer.body);

    noteRepliedHere(status > 0, std::chrono::duration_cast<std::chrono::milliseconds>(roundTrip),
                    status <= 0 && (readTimedOut || code == CURLE_OPERATION_TIMEDOUT));
    if (aborted) {
        response.failure = FailureKind::Other;
        // The program's end and the user's cancel both cut the request; only the end makes it no failure at all.
        response.endAborted = ExitRequested.load();
        response.message = response.endAborted ? EndAbortMessage.toString() : CancelledMessage.toString();
        return response;
    }
    if (readTimedOut) {
        response.failure = FailureKind::ReadTimeout;
        response.message = QStringLiteral("Read timed out: no data for %1 ms").arg(readTimeout.count());
        return response;
    }
    if (multiCode != CURLM_OK || !finished) {
        response.failure = FailureKind::Other;
        response.message = QString::fromUtf8(curl_multi_strerror(multiCode));
        return response;
    }
    if (code == CURLE_OK) {
        if (status >= 200 && status <= 299)
            return response;
        response.failure = FailureKind::HttpStatus;
        response.message =
            response.statusLine.isEmpty() ? QStringLiteral("HTTP status %1").arg(status) : response.statusLine;
        return response;
    }

    response.failure = kindOf(code, proxyError);
    if (transfer.tooLarge) {
        response.failure = FailureKind::Other;
        response.message = QStringLiteral("The reply is larger than %1 bytes").arg(MaxBodyBytes);
        return response;
    }
    if (transfer.writeFailed) {
        response.failure = FailureKind::Other;
        response.message =
            QStringLiteral("The file %1 could not be written: %2").arg(sink->fileName(), sink->errorString());
        return response;
    }
    QString message = QString::fromUtf8(errorBuffer).trimmed();
    response.message = message.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : message;
    if (proxy) {
        switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT: // with SOCKS the TCP connection goes to the proxy only
            response.proxyFault = true;
            break;
        case CURLE_OPERATION_TIMEDOUT:
            // A kept connection came through the proxy before: a time-out on it is the target's.
            response.proxyFault = newConnections > 0 && connectTime == 0 && !tlsSetup.started;
            break;
        case CURLE_PROXY:
            response.proxyFault = !proxyReportsTarget(proxyError);
            break;
        default:
            break;
        }
    }
    return response;
}

QByteArray Response::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

Client::Client() : m_impl(std::make_unique<Impl>()) {}
Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

void Client::setProxy(std::optional<ProxySettings> proxy)
{
    m_impl->proxy = std::move(proxy);
}

void Client::setHeaders(const QStringList& lines)
{
    m_impl->headers = lines;
}

QStringList Client::headers() const
{
    return m_impl->headers;
}

void Client::setUserAgent(const QString& userAgent)
{
    m_impl->userAgent = userAgent;
}

void Client::setConnectTimeout(std::chrono::milliseconds timeout)
{
    m_impl->connectTimeout = timeout;
}

void Client::setReadTimeout(std::chrono::milliseconds timeout)
{
    m_impl->readTimeout = timeout;
}

void Client::setMinimumTls(TlsVersion version)
{
    m_impl->minimumTls = version;
}

Response Client::get(const QString& url) const
{
    return m_impl->perform(url, nullptr);
}

Response Client::post(const QString& url, const QByteArray& body) const
{
    return m_impl->perform(url, &body);
}

Response Client::del(const QString& url) const
{
    return m_impl->perform(url, nullptr, true);
}

Response Client::head(const QString& url) const
{
    return m_impl->perform(url, nullptr, false, true);
}

Response Client::download(const QString& url, const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Response response;
        response.failure = FailureKind::Other;
        response.message = QStringLiteral("The file %1 could not be created: %2").arg(path, file.errorString());
        return response;
    }
    Response response = m_impl->perform(url, nullptr, false, false, &file);
    if (response.ok() && !file.flush()) {
        response.failure = FailureKind::Other;
        response.message = QStringLiteral("The file %1 could not be written: %2").arg(path, file.errorString());
    }
    file.close();
    if (!response.ok())
        file.remove();
    return response;
}

void Client::setProgress(Progress progress)
{
    m_impl->progress = std::move(progress);
}

void Client::setRequestDeadline(std::chrono::milliseconds deadline)
{
    m_impl->requestDeadline = deadline;
}

void setExtraCaFile(const QString& path)
{
    std::lock_guard lock(extraCaMutex);
    extraCa = path;
}

QString extraCaFile()
{
    std::lock_guard lock(extraCaMutex);
    return extraCa;
}

Counters counters()
{
    const core::TimedCount read = requestCounter.read();
    return {read.count, read.time};
}

void resetCounters()
{
    requestCounter.reset();
}

} // namespace http
