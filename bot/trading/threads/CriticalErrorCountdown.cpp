#include "trading/threads/CriticalErrorCountdown.h"

#include <unistd.h>

#include <cstdio>

#include "core/Clock.h"
#include "core/DateTimeText.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"

namespace {

constexpr quint16 CountdownSeconds = 9;
constexpr std::int64_t YearMsecs = 365LL * 24 * 60 * 60 * 1000;

QString countdownText(quint16 value)
{
    return QStringLiteral("00:0") + QString::number(value);
}

} // namespace

CriticalErrorCountdown::CriticalErrorCountdown(std::function<void(int)> endProcess)
    : m_endProcess(std::move(endProcess))
{
    if (!m_endProcess) {
        m_endProcess = [](int status) {
            // Not TerminateBot: that would end the outside monitor that is to restart the bot.
            std::fflush(nullptr);
            ::_exit(status);
        };
    }
}

bool CriticalErrorCountdown::start()
{
    if (m_running)
        return false;
    TimerValue = CountdownSeconds;
    m_text = countdownText(TimerValue);
    m_running = true;
    return true;
}

void CriticalErrorCountdown::step()
{
    if (!m_running)
        return;
    --TimerValue;
    if (TimerValue != 0) {
        m_text = countdownText(TimerValue);
        return;
    }
    finish();
}

void CriticalErrorCountdown::finish()
{
    AddLog(QStringLiteral("КРИТИЧЕСКАЯ ОШИБКА! Перезагрузка..."));
    try {
        if (ValPairTradeCount != 0)
            SetConfValue(conf::section::core, conf::key::autorun, u"true");
    } catch (...) {
        // The restart is arranged all the same.
    }
    try {
        const QString backDated = QString::fromStdString(
            core::formatDateTime(core::fromNaiveMsecs(core::toNaiveMsecs(core::clock::localNow()) - YearMsecs)));
        if (GetConfValue(conf::section::core, conf::key::MultiBirza, u"false") == u"true")
            SetConfValue(conf::section::monitoring.toString(), conf::key::LastCheck.toString() + ActiveBirzaName.get(),
                         backDated);
        else
            SetConfValue(conf::section::monitoring, conf::key::LastCheck, backDated);
    } catch (...) {
        // The process ends all the same.
    }
    m_running = false;
    AddLog(QStringLiteral("<hr>"));
    flushLogs();
    m_endProcess(ExitStatus);
}
