#pragma once
// Key filters of the edits of the configuration windows: each family lets its keys and Backspace through and
// swallows every other character, so that what the edit holds always converts. GUI thread only.

#include <QtCore/qstringview.h>

class QLineEdit;

namespace settingskit {

enum class KeyFamily {
    Digits,  // "0" to "9"
    Decimal, // digits and one separator, "," or "."
    Latin,   // "A" to "Z" and "a" to "z"
};

// Whether clipboard shortcuts and other keys with Ctrl work in the edit (Pass) or do nothing (Swallow).
enum class ControlKeys { Pass, Swallow };

// Installs the family's filter on the edit. A typed key or a pasted text that would leave a text outside the family
// is refused whole; `maxLength` above 0 also limits the edit's length. Navigation keys, Delete, Enter and Esc pass.
void installKeyFilter(QLineEdit* edit, KeyFamily family, ControlKeys controlKeys = ControlKeys::Pass,
                      int maxLength = 0);

// Whether a whole text belongs to the family (the empty text does).
bool admits(KeyFamily family, QStringView text);

} // namespace settingskit
