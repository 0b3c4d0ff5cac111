#pragma once
// The pump recorders: per band a candle, a trade and a "now" script in the "python" folder of the program folder,
// each run by a symbolic link to the interpreter named like the script without ".py", so that the recorder process
// is found and ended by that name. A recorder appends every message of its combined market stream as one line to
// its stream file. Also the check that the interpreter and its websocket module are there.
// Any thread; the scripts and links of a band are written by the pump start and the band's own thread only.

#include <QtCore/qstring.h>

#include <optional>

namespace pump {

struct Band;

enum class RecorderKind { Candle, Trade, Now };

// "pump0_100" / "pump0_100_price" / "pump0_100_now": the link's name and the process name (without ".exe").
QString recorderName(const Band& band, RecorderKind kind);
// The full paths of a recorder's script (".py"), link and stream file (".txt") in BotPath + "python/".
QString recorderScriptPath(const Band& band, RecorderKind kind);
QString recorderLinkPath(const Band& band, RecorderKind kind);
QString recorderStreamPath(const Band& band, RecorderKind kind);

// The interpreter ([core] PumpPython).
QString pythonInterpreter();
// The stream host ([core] PumpStreamHost) when it is a bare host[:port]; otherwise one main-log line and the
// default host.
QString pumpStreamHost();

// A text as a Python string literal in double quotes: "\" and the double quote escaped, every character outside
// printable ASCII as \x.., \u.... or \U........, so the literal is plain ASCII and reads back as the same text.
QString pythonStringLiteral(QStringView text);
// The recorder script: its sixteen lines, each ended by CR LF. `streamFile` is the stream file's full path,
// `streams` the stream names joined by "/", `host` a bare host with or without a port (without one, port 9443).
QByteArray recorderScript(const QString& streamFile, const QString& streams, const QString& host);

// Writes the recorder scripts. kind "@kline_1m" / "@kline_3m": first removes every band's candle and trade
// scripts, stream files and links (whatever the exchange); then, for "BINANCE" only, writes per band the candle
// and trade scripts of the monitored pairs at the band's positions and links the interpreter to them. kind
// "@aggTrade": the now script and link of the band of `threadName` for `pair`, "BINANCE" only. A pair whose
// symbol is not of [a-z0-9] is left out with one pump-log line. An existing link is kept.
void PythonScriptPumpCreate(const QString& exchange, const QString& kind, const QString& pair,
                            const QString& threadName);

// Starts a recorder: its link with the script's full path as the only argument, detached, output discarded.
// The process id, or none when it could not start.
std::optional<int> startRecorder(const Band& band, RecorderKind kind);

// Whether the interpreter runs and imports the websocket module (5 s at most).
enum class PythonCheck { Ready, NoInterpreter, NoModule };
PythonCheck checkPython();
// The check told to the user in a box: ready, or what is missing with the Debian packages that bring it.
void PythonDownload();

} // namespace pump
