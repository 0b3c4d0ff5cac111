/*
 * Answers questions about one pair on one exchange from its VALUTNAYAPARA row, and decides whether
 * a sudden buy price is held back. A getter here is a thin step: it picks a constant Definition
 * (statement, query pair, way of reporting) and hands it to an accessor helper that returns text,
 * number, integer or boolean, often with a fallback text. Several columns are read through more
 * than one Definition, so that the trading engine, the freeze thread, the price panel and the
 * windows use different query pairs. CheckZashitaCeni is the exception: it combines the stored
 * price with a counter kept between calls, and it writes that counter.
 */
#include "database/accessors/FreezeDepoAccessors.h"

#include "database/Accessor.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/PriceRows.h"
#include "services/Numbers.h"
#include "services/log/Log.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using accessor::Definition;
using accessor::SetWise;
using accessor::WherePair;
using Q = TDM::Q;

using accessor::pairSetting;

// Definitions on this query pair serve the freeze thread. None of them has a set-wise form, so
// they always read one pair at a time.
constexpr Q Freez = Q::QueryTheadFreezEnableDisable;
constexpr Q Panel = Q::QueryTheadInfoDepoAndPrice;

// The set-wise form of the read below: key column first, value column second. Both statements must
// name the same value column, or a prefetched answer would differ from a single one. A Definition
// refers to its SetWise by pointer, so the rows have to be a named constant that outlives it, not
// a temporary.
constexpr SetWise NotBuyRows = accessor::pairRows(u"select VALPAIR, NOTBUY from VALUTNAYAPARA");
constexpr Definition NotBuy =
    accessor::readSetWise(pairSetting(u"GetNotBuy", u"select NOTBUY from VALUTNAYAPARA"), NotBuyRows);
constexpr Definition NotBuyFreez =
    pairSetting(u"GetNotBuyThreadFreezEnableDisable", u"select NOTBUY from VALUTNAYAPARA", Freez);
// Same column and same rows constant as NotBuy; only the name differs, which keeps the two callers
// apart in reports.
constexpr Definition NotBuySettings =
    accessor::readSetWise(pairSetting(u"GetNotBuySettings", u"select NOTBUY from VALUTNAYAPARA"), NotBuyRows);
constexpr Definition NotBuyAfterSell =
    pairSetting(u"GetNotBuyAfterSell", u"select NOTBUYNOWAFTERSELL from VALUTNAYAPARA");
// The detail text is given explicitly and names GetNotBuyAfterSell, so only the Definition's own
// name carries the Form suffix.
constexpr Definition NotBuyAfterSellForm =
    pairSetting(u"GetNotBuyAfterSellForm", u"select NOTBUYNOWAFTERSELL from VALUTNAYAPARA", Q::QueryFormSelect,
                DbReport::Log, u"функция: GetNotBuyAfterSell");
// Written out in full because the pair and exchange condition is not enough here: NOTBUY and
// TYPERECORDS must match as well. The count is used only as a yes or no.
constexpr Definition FreezOFFEnabled{
    .name = u"GetFreezOFFEnabled",
    .select = u"select count(VALPAIR) from VALUTNAYAPARA",
    .where = u"where VALPAIR=:valpair AND BIRZA=:birza AND NOTBUY=:notbuy AND TYPERECORDS=:typerecords"};
constexpr SetWise FreezOFFRows = accessor::pairRows(u"select VALPAIR, FREEZVALPAIROFF from VALUTNAYAPARA");
constexpr Definition FreezOFF =
    accessor::readSetWise(pairSetting(u"GetFreezOFF", u"select FREEZVALPAIROFF from VALUTNAYAPARA"), FreezOFFRows);
constexpr Definition FreezOFFFreez =
    pairSetting(u"GetFreezOFFThreadFreezEnableDisable", u"select FREEZVALPAIROFF from VALUTNAYAPARA", Freez);
constexpr Definition FreezOFFProcent =
    pairSetting(u"GetFreezOFFProcent", u"select FREEZVALPAIROFFPROCENT from VALUTNAYAPARA", Freez);
constexpr Definition FreezOFFTime =
    pairSetting(u"GetFreezOFFTime", u"select FREEZVALPAIROFFTIME from VALUTNAYAPARA", Freez);
constexpr Definition FreezPairTime =
    pairSetting(u"GetFreezPairTime", u"select FREEZPAIRTIME from VALUTNAYAPARA", Freez);
constexpr Definition AutoFreezBuy = pairSetting(u"GetAutoFreezBuy", u"select AUTOFREEZBUY from VALUTNAYAPARA", Freez);
constexpr Definition AutoFreezBuyProcentDown =
    pairSetting(u"GetAutoFreezBuyProcentDown", u"select AUTOFREEZBUYPROCENTDOWN from VALUTNAYAPARA", Freez);
constexpr Definition AutoFreezBuyTimeDown =
    pairSetting(u"GetAutoFreezBuyTimeDown", u"select AUTOFREEZBUYTIMEDOWN from VALUTNAYAPARA", Freez);
constexpr Definition AutoFreezBuyProcentUp =
    pairSetting(u"GetAutoFreezBuyProcentUp", u"select AUTOFREEZBUYPROCENTUP from VALUTNAYAPARA", Freez);
constexpr Definition AutoFreezBuyTimeUp =
    pairSetting(u"GetAutoFreezBuyTimeUp", u"select AUTOFREEZBUYTIMEUP from VALUTNAYAPARA", Freez);
constexpr Definition AutoFreezBuyTimeValue =
    pairSetting(u"GetAutoFreezBuyTimeValue", u"select AUTOFREEZBUYTIMEVALUE from VALUTNAYAPARA", Freez);
// Silent: a failure of this read leaves no log line, unlike the freeze reads above that keep the
// default report.
constexpr Definition AutoFreezBuyTime =
    pairSetting(u"GetAutoFreezBuyTime", u"select AUTOFREEZBUYTIME from VALUTNAYAPARA", Freez, DbReport::Silent);
constexpr SetWise DepoRows = accessor::pairRows(u"select VALPAIR, DEPO from VALUTNAYAPARA");
constexpr Definition Depo = accessor::readSetWise(pairSetting(u"GetDepo", u"select DEPO from VALUTNAYAPARA"), DepoRows);
constexpr Definition DepoPanel = pairSetting(u"GetDepoTheadInfoDepoAndPrice", u"select DEPO from VALUTNAYAPARA", Panel);
constexpr SetWise DepoProcentRows = accessor::pairRows(u"select VALPAIR, DEPOPROCENT from VALUTNAYAPARA");
constexpr Definition DepoProcent =
    accessor::readSetWise(pairSetting(u"GetDepoProcent", u"select DEPOPROCENT from VALUTNAYAPARA"), DepoProcentRows);
constexpr Definition DepoProcentPanel =
    pairSetting(u"GetDepoProcentTheadInfoDepoAndPrice", u"select DEPOPROCENT from VALUTNAYAPARA", Panel);
constexpr SetWise DepoProcentFiksRows = accessor::pairRows(u"select VALPAIR, DEPOPROCENTFIKS from VALUTNAYAPARA");
constexpr Definition DepoProcentFiks = accessor::readSetWise(
    pairSetting(u"GetDepoProcentFiks", u"select DEPOPROCENTFIKS from VALUTNAYAPARA"), DepoProcentFiksRows);
constexpr SetWise DepoProcentFiksBalanceRows =
    accessor::pairRows(u"select VALPAIR, DEPOPROCENTFIRSTBALANCE from VALUTNAYAPARA");
// The column is DEPOPROCENTFIRSTBALANCE, not a name derived from the function; searching the
// schema for "FiksBalance" will not find it.
constexpr Definition DepoProcentFiksBalance = accessor::readSetWise(
    pairSetting(u"GetDepoProcentFiksBalance", u"select DEPOPROCENTFIRSTBALANCE from VALUTNAYAPARA"),
    DepoProcentFiksBalanceRows);
// The column is spelled DEPOREALISED in the table; the statements must keep that spelling although
// the function says Released.
constexpr SetWise DepoReleasedRows = accessor::pairRows(u"select VALPAIR, DEPOREALISED from VALUTNAYAPARA");
constexpr Definition DepoReleased =
    accessor::readSetWise(pairSetting(u"GetDepoReleased", u"select DEPOREALISED from VALUTNAYAPARA"), DepoReleasedRows);
constexpr Definition DepoReleasedPanel =
    pairSetting(u"GetDepoReleasedTheadInfoDepoAndPrice", u"select DEPOREALISED from VALUTNAYAPARA", Panel);
constexpr SetWise ShortEnableRows = accessor::pairRows(u"select VALPAIR, SHORTENABLE from VALUTNAYAPARA");
// Runs on QuerySelect2 instead of the default pair, while the window's read of the same column
// below uses QueryFormSelect.
constexpr Definition ShortEnable = accessor::readSetWise(
    pairSetting(u"GetShortEnable", u"select SHORTENABLE from VALUTNAYAPARA", Q::QuerySelect2), ShortEnableRows);
constexpr Definition ShortEnableForm =
    pairSetting(u"GetShortEnableForm", u"select SHORTENABLE from VALUTNAYAPARA", Q::QueryFormSelect);
constexpr SetWise ShortDepoRows = accessor::pairRows(u"select VALPAIR, SHORTDEPO from VALUTNAYAPARA");
constexpr Definition ShortDepo =
    accessor::readSetWise(pairSetting(u"GetShortDepo", u"select SHORTDEPO from VALUTNAYAPARA"), ShortDepoRows);
constexpr SetWise ShortKoefficientRows = accessor::pairRows(u"select VALPAIR, SHORTKOEFFICIENT from VALUTNAYAPARA");
constexpr Definition ShortKoefficient = accessor::readSetWise(
    pairSetting(u"GetShortKoefficient", u"select SHORTKOEFFICIENT from VALUTNAYAPARA"), ShortKoefficientRows);
constexpr SetWise ShortProcentDownKursRows =
    accessor::pairRows(u"select VALPAIR, SHORTPROCENTDOWNKURS from VALUTNAYAPARA");
constexpr Definition ShortProcentDownKurs =
    accessor::readSetWise(pairSetting(u"GetShortProcentDownKurs", u"select SHORTPROCENTDOWNKURS from VALUTNAYAPARA"),
                          ShortProcentDownKursRows);
// Bears the same name as the engine's read above, so the query pair is what separates them. It has
// no set-wise form and is not answered from prefetched rows.
constexpr Definition ShortProcentDownKursForm =
    pairSetting(u"GetShortProcentDownKurs", u"select SHORTPROCENTDOWNKURS from VALUTNAYAPARA", Q::QueryFormSelect);
constexpr SetWise ShortProfitRows = accessor::pairRows(u"select VALPAIR, SHORTPROFIT from VALUTNAYAPARA");
constexpr Definition ShortProfit =
    accessor::readSetWise(pairSetting(u"GetShortProfit", u"select SHORTPROFIT from VALUTNAYAPARA"), ShortProfitRows);
constexpr SetWise ShortOrdersCountRows = accessor::pairRows(u"select VALPAIR, SHORTCOUNTORDERS from VALUTNAYAPARA");
constexpr Definition ShortOrdersCount = accessor::readSetWise(
    pairSetting(u"GetShortOrdersCount", u"select SHORTCOUNTORDERS from VALUTNAYAPARA"), ShortOrdersCountRows);
constexpr SetWise ShortOrdersSetkaRows = accessor::pairRows(u"select VALPAIR, SHORTALLORDERS from VALUTNAYAPARA");
constexpr Definition ShortOrdersSetka = accessor::readSetWise(
    pairSetting(u"GetShortOrdersSetka", u"select SHORTALLORDERS from VALUTNAYAPARA"), ShortOrdersSetkaRows);
constexpr Definition TrailingStopActiveShort =
    pairSetting(u"GetTrailingStopActiveShort", u"select TRAILINGACTIVESHORT from VALUTNAYAPARA");
constexpr Definition ActiveShortDelta =
    pairSetting(u"GetActiveShortDelta", u"select ACTIVESHORTDELTA from VALUTNAYAPARA", Q::QuerySelect, DbReport::Log,
                u"функция: GetTrailingStopActiveShort");
constexpr SetWise ZashitaCeniProcentRows = accessor::pairRows(u"select VALPAIR, ZASHITACENIPROCENT from VALUTNAYAPARA");
constexpr Definition ZashitaCeniProcent = accessor::readSetWise(
    pairSetting(u"GetZashitaCeniProcent", u"select ZASHITACENIPROCENT from VALUTNAYAPARA"), ZashitaCeniProcentRows);

// Turns a decimal point into the comma handed to numbers::parse, so "0.015" is parsed as "0,015".
// The argument is taken by value because replace changes the string in place. Text that is no
// number throws from the parse.
double decimalNumber(QString text)
{
    return numbers::parse(text.replace(u'.', u','));
}

} // namespace

using accessor::pairBoolean;
using accessor::pairInteger;
using accessor::pairNumber;
using accessor::pairText;

// The last argument is the fallback, the word "нет" (no), so callers compare words and not
// booleans.
QString GetNotBuy(const QString& pair, const QString& birza)
{
    return pairText(NotBuy, pair, birza, u"нет");
}

QString GetNotBuyThreadFreezEnableDisable(const QString& pair, const QString& birza)
{
    return pairText(NotBuyFreez, pair, birza, u"нет");
}

QString GetNotBuySettings(const QString& pair, const QString& birza)
{
    return pairText(NotBuySettings, pair, birza, u"нет");
}

QString GetNotBuyAfterSell(const QString& pair, const QString& birza)
{
    return pairText(NotBuyAfterSell, pair, birza, u"нет");
}

QString GetNotBuyAfterSellForm(const QString& pair, const QString& birza)
{
    return pairText(NotBuyAfterSellForm, pair, birza, u"нет");
}

// Both words are bound as exact texts. A pair frozen by hand has another TYPERECORDS and gives
// false even though its NOTBUY is "да".
bool GetFreezOFFEnabled(const QString& pair, const QString& birza)
{
    return accessor::readExists(
        FreezOFFEnabled, {{u"valpair", pair}, {u"birza", birza}, {u"notbuy", u"да"}, {u"typerecords", u"ботом"}});
}

QString GetFreezOFF(const QString& pair, const QString& birza)
{
    return pairText(FreezOFF, pair, birza, u"нет");
}

QString GetFreezOFFThreadFreezEnableDisable(const QString& pair, const QString& birza)
{
    return pairText(FreezOFFFreez, pair, birza, u"нет");
}

double GetFreezOFFProcent(const QString& pair, const QString& birza)
{
    return pairNumber(FreezOFFProcent, pair, birza);
}

QString GetFreezOFFTime(const QString& pair, const QString& birza)
{
    return pairText(FreezOFFTime, pair, birza, u"0");
}

// The fallback is a non-empty string of four letters, so isNull() or isEmpty() will not detect a
// pair without a freeze time; compare with "null".
QString GetFreezPairTime(const QString& pair, const QString& birza)
{
    return pairText(FreezPairTime, pair, birza, u"null");
}

QString GetAutoFreezBuy(const QString& pair, const QString& birza)
{
    return pairText(AutoFreezBuy, pair, birza, u"нет");
}

double GetAutoFreezBuyProcentDown(const QString& pair, const QString& birza)
{
    return pairNumber(AutoFreezBuyProcentDown, pair, birza);
}

QString GetAutoFreezBuyTimeDown(const QString& pair, const QString& birza)
{
    return pairText(AutoFreezBuyTimeDown, pair, birza, u"0");
}

double GetAutoFreezBuyProcentUp(const QString& pair, const QString& birza)
{
    return pairNumber(AutoFreezBuyProcentUp, pair, birza);
}

QString GetAutoFreezBuyTimeUp(const QString& pair, const QString& birza)
{
    return pairText(AutoFreezBuyTimeUp, pair, birza, u"0");
}

int GetAutoFreezBuyTimeValue(const QString& pair, const QString& birza)
{
    return pairInteger(AutoFreezBuyTimeValue, pair, birza);
}

// No fallback text is passed here, unlike the "0" of the other automatic-freeze times, so the
// default of pairText applies.
QString GetAutoFreezBuyTime(const QString& pair, const QString& birza)
{
    return pairText(AutoFreezBuyTime, pair, birza);
}

QString GetDepo(const QString& pair, const QString& birza)
{
    return pairText(Depo, pair, birza, u"0");
}

QString GetDepoTheadInfoDepoAndPrice(const QString& pair, const QString& birza)
{
    return pairText(DepoPanel, pair, birza, u"0");
}

QString GetDepoProcent(const QString& pair, const QString& birza)
{
    return pairText(DepoProcent, pair, birza, u"0");
}

QString GetDepoProcentTheadInfoDepoAndPrice(const QString& pair, const QString& birza)
{
    return pairText(DepoProcentPanel, pair, birza, u"0");
}

QString GetDepoProcentFiks(const QString& pair, const QString& birza)
{
    return pairText(DepoProcentFiks, pair, birza, u"0");
}

double GetDepoProcentFiksBalance(const QString& pair, const QString& birza)
{
    return pairNumber(DepoProcentFiksBalance, pair, birza);
}

double GetDepoReleased(const QString& pair, const QString& birza)
{
    return pairNumber(DepoReleased, pair, birza);
}

double GetDepoReleasedTheadInfoDepoAndPrice(const QString& pair, const QString& birza)
{
    return pairNumber(DepoReleasedPanel, pair, birza);
}

QString GetShortEnable(const QString& pair, const QString& birza)
{
    return pairText(ShortEnable, pair, birza, u"нет");
}

// Gives a boolean where GetShortEnable gives the column's text; the two are not interchangeable in
// comparisons with "нет".
bool GetShortEnableForm(const QString& pair, const QString& birza)
{
    return pairBoolean(ShortEnableForm, pair, birza);
}

QString GetShortDepo(const QString& pair, const QString& birza)
{
    return pairText(ShortDepo, pair, birza, u"0");
}

QString GetShortKoefficient(const QString& pair, const QString& birza)
{
    return pairText(ShortKoefficient, pair, birza, u"0");
}

// `form` changes only the Definition, and with it the query pair and the set-wise reading; column
// and conversion are the same either way.
double GetShortProcentDownKurs(const QString& pair, const QString& birza, bool form)
{
    return pairNumber(form ? ShortProcentDownKursForm : ShortProcentDownKurs, pair, birza);
}

QString GetShortProfit(const QString& pair, const QString& birza)
{
    return pairText(ShortProfit, pair, birza, u"0");
}

QString GetShortOrdersCount(const QString& pair, const QString& birza)
{
    return pairText(ShortOrdersCount, pair, birza, u"0");
}

// The column holds a yes or no word, hence the fallback "нет" and not the "0" of the neighbouring
// order count.
QString GetShortOrdersSetka(const QString& pair, const QString& birza)
{
    return pairText(ShortOrdersSetka, pair, birza, u"нет");
}

bool GetTrailingStopActiveShort(const QString& pair, const QString& birza)
{
    return pairBoolean(TrailingStopActiveShort, pair, birza);
}

double GetActiveShortDelta(const QString& pair, const QString& birza)
{
    return pairNumber(ActiveShortDelta, pair, birza);
}

// CheckZashitaCeni does not call this itself: its caller supplies the limit as `percent`.
double GetZashitaCeniProcent(const QString& pair, const QString& birza)
{
    return pairNumber(ZashitaCeniProcent, pair, birza);
}

// The order of the checks matters: stored price, then counter, then deviation. With 2 allowed,
// jumps at counts 0, 1 and 2 are held and raise the count to 3; the next call finds 3 > 2, clears
// the count and accepts its price however far off it is. A price within the limit leaves the count
// as it was, so held jumps add up even when normal prices come between them.
bool CheckZashitaCeni(const QString& newPrice, const QString& pair, const QString& birza, double percent)
{
    const double oldPrice = decimalNumber(GetCurrentBuyBirza(pair, birza));
    // Without a stored price there is nothing to compare with, and the division below would be by
    // zero; the new price is accepted.
    if (oldPrice == 0)
        return false;
    // The last argument selects the figure: 0 the number of jumps allowed, 1 the number held so
    // far.
    const quint16 allowed = GetZashitaCeniCount(pair, birza, 0);
    const quint16 counter = GetZashitaCeniCount(pair, birza, 1);
    // Strictly greater, so one more jump than the allowed number is held; with 0 allowed the first
    // jump is still held. This exit comes before the new price is parsed, so its text is not
    // examined here.
    if (counter > allowed) {
        ZashitaCeniValPair(pair, birza, QStringLiteral("delete"), 0);
        return false;
    }
    // The distance in percent from the stored price, the same for a rise and a fall: stored 200
    // and new 210 give 105 and so 5, new 190 gives 95 and again 5.
    const double deviation = std::fabs(100 - std::fabs(decimalNumber(newPrice) * 100 / oldPrice));
    // A deviation equal to `percent` counts as a jump: 5 against a limit of 5 is held. With a
    // limit of 0 even an unchanged price would be held.
    if (deviation < percent)
        return false;
    // Reached only when the allowed number is itself 65535, since a smaller one has already
    // cleared the count above. Adding 1 and casting to quint16 would give 0 and start the holding
    // over.
    if (counter == std::numeric_limits<quint16>::max())
        throw std::overflow_error("ZASHITACENICOUNT would pass 65535");

    // The part after the slash, "USDT" for "BTC/USDT". Without a slash indexOf gives -1, so mid
    // starts at 0 and the whole name is shown.
    const QString quote = pair.mid(pair.indexOf(u'/') + 1);
    // A copy, because replace works in place and the caller's text is const; the log shows a
    // decimal point in both prices.
    QString shownNew = newPrice;
    // The new price comes from the exchange: an outside fragment of the line.
    AddLog(QStringLiteral("Защита от резкого изменения цены покупки по валютной паре ") + pair +
               QStringLiteral(". Старая цена покупки ") + numbers::format(oldPrice, u"0.00000000").replace(u',', u'.') +
               u' ' + quote + QStringLiteral(" | Новая цена покупки %1 ") + quote,
           {shownNew.replace(u',', u'.')});
    // The count is stored for the next call, since nothing is kept in memory between calls. It is
    // raised only for a held price.
    ZashitaCeniValPair(pair, birza, QStringLiteral("update"), static_cast<quint16>(counter + 1));
    // True tells the caller to hold this price back; this function does not itself touch the
    // stored buy price.
    return true;
}
