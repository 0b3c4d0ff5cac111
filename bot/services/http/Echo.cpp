#include "services/http/Echo.h"

#include <QtCore/qfile.h>

#include "platform/RunProgram.h"

#include <algorithm>


namespace http {

namespace {

// Name resolution of a host name as echo target may take a while besides the echo wait.
constexpr std::chrono::seconds ExtraTime{10};
constexpr qint64 MaxWaitMs = 2147483000;

struct Run
{
    std::optional<int> exitCode;
    QString output; // stdout and stderr together, or why it did not run
};

// Runs ping with the arguments (no shell), in the C locale so its messages stay in English.
Run runPing(const QStringList& arguments, std::chrono::milliseconds timeout)
{
    platform::ProgramRun program;
    program.arguments.push_back("ping");
    for (const QString& argument : arguments)
        program.arguments.push_back(QFile::encodeName(argument).toStdString());
    program.environment = {"LC_ALL=C"};
    program.unsetPrefixes = {"LC_", "LANG"};
    program.timeout = timeout;
    program.captureOutput = true;
    const platform::ProgramResult result = platform::runProgram(program);

    Run run;
    run.exitCode = result.exitCode;
    run.output = QString::fromLocal8Bit(result.output);
    if (result.timedOut)
        run.output = QStringLiteral("ping did not end in time");
    else if (!result.started)
        run.output = QString::fromLocal8Bit(result.output);
    else if (!result.exitCode && run.output.trimmed().isEmpty())
        run.output = QStringLiteral("ping ended abnormally");
    return run;
}

QString lastLine(const QString& output)
{
    const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (!line.isEmpty())
            return line;
    }
    return {};
}

} // namespace

Echo::~Echo() = default;

PingEcho::PingEcho(QString address) : m_address(std::move(address)) {}

QStringList PingEcho::arguments(const QString& address, std::chrono::milliseconds wait)
{
    const qint64 ms = std::clamp<qint64>(wait.count(), 1, MaxWaitMs);
    const QString seconds = QStringLiteral("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
    return {QStringLiteral("-n"), QStringLiteral("-q"),
            QStringLiteral("-c"), QStringLiteral("1"),
            QStringLiteral("-s"), QStringLiteral("16"),
            QStringLiteral("-W"), seconds,
            QStringLiteral("--"), address};
}

EchoResult PingEcho::interpret(std::optional<int> exitCode, const QString& output)
{
    EchoResult result;
    if (exitCode && *exitCode == 0) {
        result.reply = EchoReply::Answered;
        return result;
    }
    if (exitCode && *exitCode == 1)
        return result;
    result.reply = EchoReply::Failed;
    if (!exitCode) {
        result.failure = FailureKind::Other;
        result.message = output.trimmed();
        return result;
    }
    result.message = lastLine(output);
    if (result.message.isEmpty())
        result.message = QStringLiteral("ping ended with exit code %1").arg(*exitCode);
    static const QLatin1String DnsTexts[] = {QLatin1String("Name or service not known"),
                                             QLatin1String("Temporary failure in name resolution"),
                                             QLatin1String("No address associated with hostname")};
    result.failure = FailureKind::Socket;
    for (const QLatin1String& text : DnsTexts) {
        if (result.message.contains(text, Qt::CaseInsensitive))
            result.failure = FailureKind::SocketDns;
    }
    return result;
}

EchoResult PingEcho::send(std::chrono::milliseconds wait)
{
    const qint64 ms = std::clamp<qint64>(wait.count(), 1, MaxWaitMs);
    const Run run = runPing(arguments(m_address, wait), std::chrono::milliseconds(ms) + ExtraTime);
    return interpret(run.exitCode, run.output);
}

} // namespace http
