#pragma once
// A wait the user watches in a window and may call off (the key check of the settings' save). While a CancelScope
// lives on a thread, its test ends every pause there (pauseFor, pauseUntil) and every request of a Client in flight
// there within EndAbortPoll (an Other failure with CancelledMessage; a new one goes out unsent); the abort is no
// failure: no failure line, no resend line. Inside a NoAnswerNotResent scope the loops beneath the window's own
// (getWithResend's resend, resendApi) do not send again a request that got no answer at all: the window counts its
// tries itself, and a refused or unresolvable host would otherwise cost minutes of resends per try.
// One thread: each scope is made and destroyed on the thread it marks; scopes nest, the innermost holds.

#include <QtCore/qstring.h>

#include <chrono>

#include "services/http/Waits.h"

namespace http {

inline constexpr QStringView CancelledMessage = u"Request aborted: cancelled by the user";

class CancelScope
{
public:
    explicit CancelScope(StopTest cancelled);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    friend bool cancelledHere();
    CancelScope* m_outer = nullptr;
    StopTest m_cancelled;
};

// The calling thread's innermost CancelScope fired; false without one.
bool cancelledHere();
// `stop` or the calling thread's cancel; `stop` itself when no CancelScope lives on the thread.
StopTest orCancelledHere(const StopTest& stop);

class NoAnswerNotResent
{
public:
    NoAnswerNotResent();
    ~NoAnswerNotResent();
    NoAnswerNotResent(const NoAnswerNotResent&) = delete;
    NoAnswerNotResent& operator=(const NoAnswerNotResent&) = delete;

private:
    bool m_outer = false;
};

// A NoAnswerNotResent scope lives on the calling thread and its last request got no answer: no resend.
bool noAnswerEndsResends();

// Every request of a Client notes on its thread whether an answer (of any status) came, whether it ran out of its
// time-out waiting (the peer took the connection or the packets and stayed silent), and its round trip; false and
// zero before the first.
void noteRepliedHere(bool replied, std::chrono::milliseconds roundTrip, bool timedOut = false);
bool lastRequestRepliedHere();
bool lastRequestTimedOutHere();
std::chrono::milliseconds lastRoundTripHere();

} // namespace http
