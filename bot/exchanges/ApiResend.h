#pragma once
// The one resend loop of exchange access: a failed pass is logged with the server's answer and the address, counted
// in a program-wide counter and tried again until it succeeds, the counter reaches CountRepeatAPI or the caller's
// running check ends it. A loop that ends without a success takes back what it added to the counter, so it never
// leaves another loop fewer tries. Every reading request and order loop runs its passes through it. Any thread.

#include <QtCore/qstring.h>

#include <atomic>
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
};

// One loop's part of a shared resend counter. A success may clear the counter for every loop; a loop that ends
// without one (it gave up, was stopped or raised) takes back what it added, not below 0, so that the next loop
// sharing the counter starts where it would have started without it. One loop, one thread; the counter is atomic.
class CounterShare
{
public:
    explicit CounterShare(std::atomic<int>& counter) : m_counter(counter) {}
    CounterShare(const CounterShare&) = delete;
    CounterShare& operator=(const CounterShare&) = delete;
    ~CounterShare() { takeBack(); }

    // Counts one failure of this loop; the counter's new value.
    int add()
    {
        ++m_added;
        return ++m_counter;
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

// What an exchange's answer says of sending the same request again.
enum class RefusalKind {
    None,    // no refusal, or one a resend may change: a transport failure, 5xx, 418 and 429, a stale nonce
    Request, // the request itself (its parameters, the account's balance): the same request gets the same answer
    Key,     // the signature or the API key: nothing signed with this key passes until the user mends it
};

struct Refusal
{
    RefusalKind kind = RefusalKind::None;
    QString words; // the exchange's own error text, read by its field ("msg", "error", "error.message")
};

// Reads a failed pass's text ("HTTP/1.1 401 Unauthorized / " + body, or the status line alone) or an answer of a
// success status (EXMO and YoBit refuse inside one) once, by the exchange's documented codes: Binance -1022, -2014,
// -2015 (key), -1100..-1199 and -2010 (request); EXMO 40005, 40017, 40032 (key); YoBit's signature and key texts;
// any other 401 or 403 is the key, but for Kuna's tonce codes 2006 and 2007. EXMO's 50304 of an order without
// trades is an answer, no refusal.
Refusal refusalOf(const QString& errorText);
// refusalOf(...).kind is not None.
bool refusedForGood(const QString& errorText);

// How many refusals of the key in a row stop trading: one may be a key being changed in the settings, three are the
// key itself.
inline constexpr int KeyRefusalsToStop = 3;
// Every answer of a signed request passes here once (the signed frame calls it): a refusal of the key counts, an
// answer that shows the key accepted (a success or any other refusal of the exchange) clears the count; transport
// failures, 5xx and rate limits leave it. At KeyRefusalsToStop in a row while the bot runs, trading stops with one
// box that names the exchange's words. Any thread (atomics).
void noteSignedAnswer(int status, const QString& answerText);
// A new working period of the trading thread: the count starts anew and the box may come again.
void beginWorkingPeriod();

// A cancel the exchange refused while it still listed the order is sent at most once a run: the refusal is kept (its
// answer for the caller) by exchange, pair and order until the next trading run begins. Any thread (one mutex).
void holdRefusedCancel(const QString& birza, const QString& pair, const QString& orderId, const QString& answer);
std::optional<QString> heldCancelRefusal(const QString& birza, const QString& pair, const QString& orderId);
// A new trading run: the held cancels go out again.
void beginTradingRun();

// Runs the first pass and the resends; true when a pass succeeded. Besides the shared counter, every loop also ends
// after CountRepeatAPI failed passes of its own, judged by the outcome its own pass returned: another thread's
// success resets the shared counter and must not keep a failing loop going without end. A pass refused for good
// (refusalOf) ends the loop at once with one line of the exchange's answer instead of the resend line; a refused key
// only once the start-up window is gone (there the loops ask the user to mend the key).
// Once the program's end has begun (ExitRequested) a failed pass ends the loop without a line.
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
