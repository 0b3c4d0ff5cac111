/*
 * Fills both exception types so that what() gives the message as UTF-8 bytes while message() keeps
 * the original QString.
 */
#include "database/fb/Error.h"

namespace fb {

Error::Error(const QString& message, long gdsCode, int sqlCode)
    : std::runtime_error(message.toStdString()), m_message(message), m_gdsCode(gdsCode), m_sqlCode(sqlCode)
{
}

ConversionError::ConversionError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
{
}

} // namespace fb
