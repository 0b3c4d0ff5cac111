/*
 * Tests the running flag and then the order-count line, and shows the box for whichever refuses,
 * so the caller only has to act on the result.
 */
#include "trading/commands/MainCommands.h"

#include <QtCore/qstring.h>

#include "services/Globals.h"
#include "services/views/UiBridge.h"
#include "trading/prices/CurrentPriceWindow.h"

namespace maincommands {

bool pairWindowAllowed()
{
    // A cleared flag is not enough by itself: after Stop it can already be false while the trading
    // thread is still finishing.
    if (BotRunning.load()) {
        uiBridge().messageBox(QStringLiteral("Для данного действия остановите бот\r\rЧтобы изменить настройки при "
                                             "работающем боте нажмите на нужную пару в окне текущих цен"),
                              QStringLiteral("Ошибка"), UiBridge::Icon::Error);
        return false;
    }
    // After Stop the trading thread resets the order-count line once it has finished.
    if (!ordersCountLineStopped()) {
        uiBridge().messageBox(QStringLiteral("Бот останавливается, подождите..."), QStringLiteral("Информация"),
                              UiBridge::Icon::Information);
        return false;
    }
    return true;
}

} // namespace maincommands
