// The download clients of the program's archives: the HEAD request, the body written into a file beyond the
// in-memory limit, the progress reports, the clients' header lines and peer check, and the progress handlers.

#include "services/http/NewVersionDownload.h"
#include "LoopbackHttpServer.h"
#include "ProgramFolderFixture.h"
#include "RecordingUiBridge.h"
#include "TestCertificate.h"

#include <gtest/gtest.h>

#include <QtCore/qfile.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using testsupport::LoopbackHttpServer;

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A file that cannot be opened gives the same empty array as an empty one, so tests that expect no
// file ask QFile::exists() instead.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Trusts the test CA for as long as a test runs, so that the loopback HTTPS server is accepted,
// and records the UI calls that the progress handlers make. A test that needs an untrusted peer
// clears the CA itself.
class NewVersionDownload : public ProgramFolderTest
{
protected:
    NewVersionDownload() { http::setExtraCaFile(q(testsupport::TestCertificate::instance().caFile())); }
    ~NewVersionDownload() override { http::setExtraCaFile({}); }

    QString target() const { return folder() + QStringLiteral("archive.zip"); }

    RecordingUiBridge m_ui;
};

} // namespace

TEST_F(NewVersionDownload, HeadGivesTheLengthAndADownloadGoesIntoItsFilePastTheMemoryLimit)
{
    // 65 MB streamed by the server in pieces: more than a reply held in memory may be.
    static constexpr size_t Size = 65u * 1024u * 1024u;
    // The letter changes with each piece of 1 MiB, so a lost or shifted piece can show in the
    // file. The 65 pieces have the indexes 0 to 64: the first is filled with 'a', and the last
    // with 'm', since 64 % 26 is 12.
    static constexpr size_t Piece = 1024u * 1024u;
    LoopbackHttpServer server(LoopbackHttpServer::Scheme::Http);
    server.server().Get("/big", [&](const httplib::Request&, httplib::Response& reply) {
        // The server asks for the next part until Size bytes are out, with length being what is
        // still left. Making each piece on demand spares holding the 65 MB in one string here.
        reply.set_content_provider(Size, "application/zip", [](size_t offset, size_t length, httplib::DataSink& sink) {
            const std::string piece(std::min(length, Piece), char('a' + offset / Piece % 26));
            return sink.write(piece.data(), piece.size());
        });
    });
    ASSERT_NO_FATAL_FAILURE(server.start());

    const http::Client client = http::HttpNewVersion();
    const http::Response head = client.head(q(server.url("/big")));
    ASSERT_TRUE(head.ok()) << head.message.toStdString();
    EXPECT_EQ(head.contentLength, qint64(Size));
    // A HEAD reply announces the length of the body but carries none.
    EXPECT_TRUE(head.body.isEmpty());

    // A second client, so that the reports come from the download alone and not from the HEAD
    // request.
    http::Client counting = http::HttpNewVersion();
    std::vector<std::pair<qint64, qint64>> reports;
    counting.setProgress([&](qint64 received, qint64 expected) { reports.emplace_back(received, expected); });
    const http::Response got = counting.download(q(server.url("/big")), target());
    ASSERT_TRUE(got.ok()) << got.message.toStdString();
    // The bytes went into the file, so the response itself holds none of them.
    EXPECT_TRUE(got.body.isEmpty());
    const QByteArray bytes = readFile(target());
    ASSERT_EQ(bytes.size(), qsizetype(Size));
    EXPECT_EQ(bytes.front(), 'a');
    EXPECT_EQ(bytes.at(qsizetype(Size - 1)), char('a' + (Size - 1) / Piece % 26));

    ASSERT_FALSE(reports.empty());
    // The last report has to show the full size on both sides, otherwise a progress display would
    // stop short of 100 %.
    EXPECT_EQ(reports.back(), std::make_pair(qint64(Size), qint64(Size)));
    // Equal neighbours are allowed; only a count that falls back is an error.
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].first, reports[i - 1].first) << "the count only grows";
}

TEST_F(NewVersionDownload, BothClientsSendTheirHeaderLinesAndAFailedDownloadLeavesNoFile)
{
    for (const auto scheme : {LoopbackHttpServer::Scheme::Http, LoopbackHttpServer::Scheme::Https}) {
        SCOPED_TRACE(scheme == LoopbackHttpServer::Scheme::Http ? "http" : "https");
        // The handler runs on a server thread while the test reads the strings on its own, so both
        // sides take this lock.
        std::mutex mutex;
        std::string accept;
        std::string agent;
        LoopbackHttpServer server(scheme);
        server.server().Get("/a.zip", [&](const httplib::Request& request, httplib::Response& reply) {
            std::lock_guard lock(mutex);
            accept = request.get_header_value("Accept");
            agent = request.get_header_value("User-Agent");
            reply.set_content("zip-bytes", "application/zip");
        });
        ASSERT_NO_FATAL_FAILURE(server.start());

        const http::Response got = http::downloadNewVersion(q(server.url("/a.zip")), target());
        ASSERT_TRUE(got.ok()) << got.message.toStdString();
        EXPECT_EQ(readFile(target()), QByteArray("zip-bytes"));
        {
            std::lock_guard lock(mutex);
            EXPECT_EQ(accept, "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
            EXPECT_EQ(agent, "Mozilla/3.0 (compatible; Indy Library)");
        }

        // A missing file: the status line is the message, and the page of the error does not stay as the archive.
        const http::Response missing = http::downloadNewVersion(q(server.url("/none.zip")), target());
        EXPECT_EQ(missing.failure, http::FailureKind::HttpStatus);
        EXPECT_EQ(missing.message, QStringLiteral("HTTP/1.1 404 Not Found"));
        // The target still held the archive of the successful download above, so this also shows
        // that a failed download leaves no older file under that name.
        EXPECT_FALSE(QFile::exists(target()));
    }
}

TEST_F(NewVersionDownload, TheTlsClientRefusesAnUntrustedPeer)
{
    LoopbackHttpServer server;
    server.server().Get("/a.zip", [](const httplib::Request&, httplib::Response& reply) {
        reply.set_content("zip-bytes", "application/zip");
    });
    ASSERT_NO_FATAL_FAILURE(server.start());
    // Takes back the CA that the fixture trusted. The server is running and would serve the file,
    // so the refusal has to come from the peer check, before a file appears.
    http::setExtraCaFile({});

    const http::Response got = http::downloadNewVersion(q(server.url("/a.zip")), target());
    EXPECT_FALSE(got.ok());
    EXPECT_TRUE(got.message.contains(QLatin1String("certificate"), Qt::CaseInsensitive)) << got.message.toStdString();
    EXPECT_FALSE(QFile::exists(target()));
}

TEST_F(NewVersionDownload, TheHandlersFeedTheStartUpLabelOrTheGauge)
{
    // Begins while the start-up window is hidden, which sets the gauge once, and gives the total
    // of 200 that the later counts are divided by.
    HttpNewVersionWorkBegin(200);
    m_ui.setStartupWindowVisible(true);
    // The percentage rounds a half to the even neighbour: 1 of 200 is 0.5 %, 3 of 200 is 1.5 %.
    const struct
    {
        qint64 count;
        const char* percent;
    } cases[] = {{0, "0"}, {1, "0"}, {3, "2"}, {5, "2"}, {101, "50"}, {200, "100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // 5 of 200 is 2.5 % and 101 of 200 is 50.5 %; both go down to the even 2 and 50, while 3
        // of 200 goes up from 1.5 to 2.
        HttpNewVersionWork(c.count);
        EXPECT_EQ(m_ui.calls().constLast(),
                  QStringLiteral("showStartupStep|Проверка иконок криптовалют (скачивание архива иконок ") +
                      QLatin1String(c.percent) + QStringLiteral("%) ..."));
    }
    EXPECT_EQ(m_ui.count(QStringLiteral("setProgressBarNewVersion")), 1) << "only the begin sets the gauge";

    // With the window hidden the same two handlers drive the gauge, as total and count, and the
    // label is left out.
    m_ui.setStartupWindowVisible(false);
    m_ui.clear();
    HttpNewVersionWorkBegin(1000);
    HttpNewVersionWork(250);
    EXPECT_EQ(m_ui.calls(), QStringList({QStringLiteral("setProgressBarNewVersion|1000|0"),
                                         QStringLiteral("setProgressBarNewVersion|1000|250")}));

    // An answer without a length gives the label 0 % instead of a division by zero.
    m_ui.setStartupWindowVisible(true);
    HttpNewVersionWorkBegin(0);
    HttpNewVersionWork(512);
    EXPECT_EQ(m_ui.calls().constLast(),
              QStringLiteral("showStartupStep|Проверка иконок криптовалют (скачивание архива иконок 0%) ..."));
}

TEST_F(NewVersionDownload, ADownloadReportsThroughTheHandlers)
{
    // The handler refers to this string, so it is declared before the server and destroyed after
    // it.
    const std::string body(300'000, 'z');
    LoopbackHttpServer server;
    server.server().Get("/a.zip", [&](const httplib::Request&, httplib::Response& reply) {
        reply.set_content(body, "application/zip");
    });
    ASSERT_NO_FATAL_FAILURE(server.start());

    const http::Response got = http::downloadNewVersion(q(server.url("/a.zip")), target());
    ASSERT_TRUE(got.ok()) << got.message.toStdString();
    const QStringList calls = m_ui.calls();
    ASSERT_FALSE(calls.isEmpty());
    // Only the first and the last call are compared: how many reports lie between depends on the
    // pieces in which the body arrives.
    EXPECT_EQ(calls.constFirst(), QStringLiteral("setProgressBarNewVersion|300000|0"));
    EXPECT_EQ(calls.constLast(), QStringLiteral("setProgressBarNewVersion|300000|300000"));

    // Forgets the gauge calls of the first download, so the last call checked below belongs to the
    // second one, which reports to the label.
    m_ui.clear();
    m_ui.setStartupWindowVisible(true);
    ASSERT_TRUE(http::downloadNewVersion(q(server.url("/a.zip")), target()).ok());
    EXPECT_EQ(m_ui.calls().constLast(),
              QStringLiteral("showStartupStep|Проверка иконок криптовалют (скачивание архива иконок 100%) ..."));
}
