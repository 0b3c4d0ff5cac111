/*
 * Shows a fixed error box that sends the user to the log for details.
 */
#include "services/WindowDataError.h"

#include "services/UiBridge.h"

void showWindowDataError()
{
    uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                          QStringLiteral("Ошибка данных"), UiBridge::Icon::Error);
}
