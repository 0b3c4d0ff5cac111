#pragma once
// The texts the pair windows show beside their edits: the deposit and current-price texts of a pair, the amount a
// quick-fill percent gives, the first-sell hints, the short ladder's total fall and its minimum hint; and the two
// values the pair window stores at once (NOTBUYNOWAFTERSELL), plus the delete of a pair and the price refresh after
// it. Each window applies the texts to its own controls. Any thread unless a line says otherwise; the database
// routines hold their query pair's lock for the routine.

#include <QtCore/qstring.h>

#include <optional>

namespace severalpair {

// A number typed into an edit: "," or "." as its separator; empty for a text that is no number (a lone separator
// among them).
std::optional<double> typedNumber(const QString& text);

// The free balance of a currency as the balance store holds it; an empty or unknown one reads "0".
QString freeBalance(const QString& currency);
// The parts of a pair text BASE/QUOTE; the whole text is the base when it has no "/".
QString quoteOf(const QString& pair);
QString baseOf(const QString& pair);

// What every window's deposit view starts from: the pair's parts, its stored current buy price ("0" when none) and
// the free balance of its quote currency.
struct DepoView
{
    QString pair;
    QString quote;
    QString base;
    QString buy;
    QString free;

    // "Текущая цена покупки - " + buy + " " + quote.
    QString currentBuyHint() const;
    // The buy-price edit of the emulation windows: "Цена при которой бот купит ордер\r" + currentBuyHint().
    QString emulationBuyHint() const;
    // "Количество средств " + quote + ", которые будут использоваться в обороте на покупку " + base + " по long"
    // (or " по short").
    QString buyFaq(bool shortSide) const;
    // The deposit group's caption; with the balance shown " Депо (свободное депо: " + free + " " + quote + ") ".
    QString depoGroupCaption(bool showBalance) const;
    // "Свободное депо: " + free + " " + quote.
    QString freeDepoText() const;
};
DepoView ViewDepoValPair(const QString& pair, const QString& exchange);

// "Будет использоваться депо: " + amount + " " + quote; the prefix alone where no amount is known yet.
inline constexpr QStringView LongProcentPrefix = u"Будет использоваться депо: ";
QString longProcentValue(const QString& amount, const QString& quote);

// Percent of the pair's free quote balance, "0.########" with "."; "0" for an empty pair or a zero balance.
QString DepoManualProcentCalc(const QString& pair, int percent);

// The first-sell hints: the price hint is shown only when both stored prices are known (not "0").
struct FirstSellHints
{
    QString priceHint;
    bool priceShown = false;
    QString quantityHint;
    bool quantityShown = false;
};
FirstSellHints CurrentBuySellValPairLabel(const QString& pair, const QString& exchange);

// The total-fall label: "Общий % падения" for an empty percent, else "Общий % падения\r" + percent x count ("0.##")
// + "%". A percent that is no number (a lone separator) counts as empty.
QString ShortProcentDownKursAllLabel(const QString& percent, int count);
// The hint of the short fall edit for the minimum percent ("," shown as ".").
QString ShortMinProcentDownKursHintText(const QString& minimum);

// The percent deposit as typed: nothing to do (empty or no number), above 100, exactly 100, or a usable percent.
enum class DepoPercent { Nothing, Above100, Exactly100, Usable };
DepoPercent checkDepoPercent(const QString& text);

// NotBuyAfterSell: stores NOTBUYNOWAFTERSELL of the pair at once ("да" also clears the automatic freezing and
// unfreezing columns); nothing is written when the stored text already matches. After a write, while the pair window
// shows, the shared pair lists are refreshed. True when a statement was written; a failure takes the database-error
// path with a box and gives false.
bool NotBuyAfterSell(const QString& pair, const QString& exchange, bool value);

// The pair's row of VALUTNAYAPARA deleted on QueryDEL. False after a failure, which is logged in detail only (the
// window shows its own box).
bool deleteValPair(const QString& pair, const QString& exchange);

// The market statistics of the exchange's configured pairs refreshed with resends: a failed pass logs the fixed
// resend line, pauses SpeedDelay and tries again, at most CountRepeatAPI times counted in CountErrorAPI (cleared by a
// success). True when a pass succeeded.
bool refreshCurrentPrices(const QString& exchange);

} // namespace severalpair
