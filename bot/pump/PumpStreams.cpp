#include "pump/PumpStreams.h"

#include <QtCore/qfile.h>
#include <QtCore/qhash.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "core/DateTimeText.h"
#include "database/accessors/PumpTableAccessors.h"
#include "database/fb/Counters.h"
#include "exchanges/AnswerJson.h"
#include "pump/PumpScripts.h"
#include "services/Globals.h"
#include "settings/pairs/SeveralPairHooks.h"
#include "trading/booking/OrderBookingHooks.h"
#include "trading/pumpstate/PumpBands.h"

namespace pump {

namespace {

constexpr std::int64_t TradeDelaySeconds = 10;
constexpr std::size_t BlockSize = 64 * 1024;

class FileCloser
{
public:
    explicit FileCloser(int fd) : m_fd(fd) {}
    ~FileCloser() { ::close(m_fd); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    int m_fd;
};

bool readAt(int fd, char* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// The start of the last occurrence of `key` in [from, to) of `data`, or npos. Searched in windows from `to`
// backwards, so that a line near the end is found without reading the rest, and whole windows by memmem.
std::size_t lastOccurrence(std::string_view data, std::size_t from, std::size_t to, std::string_view key)
{
    const std::size_t window = std::max<std::size_t>(4096, 2 * key.size());
    std::size_t end = to;
    while (end >= from + key.size()) {
        const std::size_t start = end - from > window ? end - window : from;
        const char* searched = data.data() + start;
        const char* const stop = data.data() + end;
        const char* found = nullptr;
        while (const void* hit =
                   ::memmem(searched, static_cast<std::size_t>(stop - searched), key.data(), key.size())) {
            found = static_cast<const char*>(hit);
            searched = found + 1;
        }
        if (found)
            return static_cast<std::size_t>(found - data.data());
        if (start == from)
            break;
        // The next window overlaps this one by the key's length less one: a key across the seam is found once.
        end = start + key.size() - 1;
    }
    return std::string_view::npos;
}

// Visits the lines holding `key` from the last to the first until `visit` answers true: the lines a scan of every
// line from the last one would pass to a visitor that skips the others. The text after the last line break is left
// out. A trailing CR is not part of a line.
void scanBackward(int fd, std::string_view key, const std::function<bool(std::string_view)>& visit)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || info.st_size <= 0 || key.empty())
        return;
    off_t pos = info.st_size;
    std::string data; // the file's bytes [pos, pos + data.size()) not yet visited
    bool endFound = false;
    while (true) {
        if (endFound) {
            // data ends with a line break; its first line is whole only at the file's start.
            std::size_t from = 0;
            if (pos > 0) {
                const void* firstBreak = std::memchr(data.data(), '\n', data.size());
                from = firstBreak ? static_cast<std::size_t>(static_cast<const char*>(firstBreak) - data.data()) + 1
                                  : data.size();
            }
            std::size_t to = data.size();
            for (std::size_t at; (at = lastOccurrence(data, from, to, key)) != std::string_view::npos;) {
                const void* before = ::memrchr(data.data() + from, '\n', at - from);
                const std::size_t start =
                    before ? static_cast<std::size_t>(static_cast<const char*>(before) - data.data()) + 1 : from;
                const std::size_t lineEnd = static_cast<std::size_t>(
                    static_cast<const char*>(std::memchr(data.data() + at, '\n', to - at)) - data.data());
                std::string_view line(data.data() + start, lineEnd - start);
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
                if (visit(line))
                    return;
                to = start;
            }
            data.resize(from); // the line that starts in an earlier block
        }
        if (pos == 0)
            return;
        const std::size_t n = std::min<std::size_t>(BlockSize, static_cast<std::size_t>(pos));
        pos -= static_cast<off_t>(n);
        std::string block(n + data.size(), '\0');
        if (!readAt(fd, block.data(), n, pos))
            return;
        std::memcpy(block.data() + n, data.data(), data.size());
        data.swap(block);
        if (!endFound) {
            const void* last = ::memrchr(data.data(), '\n', data.size());
            if (!last) {
                data.clear(); // all of it belongs to the unfinished last line
                continue;
            }
            data.resize(static_cast<std::size_t>(static_cast<const char*>(last) - data.data()) + 1);
            endFound = true;
        }
    }
}

// A whole number, quoted or bare; none for anything else.
std::optional<std::int64_t> integer(const std::optional<QString>& text)
{
    bool ok = false;
    const qint64 value = text ? text->toLongLong(&ok) : 0;
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

// A stream line as the recorder wrote Binance's combined-stream message, {"stream":"<name>","data":{<payload>}}, read
// as JSON, so that the payload's members are read by name in any layout. None for a line that is no whole message.
std::optional<exchanges::json::Node> readMessage(std::string_view line)
{
    std::optional<exchanges::json::Node> root =
        exchanges::json::parse(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    if (!root || !root->isObject())
        return std::nullopt;
    return root;
}

// The message's payload object; null when it has none.
const exchanges::json::Node* payloadOf(const std::optional<exchanges::json::Node>& message)
{
    const exchanges::json::Node* data = message ? message->find(u"data") : nullptr;
    return data && data->isObject() ? data : nullptr;
}

// Unix seconds of a stored date-time text, read without time-zone conversion.
std::optional<std::int64_t> naiveSeconds(const QString& dateTime)
{
    const std::optional<core::DateTime> value = core::parseDateTime(dateTime.toStdString());
    if (!value)
        return std::nullopt;
    return core::toNaiveMsecs(*value) / 1000;
}

std::string utf8(const QString& value)
{
    return value.toUtf8().toStdString();
}

std::string withoutSlash(const QString& pair)
{
    QString symbol = pair;
    symbol.remove(QLatin1Char('/'));
    return utf8(symbol);
}

// The stream name's start of the pair's trade lines, "<symbol>@"; the stream member must begin with it exactly, so
// that "btcusd" leaves "btcusdt" alone.
QString streamStart(const QString& pair)
{
    return QString::fromStdString(withoutSlash(pair.toLower())) + u'@';
}

// What a line must hold to be worth reading as JSON: the quoted start of the pair's stream name, or the pair's
// quoted symbol. Neither can be found inside a longer name, whatever the layout.
std::string streamKey(const QString& pair)
{
    return '"' + withoutSlash(pair.toLower()) + '@';
}
std::string symbolKey(const QString& pair)
{
    return '"' + withoutSlash(pair) + '"';
}

// The trade of a message of the pair's stream: the payload when the message's "stream" begins with the pair's name.
const exchanges::json::Node* tradeOf(const std::optional<exchanges::json::Node>& message, const QString& start)
{
    if (!message || !message->scalar(u"stream").value_or(QString()).startsWith(start))
        return nullptr;
    return payloadOf(message);
}

} // namespace

namespace {

// Visits the lines of the band's stream file of `kind` from the last one (see scanBackward); nothing when the file
// could not be opened.
void scanStream(const QString& exchange, const QString& threadName, RecorderKind kind, std::string_view key,
                const std::function<bool(std::string_view)>& visit)
{
    int fd = -1;
    if (!openStreamFile(exchange, threadName, kind, fd))
        return;
    FileCloser closer(fd);
    scanBackward(fd, key, visit);
}

// The fourth snapshot's time of the pair, kept per thread while no write could have changed it: the trade step
// asks for the same pair's price again and again. An empty time (none yet, or a failed read) is read every time.
QString fourthSnapshotTime(const QString& pair, const QString& exchange, const QString& threadName)
{
    struct Kept
    {
        QString time;
        std::uint64_t generation = 0;
    };
    thread_local QHash<QString, Kept> kept;
    static const QStringList Columns = {QStringLiteral("DATETIMECHECK3"), QStringLiteral("VALUTNAYAPARA"),
                                        QStringLiteral("BIRZA")};
    const QString key = threadName + u'\x1f' + pair + u'\x1f' + exchange;
    const auto found = kept.constFind(key);
    if (found != kept.cend() && fb::lastWriteTo(u"PUMP", Columns) <= found->generation)
        return found->time;
    const std::uint64_t generation = fb::writeGeneration();
    const QString time = GetTime3minPump(pair, exchange, threadName);
    if (time.isEmpty())
        kept.remove(key);
    else
        kept.insert(key, {time, generation});
    return time;
}

} // namespace

bool openStreamFile(const QString& exchange, const QString& threadName, RecorderKind kind, int& fd)
{
    if (exchange != u"BINANCE")
        return false;
    const Band* band = bandOf(threadName);
    if (!band)
        return false;
    const QByteArray path = QFile::encodeName(recorderStreamPath(*band, kind));
    BandState& state = bandState(*band);
    // The shared flag and counter are written as every pump request does; the give-up counts this call's own
    // failures, so another band's success cannot keep it trying.
    for (int failures = 0;;) {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            RequestErrorPump = false;
            CountErrorAPIPump = 0;
            state.CountErrorAPIPump = 0;
            if (PumpStrategyRunning)
                return true;
            ::close(fd);
            return false;
        }
        RequestErrorPump = true;
        ++CountErrorAPIPump;
        ++state.CountErrorAPIPump;
        if (++failures >= CountRepeatAPI || !PumpStrategyRunning)
            return false;
    }
}

QStringList GetPumpClineStream(const QString& pair, const QString& exchange, const QString& threadName, bool skipCheck,
                               int index, bool closedOnly)
{
    const QString symbol = QString::fromStdString(withoutSlash(pair));
    QStringList result;
    scanStream(exchange, threadName, RecorderKind::Candle, symbolKey(pair), [&](std::string_view line) {
        // The kline payload {"e":"kline","s":<symbol>,"k":{"T":<close ms>,"c":<close>,"v":<volume>,"x":<closed>}}.
        const std::optional<exchanges::json::Node> message = readMessage(line);
        const exchanges::json::Node* data = payloadOf(message);
        if (!data || data->scalar(u"s") != symbol)
            return false;
        const exchanges::json::Node* candle = data->find(u"k");
        if (!candle || !candle->isObject())
            return false;
        if (closedOnly && candle->scalar(u"x") != u"true")
            return false;
        const QString close = candle->scalar(u"c").value_or(QString());
        const QString volume = candle->scalar(u"v").value_or(QString());
        const std::optional<std::int64_t> msecs = integer(candle->scalar(u"T"));
        if (close.contains(u'.'))
            result << close;
        if (volume.contains(u'.'))
            result << volume;
        // Cut to the whole second below, never rounded up.
        if (msecs && *msecs >= 0)
            result << QString::fromStdString(core::formatDateTime(core::fromNaiveMsecs(*msecs / 1000 * 1000)));
        else
            result.clear(); // no close time: not a candle line that can be used
        return true;
    });
    if (!result.isEmpty() && !skipCheck && index >= 1 && index <= 4 &&
        GetPumpExistTime(pair, exchange, threadName, result.last(), static_cast<std::uint16_t>(index)))
        return {};
    return result;
}

QString GetPumpStreamPrice(const QString& pair, const QString& exchange, const QString& threadName)
{
    return streamPriceAfter(pair, exchange, threadName, fourthSnapshotTime(pair, exchange, threadName));
}

QString streamPriceAfter(const QString& pair, const QString& exchange, const QString& threadName,
                         const QString& fourthTime)
{
    const std::optional<std::int64_t> fourth = naiveSeconds(fourthTime);
    if (!fourth)
        return {};
    QString price;
    const QString start = streamStart(pair);
    scanStream(exchange, threadName, RecorderKind::Trade, streamKey(pair), [&](std::string_view line) {
        // The aggTrade payload {"e":"aggTrade","s":<symbol>,"p":<price>,"T":<trade ms>}.
        const std::optional<exchanges::json::Node> message = readMessage(line);
        const exchanges::json::Node* trade = tradeOf(message, start);
        const std::optional<std::int64_t> msecs = trade ? integer(trade->scalar(u"T")) : std::nullopt;
        if (!msecs || *msecs < 0)
            return false;
        if (*msecs / 1000 - *fourth < TradeDelaySeconds)
            return false;
        const QString found = trade->scalar(u"p").value_or(QString());
        if (found.contains(u'.'))
            price = found;
        return true;
    });
    return price;
}

QString pumpPriceAfter(const QString& pair, const QString& exchange, const QString& threadName,
                       const std::function<QString()>& fourthTime)
{
    QString price = streamPriceAfter(pair, exchange, threadName, fourthTime());
    if (!price.isEmpty())
        return price;
    const QStringList candle = GetPumpClineStream(pair, exchange, threadName, true, 0, false);
    if (candle.size() < 3)
        return {};
    const std::optional<std::int64_t> closeTime = naiveSeconds(candle[2]);
    const std::optional<std::int64_t> fourth = naiveSeconds(fourthTime());
    if (closeTime && fourth && *closeTime - *fourth >= TradeDelaySeconds)
        return candle[0];
    return {};
}

QString emulatedPumpPrice(const QString& pair, const QString& exchange, const QString& threadName)
{
    return pumpPriceAfter(pair, exchange, threadName, [&] { return fourthSnapshotTime(pair, exchange, threadName); });
}

QString GetPumpNowStreamPrice(const QString& pair, const QString& exchange, const QString& threadName)
{
    QString price;
    const QString start = streamStart(pair);
    scanStream(exchange, threadName, RecorderKind::Now, streamKey(pair), [&](std::string_view line) {
        const std::optional<exchanges::json::Node> message = readMessage(line);
        const exchanges::json::Node* trade = tradeOf(message, start);
        const QString found = trade ? trade->scalar(u"p").value_or(QString()) : QString();
        if (!found.contains(u'.'))
            return false;
        price = found;
        return true;
    });
    return price;
}

void installPumpStreamHooks()
{
    OrderBookingHooks booking = orderBookingHooks();
    booking.getPumpStreamPrice = &emulatedPumpPrice;
    setOrderBookingHooks(std::move(booking));

    SeveralPairRoutineHooks pairWindow = severalPairRoutineHooks();
    pairWindow.pythonDownload = &PythonDownload;
    setSeveralPairRoutineHooks(std::move(pairWindow));
}

} // namespace pump
