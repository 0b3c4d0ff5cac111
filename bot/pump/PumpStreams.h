#pragma once
// The readers of the pump recorders' stream files: the newest line of a pair in the band's candle, trade or now
// file. Only lines that name the pair's quoted symbol or stream are read, each as Binance's combined-stream message
// in JSON, by member. Only lines ended by a line break count, so a line its recorder is still appending is never
// read. A file is read backwards in blocks from its end; the result is that of
// a scan of all its lines from the last to the first.
// A band's thread (and the order routine on it); no state but the shared pump request flag and counters.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <cstdint>
#include <functional>

namespace pump {

struct Band;
enum class RecorderKind;

// Opens the band's stream file of `kind` for the exchange "BINANCE" (another exchange or thread name: false at
// once). A failure raises RequestErrorPump and counts CountErrorAPIPump and tries again at once, giving up after
// CountRepeatAPI failures of this call; a success lowers the flag and sets the count to 0. False as well when
// PumpStrategyRunning is clear. On success `fd` is the open file, which the caller closes.
bool openStreamFile(const QString& exchange, const QString& threadName, RecorderKind kind, int& fd);

// The pair's newest candle line (closed only: its "k" member's "x" true): close price and volume when they hold ".",
// then the close time cut to whole seconds as the program's date-time text. Empty when there is none, and when
// `skipCheck` is false and the snapshot before `index` (1 .. 4) already holds that time.
QStringList GetPumpClineStream(const QString& pair, const QString& exchange, const QString& threadName, bool skipCheck,
                               int index, bool closedOnly);
// The price of the pair's newest trade at least 10 s after its fourth snapshot's time; empty when none.
QString GetPumpStreamPrice(const QString& pair, const QString& exchange, const QString& threadName);
// The same for a fourth snapshot's time the caller has read already (empty or no date-time: empty).
QString streamPriceAfter(const QString& pair, const QString& exchange, const QString& threadName,
                         const QString& fourthTime);
// The price a pump is found and bought at: the newest trade at least 10 s after the fourth snapshot's time, else the
// close of a newer candle from then; empty when neither. `fourthTime` reads that time when it is needed.
QString pumpPriceAfter(const QString& pair, const QString& exchange, const QString& threadName,
                       const std::function<QString()>& fourthTime);
// pumpPriceAfter of the pair's stored fourth snapshot: what an emulated pump order fills at.
QString emulatedPumpPrice(const QString& pair, const QString& exchange, const QString& threadName);
// The price of the pair's newest trade in the band's now file; empty when none.
QString GetPumpNowStreamPrice(const QString& pair, const QString& exchange, const QString& threadName);

// Gives the order routine the emulated pump price (emulatedPumpPrice). The routine's other hooks stay as installed.
void installPumpStreamHooks();

} // namespace pump
