#pragma once
// The manual stop-loss dialog apart from its widgets: the pair's texts it shows, the amount and the activation
// prices it computes, the buy-order search, and the save with its checks. A sell order that stands on the exchange
// without a bought order in the bookkeeping gets one ORDERBUY row describing its purchase; the trading run then
// treats it like its own. GUI thread (the window's query pairs); boxes go through the UiBridge.

#include <QtCore/qlist.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <functional>
#include <optional>

namespace manualstoploss {

// The pair's settings as the dialog shows them: the stop loss ("N%", "<fixed price> <base>" or "null"; with both a
// percent and a fixed price set, the fixed price, from which the stop-loss price is taken), the trailing-stop step
// ("N%" or "null"), the profit percent with ".", and whether the pair may activate a short.
struct PairTexts
{
    QString stopLoss;
    QString trailingStop;
    QString profit;
    bool shortEnabled = false;
};
PairTexts readPairTexts(const QString& pair, const QString& birza, const QString& base);

// quantity x price with eight decimals and "."; empty when either is empty or no number.
QString ManualStopLossAddAmount(const QString& quantity, const QString& price);

// The activation group's three texts. shortInfo is empty when it stays as it was (the short box ticked and no price).
struct ActivationInput
{
    QString quantity{};
    QString price{};
    QString stopLoss{};     // PairTexts::stopLoss
    QString trailingStop{}; // PairTexts::trailingStop
    QString profit{};       // PairTexts::profit
    double fee = 0;         // KomissiyaBirza
    bool shortTicked = false;
    QString pair{};
    QString birza{};
    QString base{}; // the currency after every price
};
struct Activation
{
    QString trailingStop;
    QString stopLoss;
    std::optional<QString> shortInfo;
};
Activation ManualStopLossAddActivationInfo(const ActivationInput& input);

// The buy orders of the pair that the search grid offers, newest first, every column of ORDERBUY; exchange and pair
// are parameters. Empty after a failure (window variant of the database-error path).
struct FoundOrders
{
    QStringList columns;
    QList<QStringList> rows;
};
FoundOrders ManualStopLossAddFindOrderBuy(const QString& pair, const QString& birza);

// The insert of the new row (the later order-edit routines): "Успех", or a text holding "ОШИБКА". The manual order
// edits' insert unless a test installs a fake.
using InsertHook = std::function<QString(const QString& orderIdBuy, const QString& orderIdSell, const QString& quantity,
                                         const QString& price, const QString& buyAmount, const QString& sellAmount,
                                         const QString& pair, const QString& birza)>;
void setInsertHook(InsertHook hook);

// Everything the save reads from the dialog.
struct SaveInput
{
    QString pair{};
    QString base{};
    QString orderIdSell{};
    QString amountSells{};
    double maxQuantity = 0;
    QString stopLossShown{};     // lblStopLoss
    QString trailingStopShown{}; // lblTrailingStop
    bool shortTicked = false;
    bool noOrderId = false;
    QString orderIdBuy{}; // edtOrderBuy
    QString quantity{};
    QString price{};
    QString summaAmount{};
    QString birza{};
};
enum class SaveEnd { Refused, Declined, Failed, Saved };
struct SaveResult
{
    SaveEnd end = SaveEnd::Refused;
    QString orderIdBuy; // the dialog's OrderIDBuy once step 8 ran
    QString price;      // the dialog's Price once step 7 ran
};
// The seven checks, the insert and the messages; `refresh` runs the grid's refresh after a save while stopped.
SaveResult save(const SaveInput& input, const std::function<void()>& refresh);

} // namespace manualstoploss
