#pragma once
// The checks of a pair strategy before it is saved: each reads the pair editor's snapshot of its controls and says
// "go on" (empty), a refusal (its box text) or a question to ask, so every pair editor runs the same checks with its
// own captions. `validatePairSettings` runs them all in their order for the pair settings window, asking through the
// window's dialogs. GUI thread (the dialogs); the checks themselves keep no state.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "services/views/UiBridge.h"
#include "settings/pairs/PairRecordForm.h"

namespace pairvalidation {

using Check = std::optional<QString>; // empty: go on; else the refusal's text

// A value of a filled edit that is no number; the refusal names the field.
class Unreadable : public std::runtime_error
{
public:
    Unreadable(QString field, QString text);
    QString refusal() const;

private:
    QString m_field, m_text;
};

struct Question
{
    QString text;
    QString caption = QStringLiteral("Уточнение");
    UiBridge::Icon icon = UiBridge::Icon::Question;
};

// A box with "Не показывать больше это сообщение" (or the remember-choice caption) under its text; `yesNo` off: OK.
struct Remembered
{
    QString text;
    QString caption;
    UiBridge::Icon icon = UiBridge::Icon::Information;
    bool yesNo = false;
    QString checkCaption;
    int height = 150;
    int checkTop = 100;
};

// The pair settings window's boxes and setting writes, each after the normal cursor is restored.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    virtual bool ask(const Question& question) = 0; // true: Yes
    virtual UiBridge::CheckedAnswer remembered(const Remembered& box) = 0;
    virtual void writeCoreSetting(QStringView key, QStringView value) = 0;
};

// What the window shows besides its edits.
struct WindowState
{
    bool pairLoaded = false;
    QStringList configured;           // ValPairListBD
    QString quoteCaption;             // STVal
    QString shortQuoteCaption;        // STValShort
    QString longDepoLabel;            // lblLongProcentValue
    bool exchangeNoticeHidden = true; // STPodderzkaBirzi
};

struct Outcome
{
    std::optional<QString> refusal; // the first refusal, for a box captioned `caption`
    bool declined = false;          // a question was answered No
    QString caption = QStringLiteral("Ошибка добавления");
    bool passed() const { return !refusal && !declined; }
};

// ------------------------------------------------------------------ the checks, in the window's order

// Exactly one of the two deposit edits is filled, with a number above 0 (one that is no number throws Unreadable).
Check checkDepositChoice(const pairrecord::ControlsSnapshot& c);
// A new pair's deposit percent with the other pairs of its quote currency stays within 100 %.
Check checkDepositPercentSum(const pairrecord::ControlsSnapshot& c, bool pairLoaded, const QString& quoteCaption);
// A stored pair's deposit percent as typed, in place of its stored one, with the other pairs of its quote currency
// stays within 100 %.
Check checkEditedDepositPercentSum(const pairrecord::ControlsSnapshot& c, const QString& quoteCaption);
// The long profit is given, and (when the fee check is on) it exceeds twice the exchange fee.
Check checkLongProfit(const pairrecord::ControlsSnapshot& c);
Check checkProfitAgainstFee(const pairrecord::ControlsSnapshot& c);
Check checkBuyPercent(const pairrecord::ControlsSnapshot& c);
// StopLoss takes exactly one of its values; on Binance the deposit must leave the StopLoss order above the minimum.
Check checkStopLoss(const pairrecord::ControlsSnapshot& c, const QString& longDepoLabel);
Check checkFreezeAfterSale(const pairrecord::ControlsSnapshot& c);
Check checkAutoUnfreezeValue(const pairrecord::ControlsSnapshot& c);
// An edited frozen pair whose automatic unfreeze the bot armed (a StopLoss fired): whether the matrix applies.
bool autoUnfreezeArmed(const pairrecord::ControlsSnapshot& c, bool pairLoaded);
std::optional<Question> trailingStopResetQuestion(const pairrecord::ControlsSnapshot& c, bool pairLoaded);
Check checkTrailingStop(const pairrecord::ControlsSnapshot& c);
Check checkShortFilled(const pairrecord::ControlsSnapshot& c);
std::optional<Question> shortKoefficientQuestion(const pairrecord::ControlsSnapshot& c);
Check checkShortBalance(const pairrecord::ControlsSnapshot& c);
Check checkShortFall(const pairrecord::ControlsSnapshot& c);
Check checkShortProfit(const pairrecord::ControlsSnapshot& c);
// Every level of the short's ladder reaches the exchange's minimum (EXMO, Binance, HitBTC and Kuna).
Check checkShortLadder(const pairrecord::ControlsSnapshot& c, const QString& shortQuoteCaption);
Check checkStakanMinimum(const pairrecord::ControlsSnapshot& c);
Check checkAutoFreezing(const pairrecord::ControlsSnapshot& c);
Check checkFirstSell(const pairrecord::ControlsSnapshot& c);
Check checkPriceBuyHigh(const pairrecord::ControlsSnapshot& c);
Check checkNotConfigured(const pairrecord::ControlsSnapshot& c, bool pairLoaded, const QStringList& configured);
Check checkMaxProfit(const pairrecord::ControlsSnapshot& c);
Check checkZashitaCeni(const pairrecord::ControlsSnapshot& c);
std::optional<Question> binanceFeeQuestion(const pairrecord::ControlsSnapshot& c, bool pairLoaded);

// Every check from the pair's choice to the Binance fee question, in order, with the questions and notices of the
// window and the settings they write. Fills the snapshot's percent-deposit figures, `keepAutoUnfreeze`, and unticks
// `freezOff` where the automatic-unfreeze answer says so (the window unticks its box after it).
Outcome validatePairSettings(pairrecord::ControlsSnapshot& c, const WindowState& window, Dialogs& dialogs);

// The running-pair editor's checks in its own order, with its questions and notices: fewer than the pair window's
// (only the columns it writes), the deposit total of a stored pair, two low-profit questions and the active-short
// refusal. Fills the snapshot's percent-deposit figures and `minimalPorog` (the editor's trailing minimum, "0.##").
// The refusals of the max-profit, trailing-stop and price-protection steps are captioned "Ошибка".
Outcome validateRunningPairEdit(pairrecord::ControlsSnapshot& c, const QString& quoteCaption, Dialogs& dialogs,
                                QString& minimalPorog);

// ------------------------------------------------------------------ the balance refresh before the checks

// One try of the exchange's balance request and parser at a time: each failure is logged with the server's answer
// and the address and `onFailure` runs; the first BalanceRefreshRetryMax failures wait 3000 ms, later ones ask
// `retry` (false ends it). True when the balances were read or the exchange has none to read.
inline constexpr int BalanceRefreshRetryMax = 3;
bool refreshBalancesAsking(const QString& birza, const std::function<void()>& onFailure,
                           const std::function<bool(const QString& errorText)>& retry);

} // namespace pairvalidation
