#pragma once
// A test's text literal as a QString, Cyrillic included: S(u"текст").

#include <QtCore/qstring.h>

namespace testsupport {

inline QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

} // namespace testsupport
