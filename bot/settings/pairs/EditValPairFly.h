#pragma once
// The running-pair editor's decisions that need no widget: how a pair's row of VALUTNAYAPARA becomes the editor's
// control states (the save turns the states back into the row), reading that row, the pair's last buy for the
// editor and the pair window, and which notification pages are configured.
// Any thread; the readers hold their query pair's lock for the routine.

#include <QtCore/qlist.h>
#include <QtCore/qstring.h>

#include <array>
#include <optional>

#include "settings/pairs/PairStrategy.h"
#include "settings/pairs/SeveralPairRules.h"

namespace flyeditor {

// What the editor's controls show for a row. Texts are the edits' texts, numbers the spin edits' values; an
// optional enabled state is none where the filling leaves the control as it was.
struct FlyControls
{
    QString edtDepoProcent;
    QString edtDepo;
    bool chkboxRaznicaCeni = false; // "Авто" of the profit
    QString edtRaznicaCeni;
    bool raznicaCeniEnabled = true; // lblRaznicaCeni, edtRaznicaCeni
    bool chkboxProcentBuy = false;  // "Авто" of the buy percent
    QString edtProcentBuy;
    bool procentBuyEnabled = true;        // lblProcentBuy, edtProcentBuy
    std::optional<bool> autoBoxesEnabled; // chkboxProcentBuy, chkboxRaznicaCeni
    std::optional<StrategyKind> strategy; // the one visible strategy tab; none: no tab
    int SPPriceValueStrategyAgressive = 10;
    bool chkboxStategyAgressiveStakan = false;
    int SPPriceValueStrategyUmerennaya = 180;
    QString edtMaxProfitBuy = QStringLiteral("35");
    QString edtMaxProfitSell = QStringLiteral("10");
    int SPMaxProfitTime = 720;
    bool chkboxNotHoldOrderBuy = false;
    int SpinHold = 1;
    bool chkboxNotHoldOrderBuyMinProcent = false;
    QString edtNotHoldOrderBuyProcent;
    bool chkboxNotBuyAfterSell = false;
    bool chkboxNotBuy = false;
    std::optional<bool> autoBuyFreezEnabled; // chkboxAutoBuyFreez
    bool chkboxAutoBuyFreez = false;
    bool chkboxAutoBuyFreezTime = false;
    int SPAutoBuyFreezPeriodTime = 5;
    QString edtAutoBuyFreezProcentDown;
    int SPAutoBuyFreezPeriodDown = 30;
    QString edtAutoBuyFreezProcentUp;
    int SPAutoBuyFreezPeriodUp = 30;
    bool chkboxPriceBuyHigh = false;
    QString edtPriceBuyHigh;
    bool chkboxAllowHighProfit = false;
    // The master box and its eight event boxes, in the order of VkColumns / TelegramColumns.
    std::array<bool, 9> vk{};
    std::array<bool, 9> telegram{};
    bool chkboxZashitaCeni = false;
    QString edtZashitaCeni;
    int SPEditCountZashitaCeni = 1;
    bool shortToLongEnabled = false; // chkboxEnableTralingActivShort
    bool chkboxEnableTralingActivShort = false;
    bool chkboxTrailingStop = false;
    QString edtPorogTrailingStop;
    QString edtProcentFirstTrailingStop;

    friend bool operator==(const FlyControls&, const FlyControls&) = default;
};

inline constexpr std::array<PairColumn, 9> VkColumns = {PairColumn::VKENABLED,      PairColumn::VKORDERBUY,
                                                        PairColumn::VKORDERSELL,    PairColumn::VKSTOPLOSS,
                                                        PairColumn::VKTRAILINGSTOP, PairColumn::VKSHORTENABLED,
                                                        PairColumn::VKSHORTDISABLE, PairColumn::VKACTIVESHORTTRAILING,
                                                        PairColumn::VKPRICELIMIT};
inline constexpr std::array<PairColumn, 9> TelegramColumns = {
    PairColumn::TELENABLED,      PairColumn::TELORDERBUY,
    PairColumn::TELORDERSELL,    PairColumn::TELSTOPLOSS,
    PairColumn::TELTRAILINGSTOP, PairColumn::TELSHORTENABLED,
    PairColumn::TELSHORTDISABLE, PairColumn::TELACTIVESHORTTRAILING,
    PairColumn::TELPRICELIMIT};

// The controls of a row, with the spin columns the editor reads that hold no whole number: those show their design
// default, and `errorText` (empty when none was stored) names the pair and the columns for one error box.
struct FlyFill
{
    FlyControls controls;
    QList<severalpair::BadSpinColumn> bad;
    QString errorText;
};
FlyFill controlsOfRecord(const PairStrategyRecord& row);

// The pair's row of the exchange, read on QueryFormSelect. Failed: the database-error path has shown its box.
struct PairRowRead
{
    enum class Outcome { Found, Missing, Failed };
    Outcome outcome = Outcome::Failed;
    PairStrategyRecord row;
};
PairRowRead readPairRow(const QString& pair, const QString& exchange);
// The box text for a pair whose row is gone.
QString missingPairText(const QString& pair);

// The pair's last buy as the pair windows show it beside their price limit.
struct LastOrderBuy
{
    QString price;   // a market buy's price is amount / quantity, "0.00000000" with "."
    QString caption; // price + " " + quote
    QString hint; // "Цена покупки последнего ордера по " + pair + "\r\r" + date + " │ Куплено " ...
};
// From the stored texts of the newest ORDERBUY row of the pair.
LastOrderBuy lastOrderBuyOf(const QString& pair, const QString& date, const QString& quantity, const QString& price,
                            const QString& amount);
// The newest buy of the pair on the exchange (QueryFormSelect): `found` is none when the pair has none; `ok` is false
// after a failure, which has taken the database-error path with its box.
struct LastOrderBuyRead
{
    bool ok = false;
    std::optional<LastOrderBuy> found;
};
LastOrderBuyRead readLastOrderBuy(const QString& pair, const QString& exchange);

// Which notification channels are configured: SMS ([sms_notification] API_ID and Phone), VK ([vk_notification]
// VK_ID), Telegram ([telegram_notification] chat_id and username).
struct NotificationsSet
{
    bool sms = false;
    bool vk = false;
    bool telegram = false;
};
NotificationsSet configuredNotifications();

} // namespace flyeditor
