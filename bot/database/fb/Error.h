#pragma once
// The one exception type of the database layer, and the one for a field that does not convert to the type asked.
// Plain values: any thread.

#include <QtCore/qstring.h>

#include <stdexcept>

namespace fb {

// A database failure. message() is the engine's text as it reports it, one line per status entry, each line ended
// by CR LF, so a routine tag appended to it starts on a line of its own; the layer's own failures (no connection,
// no active transaction, an unknown parameter) use the same form.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& message, long gdsCode = 0, int sqlCode = 0);

    const QString& message() const noexcept { return m_message; }
    // The engine's first error code (isc_...) and SQLCODE; 0 for the layer's own failures.
    long gdsCode() const noexcept { return m_gdsCode; }
    int sqlCode() const noexcept { return m_sqlCode; }

private:
    QString m_message;
    long m_gdsCode;
    int m_sqlCode;
};

// A stored value read as a type it does not convert to (letters read as an integer). Not a database failure: it
// passes to the caller of the reader.
class ConversionError : public std::runtime_error
{
public:
    explicit ConversionError(const QString& message);
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace fb
