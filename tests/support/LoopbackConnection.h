#pragma once
// Client connections to a server on 127.0.0.1 from a chosen loopback address of this machine (127.0.0.1,
// 127.0.0.2, ...), so that a test can speak as several peers; and whether the server has closed one.

#include <string>

namespace testsupport {

// A connected socket from `source` to 127.0.0.1:`port`; -1 when it could not be made.
int connectFrom(const std::string& source, int port);

// Whether the server closed the connection: an end of stream or a reset waits to be read. Never blocks.
bool closedByServer(int socket);

} // namespace testsupport
