#pragma once
// The commands of the open-orders grid's popup menu apart from their widgets: what a row click prepares (the
// items' captions and the fields of the dialogs), the market sale with its hand-over from the trading thread, and
// the refresh of the open orders from the exchange. The window calls these on the GUI thread inside a window
// command (services/views/WindowCommand.h); boxes go through the UiBridge.

#include <QtCore/qstring.h>

#include <array>
#include <functional>
#include <optional>

#include "trading/openorders/OpenOrdersGrid.h"

namespace gridcommands {

// The six items that a row click prepares, in the menu's order (then the separator N1 and UpdateOpenOrders).
enum Item { StopLossid1, ID1, ID2, N9, G1, B1, PreparedItemCount };
inline constexpr std::array<QStringView, PreparedItemCount> ItemNames = {u"StopLossid1", u"ID1", u"ID2",
                                                                         u"N9",          u"G1",  u"B1"};
// The captions before the first row click.
inline constexpr std::array<QStringView, PreparedItemCount> FormCaptions = {u"StopLoss или Short",
                                                                            u"Отмена ордера",
                                                                            u"Поднятие цены",
                                                                            u"Продажа по рынку",
                                                                            u"Переключение short в long",
                                                                            u"Редактирование StopLoss_Trailingstop"};
inline constexpr QStringView UpdateCaption = u"Обновить";

struct ItemState
{
    QString caption;
    bool enabled = false;
};

// What the preparation reads besides the row.
struct RowFacts
{
    QString exchange{};
    bool shortOrder = false;                  // the pair has an active short and the order belongs to its ladder
    double fee = 0;                           // KomissiyaBirza
    int stepDigits = 0;                       // the pair's quantity decimals
    bool pairTraded = false;                  // the pair is in SLValutnayaParaTrade
    std::optional<QString> shortToLongCell{}; // the price board's short-to-long cell of the pair, when it exists
};
RowFacts readRowFacts(const openordersgrid::Row& row, const QString& exchange);

// The fields of the manual stop-loss dialog that the row click sets.
struct StopLossAddFields
{
    QString pair{};
    QString base{};
    QString quote{};
    double maxQuantity = 0;
    QString maxQuantityText{}; // "0.00000000"
    QString maxCaption{};
    QString maxHint{};
    QString amountSells{}; // AMOUNT with ","
    QString orderIdSell{};
};
// The fields of the sell-price dialog and of the stop-loss and trailing-stop dialog.
struct EditSellFields
{
    QString orderIdSell, dateTimeSell, pair, countSell, priceSell, amountSell, numberBD;
    bool orderShort = false;
};
struct EditStopLossFields
{
    QString pair, quote, orderIdSell, dateTimeSell, countSell, priceSell, amountSell, numberBD, stopLoss, trailingStop;
};
struct CancelFields
{
    QString orderId, quantity, amount, base, quote;
};
struct SaleFields
{
    QString orderId, pair, quantity;
};

// The items after a row click, and the fields of the items it made available (the others keep their values).
struct Prepared
{
    std::array<ItemState, PreparedItemCount> items;
    std::optional<StopLossAddFields> stopLossAdd;
    std::optional<CancelFields> cancel;
    std::optional<EditSellFields> editSell;
    std::optional<SaleFields> sale;
    std::optional<QString> shortToLongPair;
    std::optional<EditStopLossFields> editStopLoss;
};
Prepared prepareRow(const openordersgrid::Row& row, const RowFacts& facts);

// The largest quantity the stop-loss dialog accepts for a sell of `quantity`: the fee added back on YOBIT, one
// step of the pair's quantity decimals on the other four while there is a fee.
double maxQuantity(double quantity, const QString& exchange, double fee, int stepDigits);

// ------------------------------------------------------------------ market sale

// The sale of the later order-edit routines: cancels the sell order, sells the quantity at market and books it;
// a text holding "ОШИБКА" when it failed. The manual order edits' sale unless a test installs a fake.
using MarketSellHook =
    std::function<QString(const QString& pair, const QString& birza, const QString& orderId, const QString& quantity)>;
void setMarketSellHook(MarketSellHook hook);

// The question of the sale, with its description when the order is held.
struct SaleQuestion
{
    QString text;
    bool withDescription = false;
};
struct SaleAnswer
{
    bool yes = false;
    bool freeze = true;
};
using SaleConfirm = std::function<SaleAnswer(const SaleQuestion& question)>;

enum class SaleEnd { Declined, NotParked, Failed, Sold };
// The whole sale of a prepared sell order on `birza`; `refresh` runs the grid's refresh when the bot is stopped.
// MarketSellEnabled is clear on every way out.
SaleEnd runMarketSale(const SaleFields& sale, const QString& birza, const SaleConfirm& confirm,
                      const std::function<void()>& refresh);

// ------------------------------------------------------------------ short to long

// Asks once (twice for a negative profit) and marks the pair's short for the switch; the box tells the outcome.
void runShortToLong(const QString& pair, const QString& birza);

// ------------------------------------------------------------------ refresh

struct RefreshSteps
{
    std::function<void(const QString& text)> label{}; // the small window's label
    std::function<void()> reloadGrid{};               // the grid's reload, its failure logged by the window
};
// Empties OPENORDERS of every exchange, reloads the grid and reads the exchange's open orders again (resending on
// the user's word), then, while the bot is stopped, the prices and balances.
void refreshOpenOrders(const QString& birza, const RefreshSteps& steps);

} // namespace gridcommands
