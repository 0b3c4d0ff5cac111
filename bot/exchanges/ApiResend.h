#pragma once
// The one resend loop of exchange access: a failed pass is logged with the server's answer and the address, counted
// in a program-wide counter and tried again until it succeeds, the loop's own count reaches CountRepeatAPI or the
// caller's running check ends it. A loop that ends without a success takes back what it added to the counter, so it never
// leaves another loop fewer tries. Every reading request and order loop runs its passes through it. Any thread.

#include <QtCore/qstring.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "services/http/Waits.h"

namespace exchanges {

// What one pass left: its own error text and address, so another thread's failure never lands in this loop's line.
struct PassOutcome
{
    bool ok = false;
    QString errorText;
    QString errorUrl; // masked again before it is logged
};

struct ResendLoop
{
    std::function<PassOutcome()> pass;
    // The pause before each new pass; none for loops whose transport already paused.
    std::optional<http::Wait> pause;
    // Asked before each new pass (and during the pause): true ends the loop. Empty: never.
    http::StopTest stop;
    // CountErrorAPI for reading requests (reset by a success), CountErrorAPIOrder for order loops.
    std::atomic<int>* counter = nullptr;
    bool resetOnSuccess = true;
    bool pump = false; // the resend line goes to the pump log
    // The resend line goes straight to the main log in the error style instead of through AddLog.
    bool errorStyleLine = false;
    // A fixed resend line in place of the one with the server's answer and the address (empty: that one).
    QString line;
    // When a pass raises: given, the resend line (with this outcome) is logged and the pause waited before the
    // exception leaves the loop, uncounted; empty, the exception leaves at once.
    std::function<PassOutcome()> outcomeOnThrow;
    // Runs after the resend line of a failed pass in place of the count, the stop test and the pause, for a loop
    // that asks the user, pauses and counts by its own rule; false ends the loop.
    std::function<bool(const PassOutcome&)> onFailure;
    // Put in front of the resend line: a pump thread's name and its separator (". " or " "); empty: nothing.
    QString linePrefix;
    // The stop test is also asked before the first pass (a loop that must not begin once the bot stopped).
    bool stopBeforeFirst = false;
    // The counter goes back to 0 (not just by this loop's own count) when the loop gives up after CountRepeatAPI
    // failed passes.
    bool resetOnGiveUp = false;
    // The exchange's "no such order" is resent like any failure instead of ending the loop: for a caller that knows
    // the order traded and waits for its record to show it (EXMO names a sale without trades yet so).
    bool resendUnknownOrder = false;
};

// One loop's part of a shared resend counter. The resend budget is the loop's own: it gives up after CountRepeatAPI
// failures of its own, whatever other loops, refused orders or failed placements left in the shared counter. The
// counter still shows every loop's failures: a success may clear it for every loop; a loop that ends without one
// (it gave up, was stopped or raised) takes back what it added, not below 0. One loop, one thread; the counter is
// atomic.
class CounterShare
{
public:
    explicit CounterShare(std::atomic<int>& counter) : m_counter(counter) {}
    CounterShare(const CounterShare&) = delete;
    CounterShare& operator=(const CounterShare&) = delete;
    ~CounterShare() { takeBack(); }

    // Counts one failure of this loop in the shared counter; this loop's own count since its last success.
    int add()
    {
        ++m_counter;
        return ++m_added;
    }
    // A success: the counter goes to 0 (`clearCounter`) or keeps what this loop added, for its caller to settle.
    void succeed(bool clearCounter)
    {
        if (clearCounter)
            clear();
        m_added = 0;
    }
    // The counter goes to 0 for every loop.
    void clear()
    {
        m_counter = 0;
        m_added = 0;
    }
    void takeBack();

private:
    std::atomic<int>& m_counter;
    int m_added = 0;
};

enum class Birza;

// What an exchange's answer says of sending the same request again.
enum class RefusalKind {
    None,    // no refusal, or one a resend may change: a transport failure, 5xx, 418 and 429, a stale nonce
    Request, // the request itself (its parameters, the account's balance): the same request gets the same answer
    Key,     // the signature or the API key: nothing signed with this key passes until the user mends it
    // The exchange knows no such order (filled or cancelled, which only the order's record tells apart): the order
    // is not standing, and asking again gets the same answer.
    NoSuchOrder,
};

struct Refusal
{
    RefusalKind kind = RefusalKind::None;
    QString words; // the exchange's own error text, read by its field ("msg", "error", "error.message")
    // The exchange's error code, read by its field: Binance "code", HitBTC's and Kuna's "error.code" (of an error
    // status), EXMO's number in front of its "error" text; none without one.
    std::optional<int> code = std::nullopt;
    // A refusal of the request that no later pass changes either (holdsPair), by the exchange's table.
    bool holds = false;
};

// A refusal that no later pass changes either (the exchange's filters, a symbol not trading; not a balance too
// small, nor an EXMO price outside the pair's limits, which the next pass sets anew from the market): the pair is
// held until the next Start or a change of its settings.
bool holdsPair(const Refusal& refusal);

// The last refusal of a request itself (RefusalKind::Request) that a signed answer on this thread carried, with a
// serial that each such answer raises.
struct RefusalSeen
{
    std::uint64_t serial = 0;
    Refusal refusal;
};
RefusalSeen lastRefusalForGood();

// Reads a failed pass's text ("HTTP/1.1 401 Unauthorized / " + body, or the status line alone) or an answer of a
// success status (EXMO and YoBit refuse inside one) once, by the table of the exchange that gave it (status, code,
// words -> kind): Binance -1022, -2014, -2015 (key), -1013, -1100..-1199 and -2010 (request), -2013 and -2011 "Unknown
// order sent." (no such order); HitBTC 1001..1004 with a 401 or 403 (key), 2001, 2010..2012, 2020..2022 with a 400
// (request), 20002 (no such order); Kuna 2001, 2005, 2008..2011 with a 401 or 403 (key), 2002 whose reason names the
// volume or the price (request), 2004 (no such order); EXMO 40005, 40017, 40032 (key), 50277, 50319, 50321
// (request), 50304 (no such order); YoBit's signature and key texts (key), its minimum-total, minimum-amount and
// unknown-pair texts (request) and "invalid order id" (no such order). A 401 or 403 without a key rule's match (a
// firewall's, a proxy's page) is no refusal: it is resent. Nothing for an exchange outside the five.
Refusal refusalOf(Birza birza, const QString& errorText);
// refusalOf by the active exchange (ActiveBirzaName), which every request of the program asks.
Refusal refusalOf(const QString& errorText);
Birza activeBirza();
// refusalOf(...).kind is not None.
bool refusedForGood(const QString& errorText);
// Whether the refusal is the exchange's word that the nonce did not fit its clock: Binance's -1021, EXMO's 40009,
// Kuna's 2006 and 2007 or "tonce" in its message, YoBit's and HitBTC's "nonce" in their words.
bool staleNonce(Birza birza, const Refusal& refusal);
// Whether a failed pass's text is an error status (4xx) carrying the exchange's own refusal (its code or words),
// whatever refusalOf makes of it: the exchange judged the request. No answer, 5xx, 408, 418, 429, a 401 or 403
// without a key code and a stale nonce are failures of the way there, which a resend may mend.
bool refusedByExchange(Birza birza, const QString& errorText);
bool refusedByExchange(const QString& errorText);

// How many refusals of the key in a row stop trading: one may be a key being changed in the settings, three are the
// key itself.
inline constexpr int KeyRefusalsToStop = 3;
// Every answer of a signed request passes here once (the signed frame calls it) with its action (method, path and
// the method a form names): a refusal of the key counts for that action, an answer that shows the key accepted for
// it (a success or any other refusal of the exchange) clears its count; transport failures, 5xx and rate limits
// leave it. Counted by action because a key without the right to trade still reads the account. At
// KeyRefusalsToStop in a row of one action while the bot runs, trading stops with one box that names the
// exchange's words and the settings' page of the keys. Any thread (one mutex).
void noteSignedAnswer(const QString& action, int status, const QString& answerText);
// The box of the refused key was asked in this working period: the trading thread places nothing more.
bool tradingStoppedForKey();
// A new working period of the trading thread (Start): the count starts anew, the box may come again, the held
// pairs and cancels go out again.
void beginWorkingPeriod();

// A cancel the exchange refused while it still listed the order is sent again at most once a minute: the refusal is
// kept (its answer for the caller) by exchange, pair and order for RefusedCancelGapMs, while the stop loss goes on
// guarding. Any thread (one mutex).
inline constexpr qint64 RefusedCancelGapMs = 60'000;
void holdRefusedCancel(const QString& birza, const QString& pair, const QString& orderId, const QString& answer);
std::optional<QString> heldCancelRefusal(const QString& birza, const QString& pair, const QString& orderId);
// The held cancels go out again (a new working period, a test's new case).
void beginTradingRun();

// A pair whose placement was refused for good (holdsPair) places nothing new until the next working period or until
// its settings (`settings`, any text that a change of them changes) differ from those it was held with. Any thread.
void holdPair(const QString& birza, const QString& pair, const QString& settings);
bool pairHeld(const QString& birza, const QString& pair, const QString& settings);

// Runs the first pass and the resends; true when a pass succeeded. Every loop ends after CountRepeatAPI failed
// passes of its own, judged by the outcome its own pass returned: another loop's count neither shortens nor
// lengthens it. Once the program's end has begun (ExitRequested) or the user called the thread's wait off
// (http::CancelScope) a failed pass ends the loop without a line; beneath a window that counts its own tries
// (http::NoAnswerNotResent) so does a pass whose request got no answer. A pass refused for good
// (refusalOf) ends the loop at once with one line of the exchange's answer instead of the resend line; a refused key
// only once the start-up window is gone (there the loops ask the user to mend the key).
bool resendApi(const ResendLoop& loop);

// The resend line of a failed pass as the loop writes it (for a routine that asks before it resends).
void logResendLine(const ResendLoop& loop, const PassOutcome& outcome);

// The outcome of a pass made of one or more requests on the calling thread (and of what it does with their answers):
// failed when this thread's own requests left the mode's request-error flag set, whatever another thread wrote
// meanwhile. The text and address are the mode's latest, for the resend line only. An exception leaves as it came.
PassOutcome ownPass(const std::function<void()>& step, bool pump = false);
// ownPass for a pass that reads its answers: an answer that does not read (numbers::NumberFormatError) fails the pass
// like a failed request, with the conversion's message as its text, so that the loop resends or gives up; when the
// request itself failed, its own text stays the pass's.
PassOutcome ownReadPass(const std::function<void()>& step, bool pump = false);

// The resend loop of a reading request: CountErrorAPI, reset on success, no pause, ended when the bot stops or a
// manual action begins (a loop begun while the bot was stopped ends only by the latter).
ResendLoop readingLoop(std::function<PassOutcome()> pass);

} // namespace exchanges

namespace exchanges {

// What a routine that leaves the request-error state gives its caller: its answer and, for the caller's pass of
// resendApi, this call's own outcome (ok while it leaves the mode's flag clear).
struct AnswerAndOutcome
{
    QString answer;
    PassOutcome pass{true, {}, {}};

    // The answer; `outcome`, when given, receives the pass outcome.
    QString deliver(PassOutcome* outcome) const
    {
        if (outcome)
            *outcome = pass;
        return answer;
    }
};

} // namespace exchanges
