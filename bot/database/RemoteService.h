#pragma once

#include <QtCore/qstring.h>
// The remote service database of the data module (DBASERemote_BD): the connection with its primary and fallback
// address ([core] RemoteBDPrimary, RemoteBDFallback: host:path or a local path; RemoteBDUser, RemoteBDPassword),
// and the service settings read from it once at start-up into the globals of Globals.h and TAServiceAddress,
// TAServiceKey. Pump threads and the settings window connect at any time: the connecting steps run under one
// mutex, which callers never take while they hold a transaction lock.

// True when DBASERemote_BD is connected afterwards: already, or to the primary, or else to the fallback address.
// Logs one line when neither can be reached, or one plain line (no error: an installation may run without the
// service) when no address is set (then nothing is tried).
bool ConnectServerBD();

// Whether an address of the remote service is set ([core] RemoteBDPrimary or RemoteBDFallback).
bool remoteServiceConfigured();

// Start-up: waits for the Internet, connects (a connection to the primary writes the monitor heartbeat, a failed
// one tries the fallback and tells the start-up window), reads DISABLEBIRZA, VERSION and TA, disconnects. A failing
// select takes the database-error path and ends the reading with the connection open; the globals not yet read
// keep their values, and so does a global whose column is Null where that rule applies. TelegramCommandAllowed
// follows this installation's record (off on a server without the table). Once read, the new-version
// label shows or hides (UpdateNewVersionLabel).
void LoadServiceSettings();

// Closes DBASERemote_BD when it is open, under the connecting mutex.
void DisconnectServerBD();

// This installation's key in the remote service database: a random id made once and kept in [core]
// InstallationKey. Nothing of the machine or of the API keys goes into it.
QString InstallationKey();

// The remote table of installations: one record per installation key, with the Telegram user (lower case, no "@")
// allowed to send commands, or NULL.
namespace remoteservice {
inline constexpr QStringView InstallationsTable = u"INSTALLATIONS";

// The permission of `userName` to send Telegram commands, stored in the installation's record: "add" stores the
// name (lower case, every "@" removed) and sets TelegramCommandAllowed; "del" clears the name this installation
// holds in every record that holds it (in this record alone when it holds none) and clears the flag. Connects and
// always disconnects. False when the server cannot be reached (logged), a statement fails (the database-error
// path) or the operation is neither.
bool setTelegramCommandPermission(const QString& operation, const QString& userName);
} // namespace remoteservice
