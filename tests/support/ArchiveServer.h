#pragma once
// A download server of one zip archive for tests: GET gives the archive, HEAD its length (the first `wrongHeads`
// answers one byte too long, or a failure), the archive's address + ".sig" its detached signature when one is set
// (404 otherwise), and every request is counted. Server threads and the test thread: one
// mutex guards the archive and the counts.

#include "LoopbackHttpServer.h"

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A zip archive of these entries (names as given, folders and ".." included), in memory.
QByteArray zipOf(const std::vector<std::pair<std::string, QByteArray>>& entries);

class ArchiveServer
{
public:
    // Serves the archive at `path` (e.g. "/Korvex_new.zip").
    explicit ArchiveServer(std::string path, LoopbackHttpServer::Scheme scheme = LoopbackHttpServer::Scheme::Https);

    void start(const QByteArray& archive, int wrongHeads = 0, bool headFails = false);
    // The bytes served at the archive's address + ".sig"; none: 404.
    void setSignature(std::optional<QByteArray> signature);
    // The archive's address, or another path of the server.
    QString url() const;
    QString url(const std::string& path) const;
    int gets();
    int heads();
    int signatureGets();

private:
    LoopbackHttpServer m_server;
    std::string m_path;
    std::mutex m_mutex;
    std::string m_archive;
    int m_wrongHeads = 0;
    bool m_headFails = false;
    int m_gets = 0;
    int m_heads = 0;
    std::optional<std::string> m_signature;
    int m_signatureGets = 0;
};

} // namespace testsupport
