/*
 * Checks the ICMP echo made with the ping program in three steps: building the argument list from
 * a host and a wait, reading an exit code and its output as a result, and one real echo to the
 * loopback address. The first two call static functions with tables of plain values, so their
 * outcome does not depend on the network. The last one really sends, and skips itself where ping
 * may not.
 */
#include "services/http/Echo.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(PingEcho, ArgumentsAskForOneSmallEchoWithTheWaitInSeconds)
{
    struct Case
    {
        std::chrono::milliseconds wait;
        const char* seconds;
    };
    // The wait is written as seconds with three decimals, so 1500 ms gives "1.500". It is limited
    // at both ends: 0 and -5 ms rise to 0.001, and 2^40 ms, about 1.1 billion seconds, falls to
    // 2147483.000.
    const Case cases[] = {{200ms, "0.200"},
                          {1500ms, "1.500"},
                          {1ms, "0.001"},
                          // ping reads 0 as "wait for ever" and refuses more than 2147483 s.
                          {0ms, "0.001"},
                          {-5ms, "0.001"},
                          {std::chrono::milliseconds(1LL << 40), "2147483.000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The host starts with a dash on purpose: without the "--" before it, ping would read it
        // as options.
        const QStringList expected{QStringLiteral("-n"),   QStringLiteral("-q"),           QStringLiteral("-c"),
                                   QStringLiteral("1"),    QStringLiteral("-s"),           QStringLiteral("16"),
                                   QStringLiteral("-W"),   QString::fromLatin1(c.seconds), QStringLiteral("--"),
                                   QStringLiteral("-host")};
        EXPECT_EQ(http::PingEcho::arguments(QStringLiteral("-host"), c.wait), expected);
    }
}

TEST(PingEcho, ExitCodeAndOutputTellTheResult)
{
    struct Case
    {
        std::optional<int> exitCode;
        const char* output;
        http::EchoReply reply;
        http::FailureKind failure;
        const char* message;
    };
    using http::EchoReply;
    using http::FailureKind;
    // The exit code decides first: 0 is an answer, 1 is silence without a failure. For 2 the text
    // separates name resolution errors from other socket errors; line ends at its tail are cut,
    // and an empty output is replaced by a message with the code.
    const Case cases[] = {
        {0, "1 packets transmitted, 1 received", EchoReply::Answered, FailureKind::None, ""},
        {1, "1 packets transmitted, 0 received, 100% packet loss", EchoReply::NotAnswered, FailureKind::None, ""},
        {2, "ping: dns.example: Name or service not known\n", EchoReply::Failed, FailureKind::SocketDns,
         "ping: dns.example: Name or service not known"},
        {2, "ping: dns.example: Temporary failure in name resolution\n", EchoReply::Failed, FailureKind::SocketDns,
         "ping: dns.example: Temporary failure in name resolution"},
        {2, "ping: connect: Network is unreachable\n\n", EchoReply::Failed, FailureKind::Socket,
         "ping: connect: Network is unreachable"},
        {2, "", EchoReply::Failed, FailureKind::Socket, "ping ended with exit code 2"},
        {std::nullopt, "ping could not be started: No such file or directory", EchoReply::Failed, FailureKind::Other,
         "ping could not be started: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const http::EchoResult result = http::PingEcho::interpret(c.exitCode, QString::fromUtf8(c.output));
        EXPECT_EQ(result.reply, c.reply);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.message.toStdString(), c.message);
    }
}

TEST(PingEcho, LoopbackAnswers)
{
    http::PingEcho echo(QStringLiteral("127.0.0.1"));
    const http::EchoResult result = echo.send(2000ms);
    // A missing permission belongs to the machine, so it skips the test; a failure with another
    // message still fails the check below.
    if (result.reply == http::EchoReply::Failed && result.message.contains(QLatin1String("not permitted")))
        GTEST_SKIP() << "ping may not send ICMP here: " << result.message.toStdString();
    EXPECT_EQ(result.reply, http::EchoReply::Answered) << result.message.toStdString();
}

} // namespace
