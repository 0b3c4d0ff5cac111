#pragma once
// The exchanges' API keys in table API (K the key, S the secret, one row per exchange), kept sealed at rest
// (platform/Seal.h): the readers return the opened text, writers store what SealApiValue gives.
//
// A sealed value that does not open here (sealed on another machine, or the key file is gone) reads as the empty
// text and the main log says once per exchange and run that the keys must be entered again; a value without the
// mark (an older database) comes back as it stands. A refused or unreadable key file is logged once per run.
// No key or secret is ever logged. Any thread.

#include <QtCore/qstring.h>

#include <optional>

QString GetAPIKey(const QString& birza);
QString GetAPISecret(const QString& birza);

// The sealed form to store for a key or secret the user entered; none when the key file cannot be made or read
// (logged), so the caller stores nothing rather than the plain text. The empty text stays empty.
std::optional<QString> SealApiValue(const QString& plain);
