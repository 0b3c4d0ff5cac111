#pragma once
// API_NONCE: per exchange and key, the nonce up to which the program may have signed requests. It is written
// before a nonce above it is used, so that no later run (after an exit or a crash) sends a nonce the exchange has
// taken already. The key is stored as its SHA-256 only. Any thread, on the nonce reserve's own pair.

#include <QtCore/qglobal.h>
#include <QtCore/qstring.h>

#include <optional>

// The hex SHA-256 of an API key, the form in which the table names it.
QString nonceKeyHash(const QString& apiKey);

// The stored reserve of the exchange's key: 0 without a row; none after a failure (reported) or without a connected
// local database.
std::optional<qint64> GetNonceReserve(const QString& birza, const QString& keyHash);
// Stores the reserve, committed; false after a failure (reported) or without a connected local database.
bool SetNonceReserve(const QString& birza, const QString& keyHash, qint64 upTo);
