#pragma once
// The remote service database of the data module (DBASERemote_BD): the connection with its primary and fallback
// address ([core] RemoteBDPrimary, RemoteBDFallback: host:path or a local path; RemoteBDUser, RemoteBDPassword),
// and the service settings read from it once at start-up into the globals of Globals.h and TAServiceAddress,
// TAServiceKey. Pump threads and the settings window connect at any time: the connecting steps run under one
// mutex, which callers never take while they hold a transaction lock.

// True when DBASERemote_BD is connected afterwards: already, or to the primary, or else to the fallback address.
// Logs one line when neither can be reached, or when no address is set (then nothing is tried).
bool ConnectServerBD();

// Start-up: waits for the Internet, connects (a connection to the primary writes the monitor heartbeat, a failed
// one tries the fallback and tells the start-up window), reads DISABLEBIRZA, VERSION and TA, disconnects. A failing
// select takes the database-error path and ends the reading with the connection open; the globals not yet read
// keep their values, and so does a global whose column is Null where that rule applies. Once read, the new-version
// label shows or hides (UpdateNewVersionLabel).
void LoadServiceSettings();
