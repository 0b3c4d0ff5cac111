#pragma once
// Addresses go into logs and into RequestErrorURL only in this form. Pure function: any thread.

#include <QtCore/qstring.h>

namespace http {

// The address with its secrets replaced by "***": the values of query (and fragment) parameters whose names speak
// of keys, signatures, secrets, tokens, passwords or authorisation (key, apikey, access_key, sign, signature,
// secret, token, password, auth ...; letter case, "-", "_" and "." ignored), a path segment "bot<id>:<token>" (the
// Telegram Bot API) and the user information before "@". Everything else stays as it was written.
QString redactUrl(const QString& url);

} // namespace http
