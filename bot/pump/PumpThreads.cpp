#include "pump/PumpThreads.h"

#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>

#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

#include "core/Clock.h"
#include "core/Core.h"
#include "database/DatabaseError.h"
#include "database/accessors/PumpTableAccessors.h"
#include "pump/PumpDetection.h"
#include "pump/PumpScripts.h"
#include "pump/PumpTrade.h"
#include "services/Globals.h"
#include "services/OwnProcesses.h"
#include "services/log/Log.h"
#include "trading/pumpstate/PumpBands.h"
#include "trading/pumpstate/PumpStatus.h"

namespace pump {

namespace {

// A stream file that reaches this size is emptied, unless a pair of the band holds its fourth candle.
constexpr qint64 StreamFileCap = 1 * 1024 * 1024;

std::atomic<std::int64_t> g_restartGapMs{RecorderRestartGap.count()};

// Per band and recorder (candle, trade, now): the time of the last start by the loop.
struct RecorderStart
{
    std::atomic<std::int64_t> at{0};
    std::atomic<bool> started{false};
};
std::array<std::array<RecorderStart, 3>, BandCount> g_recorderStarts;

RecorderStart& recorderStart(const Band& band, RecorderKind kind)
{
    const std::size_t slot = kind == RecorderKind::Candle ? 0 : kind == RecorderKind::Trade ? 1 : 2;
    return g_recorderStarts[static_cast<std::size_t>(band.index)][slot];
}

QString processName(const Band& band, RecorderKind kind)
{
    return recorderName(band, kind) + QStringLiteral(".exe");
}

struct Holder
{
    std::mutex mutex;
    std::array<std::unique_ptr<PumpBandThread>, BandCount> threads;
};

Holder& holder()
{
    static Holder instance;
    return instance;
}

const Band& bandAt(int index)
{
    return bands()[static_cast<std::size_t>(index)];
}

} // namespace

std::chrono::milliseconds recorderRestartGap()
{
    return std::chrono::milliseconds(g_restartGapMs.load());
}

void setRecorderRestartGap(std::chrono::milliseconds gap)
{
    g_restartGapMs = gap.count();
}

bool recorderRunning(const Band& band, RecorderKind kind)
{
    return services::ownProcessRunning(processName(band, kind));
}

int startBandRecorder(const Band& band, RecorderKind kind)
{
    RecorderStart& start = recorderStart(band, kind);
    start.at = core::clock::utcMsecs();
    start.started = true;
    const int pid = startRecorder(band, kind).value_or(0);
    services::rememberOwnProcess(processName(band, kind), pid);
    return pid;
}

void restartRecorderWhenMissing(const Band& band, RecorderKind kind)
{
    const RecorderStart& start = recorderStart(band, kind);
    // Within the gap nothing would be started, so the lookup is not made either.
    if (start.started && core::clock::utcMsecs() - start.at.load() < g_restartGapMs.load())
        return;
    // The lookup takes a moment: a Stop meanwhile has killed the recorders and must not see one come back.
    if (!recorderRunning(band, kind) && PumpStrategyRunning)
        startBandRecorder(band, kind);
}

// ------------------------------------------------------------------ the band thread

PumpBandThread::PumpBandThread(const Band& band) : WorkerThread(band.threadName.toString()), m_band(band) {}

PumpBandThread::~PumpBandThread()
{
    stop();
}

void PumpBandThread::WritePotokLog()
{
    AddLogPump(PotokLoggingMessage);
}

void PumpBandThread::PotokRestartMessage()
{
    const QString text = threadName() + QStringLiteral(". ВНУТРЕННЯЯ ОШИБКА! %1 %2. ") + threadName() +
                         QStringLiteral(" остановлен, попытка восстановить поток");
    AddLog(text, {messclass, mess});
    AddLogPump(text, {messclass, mess});
}

void PumpBandThread::restartFailed(const QString& className, const QString& message)
{
    messclass = className;
    mess = message;
    PotokRestartMessage();
}

void PumpBandThread::pass()
{
    // A failure of a turn is this loop's own line in both logs; nothing reaches the frame's handler.
    const auto guarded = [this](auto&& part) {
        try {
            part();
        } catch (const std::exception& error) {
            restartFailed(currentExceptionClass(), databaseErrorText(error));
        } catch (...) {
            restartFailed(currentExceptionClass(), QString());
        }
    };
    if (QFileInfo::exists(recorderStreamPath(m_band, RecorderKind::Candle))) {
        guarded([this] { streamTurn(); });
        // The caps run in the turn's guard: the stop may delete a file between its test and its size query.
        guarded([this] {
            capStreamFile(RecorderKind::Candle);
            capStreamFile(RecorderKind::Trade);
        });
        return;
    }
    if (PumpStrategyRunning) {
        restartRecorderWhenMissing(m_band, RecorderKind::Candle);
        restartRecorderWhenMissing(m_band, RecorderKind::Trade);
    }
    if (!m_connectionError && ++m_turnsWithoutStream >= TurnsBeforeWebSocketLine) {
        AddLogPump(
            threadName() +
            QStringLiteral(" ВНУТРЕННЯЯ ОШИБКА! Не удается подключиться по WebSocket, попытка нового подключения"));
        m_connectionError = true;
    }
}

void PumpBandThread::streamTurn()
{
    if (!LogTimersOn) {
        if (m_stopped)
            return;
        LogPumpViewOn = true;
        PotokLoggingMessage = threadName() + QStringLiteral(". Поток остановлен");
        WritePotokLog();
        LogPumpViewOn = false;
        m_stopped = true;
        return;
    }
    if (!PumpStrategyRunning)
        return;
    setStatusCaption(threadName(), StatusCell::LastUpdate, QString::fromStdString(core::GetDate()));
    m_stopped = false;
    const QString exchange = ActiveBirzaName.get();
    BandState& state = bandState(m_band);
    // The recorders stay up while the band trades too: its pump may end at any turn, and the candle stream also
    // prices its watched order.
    restartRecorderWhenMissing(m_band, RecorderKind::Candle);
    restartRecorderWhenMissing(m_band, RecorderKind::Trade);
    if (state.PumpActive) {
        PumpPotokTrade(threadName(), exchange);
        return;
    }
    PumpPotokMonitoring(threadName(), exchange);
    if (!state.PumpActive)
        pause(http::Wait::OneSecond);
}

void PumpBandThread::capStreamFile(RecorderKind kind)
{
    const QString path = recorderStreamPath(m_band, kind);
    if (!QFileInfo::exists(path) || core::GetFileSize(QFile::encodeName(path).toStdString()) < StreamFileCap)
        return;
    const QStringList pairs = bandState(m_band).PumpValPairList.get();
    if (pairs.isEmpty())
        return;
    // The entry decision of a pair with its fourth candle still reads the recent lines.
    const QString exchange = ActiveBirzaName.get();
    for (const QString& pair : pairs) {
        if (!GetTimePumpCheck(threadName(), pair, exchange, 3).isEmpty())
            return;
    }
    if (QFile::remove(path) || !QFileInfo::exists(path))
        return;
    AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Не удается очистить память от устаревших данных pump"));
    AddLogPump(threadName() +
               QStringLiteral(". ВНУТРЕННЯЯ ОШИБКА! Не удается очистить память от устаревших данных pump"));
}

void PumpBandThread::afterPass()
{
    pause(http::Wait::PumpTurn);
}

// ------------------------------------------------------------------ the holder

bool bandThreadExists(int band)
{
    if (band < 0 || band >= BandCount)
        return false;
    std::lock_guard lock(holder().mutex);
    // One stopped by the exit is no longer of use: a later start makes a new one.
    const std::unique_ptr<PumpBandThread>& thread = holder().threads[static_cast<std::size_t>(band)];
    return thread && !thread->stopRequested();
}

PumpBandThread* bandThread(int band)
{
    if (band < 0 || band >= BandCount)
        return nullptr;
    std::lock_guard lock(holder().mutex);
    return holder().threads[static_cast<std::size_t>(band)].get();
}

void replaceBandThread(int band)
{
    if (band < 0 || band >= BandCount)
        return;
    std::unique_ptr<PumpBandThread> old;
    {
        std::lock_guard lock(holder().mutex);
        old = std::move(holder().threads[static_cast<std::size_t>(band)]);
    }
    old.reset(); // stops after its current turn and joins
    auto fresh = std::make_unique<PumpBandThread>(bandAt(band));
    PumpBandThread* started = fresh.get();
    {
        std::lock_guard lock(holder().mutex);
        holder().threads[static_cast<std::size_t>(band)] = std::move(fresh);
    }
    started->start(QThread::NormalPriority);
}

std::vector<WorkerThread*> bandThreads()
{
    std::vector<WorkerThread*> all;
    std::lock_guard lock(holder().mutex);
    for (const std::unique_ptr<PumpBandThread>& thread : holder().threads) {
        if (thread)
            all.push_back(thread.get());
    }
    return all;
}

void dropBandThreads()
{
    std::array<std::unique_ptr<PumpBandThread>, BandCount> all;
    {
        std::lock_guard lock(holder().mutex);
        all.swap(holder().threads);
    }
    for (std::unique_ptr<PumpBandThread>& thread : all)
        thread.reset();
}

} // namespace pump
