#pragma once
// Kuna's requests. Its unsigned GET reports an error status by the status line alone and asks at start-up whether
// to go on (exchanges::publicGet). Any thread.

#include <QtCore/qstring.h>

namespace http {
struct RequestOutcome;
}

// The body of a GET of the public address URL (an endpoint-table entry plus its query), "" after a failure.
// `outcome`, when given, receives this call's own result.
QString GetResponceToServerKUNA(const QString& URL, http::RequestOutcome* outcome = nullptr);
