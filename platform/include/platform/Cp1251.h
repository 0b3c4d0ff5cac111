#pragma once
// The one windows-1251 codec of the program: conf.conf, logs, export files, web pages and the texts bound into
// WIN1251 database columns all go through it. Pure functions over constant tables: any thread, no lock.

#include <QtCore/qbytearray.h>
#include <QtCore/qstring.h>

namespace codec {

// A character that windows-1251 lacks becomes one "?" (a surrogate pair too), as an ANSI conversion does.
QByteArray toCp1251(QStringView text);

// Lossless: every byte has a character. The one unassigned byte 0x98 becomes U+0098 and encodes back to 0x98.
QString fromCp1251(QByteArrayView bytes);

// The text as it comes back after a trip through windows-1251: unmappable characters turned into "?".
QString representableInCp1251(QStringView text);

} // namespace codec
