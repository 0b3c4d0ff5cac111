/*
 * Turns a snapshot of the pair editor's controls into a row of VALUTNAYAPARA and writes that row.
 * PairRecordFromControls forms the record or gives a refusal text instead; runningPairRecord
 * adapts its result for a pair that is being traded. The three writers take such a record and bind
 * its columns to statement parameters by reading the column names out of the SQL text itself, so
 * the SQL lists below decide what is stored. A column holding no value is written as NULL, which
 * differs from the text "0" used for switched-off settings. For a mass edit, massEditPairs picks
 * the pairs and updatePair writes the same settings to them.
 */
#include "settings/pairs/PairRecordForm.h"

#include <QtCore/qregularexpression.h>

#include <cmath>

#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"
#include "database/upkeep/Schema.h"
#include "services/BalanceStore.h"
#include "services/Numbers.h"

namespace pairrecord {

namespace {

using C = PairColumn;
using pairvalue::decimalText;
using pairvalue::yesNo;

// The stored text of a setting that is off or was left empty; the columns are formed as text
// throughout.
const QString Zero = QStringLiteral("0");

// An edit's number as stored, "0" when empty.
QString numberOrZero(const QString& edit)
{
    return edit.isEmpty() ? Zero : decimalText(edit);
}

// A whole number of the "макс.профит" corridor; none when the text holds a fraction or no number.
std::optional<QString> wholeNumber(const QString& edit)
{
    // The bound of 1e9 keeps the cast below within range. A parsed 35.5 is refused because its
    // floor is 35; zero and negative whole numbers pass.
    const std::optional<double> value = numbers::tryParse(edit);
    if (!value || !std::isfinite(*value) || std::floor(*value) != *value || std::fabs(*value) > 1e9)
        return std::nullopt;
    // The text is made anew from the number, so a value typed with a zero fraction is stored
    // without it.
    return QString::number(static_cast<qint64>(*value));
}

// The TIMEPRICE text of the chosen strategy. The kind is dereferenced without a check, so the
// caller must have made sure that one is chosen.
QString timePriceOf(const ControlsSnapshot& c)
{
    switch (*c.kind) {
    case StrategyKind::Agressive:
        // With the agressiveStakan box ticked the minutes do not count and "0" is stored, whatever
        // the spin edit shows.
        return c.agressiveStakan ? Zero : QString::number(c.agressiveMinutes);
    case StrategyKind::Umerennaya:
        return QString::number(c.umerennayaMinutes);
    case StrategyKind::MaxProfit:
    case StrategyKind::Pump:
        // These kinds are listed instead of a default label so that a compiler can point out a
        // newly added kind; both end at the "0" below.
        break;
    }
    return Zero;
}

} // namespace

// The balance text for the pair, with "0" in place of a balance that cannot be read as a number.
// Only that error is absorbed here; any other exception goes on to the caller.
QString firstBalanceOf(const QString& pair)
{
    try {
        return GetBalanceValue(4, pair);
    } catch (const numbers::NumberFormatError&) {
        return Zero;
    }
}

// Gives the text to show when a max-profit percent is not whole, or none when there is nothing to
// refuse. PairRecordFromControls calls it before it dereferences the same two numbers.
std::optional<QString> maxProfitRefusal(const ControlsSnapshot& c)
{
    // An empty kind compares unequal as well, so a snapshot without a strategy is not refused
    // here.
    if (c.kind != StrategyKind::MaxProfit)
        return std::nullopt;
    // The engine reads both as whole numbers: a fraction would be cut or misread there, so it is refused here.
    const bool buy = wholeNumber(c.maxProfitBuy).has_value();
    // The sell percent is looked at only when the buy percent is good. With 35.5 for buy and 10.5
    // for sell the message therefore names the buy percent, and the sell percent comes up on the
    // next try.
    if (buy && wholeNumber(c.maxProfitSell))
        return std::nullopt;
    return QStringLiteral("Значение \"") + (buy ? QStringLiteral("% продажи") : QStringLiteral("% закупки")) +
           QStringLiteral("\" на стратегии макс. профит должно быть целым числом");
}

// Forms the complete row from the controls without writing it. The result holds either a record
// with an empty text, or no record and the text of the refusal. The order matters at the end: the
// fixed values go in after the controls' values, and the length check comes last so that it sees
// what would really be stored.
Formed PairRecordFromControls(const ControlsSnapshot& c)
{
    PairStrategyRecord r;
    r[C::VALPAIR] = c.pair;
    r[C::BIRZA] = c.exchange;

    // Strategy kind and what it decides.
    const bool maxProfit = c.kind == StrategyKind::MaxProfit;
    // Without a chosen strategy the column holds an empty text rather than no value, so bindValue
    // sends it as a text and not as NULL.
    r[C::TYPESTRATEGY] = c.kind ? strategyWord(*c.kind) : QString();
    // Testing the kind first is what allows timePriceOf to dereference it. For Pump, or with no
    // kind, this step leaves TIMEPRICE unassigned.
    if (c.kind && *c.kind != StrategyKind::Pump)
        r[C::TIMEPRICE] = timePriceOf(c);
    if (maxProfit) {
        // On this strategy the typed sell and buy percents are ignored: each column gets either
        // its automatic marker or "0". The other strategies store the typed number.
        r[C::PROCENTSELL] = c.procentSellAuto ? pairvalue::AutoProcentSell.toString() : Zero;
        r[C::PROCENTBUY] = c.procentBuyAuto ? pairvalue::AutoProcentBuy.toString() : Zero;
        // This must come before the two dereferences below, since wholeNumber returns an empty
        // optional for exactly the texts refused here.
        if (std::optional<QString> refusal = maxProfitRefusal(c))
            return {std::nullopt, std::move(*refusal)};
        r[C::MAXPROFITBUY] = *wholeNumber(c.maxProfitBuy);
        r[C::MAXPROFITSELL] = *wholeNumber(c.maxProfitSell);
    } else {
        r[C::PROCENTSELL] = c.procentSellAuto ? pairvalue::AutoProcentSell.toString() : decimalText(c.procentSell);
        r[C::PROCENTBUY] = c.procentBuyAuto ? pairvalue::AutoProcentBuy.toString() : decimalText(c.procentBuy);
        // The corridor belongs to the max-profit strategy alone, so values still standing in its
        // edits are not stored for another strategy and cannot cause a refusal there.
        r[C::MAXPROFITBUY] = Zero;
        r[C::MAXPROFITSELL] = Zero;
    }
    r[C::MAXPOFITTIME] = QString::number(c.maxProfitTime);

    // Deposit: the percent with its fixed amount and the balance it came from, or the fixed deposit.
    const bool percentDepo = !c.depoProcent.isEmpty();
    // Whether the deposit is a percent depends on the edit having text, not on the number: a typed
    // "0" still counts as a percent and stores the amount and balance below, while an empty edit
    // sets both to "0".
    r[C::DEPOPROCENT] = numberOrZero(c.depoProcent);
    r[C::DEPO] = numberOrZero(c.depo);
    r[C::DEPOPROCENTFIKS] = percentDepo ? numberOrZero(c.depoAmount) : Zero;
    r[C::DEPOPROCENTFIRSTBALANCE] = percentDepo ? numberOrZero(c.freeQuoteBalance) : Zero;

    // Orders.
    r[C::HOLDORDERBUY] = c.notHoldOrderBuy ? Zero : QString::number(c.holdBuy);
    // A hold time of "0" stands for the ticked "not hold" box. runningPairRecord replaces the
    // other case, a real hold time, with no value.
    r[C::HOLDORDERSELL] = c.notHoldOrderSell ? Zero : QString::number(c.holdSell);
    r[C::TYPEORDERS] = (c.market ? pairvalue::Market : pairvalue::Limit).toString();
    r[C::ORDERSELLBEFORE] = yesNo(c.orderSellBefore);
    r[C::STAKANCHANGEPRICEMIN] = yesNo(c.stakanMin);
    // Here and in the groups below, a value that depends on a box is stored as "0" while the box
    // is unticked, so text left in a disabled edit does not reach the row.
    r[C::STAKANCHANGEPRICEMINPROCENT] = c.stakanMin ? numberOrZero(c.stakanMinProcent) : Zero;

    // Freezing.
    r[C::NOTBUY] = yesNo(c.notBuy);
    r[C::NOTBUYNOWAFTERSELL] = yesNo(c.notBuyAfterSell);
    r[C::FREEZVALPAIROFF] = yesNo(c.freezOff);
    r[C::FREEZVALPAIROFFPROCENT] = c.freezOff ? numberOrZero(c.freezOffProcent) : Zero;
    r[C::FREEZVALPAIROFFTIME] = c.freezOff ? QString::number(c.freezOffTime) : Zero;
    // This choice matters for the updates only; insertPair overwrites the column with the manual
    // marker.
    r[C::TYPERECORDS] = (c.keepAutoUnfreeze ? pairvalue::ByBot : pairvalue::Manual).toString();
    r[C::AUTOFREEZBUY] = yesNo(c.autoBuyFreez);
    r[C::AUTOFREEZBUYPROCENTDOWN] = c.autoBuyFreez ? numberOrZero(c.autoBuyFreezProcentDown) : Zero;
    r[C::AUTOFREEZBUYTIMEDOWN] = c.autoBuyFreez ? QString::number(c.autoBuyFreezTimeDown) : Zero;
    r[C::AUTOFREEZBUYPROCENTUP] = c.autoBuyFreez ? numberOrZero(c.autoBuyFreezProcentUp) : Zero;
    r[C::AUTOFREEZBUYTIMEUP] = c.autoBuyFreez ? QString::number(c.autoBuyFreezTimeUp) : Zero;
    // Two boxes must be ticked for this period to count. With the freeze box off, a ticked time
    // box and a period of 5 still store "0".
    r[C::AUTOFREEZBUYTIMEVALUE] =
        c.autoBuyFreez && c.autoBuyFreezTime ? QString::number(c.autoBuyFreezPeriodTime) : Zero;

    // Price limit, high profit.
    r[C::DONOTBUYIFTHEPRICEISHIGH] = c.priceBuyHigh ? numberOrZero(c.priceBuyHighText) : Zero;
    r[C::HIGHTPROFIT] = yesNo(c.allowHighProfit);

    // Stop loss and trailing stop.
    r[C::STOPLOSS] = yesNo(c.stopLoss);
    r[C::STOPLOSSPROCENT] = c.stopLoss ? numberOrZero(c.procentStopLoss) : Zero;
    r[C::STOPLOSSFIKS] = c.stopLoss ? numberOrZero(c.fiksStopLoss) : Zero;
    r[C::TRAILINGSTOP] = yesNo(c.trailingStop);
    r[C::TRAILINGSTOPPOROG] = c.trailingStop ? numberOrZero(c.porogTrailingStop) : Zero;
    // Needs both the trailing stop and the box for an own first percent; with either one off the
    // stored percent is "0".
    r[C::TRAILINGSTOPFIRSTPROCENT] =
        c.trailingStop && c.ownFirstTrailingPercent ? numberOrZero(c.procentFirstTrailingStop) : Zero;

    // Notifications: the sub-boxes count only while their master box is ticked.
    r[C::SMSNOTIFICATIONUPTIME] = QString::number(c.smsTime[0]);
    // In both SMS arrays index 0 is the rise and index 1 the fall.
    r[C::SMSNOTIFICATIONDOWNTIME] = QString::number(c.smsTime[1]);
    r[C::SMSNOTIFICATIONUPONESMS] = yesNo(c.smsOneSms[0]);
    r[C::SMSNOTIFICATIONDOWNONESMS] = yesNo(c.smsOneSms[1]);
    // Index 0 is the master box, so for it the condition is just its own state. The boxes and both
    // column arrays must keep the same order, because a box finds its column by index alone. With
    // the master off and box 3 ticked, all nine columns are stored as not ticked.
    for (int i = 0; i < 9; ++i) {
        r[pairvalue::VkColumns[i]] = yesNo(c.vk[0] && c.vk[std::size_t(i)]);
        r[pairvalue::TelegramColumns[i]] = yesNo(c.telegram[0] && c.telegram[std::size_t(i)]);
    }

    // Short.
    if (c.shortEnable) {
        r[C::SHORTENABLE] = pairvalue::Yes.toString();
        r[C::SHORTPROCENTDOWNKURS] = c.shortProcentDownKursAuto ? pairvalue::AutoShortProcentDownKurs.toString()
                                                                : decimalText(c.shortProcentDownKurs);
        r[C::SHORTPROFIT] = c.shortProfitAuto ? pairvalue::AutoShortProfit.toString() : decimalText(c.shortProfit);
        r[C::SHORTCOUNTORDERS] = QString::number(c.shortOrdersCount);
        r[C::SHORTALLORDERS] = yesNo(c.shortAllOrders);
        r[C::SHORTDEPO] = decimalText(c.shortDepo);
        r[C::SHORTKOEFFICIENT] = decimalText(c.shortKoefficient);
        // Counts only while short is enabled; runningPairRecord stores this box regardless of
        // that.
        r[C::TRAILINGACTIVESHORT] = yesNo(c.tralingActivShort);
    } else {
        // The preset fills the short columns in one step, so the typed short values are dropped.
        pairvalue::apply(r, pairvalue::ShortOff);
    }

    // First sell: while ticked, the quantity always has a point and "sell now" stores the price "0"; unticked, the
    // edits are kept as typed.
    r[C::FIRSTSELL] = yesNo(c.firstSell);
    // Stored from its own box even while the first sell itself is unticked.
    r[C::FIRSTSELLNOW] = yesNo(c.firstSellNow);
    if (c.firstSell) {
        QString quantity = decimalText(c.firstSellQuantity);
        // A quantity that decimalText gives as 5 becomes 5.0, while 0.25 stays as it is.
        if (!quantity.contains(u'.'))
            quantity += QStringLiteral(".0");
        r[C::FIRSTSELLQUANTITY] = quantity;
        r[C::FIRSTSELLPRICE] = c.firstSellNow ? Zero : numberOrZero(c.firstSellPrice);
    } else {
        // The text goes in without decimalText, unlike in the branch above, so it is neither
        // normalised nor given a point.
        r[C::FIRSTSELLQUANTITY] = c.firstSellQuantity.isEmpty() ? Zero : c.firstSellQuantity;
        // The condition covers both tests: a ticked "sell now" gives "0" even when a price was
        // typed.
        r[C::FIRSTSELLPRICE] = c.firstSellNow || c.firstSellPrice.isEmpty() ? Zero : c.firstSellPrice;
    }

    // Price protection.
    if (c.zashitaCeni) {
        r[C::ZASHITACENIPROCENT] = decimalText(c.zashitaCeniProcent);
        r[C::ZASHITACENICOUNT] = QString::number(c.zashitaCeniCount);
    } else {
        pairvalue::apply(r, pairvalue::PriceProtectionOff);
    }

    // Applied after the controls' columns, so where the preset names a column its value wins over
    // one set above.
    pairvalue::apply(r, pairvalue::EditorFixed);
    // A value longer than its column would fail the write with the database's own error.
    if (std::optional<QString> refusal = tooLongRefusal(r))
        return {std::nullopt, std::move(*refusal)};
    return {std::move(r), {}};
}

// The longest text a column of the table can hold, or 0 when the column is not a text column or
// the schema does not list it; tooLongRefusal takes 0 as "no limit". The schema's column list is
// fetched on the first call and kept for later ones.
int columnLength(PairColumn column)
{
    static const std::vector<schema::Column> columns = schema::tableColumns(u"VALUTNAYAPARA");
    const QStringView name = pairColumnName(column);
    for (const schema::Column& c : columns)
        if (c.name == name)
            return c.type == schema::ColumnType::Text ? c.size : 0;
    return 0;
}

// Looks for the first column, in enumerator order, whose text exceeds its length and gives the
// message for it. A column without a value is skipped, since NULL has no length. The limit itself
// is allowed: with a length of 10, ten characters pass and eleven are refused.
std::optional<QString> tooLongRefusal(const PairStrategyRecord& record)
{
    for (int i = 0; i < PairColumnCount; ++i) {
        // The cast relies on the enumerators running from 0 to PairColumnCount - 1 without gaps.
        const auto column = static_cast<PairColumn>(i);
        const int length = columnLength(column);
        if (length > 0 && record[column] && record[column]->size() > length)
            return QStringLiteral("Слишком длинное число \"%1\": в этом поле помещается не более %2 знаков")
                .arg(*record[column])
                .arg(length);
    }
    return std::nullopt;
}

// The record for updateRunningPair: the ordinary one with two columns changed for a pair that is
// being traded. A refusal is passed on untouched, so the caller must look for a record before
// writing.
Formed runningPairRecord(const ControlsSnapshot& c)
{
    Formed formed = PairRecordFromControls(c);
    if (formed.record) {
        PairStrategyRecord& r = *formed.record;
        // No value makes the update write NULL here in place of the hold time from the controls.
        // When the "not hold" box is ticked, the "0" already formed stays.
        if (!c.notHoldOrderSell)
            r[C::HOLDORDERSELL] = std::nullopt;
        // Overrides the value that depended on the short box: a running pair keeps what its own
        // box shows even if short is off in the snapshot.
        r[C::TRAILINGACTIVESHORT] = yesNo(c.tralingActivShort);
    }
    return formed;
}

// ------------------------------------------------------------------ writes

namespace {

const QString FormTag = QStringLiteral("форма: FormSeveralPair");

// This text serves three times in insertPair: as the column list, as the source of the parameter
// names, and as the guide for binding. Names must be upper case and known to findPairColumn, and
// each line but the last must end with a comma. AUTOFREEZBUYTIME and FREEZPAIRTIME are set by the
// updates but are not listed, so a new row gets for them what the table gives an omitted column.
const QStringList InsertColumns = {
    QStringLiteral(
        "VALPAIR,PROCENTSELL,TRADE,HOLDORDERBUY,HOLDORDERSELL,TYPEORDERS,NOTBUY,PROCENTBUY,DEPOPROCENT,DEPO,"),
    QStringLiteral(
        "MAXORDERBUY,ORDERSELLBEFORE,TIMEPRICE,DEPOREALISED,DONOTBUYIFTHEPRICEISHIGH,HIGHTPROFIT,MAXPROFITBUY,"
        "MAXPROFITSELL,TYPESTRATEGY,MAXPOFITTIME,"),
    QStringLiteral("STOPLOSS,STOPLOSSPROCENT,STOPLOSSFIKS,SMSNOTIFICATIONUP,SMSNOTIFICATIONUPROCENT,"
                   "SMSNOTIFICATIONUPTIME,SMSNOTIFICATIONUPONESMS,SMSNOTIFICATIONUPTYPE,"),
    QStringLiteral("SMSNOTIFICATIONDOWN,SMSNOTIFICATIONDOWNROCENT,SMSNOTIFICATIONDOWNTIME,SMSNOTIFICATIONDOWNONESMS,"
                   "SMSNOTIFICATIONDOWNTYPE,"),
    QStringLiteral("SHORTENABLE,SHORTPROCENTDOWNKURS,SHORTPROFIT,SHORTCOUNTORDERS,SHORTALLORDERS,SHORTDEPO,"
                   "SHORTKOEFFICIENT,"),
    QStringLiteral("VKENABLED,VKORDERBUY,VKORDERSELL,VKSTOPLOSS,VKSHORTENABLED,VKSHORTDISABLE,VKPRICELIMIT,"),
    QStringLiteral(
        "TELENABLED,TELORDERBUY,TELORDERSELL,TELSTOPLOSS,TELSHORTENABLED,TELSHORTDISABLE,TELPRICELIMIT,BIRZA,"
        "DEPOPROCENTFIKS,TRAILINGSTOP,TRAILINGSTOPPROCENT,"),
    QStringLiteral("VKTRAILINGSTOP,TELTRAILINGSTOP,DEPOPROCENTFIRSTBALANCE,FREEZVALPAIROFF,FREEZVALPAIROFFPROCENT,"
                   "FREEZVALPAIROFFTIME,TYPERECORDS,TRAILINGSTOPPOROG,"),
    QStringLiteral("AUTOFREEZBUY,AUTOFREEZBUYPROCENTDOWN,AUTOFREEZBUYTIMEDOWN,AUTOFREEZBUYPROCENTUP,AUTOFREEZBUYTIMEUP,"
                   "AUTOFREEZBUYTIMEVALUE,"),
    QStringLiteral("FIRSTSELL,FIRSTSELLQUANTITY,FIRSTSELLPRICE,FIRSTSELLNOW,STAKANCHANGEPRICEMIN,"
                   "STAKANCHANGEPRICEMINPROCENT,NOTBUYNOWAFTERSELL,TRAILINGACTIVESHORT,ACTIVESHORTDELTA,"),
    QStringLiteral("VKACTIVESHORTTRAILING,TELACTIVESHORTTRAILING,ZASHITACENIPROCENT,ZASHITACENICOUNT,"
                   "TRAILINGSTOPFIRSTPROCENT)"),
};

// Parameter names often differ from their columns (PROCENTSELL takes :procent), which is why
// binding goes by the whole assignment. The last line has no comma, since either a where clause or
// OnePairLines follows. DEPOREALISED is absent on purpose of effect: an edit leaves the stored
// value as it is.
const QStringList UpdateLines = {
    QStringLiteral("update VALUTNAYAPARA"),
    QStringLiteral("set PROCENTSELL=:procent,TRADE=:trade,HOLDORDERBUY=:holdbuy,HOLDORDERSELL=:holdsell,TYPEORDERS=:"
                   "typeorder,NOTBUY=:notbuy,PROCENTBUY=:PROCENTBUY,"),
    QStringLiteral("DEPOPROCENT=:depoprocent,DEPO=:depo,MAXORDERBUY=:maxorderbuy,ORDERSELLBEFORE=:ordersellbefore,"),
    QStringLiteral("TIMEPRICE=:timeprice,HIGHTPROFIT=:hightprofit,MAXPROFITBUY=:maxprofitbuy,MAXPROFITSELL=:"
                   "maxprofitsell,"),
    QStringLiteral("TYPESTRATEGY=:typestrategy,MAXPOFITTIME=:maxprofittime,STOPLOSS=:stoploss,STOPLOSSPROCENT=:"
                   "stoplossprocent,STOPLOSSFIKS=:stoplossfiks,"),
    QStringLiteral("SMSNOTIFICATIONUP=:SMSNOTIFICATIONUP,SMSNOTIFICATIONUPROCENT=:SMSNOTIFICATIONUPROCENT,"
                   "SMSNOTIFICATIONUPTIME=:SMSNOTIFICATIONUPTIME,"),
    QStringLiteral("SMSNOTIFICATIONUPONESMS=:SMSNOTIFICATIONUPONESMS,SMSNOTIFICATIONUPTYPE=:SMSNOTIFICATIONUPTYPE,"
                   "SMSNOTIFICATIONDOWN=:SMSNOTIFICATIONDOWN,"),
    QStringLiteral("SMSNOTIFICATIONDOWNROCENT=:SMSNOTIFICATIONDOWNROCENT,SMSNOTIFICATIONDOWNTIME=:"
                   "SMSNOTIFICATIONDOWNTIME,SMSNOTIFICATIONDOWNONESMS=:SMSNOTIFICATIONDOWNONESMS,"
                   "SMSNOTIFICATIONDOWNTYPE=:SMSNOTIFICATIONDOWNTYPE,"),
    QStringLiteral("SHORTENABLE=:SHORTENABLE,SHORTPROCENTDOWNKURS=:SHORTPROCENTDOWNKURS,SHORTPROFIT=:SHORTPROFIT,"
                   "SHORTCOUNTORDERS=:SHORTCOUNTORDERS,"),
    QStringLiteral("SHORTALLORDERS=:SHORTALLORDERS,SHORTDEPO=:SHORTDEPO,SHORTKOEFFICIENT=:SHORTKOEFFICIENT,"),
    QStringLiteral("VKENABLED=:VKENABLED,VKORDERBUY=:VKORDERBUY,VKORDERSELL=:VKORDERSELL,VKSTOPLOSS=:VKSTOPLOSS,"
                   "VKSHORTENABLED=:VKSHORTENABLED,VKSHORTDISABLE=:VKSHORTDISABLE,VKPRICELIMIT=:VKPRICELIMIT,"),
    QStringLiteral("TELENABLED=:TELENABLED,TELORDERBUY=:TELORDERBUY,TELORDERSELL=:TELORDERSELL,TELSTOPLOSS=:"
                   "TELSTOPLOSS,TELSHORTENABLED=:TELSHORTENABLED,TELSHORTDISABLE=:TELSHORTDISABLE,TELPRICELIMIT=:"
                   "TELPRICELIMIT,"),
    QStringLiteral("DEPOPROCENTFIKS=:depoprocentfiks,TRAILINGSTOP=:trailingstop,TRAILINGSTOPPROCENT=:"
                   "trailingstopprocent,VKTRAILINGSTOP=:vktrailingstop,TELTRAILINGSTOP=:teltrailingstop,"
                   "DEPOPROCENTFIRSTBALANCE=:depoprocentfirstbalance,"),
    QStringLiteral("FREEZVALPAIROFF=:freezvalpairoff,FREEZVALPAIROFFPROCENT=:freezvalpairoffprocent,"
                   "FREEZVALPAIROFFTIME=:freezvalpairofftime,TYPERECORDS=:typerecords,TRAILINGSTOPPOROG=:"
                   "trailingstopporog,"),
    QStringLiteral("AUTOFREEZBUY=:AUTOFREEZBUY,AUTOFREEZBUYPROCENTDOWN=:AUTOFREEZBUYPROCENTDOWN,AUTOFREEZBUYTIMEDOWN=:"
                   "AUTOFREEZBUYTIMEDOWN,AUTOFREEZBUYPROCENTUP=:AUTOFREEZBUYPROCENTUP,AUTOFREEZBUYTIMEUP=:"
                   "AUTOFREEZBUYTIMEUP,"),
    QStringLiteral("AUTOFREEZBUYTIMEVALUE=:AUTOFREEZBUYTIMEVALUE,AUTOFREEZBUYTIME=:AUTOFREEZBUYTIME,"
                   "STAKANCHANGEPRICEMIN=:STAKANCHANGEPRICEMIN,STAKANCHANGEPRICEMINPROCENT=:"
                   "STAKANCHANGEPRICEMINPROCENT,FREEZPAIRTIME=:FREEZPAIRTIME,"),
    QStringLiteral("NOTBUYNOWAFTERSELL=:NOTBUYNOWAFTERSELL,TRAILINGACTIVESHORT=:TRAILINGACTIVESHORT,ACTIVESHORTDELTA=:"
                   "ACTIVESHORTDELTA,VKACTIVESHORTTRAILING=:VKACTIVESHORTTRAILING,TELACTIVESHORTTRAILING=:"
                   "TELACTIVESHORTTRAILING,"),
    QStringLiteral("ZASHITACENIPROCENT=:ZASHITACENIPROCENT,ZASHITACENICOUNT=:ZASHITACENICOUNT,"
                   "TRAILINGSTOPFIRSTPROCENT=:TRAILINGSTOPFIRSTPROCENT"),
};

// The price limit and the first sell are written only when a single pair is edited; in a mass edit
// each pair keeps its own. The leading comma continues the last line of UpdateLines, so these
// lines can only be appended directly after it.
const QStringList OnePairLines = {
    QStringLiteral(",DONOTBUYIFTHEPRICEISHIGH=:donotbuy,"),
    QStringLiteral("FIRSTSELL=:FIRSTSELL,FIRSTSELLQUANTITY=:FIRSTSELLQUANTITY,FIRSTSELLPRICE=:FIRSTSELLPRICE,"
                   "FIRSTSELLNOW=:FIRSTSELLNOW"),
};

// The running-pair editor's update: the columns it changes while the bot trades.
const QStringList RunningPairLines = {
    QStringLiteral("update VALUTNAYAPARA"),
    QStringLiteral("set PROCENTSELL=:procent,TRADE=:trade,HOLDORDERBUY=:holdbuy,HOLDORDERSELL=:holdsell,NOTBUY=:notbuy,"
                   "PROCENTBUY=:PROCENTBUY,"),
    QStringLiteral("DEPOPROCENT=:depoprocent,DEPO=:depo,TIMEPRICE=:timeprice,HIGHTPROFIT=:hightprofit,MAXPROFITBUY=:"
                   "maxprofitbuy,MAXPROFITSELL=:maxprofitsell,"),
    QStringLiteral("MAXPOFITTIME=:maxprofittime,DONOTBUYIFTHEPRICEISHIGH=:donotbuy,NOTBUYNOWAFTERSELL=:"
                   "NOTBUYNOWAFTERSELL,"),
    QStringLiteral("VKENABLED=:VKENABLED,VKORDERBUY=:VKORDERBUY,VKORDERSELL=:VKORDERSELL,VKSTOPLOSS=:VKSTOPLOSS,"
                   "VKSHORTENABLED=:VKSHORTENABLED,VKSHORTDISABLE=:VKSHORTDISABLE,VKPRICELIMIT=:VKPRICELIMIT,"),
    QStringLiteral("TELENABLED=:TELENABLED,TELORDERBUY=:TELORDERBUY,TELORDERSELL=:TELORDERSELL,TELSTOPLOSS=:"
                   "TELSTOPLOSS,TELSHORTENABLED=:TELSHORTENABLED,TELSHORTDISABLE=:TELSHORTDISABLE,TELPRICELIMIT=:"
                   "TELPRICELIMIT,"),
    QStringLiteral("DEPOPROCENTFIKS=:depoprocentfiks,VKTRAILINGSTOP=:vktrailingstop,TELTRAILINGSTOP=:teltrailingstop,"
                   "DEPOPROCENTFIRSTBALANCE=:depoprocentfirstbalance,"),
    QStringLiteral("AUTOFREEZBUY=:AUTOFREEZBUY,AUTOFREEZBUYPROCENTDOWN=:AUTOFREEZBUYPROCENTDOWN,AUTOFREEZBUYTIMEDOWN=:"
                   "AUTOFREEZBUYTIMEDOWN,AUTOFREEZBUYPROCENTUP=:AUTOFREEZBUYPROCENTUP,AUTOFREEZBUYTIMEUP=:"
                   "AUTOFREEZBUYTIMEUP,"),
    QStringLiteral("AUTOFREEZBUYTIMEVALUE=:AUTOFREEZBUYTIMEVALUE,AUTOFREEZBUYTIME=:AUTOFREEZBUYTIME,"
                   "STAKANCHANGEPRICEMIN=:STAKANCHANGEPRICEMIN,FREEZPAIRTIME=:FREEZPAIRTIME,"),
    QStringLiteral("VKACTIVESHORTTRAILING=:VKACTIVESHORTTRAILING,TELACTIVESHORTTRAILING=:TELACTIVESHORTTRAILING,"
                   "STAKANCHANGEPRICEMINPROCENT=:STAKANCHANGEPRICEMINPROCENT,ZASHITACENIPROCENT=:ZASHITACENIPROCENT,"),
    QStringLiteral("ZASHITACENICOUNT=:ZASHITACENICOUNT,TRAILINGACTIVESHORT=:TRAILINGACTIVESHORT,TRAILINGSTOP=:"
                   "TRAILINGSTOP,TRAILINGSTOPPROCENT=:TRAILINGSTOPPROCENT,TRAILINGSTOPPOROG=:TRAILINGSTOPPOROG,"),
    QStringLiteral("TRAILINGSTOPFIRSTPROCENT=:TRAILINGSTOPFIRSTPROCENT"),
};

// Together the two columns select the row, as the same pair name may exist on several exchanges.
// The set lines before it end without a space, so the statement needs a separator between the
// list's entries.
const QString WhereOnePair = QStringLiteral("where VALPAIR=:valpar AND BIRZA=:birza");

// Keeps "no value" apart from an empty text: only the former becomes NULL.
void bindValue(fb::Query& q, QStringView param, const PairValue& value)
{
    if (value)
        q.setParam(param, *value);
    else
        q.setParamNull(param);
}

// Every "COLUMN=:param" of the set lines bound to the record's column.
void bindSetLines(fb::Query& q, const QStringList& lines, const PairStrategyRecord& record)
{
    // The first group is the column, the second the parameter. "PROCENTSELL=:procent" thus binds
    // the record's PROCENTSELL to the parameter procent. A new assignment added to the lines is
    // bound without further code, provided it has this form with no spaces around the equals sign.
    static const QRegularExpression assignment(QStringLiteral("([A-Z0-9_]+)=:([A-Za-z0-9_]+)"));
    for (const QString& line : lines) {
        for (const QRegularExpressionMatch& m : assignment.globalMatch(line)) {
            // A name that findPairColumn does not know is passed over, and its parameter stays
            // unbound.
            if (const std::optional<PairColumn> column = findPairColumn(m.capturedView(1)))
                bindValue(q, m.capturedView(2), record[*column]);
        }
    }
}

// The bare parameter name, without the colon: updatePair adds the colon for the SQL text and uses
// the same name to bind, so the two cannot drift apart.
QString massParam(qsizetype index)
{
    return QStringLiteral("valpar%1").arg(index);
}

} // namespace

// Adds a new row for the record's pair. Both halves of the statement come from InsertColumns, so a
// column is added to the insert by naming it there. The work is done on a copy because two columns
// are forced, and the caller's record must not change.
bool insertPair(const PairStrategyRecord& record)
{
    PairStrategyRecord row = record;
    row[C::DEPOREALISED] = Zero;
    // A new row starts as manual, whatever the record says.
    row[C::TYPERECORDS] = pairvalue::Manual.toString();
    static const QRegularExpression name(QStringLiteral("([A-Z][A-Z0-9_]*)"));
    QStringList lines{QStringLiteral("insert into VALUTNAYAPARA (") + InsertColumns.first()};
    lines << InsertColumns.mid(1);
    QStringList values;
    // Each name gets a colon while commas stay: "VKENABLED,VKORDERBUY," becomes
    // ":VKENABLED,:VKORDERBUY,". The closing bracket at the end of InsertColumns survives too, and
    // so closes the values list as well.
    for (const QString& line : InsertColumns)
        values << QString(line).replace(name, QStringLiteral(":\\1"));
    values.first().prepend(QStringLiteral("values ("));
    lines << values;
    return accessor::runStatement(TDM::Q::QueryADD, {.tag = FormTag, .report = DbReport::DetailOnly}, lines,
                                  [&](fb::Query& q) {
                                      // Parameters carry the column names here, so one match
                                      // serves both as the column to read and as the parameter to
                                      // fill.
                                      for (const QString& line : InsertColumns) {
                                          for (const QRegularExpressionMatch& m : name.globalMatch(line)) {
                                              if (const auto column = findPairColumn(m.capturedView(1)))
                                                  bindValue(q, m.capturedView(1), row[*column]);
                                          }
                                      }
                                  });
}

// Writes the record over existing rows in one of three ways. A single edit changes the record's
// own pair with all columns. A mass edit without a list changes that same pair but leaves out
// OnePairLines. A mass edit with a list changes just the listed pairs and ignores the record's own
// pair name, so the edited pair must be in the list; massEditPairs puts it there.
bool updatePair(const PairStrategyRecord& record, bool massEdit, const QStringList& massPairs)
{
    const QString pair = record[C::VALPAIR].value_or(QString());
    const QString birza = record[C::BIRZA].value_or(QString());
    const DbFailureSite site{.tag = FormTag, .report = DbReport::DetailOnly};
    if (!massEdit || massPairs.isEmpty()) {
        QStringList lines = UpdateLines;
        if (!massEdit)
            lines << OnePairLines;
        lines << WhereOnePair;
        return accessor::runStatement(TDM::Q::QueryUpdate, site, lines, [&](fb::Query& q) {
            // The lines include the where clause, whose two assignments match the pattern as well;
            // the explicit calls below then set the same parameters again, with an empty text
            // where the record has no value.
            bindSetLines(q, lines, record);
            q.setParam(u"valpar", pair);
            q.setParam(u"birza", birza);
        });
    }
    // Each pair is one parameter (names may come from an imported file); the engine takes at most 1500 values in one
    // IN list, so the pairs go in groups, all in one transaction: the edit lands on every pair or on none.
    constexpr qsizetype GroupSize = 1000;
    return accessor::runRoutine(TDM::Q::QueryUpdate, site, [&](fb::Query& query, fb::Transaction& transaction) {
        // For 2500 pairs the groups start at 0, 1000 and 2000 and hold 1000, 1000 and 500, as mid
        // stops at the end of the list.
        for (qsizetype first = 0; first < massPairs.size(); first += GroupSize) {
            const QStringList group = massPairs.mid(first, GroupSize);
            QStringList marks;
            // Numbering starts again at 0 in each group, so the names stay within the group's own
            // statement.
            for (qsizetype i = 0; i < group.size(); ++i)
                marks << QChar(u':') + massParam(i);
            QStringList lines = UpdateLines;
            lines << QStringLiteral("where VALPAIR IN (") + marks.join(u',') + QStringLiteral(") AND BIRZA=:birza");
            accessor::execLines(query, lines, [&](fb::Query& q) {
                bindSetLines(q, lines, record);
                for (qsizetype i = 0; i < group.size(); ++i)
                    q.setParam(massParam(i), group[i]);
                q.setParam(u"birza", birza);
            });
            // The same query object runs the next group, so it is closed before it gets another
            // statement.
            query.close();
        }
        // The commit stands after the loop on purpose: inside it, the groups already written would
        // stay even if a later one failed.
        if (transaction.active())
            transaction.commit();
    });
}

// The columns that updateRunningPair sets, in statement order, read from its SQL so that the list
// follows any change there. The key columns are not among them, because the where clause is kept
// apart.
QList<PairColumn> runningPairColumns()
{
    QList<PairColumn> columns;
    static const QRegularExpression assignment(QStringLiteral("([A-Z0-9_]+)=:"));
    for (const QString& line : RunningPairLines) {
        // The lookup is dereferenced unchecked, so each column named in RunningPairLines must be
        // known to findPairColumn; bindSetLines, by contrast, skips an unknown one.
        for (const QRegularExpressionMatch& m : assignment.globalMatch(line))
            columns << *findPairColumn(m.capturedView(1));
    }
    return columns;
}

// Writes the settings that may change while the pair is traded; the record is expected from
// runningPairRecord. Columns outside RunningPairLines, such as TYPESTRATEGY, TYPEORDERS and
// STOPLOSS, keep their stored values even if the record holds others.
bool updateRunningPair(const PairStrategyRecord& record)
{
    QStringList lines = RunningPairLines;
    lines << WhereOnePair;
    return accessor::runStatement(TDM::Q::QueryUpdateEditValPairFly,
                                  {.tag = QStringLiteral("форма: FormEditValPairFly"), .report = DbReport::DetailOnly},
                                  lines, [&](fb::Query& q) {
                                      bindSetLines(q, lines, record);
                                      q.setParam(u"valpar", record[C::VALPAIR].value_or(QString()));
                                      q.setParam(u"birza", record[C::BIRZA].value_or(QString()));
                                  });
}

// The list of pairs for updatePair's mass edit. The edited pair comes first and is taken even if
// it is frozen; the ticked ones must pass the test below. With A edited, A, B and C ticked, B
// frozen and withFrozen off, the result is A and C.
QStringList massEditPairs(const QString& edited, const QStringList& ticked, bool withFrozen, const QString& exchange)
{
    QStringList pairs{edited};
    for (const QString& pair : ticked) {
        // With withFrozen set, the stored state is not looked up at all. Otherwise only a plain
        // "no" lets a pair in, and any other answer leaves it out.
        if (withFrozen || GetNotBuy(pair, exchange) == pairvalue::No)
            pairs << pair;
    }
    // The edited pair may be ticked too. The first occurrence is kept, so it stays at the head of
    // the list.
    pairs.removeDuplicates();
    return pairs;
}

} // namespace pairrecord
