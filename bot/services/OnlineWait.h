#pragma once
// The one wait for the Internet before a request: the Internet check, repeated while an echo fails with an error
// (each repeat logged with the error text). The messengers and the remote settings give up after MaxOnlineRechecks
// repeats (one log line, then the caller goes on); the exchange requests repeat until their stop test fires. In
// pump mode only the pump copy of the request-error state and the pump log are used. Inside a window's command
// (WindowCommand.h) one bounded check decides, and offline the wait ends as stopped, the request failing. Any thread.

#include "services/http/Waits.h"

namespace services {

inline constexpr int MaxOnlineRechecks = 10;

enum class OnlineResult { Online, Stopped, GaveUp };

struct OnlineWait
{
    http::StopTest stop{};         // none: only the bound ends the wait
    bool pump = false;
    int maxRechecks = MaxOnlineRechecks; // below 0: no bound
    // Judge each check by the request-error state this thread left, not by what another thread wrote meanwhile.
    bool ownOutcome = false;
};

OnlineResult waitOnline(const OnlineWait& wait);

// The messengers' form: bounded, no stop test. True when the last check ended without an echo error.
inline bool waitOnline()
{
    return waitOnline(OnlineWait{}) == OnlineResult::Online;
}

} // namespace services
