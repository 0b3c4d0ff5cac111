#pragma once
// What every exchange request shares on top of the request layer: the unsigned GET of HitBTC, YoBit and Kuna with
// its start-up question, and the signed request frame (Internet check loop, one try, the failure classified and
// logged, a failed list proxy pruned, no question). Any thread; each call builds its own client. A call in pump
// mode touches only the pump copy of the request-error state and writes to the pump log.

#include <QtCore/qstring.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "exchanges/Signing.h"
#include "services/Guarded.h"
#include "services/http/Request.h"
#include "services/http/Waits.h"

class RequestErrorFlag;

namespace exchanges {

// The GET of a public address with one resend, as GetResponceToServerHITBTC, …YOBIT and …KUNA make it: after an
// error status RequestErrorText is the status line alone, logged as "EIdHTTPProtocolException: " + it; while the
// start-up window is shown, [core] autorun "false" asks whether to go on (No ends the program with status 1), and
// then, whatever autorun holds, the SpeedDelay pause follows. The body, or "" after a failure.
QString publicGet(const QString& url, const QString& routine, http::RequestOutcome* outcome);

// What the last exchange request met, whether the bot runs or not: nothing sent yet, an answer of any status, or no
// answer at all. The status bar shows it apart from the run's state. Any thread.
enum class Link { Unknown, Answered, NoAnswer };
Link lastLink();
// The transport notes each request's outcome here (tests set it).
void setLastLink(Link link);
// Every exchange request, each try once it came back (not when it went out unsent, the user called it off or the
// program's end cut it): the link by whether this thread's last request got an answer, and that answer's round trip.
// A try without an answer says so before the call's resend pause.
void noteLinkOfLastRequest();
// An outage while the bot runs (the exchange refuses connections, or answers nothing) is told once when it begins,
// not at every request and resend of every pass: whether the failure line of a request that got no answer is
// written now (true for every other failure, for a window's request and outside a run). The next answer of the
// exchange ends the outage, and the next one is told again. Any thread.
bool tellFailure(http::FailureKind kind, bool pump);
// Whether that outage was told to the main (or pump) log and lasts: the resend lines of its requests say nothing new.
bool noAnswerTold(bool pump);
// The round trip of the last exchange request that got an answer; none before the first.
std::optional<std::chrono::milliseconds> lastAnswerTime();
// The status bar's "ping" of the exchange: "нет ответа биржи" while its last request got no answer, else the last
// answer's round trip ("40 ms", "< 1 мс" within a millisecond); none while nothing was asked.
std::optional<QString> answerTimeText();

enum class Method { Get, Post, Delete };

// What RequestErrorText holds after an error status: the status line + " / " + the body, or the status line.
enum class StatusText { MessageAndBody, Message };

struct SignedCall
{
    QString routine; // the routine's name, for the line of an unknown failure
    QString routineLabel; // how that line names it; empty: "функция " + routine
    Method method = Method::Get;
    // Runs once the Internet check passed: takes the nonce and signs. Called once per call, and once more when the
    // request then waited for the exchange's limits (its nonce or timestamp would be stale).
    std::function<signing::SignedRequest()> prepare;
    StatusText statusText = StatusText::MessageAndBody;
    // RequestErrorURL after an error status (masked before use); empty: the request's address.
    std::function<QString(const signing::SignedRequest&)> reportUrl;
    bool pump = false;
    // Ends the Internet check loop and the wait for the exchange's limits (and their waits); the call then sends
    // nothing and reports `stopped`. Empty: only the program's exit ends the limit's wait.
    http::StopTest stop;
    // False for a request that goes out at once, without the Internet check loop (the manual sell of a window).
    bool checkOnline = true;
};

// The request-error state of one mode: the main copy or the pump threads' own.
struct RequestErrorState
{
    RequestErrorFlag& flag;
    Guarded<QString>& text;
    Guarded<QString>& url;
    void (*logFailure)(http::FailureKind, const QString&, QStringView);
};
RequestErrorState requestErrorState(bool pump);

// One signed request, sent once when the exchange's limits let it go (http::awaitTurn; Binance's requests count
// their weight). Success clears the mode's RequestError; a failure sets it with its text, and an error status also
// RequestErrorURL. The outcome is this call's own.
http::RequestOutcome sendSigned(const SignedCall& call);

// How many placements and cancels (POST and DELETE) this thread has sent to Binance, answered or not, and virtual
// ones it made there in emulation: the pair step reads its pair's open orders again after changing them.
std::uint64_t binanceOrderChangesSent();
// The same, sent by any thread (the pump's and the windows' too).
std::uint64_t binanceOrderChangesSentByAny();
// A virtual placement or cancel on `birza`, which sends nothing: counted as a change on Binance all the same.
void noteVirtualOrderChange(QStringView birza);

} // namespace exchanges
