#pragma once
// Log lines of a failed statement: a summary exactly, a detail line by its beginning and the tag after the engine's
// message (the message itself is the engine's and varies).

#include "LogAssert.h"

#include <QtCore/qstringlist.h>

namespace tradingtest {

inline QString summaryLine(const QString& prefix)
{
    return prefix + QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");
}

// "beginning|tag": see testsupport::expectFailureLines.
inline QString detailLine(const QString& prefix, const QString& tag)
{
    return prefix + QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: ") + u'|' + tag;
}

} // namespace tradingtest
