/*
 * Generates the Python recorders of the bands and starts them. PythonScriptPumpCreate is the
 * entry: a candle kind rebuilds the candle and trade recorders of all bands, while the trade kind
 * writes one band's "now" recorder. Each recorder is a script plus an interpreter link, both named
 * by recorderName, and startRecorder joins the two, so the scripts must be written before it is
 * called. Pair names and the stream host are checked before they enter the script text, and file
 * paths go in as escaped literals.
 */
#include "pump/PumpScripts.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>
#include <QtCore/qstandardpaths.h>

#include <array>

#include "database/accessors/PumpAccessors.h"
#include "platform/RunProgram.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/BareHost.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "trading/pumpstate/PumpBands.h"

namespace pump {

namespace {

const QString Binance = QStringLiteral("BINANCE");
// Positions count from 0 and this one is included, so at most 1001 pairs are looked at.
constexpr int LastMonitoredPosition = 1000;

// pumpProcessNames spells out the same suffixes in its own list. A suffix changed only here would
// give a recorder a process name that KillPumpProcesses does not look for.
QStringView kindSuffix(RecorderKind kind)
{
    switch (kind) {
    case RecorderKind::Candle:
        return u"";
    case RecorderKind::Trade:
        return u"_price";
    case RecorderKind::Now:
        return u"_now";
    }
    return u"";
}

// The folder name is appended directly, so BotPath has to end with "/".
QString pythonFolder()
{
    return BotPath.get() + QStringLiteral("python/");
}

// The symbol of a pair in a stream name: the pair without "/", lower case; empty unless it is [a-z0-9]+, so nothing
// else can reach the Python source.
QString streamSymbol(const QString& pair)
{
    // "BTC/USDT" becomes "btcusdt"; "BTC-USDT" keeps its "-" and therefore yields an empty symbol.
    QString symbol = pair;
    symbol.remove(QLatin1Char('/'));
    symbol = symbol.toLower();
    if (symbol.isEmpty())
        return {};
    for (const QChar c : symbol) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return {};
    }
    return symbol;
}

// Both script writers go through here, so a rejected pair leaves a log line; the empty result
// tells them to skip it.
QString checkedSymbol(const QString& pair)
{
    const QString symbol = streamSymbol(pair);
    if (symbol.isEmpty())
        AddLogPump(QStringLiteral("ОШИБКА! Валютная пара %1 не попадает в скрипт пампа: в её имени есть символы кроме "
                                  "латинских букв и цифр"),
                   {pair});
    return symbol;
}

bool hasPort(QStringView host)
{
    // An IPv6 host in brackets has colons of its own: "[::1]" has no port, "[::1]:443" has one,
    // and only "]:" tells them apart.
    if (host.startsWith(u'['))
        return host.contains(u"]:");
    return host.contains(u':');
}

void removeFile(const QString& path)
{
    QFile::remove(path); // a link is removed itself, never its target
}

bool writeScript(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // A short write counts as a failure too. The false result keeps writeRecorder from linking an
    // interpreter to a script that was not written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        AddLogPump(QStringLiteral("ОШИБКА! Не удалось записать скрипт пампа %1"), {path});
        return false;
    }
    return true;
}

// The interpreter's link under the recorder's name; a link (or file) already there is kept.
void linkInterpreter(const QString& linkPath)
{
    // exists() follows a link and is false when its target is gone. The isSymLink() test catches
    // that case, where the name is taken and QFile::link would fail.
    if (QFileInfo(linkPath).isSymLink() || QFileInfo::exists(linkPath))
        return;
    QString target = pythonInterpreter();
    // A bare name such as "python3" is looked up in PATH, because a link target without a folder
    // would be resolved relative to the link's own folder. If the lookup finds nothing, the bare
    // name is linked as it stands.
    if (!target.contains(QLatin1Char('/'))) {
        const QString found = QStandardPaths::findExecutable(target);
        if (!found.isEmpty())
            target = found;
    }
    if (!QFile::link(target, linkPath))
        AddLogPump(QStringLiteral("ОШИБКА! Не удалось создать ссылку %1 на интерпретатор %2"), {linkPath, target});
}

void writeRecorder(const Band& band, RecorderKind kind, const QString& streams, const QString& host)
{
    if (writeScript(recorderScriptPath(band, kind), recorderScript(recorderStreamPath(band, kind), streams, host)))
        linkInterpreter(recorderLinkPath(band, kind));
}

// Rebuilds the candle and trade recorders of all bands from the current pair list. The "now" files
// are left alone, since they belong to the other branch of PythonScriptPumpCreate.
void writeBandScripts(const QString& exchange, const QString& kind)
{
    // Removing the links matters as well: linkInterpreter keeps an existing one, so a changed
    // interpreter setting would otherwise not reach these recorders. Removing the stream files
    // makes the new recordings start empty.
    for (const RecorderKind recorder : {RecorderKind::Candle, RecorderKind::Trade}) {
        for (const Band& band : bands()) {
            removeFile(recorderScriptPath(band, recorder));
            removeFile(recorderStreamPath(band, recorder));
            removeFile(recorderLinkPath(band, recorder));
        }
    }
    if (exchange != Binance)
        return;

    std::array<QStringList, BandCount> candles;
    std::array<QStringList, BandCount> trades;
    const QStringList pairs = GetValPairPump(exchange);
    // The position is the index in the full list. A skipped pair still uses up its position, so
    // the pairs after it do not move into another band.
    for (int position = 0; position < pairs.size() && position <= LastMonitoredPosition; ++position) {
        const QString symbol = checkedSymbol(pairs[position]);
        if (symbol.isEmpty())
            continue;
        for (const Band& band : bands()) {
            // Both ends of a band's range belong to it, and the loop does not stop at the first
            // match, so a position covered by two ranges would be recorded by both.
            if (position < band.firstPosition || position > band.lastPosition)
                continue;
            // With kind "@kline_1m" the pair "BTC/USDT" adds "btcusdt@kline_1m" to the candles and
            // "btcusdt@aggTrade" to the trades.
            candles[static_cast<std::size_t>(band.index)] << symbol + kind;
            trades[static_cast<std::size_t>(band.index)] << symbol + QStringLiteral("@aggTrade");
        }
    }
    QDir().mkpath(pythonFolder());
    // Read once for all bands, so a malformed host setting is logged once and not once per
    // recorder.
    const QString host = pumpStreamHost();
    for (const Band& band : bands()) {
        const auto i = static_cast<std::size_t>(band.index);
        // A band without pairs gets neither script nor link; its old ones were removed above, so
        // no stale recorder remains to be started.
        if (!candles[i].isEmpty())
            writeRecorder(band, RecorderKind::Candle, candles[i].join(QLatin1Char('/')), host);
        if (!trades[i].isEmpty())
            writeRecorder(band, RecorderKind::Trade, trades[i].join(QLatin1Char('/')), host);
    }
}

} // namespace

QString recorderName(const Band& band, RecorderKind kind)
{
    return band.fileStem.toString() + kindSuffix(kind).toString();
}

QString recorderScriptPath(const Band& band, RecorderKind kind)
{
    return pythonFolder() + recorderName(band, kind) + QStringLiteral(".py");
}

QString recorderLinkPath(const Band& band, RecorderKind kind)
{
    return pythonFolder() + recorderName(band, kind);
}

QString recorderStreamPath(const Band& band, RecorderKind kind)
{
    return pythonFolder() + recorderName(band, kind) + QStringLiteral(".txt");
}

QString pythonInterpreter()
{
    return GetConfValue(conf::section::core, conf::key::PumpPython, conf::key::PumpPythonDefault);
}

QString pumpStreamHost()
{
    const QString host = GetConfValue(conf::section::core, conf::key::PumpStreamHost, conf::key::PumpStreamHostDefault);
    // The host becomes part of the websocket address, so a setting that carries more than a host
    // and port is replaced as a whole, not trimmed.
    if (http::isBareHost(host))
        return host;
    AddLog(QStringLiteral("ОШИБКА! Адрес потока пампа %1 не является именем хоста с портом, взят адрес %2"),
           {host, conf::key::PumpStreamHostDefault.toString()});
    return conf::key::PumpStreamHostDefault.toString();
}

QString pythonStringLiteral(QStringView text)
{
    QString out = QStringLiteral("\"");
    // Going through UCS-4 turns a character outside the basic plane into one code and one \U
    // escape, where UTF-16 would give two surrogates.
    const QList<uint> codes = text.toUcs4();
    for (const uint c : codes) {
        if (c == u'\\' || c == u'"') {
            out += QLatin1Char('\\');
            out += QChar(static_cast<char16_t>(c));
        } else if (c >= 0x20 && c < 0x7f) {
            out += QChar(static_cast<char16_t>(c));
        } else if (c < 0x100) {
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        } else if (c < 0x10000) {
            out += QStringLiteral("\\u%1").arg(c, 4, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\U%1").arg(c, 8, 16, QLatin1Char('0'));
        }
    }
    out += QLatin1Char('"');
    return out;
}

QByteArray recorderScript(const QString& streamFile, const QString& streams, const QString& host)
{
    // A host that names its port is used unchanged; the default port is added only when hasPort
    // finds none.
    const QString address = QStringLiteral("wss://") + host + (hasPort(host) ? QString() : QStringLiteral(":9443")) +
                            QStringLiteral("/stream?streams=") + streams;
    // The leading blanks are Python syntax: they form the body of on_message and of the main
    // block. The handler arguments may start at column 0 because they stand inside an open
    // parenthesis. on_message opens and closes the stream file for each message, so a line is on
    // disk for a reader once the handler returns.
    const QStringList lines = {
        QStringLiteral("import websocket"),
        QStringLiteral("import sys"),
        QStringLiteral("def on_message(ws, message):"),
        QStringLiteral(" pump = open(") + pythonStringLiteral(streamFile) + QStringLiteral(", \"a\")"),
        QStringLiteral(" print(message, file = pump)"),
        QStringLiteral(" pump.close()"),
        QStringLiteral("def on_error(ws, error):print(error)"),
        QStringLiteral("def on_close(ws):print(\"### WebSocket disconnect ###\")"),
        QStringLiteral("def on_open(ws):print(\"### WebSocket connect ###\")"),
        QStringLiteral("if __name__ == \"__main__\":"),
        QStringLiteral("    ws = websocket.WebSocketApp(") + pythonStringLiteral(address) + QStringLiteral(","),
        QStringLiteral("on_message = on_message,"),
        QStringLiteral("on_error = on_error,"),
        QStringLiteral("on_close = on_close)"),
        QStringLiteral("ws.on_open = on_open"),
        QStringLiteral("ws.run_forever()"),
    };
    QByteArray text;
    // Latin-1 loses nothing here, because the fixed text is ASCII and pythonStringLiteral has
    // escaped the rest.
    for (const QString& line : lines)
        text += line.toLatin1() + "\r\n";
    return text;
}

void PythonScriptPumpCreate(const QString& exchange, const QString& kind, const QString& pair,
                            const QString& threadName)
{
    // This branch covers all bands, so `pair` and `threadName` are not used in it.
    if (kind == u"@kline_1m" || kind == u"@kline_3m") {
        writeBandScripts(exchange, kind);
        return;
    }
    if (kind != u"@aggTrade" || exchange != Binance)
        return;
    // A thread name that matches no band writes nothing and logs nothing.
    const Band* band = bandOf(threadName);
    if (!band)
        return;
    const QString symbol = checkedSymbol(pair);
    if (symbol.isEmpty())
        return;
    QDir().mkpath(pythonFolder());
    // The script is overwritten, but the stream file is not removed here, so a new "now" recorder
    // appends to whatever that file still holds.
    writeRecorder(*band, RecorderKind::Now, symbol + QStringLiteral("@aggTrade"), pumpStreamHost());
}

std::optional<int> startRecorder(const Band& band, RecorderKind kind)
{
    // The link is the program to run, which gives the process the recorder's name, the one
    // KillPumpProcesses searches for.
    return platform::startDetached({QFile::encodeName(recorderLinkPath(band, kind)).toStdString(),
                                    QFile::encodeName(recorderScriptPath(band, kind)).toStdString()});
}

PythonCheck checkPython()
{
    platform::ProgramRun run;
    run.arguments = {QFile::encodeName(pythonInterpreter()).toStdString(), "-c", "import websocket"};
    run.timeout = std::chrono::milliseconds(5000);
    const platform::ProgramResult result = platform::runProgram(run);
    if (!result.started)
        return PythonCheck::NoInterpreter;
    // Any exit code other than 0 counts as a missing module, whatever made the interpreter fail.
    return result.exitCode == 0 ? PythonCheck::Ready : PythonCheck::NoModule;
}

// Installs nothing; it runs checkPython and reports the outcome. The caller waits for that check,
// up to its five seconds.
void PythonDownload()
{
    const QString python = pythonInterpreter();
    switch (checkPython()) {
    case PythonCheck::Ready:
        uiBridge().messageBox(QStringLiteral("Python ") + python +
                                  QStringLiteral(" и модуль websocket установлены, скачивать ничего не нужно"),
                              QStringLiteral("Информация"), UiBridge::Icon::Information);
        return;
    case PythonCheck::NoInterpreter:
        uiBridge().messageBox(QStringLiteral("ОШИБКА! Не найден Python ") + python +
                                  QStringLiteral(". Установите пакеты python3 и python3-websocket"),
                              QStringLiteral("Ошибка"), UiBridge::Icon::Error);
        return;
    case PythonCheck::NoModule:
        uiBridge().messageBox(QStringLiteral("ОШИБКА! Python ") + python +
                                  QStringLiteral(" не находит модуль websocket. Установите пакет python3-websocket"),
                              QStringLiteral("Ошибка"), UiBridge::Icon::Error);
        return;
    }
}

} // namespace pump
