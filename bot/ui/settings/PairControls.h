#pragma once
// What the two pair windows (the pair window and the running-pair editor) share on their controls: the pair's last
// buy beside the price limit, the trailing-stop box's handler, and the names and captions of the notification
// boxes. GUI thread only.

#include <QtCore/qstring.h>

class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace settingskit {

// The pair's last buy: the static text's caption and hint, shown or hidden, and the price-limit edit's hint
// extended by the difference between the last buy and the current price. A pair without a buy hides the text; a
// failed read (its box shown) leaves both controls as they were.
void showLastOrderBuy(QLabel* text, QLineEdit* priceBuyHigh, const QString& pair, const QString& exchange);

// The controls the trailing-stop box governs; `emulation` is the pair window's calculator button (none elsewhere).
struct TrailingStopControls
{
    QCheckBox* box;
    QLineEdit* porog;
    QLabel* lblPorog;
    QLabel* lblFirst;
    QLineEdit* first;
    QLabel* stFirst;
    QLabel* info;
    QCheckBox* shortToLong;
    QWidget* emulation = nullptr;
};
// Reads [core] ProcentFirstTrailingStop: "0" lets the pair keep its own break-even percent, any other value is the
// common one shown in `info` ("общий " + value + " %") in place of the pair's edit.
void trailingStopClick(const TrailingStopControls& c);

// The master box of a notification channel and its eight event boxes, in the order of the pair columns.
inline constexpr const char* VkBoxNames[9] = {
    "chkboxVKNotification", "chkboxVKOrderBuy",     "chkboxVKOrderSell",    "chkboxVKStopLoss",
    "chkboxVKTrailingStop", "chkboxVKShortEnabled", "chkboxVKShortDisable", "chkboxVKActiveShortTrailing",
    "chkboxVKPriceLimit"};
inline constexpr const char* TelegramBoxNames[9] = {"chkboxTelegramNotification", "chkboxTelegramOrderBuy",
                                                    "chkboxTelegramOrderSell",    "chkboxTelegramStopLoss",
                                                    "chkboxTelegramTrailingStop", "chkboxTelegramShortEnabled",
                                                    "chkboxTelegramShortDisable", "chkboxTelegramActiveShortTrailing",
                                                    "chkboxTelegramPriceLimit"};
// The eight event boxes' captions (index 0, the master box, has its own per channel).
inline constexpr const char16_t* NotificationEventCaptions[9] = {
    u"",
    u"Куплен ордер стоящий на покупке",
    u"Продан ордер стоящий на продаже",
    u"Сработал StopLoss",
    u"Сработал TrailingStop",
    u"Включился short",
    u"Отключился short",
    u"Short переключился в long",
    u"Достигнут лимит закупочной цены",
};

} // namespace settingskit
