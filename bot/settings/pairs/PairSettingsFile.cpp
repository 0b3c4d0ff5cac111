/*
 * Converts lists of text lines to file bytes and back, and moves those bytes to and from disk.
 * Saving and loading both go through the same encoder and decoder.
 */
#include "settings/pairs/PairSettingsFile.h"

#include "platform/Cp1251.h"

#include <QtCore/qfile.h>
#include <QtCore/qsavefile.h>

namespace pairsettings {

namespace {

constexpr char Utf8Mark[] = "\xEF\xBB\xBF";
constexpr qsizetype Utf8MarkSize = 3;

} // namespace

QByteArray encodeLines(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += codec::toCp1251(line);
        bytes += "\r\n";
    }
    return bytes;
}

QStringList decodeLines(QByteArrayView bytes)
{
    const bool utf8 = bytes.startsWith(QByteArrayView(Utf8Mark, Utf8MarkSize));
    const QString text = utf8 ? QString::fromUtf8(bytes.sliced(Utf8MarkSize)) : codec::fromCp1251(bytes);
    // The bytes of "a" CR LF "b" CR LF split into "a" with its CR, "b" with its CR and an empty
    // piece; the last goes and the loop cuts the CRs.
    QStringList lines = text.split(u'\n');
    // The line break after the last line ends it; it does not start an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

bool saveLinesToFile(const QString& path, const QStringList& lines)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so each early
    // return keeps the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = encodeLines(lines);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QStringList> loadLinesFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so only the error state tells a broken
    // read from an empty file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return decodeLines(bytes);
}

} // namespace pairsettings
