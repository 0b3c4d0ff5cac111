#pragma once
// Binance's requests. Its unsigned GET reports an error status as GetResponceToServer does: the status line and the
// body in RequestErrorText, an "ОШИБКА API: " line unless the server answered "Internal Server Error". Any thread.

#include <QtCore/qstring.h>

namespace http {
struct RequestOutcome;
}

// The body of a GET of the public address URL (an endpoint-table entry plus its query), "" after a failure.
// `outcome`, when given, receives this call's own result.
QString GetResponceToServerBINANCE(const QString& URL, http::RequestOutcome* outcome = nullptr);
