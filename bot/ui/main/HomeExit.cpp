#include "ui/main/HomeExit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPushButton>
#include <atomic>
#include <mutex>

#include "database/upkeep/Backup.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "trading/commands/ManualPark.h"
#include "trading/openorders/AutoCancelBuy.h"
#include "trading/openorders/BuyOrderLists.h"
#include "ui/OffGuiWork.h"
#include "ui/main/HomeForm.h"
#include "ui/main/StartStop.h"
#include "ui/settings/SettingsKit.h"
#include "ui/startup/ProgressBarForm.h"

namespace homeexit {

namespace {

std::mutex g_questionMutex;
ExitQuestion g_question;
std::atomic<std::int64_t> g_parkWaitMs{30000};
std::atomic<std::int64_t> g_threadStopWaitMs{30000};
// The end's wait for a window's work in progress: its booking takes milliseconds once its requests fail unsent.
constexpr auto WindowWorkWait = std::chrono::seconds(3);

const QString Quote = QStringLiteral("\"");

bool coreTrue(QStringView key, QStringView defaultValue)
{
    return GetConfValue(conf::section::core, key, defaultValue) == u"true";
}

void setStayOnTop(THomeForm& home, bool on)
{
    if (home.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    const bool visible = home.isVisible();
    home.setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible)
        home.show(); // changing the flags hides the window
}

// Through the bridge: its boxes are owned by the main window.
UiBridge::CheckedAnswer askExit()
{
    ExitQuestion question;
    {
        std::lock_guard lock(g_questionMutex);
        question = g_question;
    }
    if (question)
        return question();
    return uiBridge().checkBoxButtonBox(
        QStringLiteral("Вы точно хотите закрыть Korvex?"), QStringLiteral("Уточнение выхода"), UiBridge::Icon::Question,
        {settingskit::ButtonYes.toString(), settingskit::ButtonNo.toString()}, settingskit::NotShowAgain.toString(),
        {.height = 150, .checkTop = 100, .checked = false, .buttons = UiBridge::Buttons::YesNo});
}

// The manual sale's handshake: the trading thread stops at its next pair boundary and says so; the window's
// events go on meanwhile. The exit goes on after the bound either way, the request left raised.
void parkTrading()
{
    trading::parkTradingThread(std::chrono::milliseconds(g_parkWaitMs.load()));
}

void backupOnExit()
{
    if (GetConfValue(conf::section::backup, conf::key::backup, u"false") != u"true" ||
        GetConfValue(conf::section::backup, conf::key::backup_type1, u"false") != u"true")
        return;
    const auto backup = [] {
        AddLog(QStringLiteral("Создание резервной копии"));
        try {
            BotBackupCreate();
        } catch (...) {
            AddLog(QStringLiteral("ОШИБКА! Не удалось создать резервную копию"));
        }
    };
    WaitWindow(QStringLiteral("Создание резервной копии"), backup, 12);
}

void cancelLongBuys(bool confirmed)
{
    const QString qb = Quote + QStringLiteral("buy") + Quote;
    const QString birza = ActiveBirzaName.get();
    const QStringList pairs = SLValutnayaParaTrade.get();
    // The cancels ask the exchange: off the window's thread, the wait window painting meanwhile.
    auto cancelAll = [&] {
        try {
            uiwork::awaitOffGui([&] {
                for (const QString& pair : pairs)
                    AutoCancelOrderBuyLong(pair, birza);
            });
        } catch (...) {
            AddLog(QStringLiteral("ОШИБКА! Выход без автоматической отмены ордеров ") + qb + QStringLiteral(" по позиции ") +
                   QStringLiteral("long"));
        }
    };
    if (confirmed)
        cancelAll();
    else
        WaitWindow(QStringLiteral("Отмена ордеров ") + qb + QStringLiteral(" по позиции long"), cancelAll, 12);
}

// The process ends right after: a backup copy or a booking in flight finishes first, within the bound.
void stopWorkerThreads(THomeForm& home)
{
    ExitRequested = true;
    home.startStop().threads().stopAll(std::chrono::milliseconds(g_threadStopWaitMs.load()),
                                       [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
}

Decision end(THomeForm& home)
{
    parkTrading();
    stopWorkerThreads(home);
    return Decision::End;
}

} // namespace

void setExitQuestion(ExitQuestion question)
{
    std::lock_guard lock(g_questionMutex);
    g_question = std::move(question);
}

void setParkWait(std::chrono::milliseconds wait)
{
    g_parkWaitMs = wait.count();
}

void setThreadStopWait(std::chrono::milliseconds wait)
{
    g_threadStopWaitMs = wait.count();
}

void endOnTermSignal(THomeForm& home)
{
    // A window's work books what the exchange answered first: its requests fail unsent now and its calls for this
    // thread are let go, so the wait is short; bounded all the same.
    uiwork::waitForOffGuiThreads(WindowWorkWait);
    stopWorkerThreads(home);
    TerminateBot(ExitTermSignal);
}

Decision FormCloseDecision(THomeForm& home)
{
    const bool overAll = coreTrue(conf::key::OverAllWindows, u"false");
    // Boxes below must show above the window.
    setStayOnTop(home, false);

    // A settings file that cannot be written must not keep the program from closing: the writes are logged.
    if (coreTrue(conf::key::HomeFormSaveRazmer, u"true")) {
        settingskit::writeSetting(conf::section::core, conf::key::HomeFormWidth, QString::number(home.width()));
        settingskit::writeSetting(conf::section::core, conf::key::HomeFormHeight, QString::number(home.height()));
        QString sort = HomeForm.OpenOrdersSort.get();
        if (sort.isEmpty()) {
            sort = QStringLiteral("DATETIME");
            HomeForm.OpenOrdersSort.set(sort);
        }
        settingskit::writeSetting(conf::section::core, conf::key::HomeFormTypeSortOpenOrders, sort);
    }

    const bool confirm = coreTrue(conf::key::ConfirmExit, u"true");
    if (confirm) {
        const UiBridge::CheckedAnswer answer = askExit();
        if (answer.answer != UiBridge::Answer::Yes) {
            if (overAll)
                setStayOnTop(home, true);
            return Decision::Cancel;
        }
        if (answer.checked)
            settingskit::writeSetting(conf::section::core, conf::key::ConfirmExit, u"false");
    }

    backupOnExit();

    if (coreTrue(conf::key::AutoCancelOrderBuyLong, u"false")) {
        const QString birza = ActiveBirzaName.get();
        if (BotRunning.load()) {
            QStringList ids = GetOpenOrdersAutoCancelOrderBuyLong(QString(), birza);
            if (ids.isEmpty())
                ids = GetCurrentBirzaOrderBuy(QString(), birza);
            if (ids.isEmpty())
                return end(home);
            const QString f = Quote + QStringLiteral("отмены всех ордеров buy по позиции long при выходе из бота") + Quote;
            if (!uiBridge().askYesNo(QStringLiteral("При запущенной торговле функция ") + f +
                                         QStringLiteral(" не работает\r\rЗакрыть бот без этой функции?"),
                                     QStringLiteral("Уточнение"), UiBridge::Icon::Question))
                return Decision::Cancel;
            return end(home);
        }
        cancelLongBuys(confirm);
    }
    return end(home);
}

} // namespace homeexit
