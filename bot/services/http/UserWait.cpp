#include "services/http/UserWait.h"

#include <utility>

namespace http {

namespace {

thread_local CancelScope* g_cancel = nullptr;
thread_local bool g_noAnswerNotResent = false;
thread_local bool g_replied = false;
thread_local bool g_timedOut = false;
thread_local std::chrono::milliseconds g_roundTrip{0};

} // namespace

CancelScope::CancelScope(StopTest cancelled) : m_outer(g_cancel), m_cancelled(std::move(cancelled))
{
    g_cancel = this;
}

CancelScope::~CancelScope()
{
    g_cancel = m_outer;
}

bool cancelledHere()
{
    return g_cancel && g_cancel->m_cancelled && g_cancel->m_cancelled();
}

StopTest orCancelledHere(const StopTest& stop)
{
    if (!g_cancel)
        return stop;
    return [stop] { return cancelledHere() || (stop && stop()); };
}

NoAnswerNotResent::NoAnswerNotResent() : m_outer(g_noAnswerNotResent)
{
    g_noAnswerNotResent = true;
}

NoAnswerNotResent::~NoAnswerNotResent()
{
    g_noAnswerNotResent = m_outer;
}

bool noAnswerEndsResends()
{
    return g_noAnswerNotResent && !g_replied;
}

void noteRepliedHere(bool replied, std::chrono::milliseconds roundTrip, bool timedOut)
{
    g_replied = replied;
    g_timedOut = timedOut;
    g_roundTrip = roundTrip;
}

bool lastRequestRepliedHere()
{
    return g_replied;
}

bool lastRequestTimedOutHere()
{
    return g_timedOut;
}

std::chrono::milliseconds lastRoundTripHere()
{
    return g_roundTrip;
}

} // namespace http
