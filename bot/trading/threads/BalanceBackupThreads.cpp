#include "trading/threads/BalanceBackupThreads.h"

#include "database/upkeep/Backup.h"
#include "exchanges/Transport.h"
#include "platform/RunProgram.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/MainStatus.h"
#include "trading/openorders/BalanceValuation.h"

namespace {

constexpr int DefaultBackupMinutes = 60;

void setPanel(int panel, const QString& text)
{
    MainStatus.write([&](MainStatusTexts& status) { status.panels[std::size_t(panel)] = text; });
}

} // namespace

TheadUpdateBalanceUnit::TheadUpdateBalanceUnit(ProgramRunner pingRunner)
    : WorkerThread(QStringLiteral("UpdateBalance")), m_pingRunner(std::move(pingRunner))
{
}

TheadUpdateBalanceUnit::~TheadUpdateBalanceUnit()
{
    stop();
}

void TheadUpdateBalanceUnit::UpdateBalance()
{
    const QString birza = ActiveBirzaName.get();
    const QString currency = GetConfValue(conf::section::core.toString(), conf::key::MyBalanceView_.toString() + birza,
                                          QStringLiteral("BTC"));
    GetMyBalanceAll(currency, birza);
    // A host that answers ping says nothing of an exchange that answers no request: once the exchange was asked, the
    // panel shows its last answer's time or that it gave none; ping only stands in while nothing was asked yet.
    std::optional<QString> ping = exchanges::answerTimeText();
    if (!ping) {
        try {
            // Ping runs for seconds: an exit must not wait for it.
            const auto stopping = [this] { return stopRequested(); };
            ping = m_pingRunner ? PingBirzaAPI(birza, m_pingRunner, stopping) : PingBirzaAPI(birza, stopping);
        } catch (...) {
            ping = QStringLiteral("error");
        }
    }
    setPanel(3, *ping);
}

void TheadUpdateBalanceUnit::pass()
{
    if (BalanceThreadRunning)
        UpdateBalance();
    else
        pause(http::Wait::TenSeconds);
}

void TheadUpdateBalanceUnit::afterPass()
{
    pause(http::Wait::OneSecond);
}

TheadBotBackupEveryMinutes::TheadBotBackupEveryMinutes() : WorkerThread(QStringLiteral("BotBackupEveryMinutes")) {}

TheadBotBackupEveryMinutes::~TheadBotBackupEveryMinutes()
{
    stop();
}

int backupIntervalMinutes()
{
    const QString value = GetConfValue(conf::section::backup, conf::key::backup_type2, u"60");
    bool ok = false;
    const int minutes = value.trimmed().toInt(&ok);
    if (ok && minutes > 0)
        return minutes;
    // A zero or broken interval would back up every second.
    AddLog(QStringLiteral("ОШИБКА! Интервал резервного копирования [backup] backup_type2 \"%1\" не является целым "
                          "числом больше 0, используется 60 минут"),
           {value});
    return DefaultBackupMinutes;
}

void TheadBotBackupEveryMinutes::BackupStep()
{
    if (!BackupThreadRunning)
        return;
    BotBackupCreate();
    pause(http::Wait::OneMinute, backupIntervalMinutes(), [] { return !BackupThreadRunning.load(); });
}

void TheadBotBackupEveryMinutes::pass()
{
    if (BackupThreadRunning)
        BackupStep();
    else
        pause(http::Wait::TenSeconds);
}

void TheadBotBackupEveryMinutes::afterPass()
{
    pause(http::Wait::OneSecond);
}
