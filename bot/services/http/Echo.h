#pragma once
// The echo request of the Internet check behind a small interface, so tests answer it themselves.
// An Echo object serves one check on one thread; PingEcho keeps no state besides its address.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <chrono>
#include <optional>

#include "services/http/Failure.h"

namespace http {

enum class EchoReply { Answered, NotAnswered, Failed };

struct EchoResult
{
    EchoReply reply = EchoReply::NotAnswered;
    FailureKind failure = FailureKind::None; // the class of a Failed echo
    QString message;                         // what went wrong with a Failed echo
};

class Echo
{
public:
    virtual ~Echo();
    // One echo request; waits at most `wait` for its reply.
    virtual EchoResult send(std::chrono::milliseconds wait) = 0;
};

// One ICMP echo by the system's ping (iputils): 24-byte packets (16 data bytes), numeric output, C locale.
class PingEcho final : public Echo
{
public:
    explicit PingEcho(QString address);
    EchoResult send(std::chrono::milliseconds wait) override;

    // ping's arguments: "-n -q -c 1 -s 16 -W <seconds> -- <address>"; the wait in seconds with three decimals,
    // at least 0.001 (ping reads 0 as "wait for ever") and at most ping's own limit of 2147483 s.
    static QStringList arguments(const QString& address, std::chrono::milliseconds wait);
    // What ping's end means: exit 0 a reply, exit 1 no reply, any other exit an error with ping's last message
    // (a name that does not resolve is the DNS case); no exit code (it did not start, was killed or hung) is an
    // other error with `output` as its message.
    static EchoResult interpret(std::optional<int> exitCode, const QString& output);

private:
    QString m_address;
};

} // namespace http
