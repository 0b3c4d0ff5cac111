#pragma once
// A command of a window (a grid command, a dialog's save) runs its requests on the GUI thread, where an endless
// wait would freeze every window. While a scope lives on a thread, the Internet wait of every request made on that
// thread keeps the windows painting and gives up after the scope's number of offline checks, the request then
// failing as a failed request does (RequestError set); and a manual action that the window itself raised
// (MarketSellEnabled) does not stop the window's own requests. Other threads are not affected.
// One thread: made and destroyed on the thread it marks; scopes nest, the innermost holds.

#include <QtCore/qstring.h>

#include <functional>

namespace services {

class WindowCommandScope
{
public:
    // `offlineChecks`: how many offline results of the Internet check end a wait (at least 1).
    explicit WindowCommandScope(int offlineChecks);
    // `words`: what the command's requests are for, in the window's words ("Тех анализ валютных пар: ..."): their
    // failure lines on this thread say it in place of a routine's name (http::failureLogTextInWords).
    WindowCommandScope(int offlineChecks, QString words);
    ~WindowCommandScope();
    WindowCommandScope(const WindowCommandScope&) = delete;
    WindowCommandScope& operator=(const WindowCommandScope&) = delete;

    int offlineChecks() const { return m_offlineChecks; }
    // The innermost words given on this thread's scopes; empty when none gave any.
    const QString& words() const { return m_words; }

private:
    WindowCommandScope* m_outer = nullptr;
    int m_offlineChecks = 1;
    QString m_words;
};

// The innermost scope of the calling thread, or nullptr.
const WindowCommandScope* currentWindowCommand();

// Runs a window's command inside a scope, unless a command of that window still runs (a box's event loop can deliver
// a second click); `running` is the window's flag, set for the command's run.
void runWindowCommand(bool& running, int offlineChecks, const std::function<void()>& command);

} // namespace services
