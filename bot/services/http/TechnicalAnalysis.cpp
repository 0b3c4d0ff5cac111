#include "services/http/TechnicalAnalysis.h"

#include <QtCore/qcryptographichash.h>
#include <QtCore/qurl.h>

#include "core/DateTimeText.h"
#include "services/Globals.h"
#include "services/TextHelpers.h"

Guarded<QString> TAServiceAddress;
Guarded<QString> TAServiceKey;

namespace http {

std::optional<QString> taStamp(const QString& timeText)
{
    const std::optional<core::DateTime> time = core::parseDateTime(timeText.trimmed().toStdString());
    if (!time)
        return std::nullopt;
    auto two = [](int value) { return GetTwoDigits(QString::number(value)); };
    return QString::number(time->year) + two(time->month) + two(time->day) + two(time->hour) + two(time->minute) +
           two(time->second);
}

QString taRequestId(const QString& key, const QString& stamp)
{
    return QString::fromLatin1(QCryptographicHash::hash((key + stamp).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString taQueryUrl(const QString& address, const QString& id, const QString& stamp, const QString& boundaryTA,
                   const QString& exchange)
{
    return address + QStringLiteral("?id=") + id + QStringLiteral("&key=") + stamp + QStringLiteral("&boundaryTA=") +
           QString::fromLatin1(QUrl::toPercentEncoding(boundaryTA)) + QStringLiteral("&exchange=") +
           QString::fromLatin1(QUrl::toPercentEncoding(exchange));
}

} // namespace http

QString GetResponceToServerTA(const QString& TimeText, const QString& BoundaryTA, const QString& Exchange,
                              http::RequestOutcome* outcome)
{
    // The technical-analysis window's request: its failures are told in the window's words.
    const QString words = QStringLiteral("Тех анализ валютных пар: не удалось получить данные технического анализа");
    http::RequestOutcome result;
    const std::optional<QString> stamp = http::taStamp(TimeText);
    if (!stamp) {
        result.failure = http::FailureKind::Other;
        result.errorText = QStringLiteral("'%1' is not a valid date and time").arg(TimeText);
        RequestErrorText.set(result.errorText);
        RequestErrorURL.set(QString());
        RequestError = true;
        http::logFailureInWords(http::FailureKind::Other, TimeText, words + QStringLiteral(": нет времени биржи"));
    } else {
        const QString address = TAServiceAddress.get();
        const QString url =
            http::taQueryUrl(address, http::taRequestId(TAServiceKey.get(), *stamp), *stamp, BoundaryTA, Exchange);
        http::GetCall call{url, QStringLiteral("GetResponceToServerTA"), address};
        call.words = words;
        result = http::getWithResend(call);
    }
    const QString body = result.ok() ? result.body : QString();
    if (outcome)
        *outcome = std::move(result);
    return body;
}
