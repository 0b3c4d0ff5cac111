#pragma once
// The signed query to the technical-analysis service. Any thread.

#include <QtCore/qstring.h>

#include <optional>

#include "services/Guarded.h"
#include "services/http/Request.h"

// The service's address (full HTTPS address without query) and access key, read from the remote service
// database at start-up. The key is a secret: it never reaches a log.
extern Guarded<QString> TAServiceAddress;
extern Guarded<QString> TAServiceKey;

namespace http {

// "yyyymmddhhnnss" of a date-time text in the program's format ("dd.MM.yyyy H:mm:ss"); empty when it does not parse.
std::optional<QString> taStamp(const QString& timeText);
// Lower-case hex SHA-256 of the UTF-8 bytes of key followed by stamp.
QString taRequestId(const QString& key, const QString& stamp);
// address?id=..&key=<stamp>&boundaryTA=..&exchange=.., the two passed values percent-encoded.
QString taQueryUrl(const QString& address, const QString& id, const QString& stamp, const QString& boundaryTA,
                   const QString& exchange);

} // namespace http

// The service's reply for the exchange at the time TimeText (the exchange time TimeBirza); "" after a failure,
// which sets the request-error state (RequestErrorURL then holds the bare service address). A TimeText that is
// no date-time fails the call without a request. `outcome`, when given, receives this call's own result.
QString GetResponceToServerTA(const QString& TimeText, const QString& BoundaryTA, const QString& Exchange,
                              http::RequestOutcome* outcome = nullptr);
