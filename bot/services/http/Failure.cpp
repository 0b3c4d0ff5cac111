#include "services/http/Failure.h"

#include "services/Globals.h"
#include "services/log/Log.h"

namespace http {

namespace {

struct FailureLine
{
    FailureKind kind;
    QStringView text; // %1: the message; %routine%: the caller's label
};

constexpr FailureLine FailureLines[] = {
    {FailureKind::SocketDns, u"EIdSocketError: %1. API сервер недоступен, проверьте DNS сервер"},
    {FailureKind::Socket, u"EIdSocketError: %1"},
    {FailureKind::NotASocket, u"EIdNotASocket: %1"},
    {FailureKind::ReadTimeout, u"EIdReadTimeout: %1. Справка по ошибке: <a href=\"%url%\" target=\"_blank\">%url%</a>"},
    {FailureKind::Other, u"НЕИЗВЕСТНАЯ ОШИБКА! %routine%: %1"},
};

} // namespace

QString failureLogText(FailureKind kind, QStringView routineLabel)
{
    for (const FailureLine& line : FailureLines) {
        if (line.kind != kind)
            continue;
        QString text = line.text.toString();
        text.replace(QStringLiteral("%url%"), ReadTimeoutHelpUrl.toString());
        text.replace(QStringLiteral("%routine%"), routineLabel.toString());
        return text;
    }
    return {};
}

namespace {

void writeFailure(void (*add)(const QString&, const QStringList&), FailureKind kind, const QString& message,
                  QStringView routineLabel)
{
    const QString text = failureLogText(kind, routineLabel);
    // A request that the program's end cut off failed for no fault of the network: no line.
    if (text.isEmpty() || ExitRequested.load())
        return;
    LogErrorWriting = true;
    add(text, {message});
    LogErrorWriting = false;
}

} // namespace

void logFailure(FailureKind kind, const QString& message, QStringView routineLabel)
{
    writeFailure(AddLog, kind, message, routineLabel);
}

void logFailurePump(FailureKind kind, const QString& message, QStringView routineLabel)
{
    writeFailure(AddLogPump, kind, message, routineLabel);
}

} // namespace http
