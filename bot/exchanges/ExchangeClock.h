#pragma once
// The exchange clock and the nonce made from it. TimeBirza holds the exchange's UTC wall time; it is read from a
// public source of the exchange, moved on every second by the clock thread between synchronisations, and every
// nonce derives from it. Any thread: TimeBirza and its synchronisation point change together under the lock of
// TimeBirzaClock; LastNonce moves by one compare-and-store per nonce, so nonces rise strictly across threads.

#include <QtCore/qstring.h>

// The time readers: the exchange's time as "dd.MM.yyyy H:mm:ss". The unsigned readers resend a failed read through
// the API resend loop; when they give up, the empty answer cannot be read and numbers::NumberFormatError reaches the
// caller. EXMO's reader tries once and answers "" when it has no time.
QString GetTimeToServerEXMO();
QString GetTimeToServerBINANCE();
QString GetTimeToServerYOBIT();
QString GetTimeToServerHITBTC();
QString GetTimeToServerKUNA();

// Reads the time of the named exchange into TimeBirza; true when it became the synchronisation point (it is later
// than the previous time, or the bot is stopped and a time came). A name outside the five gives an empty time. A
// read the program's end cut leaves TimeBirza as it was and answers false.
bool UpdateTimeBirza(const QString& birzaName);

// The next nonce of the active exchange ("BINANCE" when none is set) for the time text the caller passes
// (TimeBirza): Unix seconds + "000", YoBit's seconds alone, above every nonce handed out before. When the time is
// empty, or the last request failed with the exchange's clock error, it waits NonceResync and synchronises first;
// a time that still cannot be read throws numbers::NumberFormatError. "" for an exchange outside the five.
// YoBit's nonces also stay above every nonce of the key that an earlier run stored (API_NONCE, a block ahead of
// use, once the local database is connected); its nonce refusal raises them instead of reading the clock, and a
// nonce more than a minute ahead of the clock waits a second before it is handed out.
QString GetNonceBirza(const QString& timeText);

namespace exchanges {

// Tests: a new run of the program, the nonces held in memory forgotten (the stored ones stay).
void forgetNonces();

// The clock thread's tick: while TimeBirza is not empty, TimeBirza := the synchronisation time + the seconds counted
// since, and one more second is counted. Returns the new TimeBirza ("" while it is empty).
QString advanceTimeBirza();

} // namespace exchanges
