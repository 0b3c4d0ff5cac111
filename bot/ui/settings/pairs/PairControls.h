#pragma once
// What the two pair windows (the pair window and the running-pair editor) share on their controls: the pair's last
// buy beside the price limit, the trailing-stop box's handler, and the names and captions of the notification
// boxes. GUI thread only.

#include <QtCore/qstring.h>

#include "settings/pairs/PairRecordForm.h"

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

// [core] ProcentFirstTrailingStop is "0": each pair stores its own break-even percent.
bool ownFirstTrailingPercent();

// The controls both pair windows have, read into the save's snapshot; the pair, the exchange, the strategy kind and
// the controls of one window only are the caller's.
template <typename Window> void readSharedControls(const Window& w, pairrecord::ControlsSnapshot& c)
{
    c.depoProcent = w.edtDepoProcent->text();
    c.depo = w.edtDepo->text();
    c.agressiveMinutes = w.SPPriceValueStrategyAgressive->value();
    c.agressiveStakan = w.chkboxStategyAgressiveStakan->isChecked();
    c.umerennayaMinutes = w.SPPriceValueStrategyUmerennaya->value();
    c.maxProfitBuy = w.edtMaxProfitBuy->text();
    c.maxProfitSell = w.edtMaxProfitSell->text();
    c.maxProfitTime = w.SPMaxProfitTime->value();
    c.procentSell = w.edtRaznicaCeni->text();
    c.procentSellAuto = w.chkboxRaznicaCeni->isChecked();
    c.procentBuy = w.edtProcentBuy->text();
    c.procentBuyAuto = w.chkboxProcentBuy->isChecked();
    c.holdBuy = w.SpinHold->value();
    c.notHoldOrderBuy = w.chkboxNotHoldOrderBuy->isChecked();
    c.notHoldOrderSell = w.chkboxNotHoldOrderSell->isChecked();
    c.stakanMin = w.chkboxNotHoldOrderBuyMinProcent->isChecked();
    c.stakanMinProcent = w.edtNotHoldOrderBuyProcent->text();
    c.notBuy = w.chkboxNotBuy->isChecked();
    c.notBuyAfterSell = w.chkboxNotBuyAfterSell->isChecked();
    c.autoBuyFreez = w.chkboxAutoBuyFreez->isChecked();
    c.autoBuyFreezProcentDown = w.edtAutoBuyFreezProcentDown->text();
    c.autoBuyFreezProcentUp = w.edtAutoBuyFreezProcentUp->text();
    c.autoBuyFreezTimeDown = w.SPAutoBuyFreezPeriodDown->value();
    c.autoBuyFreezTimeUp = w.SPAutoBuyFreezPeriodUp->value();
    c.autoBuyFreezTime = w.chkboxAutoBuyFreezTime->isChecked();
    c.autoBuyFreezPeriodTime = w.SPAutoBuyFreezPeriodTime->value();
    c.priceBuyHigh = w.chkboxPriceBuyHigh->isChecked();
    c.priceBuyHighText = w.edtPriceBuyHigh->text();
    c.allowHighProfit = w.chkboxAllowHighProfit->isChecked();
    c.trailingStop = w.chkboxTrailingStop->isChecked();
    c.porogTrailingStop = w.edtPorogTrailingStop->text();
    c.ownFirstTrailingPercent = ownFirstTrailingPercent();
    c.procentFirstTrailingStop = w.edtProcentFirstTrailingStop->text();
    for (std::size_t i = 0; i < 9; ++i) {
        c.vk[i] = w.vk[i]->isChecked();
        c.telegram[i] = w.telegram[i]->isChecked();
    }
    c.tralingActivShort = w.chkboxEnableTralingActivShort->isChecked();
    c.zashitaCeni = w.chkboxZashitaCeni->isChecked();
    c.zashitaCeniProcent = w.edtZashitaCeni->text();
    c.zashitaCeniCount = w.SPEditCountZashitaCeni->value();
}

} // namespace settingskit
