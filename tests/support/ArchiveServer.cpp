/*
 * Builds zip archives in memory and serves one over a loopback HTTP server, with faults a test can
 * order. The handlers are registered in the constructor, and start() fills in the archive and the
 * faults before the server runs. Handlers and counters then meet only under the mutex, so a test
 * may read counts or change the signature while requests arrive.
 */
#include "ArchiveServer.h"

#include "TempDir.h"

#include <QtCore/qfile.h>

#include <gtest/gtest.h>
#include <zip.h>

namespace testsupport {

QByteArray zipOf(const std::vector<std::pair<std::string, QByteArray>>& entries)
{
    const TempDir dir;
    const std::string path = dir.file("archive.zip");
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(zip, nullptr);
    if (!zip)
        return {};
    for (const auto& [name, bytes] : entries) {
        // The final 0 leaves the bytes owned by the caller. libzip reads them only in zip_close,
        // so the entries must outlive that call, and the file can be read back only after it.
        zip_source_t* source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        EXPECT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    EXPECT_EQ(zip_close(zip), 0);
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ArchiveServer::ArchiveServer(std::string path, LoopbackHttpServer::Scheme scheme)
    : m_server(scheme), m_path(std::move(path))
{
    m_server.server().Get(m_path, [this](const httplib::Request& request, httplib::Response& reply) {
        std::lock_guard lock(m_mutex);
        // httplib sends HEAD requests to the Get handler too, so the two are told apart here. A
        // HEAD told to fail is still counted.
        if (request.method == "HEAD") {
            ++m_heads;
            if (m_headFails) {
                reply.status = 500;
                return;
            }
            // The count already includes this request: with wrongHeads = 2, the first and second
            // HEAD report one byte too many and the third the true length.
            const size_t length = m_archive.size() + (m_heads <= m_wrongHeads ? 1 : 0);
            reply.set_content(std::string(length, 'x'), "application/zip");
            return;
        }
        ++m_gets;
        reply.set_content(m_archive, "application/zip");
    });
    m_server.server().Get(m_path + ".sig", [this](const httplib::Request&, httplib::Response& reply) {
        std::lock_guard lock(m_mutex);
        ++m_signatureGets;
        if (!m_signature) {
            reply.status = 404;
            return;
        }
        reply.set_content(*m_signature, "application/octet-stream");
    });
}

void ArchiveServer::setSignature(std::optional<QByteArray> signature)
{
    std::lock_guard lock(m_mutex);
    m_signature = signature ? std::optional<std::string>(signature->toStdString()) : std::nullopt;
}

int ArchiveServer::signatureGets()
{
    std::lock_guard lock(m_mutex);
    return m_signatureGets;
}

void ArchiveServer::start(const QByteArray& archive, int wrongHeads, bool headFails)
{
    {
        // The lock ends before the server starts. The counts are not reset here.
        std::lock_guard lock(m_mutex);
        m_archive = archive.toStdString();
        m_wrongHeads = wrongHeads;
        m_headFails = headFails;
    }
    m_server.start();
}

QString ArchiveServer::url() const
{
    return url(m_path);
}

QString ArchiveServer::url(const std::string& path) const
{
    return QString::fromStdString(m_server.url(path));
}

int ArchiveServer::gets()
{
    std::lock_guard lock(m_mutex);
    return m_gets;
}

int ArchiveServer::heads()
{
    std::lock_guard lock(m_mutex);
    return m_heads;
}

} // namespace testsupport
