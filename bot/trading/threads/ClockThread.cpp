#include "trading/threads/ClockThread.h"

#include <condition_variable>
#include <mutex>

#include "core/Clock.h"
#include "core/Core.h"
#include "database/Accessor.h"
#include "database/DatabaseError.h"
#include "database/upkeep/Backup.h"
#include "exchanges/ExchangeClock.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/MainStatus.h"
#include "services/views/UiBridge.h"
#include "trading/threads/HistoryMoveThread.h"
#include "trading/threads/WorkerUtilities.h"

namespace {

constexpr int StatisticsEvery = 30;

std::int64_t naiveMsecs(const QDateTime& value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    return core::toNaiveMsecs(
        {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), time.msec()});
}

qint64 countRows(const QString& statement)
{
    qint64 count = 0;
    DbFailureSite site;
    site.tag = QStringLiteral("поток: BotWorkingTime");
    if (!accessor::runQuery(TDM::Q::QueryTheadBotWorkingTime, site, {statement}, {},
                            [&](fb::Query& query) { count = query.eof() ? 0 : query.asInt64(0); }))
        return 0;
    return count;
}

} // namespace

// Counts when asked, one request at a time; requests made while a count runs fold into one.
class TheadBotWorkingTime::StatisticsThread final : public WorkerThread
{
public:
    StatisticsThread() : WorkerThread(QStringLiteral("BotWorkingTimeStat")) {}
    ~StatisticsThread() override { stop(); }

    void request()
    {
        {
            std::lock_guard lock(m_mutex);
            m_requested = true;
        }
        m_wake.notify_all();
    }

private:
    void pass() override
    {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_requested || stopRequested(); });
            if (!m_requested)
                return;
            m_requested = false;
        }
        const QString text = statisticsText();
        MainStatus.write([&](MainStatusTexts& status) { status.panels[4] = text; });
    }

    void stopRequestedHook() override
    {
        {
            std::lock_guard lock(m_mutex);
        }
        m_wake.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
};

TheadBotWorkingTime::TheadBotWorkingTime()
    : WorkerThread(QStringLiteral("BotWorkingTime")), m_statistics(std::make_unique<StatisticsThread>()),
      m_historyMove(std::make_unique<HistoryMoveThread>())
{
}

TheadBotWorkingTime::~TheadBotWorkingTime()
{
    stop();
}

qint64 TheadBotWorkingTime::GetCountPriceChangeOverTime()
{
    return countRows(QStringLiteral("select count(VALUTNAYAPARA) from PRICEHISTORY"));
}

qint64 TheadBotWorkingTime::GetCountLogging()
{
    return countRows(QStringLiteral("select count(LOG) from LOGGING"));
}

QString TheadBotWorkingTime::statisticsText()
{
    const qint64 prices = GetCountPriceChangeOverTime();
    const qint64 lines = GetCountLogging();
    return QString::number(prices) + QStringLiteral(" | ") + QString::number(lines) + QStringLiteral(" | ") +
           GetSizeBD(1);
}

void TheadBotWorkingTime::ShowWorkingTime()
{
    startHelpers();

    MainStatusTexts texts = MainStatus.get();
    const bool blink =
        NewVersionAvailable && GetConfValue(conf::section::core, conf::key::InfoNewVersion, u"true") == u"true";
    if (blink)
        m_blinkOn = !m_blinkOn;

    const core::DateTime now = core::clock::localNow();
    const QDateTime started = BotStartTime.get();
    const std::int64_t nowMsecs = core::toNaiveMsecs(now);
    const QString workingTime =
        QString::fromStdString(core::GetTimeDiff(nowMsecs, started.isValid() ? naiveMsecs(started) : nowMsecs, 1, 0));
    pause(http::Wait::TenMs);

    QString memory;
    try {
        memory = GetBotMemory();
    } catch (...) {
        memory = QStringLiteral("null");
    }

    QString home = texts.STTimeHome;
    QString server = texts.STTimeServer;
    try {
        home = QStringLiteral("Время бота:      ") + QString::fromStdString(core::GetDate());
        exchanges::advanceTimeBirza();
        server = QStringLiteral("Время биржи:  ") + TimeBirza.get();
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: %1поток: BotWorkingTime. Ошибка отображения текущего времени"),
               {databaseErrorText(error)});
    }

    MainStatus.write([&](MainStatusTexts& status) {
        if (blink) {
            status.lblNewVersionVisible = true;
            status.lblNewVersionHighlight = m_blinkOn;
        }
        status.panels[7] = workingTime;
        status.panels[5] = memory;
        status.STTimeHome = home;
        status.STTimeServer = server;
    });

    if (DBStatCounter == 0 || DBStatCounter >= StatisticsEvery) {
        ++m_statisticsRequests;
        m_statistics->request();
        DBStatCounter = 0;
    }
    ++DBStatCounter;

    if (BotRunning) {
        const QDateTime nowTime = toQDateTime(now);
        if (!OpenOrdersResync && (!TimeOldCheck.isValid() || WorkingTimeElapsed(TimeOldCheck, nowTime))) {
            OpenOrdersResync = true;
            TimeOldCheck = nowTime;
        } else if (OpenOrdersResync) {
            TimeOldCheck = nowTime;
        }
    } else {
        uiBridge().setTimerCheckMonitoring(true);
    }
}

void TheadBotWorkingTime::startHelpers()
{
    if (stopRequested() || QThread::currentThread() != this)
        return;
    if (!m_statistics->isRunning())
        m_statistics->start();
    if (!m_historyMove->isRunning())
        m_historyMove->start();
}

void TheadBotWorkingTime::pass()
{
    ShowWorkingTime();
}

void TheadBotWorkingTime::afterPass()
{
    pause(http::Wait::OneSecond);
}

void TheadBotWorkingTime::stopRequestedHook()
{
    m_statistics->requestStop();
    m_historyMove->requestStop();
}

bool TheadBotWorkingTime::joinedHook(QDeadlineTimer deadline)
{
    // Both are asked; a slow count must not keep the history mover from its join.
    const bool statistics = m_statistics->stop(deadline);
    const bool historyMove = m_historyMove->stop(deadline);
    return statistics && historyMove;
}
