#pragma once
// The pump band threads: one thread class serves the five bands, each object named by its band's thread name
// ("Pump0_100" ..), which picks the band's query pair and prefixes its lines. Each turn keeps the band's recorders
// running, runs the band's monitoring or trade step and caps its stream files; the objects live in one holder.
// Threads: the holder is used by the main thread (the pump start, the exit); a band thread's loop runs on its own
// thread. The holder's slots sit behind one mutex; the recorders' last start times are atomics.

#include <QtCore/qstring.h>

#include <chrono>
#include <vector>

#include "trading/threads/WorkerThread.h"

namespace pump {

struct Band;
enum class RecorderKind;

// A band's thread. Created unstarted; start() runs its loop until stop() (after the turn in flight).
class PumpBandThread final : public WorkerThread
{
public:
    explicit PumpBandThread(const Band& band);
    // Stops and joins before this object's part is gone: the loop runs its passes.
    ~PumpBandThread() override;
    PumpBandThread(const PumpBandThread&) = delete;
    PumpBandThread& operator=(const PumpBandThread&) = delete;

    const Band& band() const { return m_band; }
    // Turns since the object was made with no candle stream file, up to the WebSocket line (never reset).
    int turnsWithoutStream() const { return m_turnsWithoutStream.load(); }

    // Writes PotokLoggingMessage to the pump log; writes the restart line of the last caught exception to both logs.
    void WritePotokLog();
    void PotokRestartMessage();

protected:
    void pass() override;
    void afterPass() override;

private:
    void streamTurn();
    void capStreamFile(RecorderKind kind);
    void restartFailed(const QString& className, const QString& message);

    const Band& m_band;
    bool m_stopped = false;
    bool m_connectionError = false;
    std::atomic<int> m_turnsWithoutStream{0};
};

// The holder of the five band threads (Pump0_100 .. Pump400_500); an empty slot holds none, and a thread the exit
// stopped does not count as existing.
bool bandThreadExists(int band);
PumpBandThread* bandThread(int band);
// Replaces a band's thread: the old one is stopped after its current turn and joined, a new one is made and started.
void replaceBandThread(int band);
// The threads held now, for the exit to stop and join with the other worker threads.
std::vector<WorkerThread*> bandThreads();
// Stops, joins and drops every band thread (tests; the exit goes through bandThreads()).
void dropBandThreads();

// Whether the band's recorder runs from this program folder: the process this program started or last found is
// tested first, the process list only when it is gone, so a recorder an earlier run started still counts.
bool recorderRunning(const Band& band, RecorderKind kind);
// Starts a band's recorder now (the pump start's own starts), notes the time and remembers its process; its process
// id, 0 when it did not start.
int startBandRecorder(const Band& band, RecorderKind kind);
// The loop's restart of a recorder that does not run: not within the restart gap after its last start, so a recorder
// that ends at once (offline) is not started again every turn.
void restartRecorderWhenMissing(const Band& band, RecorderKind kind);

// The least time between two starts of one recorder by the loop: 5 s; tests set it.
inline constexpr std::chrono::milliseconds RecorderRestartGap{5000};
std::chrono::milliseconds recorderRestartGap();
void setRecorderRestartGap(std::chrono::milliseconds gap);
// Turns without the candle stream file before the WebSocket line.
inline constexpr int TurnsBeforeWebSocketLine = 60;

} // namespace pump
