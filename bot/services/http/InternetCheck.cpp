/*
 * Decides whether the machine is online from a series of echoes and passes the verdict on through
 * shared flags. Both entry points read the on/off switch first and then run the same series, which
 * takes its wait and address from the settings. The silent query only returns the result, while
 * InternetConnected loops over series, updating HomeForm and the request-error flags and pausing
 * or asking between passes. The echo factory and the pump hook are process-wide and can be
 * replaced while checks run.
 */
#include "services/http/InternetCheck.h"

#include <atomic>
#include <mutex>

#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/Hooks.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/SystemHelpers.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "services/views/WindowCommand.h"

namespace http {

namespace {

constexpr int EchoesPerSeries = 10;
// "No" to the start-up question ends the program as a failure.
constexpr int ExitNoInternet = 1;

// Guards echoFactory, since a std::function cannot be copied safely while another thread assigns
// it. The pump hook is a plain function pointer, so an atomic is enough there.
std::mutex factoryMutex;
EchoFactory echoFactory;
std::atomic<PumpEnabledHook> pumpEnabledHook{nullptr};

std::unique_ptr<Echo> makeEcho(const QString& address)
{
    // Copied under the lock but called after it is released, so a slow factory, or one that calls
    // setEchoFactory itself, cannot block on factoryMutex.
    EchoFactory factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = echoFactory;
    }
    std::unique_ptr<Echo> echo = factory ? factory(address) : nullptr;
    return echo ? std::move(echo) : std::make_unique<PingEcho>(address);
}

bool checkSwitchedOn()
{
    // Only the exact text "false" switches the check off, and it is also the default when the
    // setting is absent.
    return GetConfValue(conf::section::core, conf::key::checkinternet, u"false") != u"false";
}

// Each echo's wait from the settings; empty and `error` set when it is not a number.
std::optional<std::chrono::milliseconds> echoWait(QString& error)
{
    const QString text = GetConfValue(conf::section::core, conf::key::checkinternetTime, u"200");
    bool ok = false;
    // Blanks around the number are accepted, so " 200 " gives 200 ms, while "0.2" or an empty text
    // is an error.
    const qint64 ms = text.trimmed().toLongLong(&ok);
    if (!ok) {
        error = QStringLiteral("'%1' is not a valid integer value ([core] checkinternetTime)").arg(text);
        return std::nullopt;
    }
    return std::chrono::milliseconds(ms);
}

QString echoAddress()
{
    const QString address =
        GetConfValue(conf::section::core, conf::key::checkinternetHost, DefaultEchoAddress).trimmed();
    return address.isEmpty() ? DefaultEchoAddress.toString() : address;
}

// Offline means that every echo of the series went unanswered; Failed means that an echo reported
// an error or the wait setting could not be read.
enum class SeriesEnd { Online, Offline, Failed };

struct Series
{
    // The defaults describe a series that ran out of echoes, which is why runSeries returns it
    // unchanged after its loop.
    SeriesEnd end = SeriesEnd::Offline;
    FailureKind failure = FailureKind::None;
    QString message;
};

// Up to ten echoes; `clearFlags` clears the request-error flags after each, as the running check does.
Series runSeries(bool clearFlags)
{
    Series series;
    QString error;
    const std::optional<std::chrono::milliseconds> wait = echoWait(error);
    if (!wait) {
        series.end = SeriesEnd::Failed;
        series.failure = FailureKind::Other;
        series.message = error;
        return series;
    }
    const std::unique_ptr<Echo> echo = makeEcho(echoAddress());
    for (int i = 0; i < EchoesPerSeries; ++i) {
        const EchoResult result = echo->send(*wait);
        if (result.reply == EchoReply::Failed) {
            series.end = SeriesEnd::Failed;
            // A failed series always carries a kind other than None, even when the echo named
            // none, because the caller logs by it.
            series.failure = result.failure == FailureKind::None ? FailureKind::Other : result.failure;
            series.message = result.message;
            return series;
        }
        if (clearFlags) {
            RequestError = false;
            RequestErrorPump = false;
        }
        if (result.reply == EchoReply::Answered) {
            series.end = SeriesEnd::Online;
            return series;
        }
    }
    return series;
}

bool pumpEnabled()
{
    // Loaded once, so the null test and the call use the same pointer even if the hook is replaced
    // in between.
    const PumpEnabledHook hook = pumpEnabledHook.load();
    return hook && hook(ActiveBirzaName.get());
}

// The pump log's entry may raise (a bad colour setting); the check goes on without that line.
void addPumpLine(const QString& text, const QStringList& outside = {})
{
    try {
        AddLogPump(text, outside);
    } catch (...) {
    }
}

} // namespace

void setEchoFactory(EchoFactory factory)
{
    std::lock_guard lock(factoryMutex);
    echoFactory = std::move(factory);
}

void setPumpEnabledHook(PumpEnabledHook hook)
{
    pumpEnabledHook.store(hook);
}

bool offlineByInternetCheck()
{
    if (!checkSwitchedOn())
        return false;
    // A failed series counts as offline too: an unreadable wait setting gives true without an echo
    // being sent.
    return runSeries(false).end != SeriesEnd::Online;
}

} // namespace http

void InternetConnected(const http::StopTest& callerStop)
{
    using namespace http;
    // A window's command keeps the windows painting and gives up after its bound instead of waiting for ever.
    const services::WindowCommandScope* command = services::currentWindowCommand();
    const StopTest stop = command ? processingEvents(callerStop) : callerStop;
    int offlineResults = 0;
    bool recheck = false; // looking again after an offline result
    for (;;) {
        RequestError = false;
        if (!checkSwitchedOn())
            return;

        const Series series = runSeries(true);
        if (series.end == SeriesEnd::Failed) {
            RequestErrorText.set(series.message);
            RequestErrorTextPump.set(series.message);
            RequestError = true;
            RequestErrorPump = true;
            logFailure(series.failure, series.message, u"процедура InternetConnected");
            // A lasting error would otherwise loop without a pause through the callers' resend loops.
            if (!pauseFor(Wait::EchoError, stop) || !recheck)
                return;
            const QString resendLine = QStringLiteral("ОШИБКА! Отправка повторного запроса. Ответ сервера: %1");
            AddLog(resendLine, {RequestErrorText.get()});
            if (pumpEnabled())
                addPumpLine(resendLine, {RequestErrorTextPump.get()});
            continue;
        }

        if (series.end == SeriesEnd::Online) {
            HomeForm.InetConnected = true;
            HomeForm.OnlineStatus = true;
            return;
        }

        HomeForm.InetConnected = false;
        HomeForm.OnlineStatus = false;
        SetMonitoringLastCheck();
        const bool pump = pumpEnabled();
        UiBridge& ui = uiBridge();
        // Counted only inside a window's command, and failed series do not count. With a bound of
        // 3, two offline results go on to the branches below and the third returns.
        if (command && ++offlineResults >= command->offlineChecks()) {
            const QString line = QStringLiteral("ОШИБКА! Отсутствует интернет подключение...");
            AddLog(line);
            if (pump)
                addPumpLine(line);
            RequestErrorText.set(line);
            RequestErrorTextPump.set(line);
            RequestError = true;
            RequestErrorPump = true;
            return;
        }
        if (ui.startupWindowVisible()) {
            ui.setStartStepStatus(QStringLiteral("ERR"), ui.startupStepLabel(), 1);
            const QString line = QStringLiteral("ОШИБКА! Отсутствует интернет подключение...");
            AddLog(line);
            if (pump)
                addPumpLine(line);
            if (!ui.askYesNo(QStringLiteral("Проверьте подключение к интернету\r\rВыполнить повторную проверку?"),
                             QStringLiteral("Отстуствует подключение"), UiBridge::Icon::Error))
                TerminateBot(ExitNoInternet);
        } else {
            const QString line = QStringLiteral("ОШИБКА! Отсутствует интернет подключение, ждем 10 сек...");
            AddLog(line);
            if (pump)
                addPumpLine(line);
            // The flags must be raised again here, because the series cleared them after each
            // unanswered echo and the caller would otherwise see no error.
            if (!pauseFor(Wait::Offline, stop)) {
                RequestError = true;
                RequestErrorPump = true;
                return;
            }
        }
        // Reached after a "Yes" or a full wait; from now on a failed echo leads to another pass
        // instead of ending the call.
        recheck = true;
    }
}

namespace {

// Enrolled so that the program's start-up names every hook it left out.
[[maybe_unused]] const bool enrolledHooks =
    hookroll::enrol("GetPumpEnabled", [] { return http::pumpEnabledHook.load() != nullptr; });

} // namespace
