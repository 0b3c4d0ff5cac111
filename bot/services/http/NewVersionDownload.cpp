#include "services/http/NewVersionDownload.h"

#include "core/Core.h"
#include "services/Numbers.h"
#include "services/views/UiBridge.h"

#include <QtCore/qfile.h>

#include <atomic>
#include <chrono>

namespace {

// The maximum of the download under way, for the percentage of the start-up label.
std::atomic<qint64> g_maximum{0};

// An archive of tens of megabytes on a slow line takes longer than a request of the exchanges.
constexpr std::chrono::minutes DownloadDeadline{30};

http::Client newVersionBase()
{
    http::Client client;
    client.setProxy(std::nullopt);
    client.setHeaders({QStringLiteral("Accept:") + http::NewVersionAccept.toString()});
    client.setUserAgent(http::NewVersionUserAgent.toString());
    client.setRequestDeadline(DownloadDeadline);
    return client;
}

// The client for the address, reporting the body through HttpNewVersionWorkBegin and HttpNewVersionWork.
http::Client workReportingClient(const QString& url)
{
    http::Client client = http::newVersionClient(url);
    client.setProgress([begun = false](qint64 received, qint64 expected) mutable {
        // libcurl reports before the answer's headers too; the work begins with the body or its known length.
        if (!begun) {
            if (received == 0 && expected <= 0)
                return;
            begun = true;
            HttpNewVersionWorkBegin(expected);
        }
        HttpNewVersionWork(received);
    });
    return client;
}

} // namespace

namespace http {

Client HttpNewVersion()
{
    return newVersionBase();
}

Client HttpNewVersionSSL()
{
    Client client = newVersionBase();
    client.setMinimumTls(TlsVersion::Tls1_2);
    return client;
}

Client newVersionClient(const QString& url)
{
    return url.contains(u"https://") ? HttpNewVersionSSL() : HttpNewVersion();
}

Response downloadNewVersion(const QString& url, const QString& path)
{
    return workReportingClient(url).download(url, path);
}

ArchiveDownload downloadArchive(const QString& url, const QString& path)
{
    ArchiveDownload result;
    result.failed = downloadNewVersion(url, path);
    if (!result.failed.ok())
        return result;
    const Response head = newVersionClient(url).head(url);
    if (!head.ok()) {
        result.failed = head;
        return result;
    }
    try {
        result.sizeMatches = core::GetFileSize(QFile::encodeName(path).toStdString()) == head.contentLength;
    } catch (const core::FileSizeError&) {
        result.sizeMatches = false; // a file that cannot be measured is no complete download
    }
    return result;
}

Response getNewVersion(const QString& url)
{
    return workReportingClient(url).get(url);
}

} // namespace http

void HttpNewVersionWorkBegin(qint64 maximum)
{
    g_maximum.store(maximum);
    uiBridge().setProgressBarNewVersion(maximum, 0);
}

void HttpNewVersionWork(qint64 count)
{
    UiBridge& ui = uiBridge();
    const qint64 maximum = g_maximum.load();
    if (ui.startupWindowVisible()) {
        // An answer without a length gives no percentage: the label stays at 0 %.
        const qint64 percent =
            maximum > 0 ? numbers::roundHalfEven(static_cast<double>(count) * 100.0 / static_cast<double>(maximum)) : 0;
        ui.showStartupStep(QStringLiteral("Проверка иконок криптовалют (скачивание архива иконок ") +
                           QString::number(percent) + QStringLiteral("%) ..."));
    } else {
        ui.setProgressBarNewVersion(maximum, count);
    }
}
