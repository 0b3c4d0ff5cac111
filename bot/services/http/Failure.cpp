#include "services/http/Failure.h"
#include "services/http/UserWait.h"

#include "services/Globals.h"
#include "services/log/Log.h"
#include "services/views/WindowCommand.h"

#include <span>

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

// The same classes in words, for the lines of windows' requests; %words% says what the request was for.
constexpr FailureLine FailureLinesInWords[] = {
    {FailureKind::SocketDns, u"ОШИБКА! %words%: сервер недоступен, проверьте DNS сервер (%1)"},
    {FailureKind::Socket, u"ОШИБКА! %words%: нет соединения с сервером (%1)"},
    {FailureKind::NotASocket, u"ОШИБКА! %words%: сервер закрыл соединение, не ответив (%1)"},
    {FailureKind::ReadTimeout, u"ОШИБКА! %words%: сервер не ответил вовремя (%1). Справка по ошибке: <a href=\"%url%\" "
                               u"target=\"_blank\">%url%</a>"},
    {FailureKind::Other, u"ОШИБКА! %words%: %1"},
};

QString lineOf(std::span<const FailureLine> lines, FailureKind kind, QStringView placeholder, QStringView label)
{
    for (const FailureLine& line : lines) {
        if (line.kind != kind)
            continue;
        QString text = line.text.toString();
        text.replace(QStringLiteral("%url%"), ReadTimeoutHelpUrl.toString());
        text.replace(placeholder.toString(), label.toString());
        return text;
    }
    return {};
}

} // namespace

QString windowWords()
{
    const services::WindowCommandScope* command = services::currentWindowCommand();
    return command ? command->words() : QString();
}

QString failureLogTextInWords(FailureKind kind, QStringView words)
{
    return lineOf(FailureLinesInWords, kind, u"%words%", words);
}

QString failureLogText(FailureKind kind, QStringView routineLabel)
{
    return lineOf(FailureLines, kind, u"%routine%", routineLabel);
}

namespace {

void writeLine(void (*add)(const QString&, const QStringList&), const QString& text, const QString& message)
{
    // A request that the program's end or the user's cancel cut off failed for no fault of the network: no line.
    if (text.isEmpty() || ExitRequested.load() || cancelledHere())
        return;
    LogErrorWriting = true;
    add(text, {message});
    LogErrorWriting = false;
}

} // namespace

void logFailure(FailureKind kind, const QString& message, QStringView routineLabel)
{
    // Inside a window's command that says what its requests are for, the line says it in words.
    if (const QString words = windowWords(); !words.isEmpty())
        writeLine(AddLog, failureLogTextInWords(kind, words), message);
    else
        writeLine(AddLog, failureLogText(kind, routineLabel), message);
}

void logFailurePump(FailureKind kind, const QString& message, QStringView routineLabel)
{
    writeLine(AddLogPump, failureLogText(kind, routineLabel), message);
}

void logFailureInWords(FailureKind kind, const QString& message, QStringView words)
{
    writeLine(AddLog, failureLogTextInWords(kind, words), message);
}

} // namespace http
