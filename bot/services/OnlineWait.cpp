#include "services/OnlineWait.h"

#include "services/Globals.h"
#include "services/Log.h"
#include "services/http/InternetCheck.h"

namespace services {

bool waitOnline()
{
    RequestError = false;
    InternetConnected();
    for (int recheck = 0; RequestError && recheck < MaxOnlineRechecks; ++recheck) {
        AddLog(QStringLiteral("ОШИБКА! Отправка повторного запроса. Ответ сервера: %1"), {RequestErrorText.get()});
        InternetConnected();
    }
    if (!RequestError)
        return true;
    AddLog(QStringLiteral("ОШИБКА! Проверка интернет подключения не удалась %1 раз подряд, запрос отправляется без "
                          "нее. Ответ сервера: %2"),
           {QString::number(MaxOnlineRechecks + 1), RequestErrorText.get()});
    return false;
}

} // namespace services
