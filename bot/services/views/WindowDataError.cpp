#include "services/views/WindowDataError.h"

#include "services/views/UiBridge.h"

void showWindowDataError()
{
    uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                          QStringLiteral("Ошибка данных"), UiBridge::Icon::Error);
}
