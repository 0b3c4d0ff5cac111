#pragma once
// Sealing of short secrets kept at rest (the exchanges' API keys in the local database): AES-256-GCM under a key of
// this machine and user, a fresh 12-byte nonce per value, stored as "enc1:" + base64 of nonce, ciphertext and the
// 16-byte tag. A 64-character secret seals into 129 characters.
//
// The key: 32 random bytes in the file "seal.key" of $XDG_CONFIG_HOME/Korvex (else ~/.config/Korvex), file mode
// 0600 in a folder 0700, never in the program folder, so no copy, archive or restore of the database carries it.
// Only seal() creates it; of two processes creating it at once, the second uses the first one's file. A key file of
// the wrong size, not a plain file, not the user's own or open to others is refused, never replaced.
//
// Any thread; the functions keep no state besides the folder override.

#include <QtCore/qstring.h>

namespace platform {

inline constexpr QStringView SealMark = u"enc1:";

enum class SealStatus {
    Ok,
    NoKey,       // open(): there is no key file (another machine's value, or a new user)
    KeyRefused,  // the key file is of the wrong size or kind, or open to others
    KeyFailed,   // the key file or its folder could not be read or made
    DoesNotOpen, // open(): the value is not one this key sealed (another machine's key) or is damaged
};

struct SealResult
{
    SealStatus status = SealStatus::Ok;
    QString text;    // the sealed value (seal) or the plain text (open); empty unless Ok
    QString problem; // for a log line: the key file's path and what is wrong; never the value
};

// True when the value carries the mark "enc1:".
bool isSealed(QStringView value);

// Seals `plain` (UTF-8), creating the key when there is none.
SealResult seal(const QString& plain);
// Opens a sealed value; a value without the mark comes back unchanged (Ok). Never creates the key.
SealResult open(const QString& value);

// The key's folder: the override when set, else $XDG_CONFIG_HOME/Korvex, else ~/.config/Korvex.
QString sealKeyFolder();
// Tests point the folder at a temp folder; the empty text restores the rule above.
void setSealKeyFolder(const QString& folder);

} // namespace platform
