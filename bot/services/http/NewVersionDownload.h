#pragma once
// The clients that download the program's archives (the update archive, the icon archive) and their progress
// handlers. Both send the same Accept header and user agent, use no proxy and verify the peer with TLS 1.2 or
// newer; the body goes into a file. Any thread: the handlers run on the downloading thread and reach the windows
// through the UiBridge.

#include "services/http/Client.h"

#include <QtCore/qstring.h>

namespace http {

inline constexpr QStringView NewVersionAccept = u"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
inline constexpr QStringView NewVersionUserAgent = u"Mozilla/3.0 (compatible; Indy Library)";

// The plain client and the TLS client.
Client HttpNewVersion();
Client HttpNewVersionSSL();
// The client for an address: the TLS one when it contains "https://".
Client newVersionClient(const QString& url);

// GET of `url` into the file at `path` through newVersionClient, reported through HttpNewVersionWorkBegin once the
// body begins and HttpNewVersionWork as it grows. A failure leaves no file.
Response downloadNewVersion(const QString& url, const QString& path);
// An archive fetched for installing: the GET into a file (downloadNewVersion), then a HEAD of the same address with
// the same kind of client, whose announced length the saved file must have.
struct ArchiveDownload
{
    Response failed;          // the first request that failed; ok() when both answered
    bool sizeMatches = false; // the saved file has exactly the announced length
};
ArchiveDownload downloadArchive(const QString& url, const QString& path);

// The same GET with the body kept in memory (the icon archive, which is saved after its length was asked for).
Response getNewVersion(const QString& url);

} // namespace http

// The expected byte count: the maximum of the main window's gauge ProgressBarNewVersion.
void HttpNewVersionWorkBegin(qint64 maximum);
// The bytes so far: while the start-up window shows, its step label with the percentage of the maximum; otherwise
// the position of ProgressBarNewVersion.
void HttpNewVersionWork(qint64 count);
