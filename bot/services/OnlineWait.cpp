/*
 * Decides whether a request may go out by running the Internet check and then reading the
 * request-error flag. The pump switch picks flag, error text and log together, so the two modes
 * never mix. A window's command gets a single check, while other callers loop until success, a
 * stop or the recheck bound.
 */
#include "services/OnlineWait.h"

#include "services/Globals.h"
#include "services/http/InternetCheck.h"
#include "services/log/Log.h"
#include "services/views/WindowCommand.h"

namespace services {

OnlineResult waitOnline(const OnlineWait& wait)
{
    RequestErrorFlag& failed = wait.pump ? RequestErrorPump : RequestError;
    Guarded<QString>& text = wait.pump ? RequestErrorTextPump : RequestErrorText;
    const auto log = wait.pump ? AddLogPump : AddLog;

    // Cleared once, before the first check, so an older failure is not read as this wait's result.
    failed = false;
    // A window's command: the check itself is bounded by the scope, and its failure fails the request.
    if (services::currentWindowCommand()) {
        const http::StopTest stop = http::processingEvents(wait.stop);
        if (stop()) {
            failed = true;
            return OnlineResult::Stopped;
        }
        InternetConnected(stop);
        if (!(wait.ownOutcome ? failed.ownLast() : failed.load()))
            return OnlineResult::Online;
        // Set here too, since with ownOutcome the verdict came from ownLast().
        failed = true;
        return OnlineResult::Stopped;
    }
    for (int recheck = 0;; ++recheck) {
        if (wait.stop && wait.stop()) {
            failed = true;
            return OnlineResult::Stopped;
        }
        InternetConnected(wait.stop);
        if (!(wait.ownOutcome ? failed.ownLast() : failed.load()))
            return OnlineResult::Online;
        // Skips the bound and the log; the test at the loop's top then ends the wait.
        if (wait.stop && wait.stop())
            continue;
        // The first check is recheck 0, so maxRechecks = 10 gives up after 11 failed checks.
        if (wait.maxRechecks >= 0 && recheck >= wait.maxRechecks) {
            log(QStringLiteral("ОШИБКА! Проверка интернет подключения не удалась %1 раз подряд, запрос "
                               "отправляется без нее. Ответ сервера: %2"),
                {QString::number(wait.maxRechecks + 1), text.get()});
            return OnlineResult::GaveUp;
        }
        // The pump log marks the pump threads' own requests.
        log((wait.pump ? QStringLiteral("PUMP. ") : QString()) +
                QStringLiteral("ОШИБКА! Отправка повторного запроса. Ответ сервера: %1"),
            {text.get()});
    }
}

} // namespace services
