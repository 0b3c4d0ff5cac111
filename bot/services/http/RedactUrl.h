#pragma once
// Outside texts go into logs, messages, windows and RequestErrorURL only in these forms. Any thread.

#include <QtCore/qstring.h>

namespace http {

// The address with its secrets replaced by "***": the values of query (and fragment) parameters whose names speak
// of keys, signatures, secrets, tokens, passwords, authorisation or Kuna's tonce (key, apikey, access_key, sign,
// signature, secret, token, password, auth, tonce ...; letter case, "-", "_" and "." ignored), a path segment
// "bot<id>:<token>" (the Telegram Bot API) and the user information before "@". Everything else stays as written.
// Pure function.
QString redactUrl(const QString& url);

// Any outside text (an exchange's answer, a request body, a header block, an error text quoting an address) with
// the same secrets masked wherever they stand: the values of such names in query strings and form bodies
// ("name=value"), JSON members ("name": value) and header-like lines ("Name: value"), the addresses in it as
// redactUrl leaves them, and the active account's API key and secret (BirzaAPIKey, BirzaAPISecret) wherever they
// occur; a key or secret under 6 characters is not looked for, so it cannot mask ordinary words.
QString redactSecrets(const QString& text);

} // namespace http
