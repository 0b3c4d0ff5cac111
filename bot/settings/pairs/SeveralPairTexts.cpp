/*
 * Prepares the texts and amounts the pair window shows and carries out its small database writes.
 * The hints split a pair into base and quote, look up a price or a free balance and join them into
 * captions. Typed percents pass through typedNumber, which turns blank and unreadable input into
 * none, so each caller decides what that means. The last three functions act instead of
 * describing: one switches the no-buy-after-sell option, one deletes a pair, and one refreshes the
 * exchange's prices with retries.
 */
#include "settings/pairs/SeveralPairTexts.h"

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/TradingCyclePairs.h"
#include "database/fb/Query.h"
#include "exchanges/ApiResend.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/http/Waits.h"
#include "settings/pairs/PairStrategy.h"

namespace severalpair {

namespace {

const QString Space = QStringLiteral(" ");

} // namespace

std::optional<double> typedNumber(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return numbers::tryParse(text);
}

// An empty balance becomes "0", so the captions always have an amount and DepoManualProcentCalc
// gets a number to parse.
QString freeBalance(const QString& currency)
{
    const QString balance = ViewBalanceStore.balance(currency);
    return balance.isEmpty() ? QStringLiteral("0") : balance;
}

// "BTC/USDT" gives "USDT"; a text without a slash has no quote and gives the empty text.
QString quoteOf(const QString& pair)
{
    const qsizetype slash = pair.indexOf(u'/');
    return slash < 0 ? QString() : pair.mid(slash + 1);
}

// The counterpart of quoteOf, except that a text without a slash counts as the base in full.
QString baseOf(const QString& pair)
{
    const qsizetype slash = pair.indexOf(u'/');
    return slash < 0 ? pair : pair.left(slash);
}

QString DepoView::currentBuyHint() const
{
    return QStringLiteral("Текущая цена покупки - ") + buy + Space + quote;
}

QString DepoView::emulationBuyHint() const
{
    return QStringLiteral("Цена при которой бот купит ордер\r") + currentBuyHint();
}

QString DepoView::buyFaq(bool shortSide) const
{
    return QStringLiteral("Количество средств ") + quote +
           QStringLiteral(", которые будут использоваться в обороте на покупку ") + base +
           (shortSide ? QStringLiteral(" по short") : QStringLiteral(" по long"));
}

QString DepoView::depoGroupCaption(bool showBalance) const
{
    if (!showBalance)
        return QStringLiteral(" Депо ");
    return QStringLiteral(" Депо (свободное депо: ") + free + Space + quote + QStringLiteral(") ");
}

QString DepoView::freeDepoText() const
{
    return QStringLiteral("Свободное депо: ") + free + Space + quote;
}

// The quote has to be set before the balance, which is looked up by it. With no pair selected the
// price is "0" and no price lookup is made.
DepoView ViewDepoValPair(const QString& pair, const QString& exchange)
{
    DepoView view;
    view.pair = pair;
    view.quote = quoteOf(pair);
    view.base = baseOf(pair);
    view.buy = pair.isEmpty() ? QStringLiteral("0") : GetCurrentBuyBirzaForm(pair, exchange);
    view.free = freeBalance(view.quote);
    return view;
}

QString longProcentValue(const QString& amount, const QString& quote)
{
    return LongProcentPrefix.toString() + amount + Space + quote;
}

// A free balance of 250 and 10 percent give 250 * 10 / 100 = 25, shown with at most eight
// decimals. No pair, an unreadable balance and a zero balance all give "0".
QString DepoManualProcentCalc(const QString& pair, int percent)
{
    if (pair.isEmpty())
        return QStringLiteral("0");
    const std::optional<double> free = numbers::tryParse(freeBalance(quoteOf(pair)));
    if (!free || *free == 0)
        return QStringLiteral("0");
    return numbers::format(*free * percent / 100, u"0.########");
}

FirstSellHints CurrentBuySellValPairLabel(const QString& pair, const QString& exchange)
{
    FirstSellHints hints;
    if (pair.isEmpty())
        return hints;
    const QString sell = GetCurrentSellBirzaForm(pair, exchange);
    const QString buy = GetCurrentBuyBirzaForm(pair, exchange);
    const QString quote = quoteOf(pair);
    // "0" is taken as no price, and the price hint needs both sides. The quantity hint below does
    // not depend on it, so it appears for any non-empty pair.
    if (sell != u"0" && buy != u"0") {
        hints.priceHint = pair + QStringLiteral("\rТекущая покупка - ") + buy + Space + quote +
                          QStringLiteral("\rТекущая продажа - ") + sell + Space + quote;
        hints.priceShown = true;
    }
    const QString base = baseOf(pair);
    // The first sell spends the base currency, so this balance is the base's, whereas
    // ViewDepoValPair shows the quote's.
    hints.quantityHint = QStringLiteral("Свободное депо: ") + freeBalance(base) + Space + base;
    hints.quantityShown = true;
    return hints;
}

// The steps are added up, not compounded: 2 percent over 5 orders shows 10%. Without a readable
// percent only the caption remains.
QString ShortProcentDownKursAllLabel(const QString& percent, int count)
{
    const QString caption = QStringLiteral("Общий % падения");
    const std::optional<double> value = typedNumber(percent);
    if (!value)
        return caption;
    return caption + u'\r' + numbers::format(*value * count, u"0.##") + u'%';
}

QString ShortMinProcentDownKursHintText(const QString& minimum)
{
    // QString::replace changes the text in place, hence the temporary copy of the const argument.
    return QStringLiteral("Минимальное значение % падения курса составляет ") + QString(minimum).replace(u',', u'.') +
           QStringLiteral("% для изменения этого значения\rотредактируйте параметр \"минимальный % падения курса в "
                          "short\" в настройке бота");
}

// 100.5 gives Above100, 100 gives Exactly100 and 99 gives Usable. There is no lower bound, so 0
// and negative numbers are Usable, while unreadable text counts as Nothing.
DepoPercent checkDepoPercent(const QString& text)
{
    const std::optional<double> value = typedNumber(text);
    if (!value)
        return DepoPercent::Nothing;
    if (*value > 100)
        return DepoPercent::Above100;
    if (*value == 100)
        return DepoPercent::Exactly100;
    return DepoPercent::Usable;
}

// True only when the row was written; false means either that the option already had this value or
// that the update failed. Switching on also resets the auto-freeze and auto-unfreeze columns to
// "нет" and "0". Switching off changes the option alone and does not bring their earlier values
// back.
bool NotBuyAfterSell(const QString& pair, const QString& exchange, bool value)
{
    const QString stored = GetNotBuyAfterSellForm(pair, exchange);
    const QString wanted = (value ? pairvalue::Yes : pairvalue::No).toString();
    if (stored == wanted)
        return false;
    const QString where = QStringLiteral("where VALPAIR=:valpair AND BIRZA=:birza");
    // The two forms of the statement name different parameters, so this choice and the binding
    // below must follow the same `value` test; a column added to one has to be added to the other.
    QStringList lines{QStringLiteral("update VALUTNAYAPARA")};
    if (value) {
        lines << QStringLiteral(
                     "set NOTBUYNOWAFTERSELL=:NOTBUYNOWAFTERSELL,AUTOFREEZBUY=:AUTOFREEZBUY,AUTOFREEZBUYPROCENTDOWN=:"
                     "AUTOFREEZBUYPROCENTDOWN,AUTOFREEZBUYTIMEDOWN=:AUTOFREEZBUYTIMEDOWN,AUTOFREEZBUYPROCENTUP=:"
                     "AUTOFREEZBUYPROCENTUP,") +
                     QStringLiteral(
                         "AUTOFREEZBUYTIMEUP=:AUTOFREEZBUYTIMEUP,AUTOFREEZBUYTIMEVALUE=:AUTOFREEZBUYTIMEVALUE,"
                         "FREEZVALPAIROFF=:FREEZVALPAIROFF,FREEZVALPAIROFFPROCENT=:FREEZVALPAIROFFPROCENT,"
                         "FREEZVALPAIROFFTIME=:FREEZVALPAIROFFTIME");
    } else {
        lines << QStringLiteral("set NOTBUYNOWAFTERSELL=:NOTBUYNOWAFTERSELL");
    }
    lines << where;
    const bool written = accessor::runRoutine(
        TDM::Q::QueryUpdate, {.tag = procedureTag(u"NotBuyAfterSell"), .report = DbReport::MessageBox},
        [&](fb::Query& q, fb::Transaction& t) {
            accessor::execLines(q, lines, [&](fb::Query& query) {
                query.setParam(u"NOTBUYNOWAFTERSELL", wanted);
                if (value) {
                    const QString no = pairvalue::No.toString();
                    const QString zero = QStringLiteral("0");
                    query.setParam(u"AUTOFREEZBUY", no);
                    for (QStringView name : {u"AUTOFREEZBUYPROCENTDOWN", u"AUTOFREEZBUYTIMEDOWN",
                                             u"AUTOFREEZBUYPROCENTUP", u"AUTOFREEZBUYTIMEUP", u"AUTOFREEZBUYTIMEVALUE",
                                             u"FREEZVALPAIROFFPROCENT", u"FREEZVALPAIROFFTIME"})
                        query.setParam(name, zero);
                    query.setParam(u"FREEZVALPAIROFF", no);
                }
                query.setParam(u"valpair", pair);
                query.setParam(u"birza", exchange);
            });
            q.close();
            if (t.active())
                t.commit();
        });
    // The pair list is refreshed only after a successful write and while the window is marked
    // visible.
    if (written && FormSeveralPairVisible.load())
        UpdateSLValutnayaParaTrade(exchange);
    return written;
}

// Removes every strategy row of the pair on this exchange; the same pair on other exchanges stays.
bool deleteValPair(const QString& pair, const QString& exchange)
{
    return accessor::runStatement(
        TDM::Q::QueryDEL, {.tag = QStringLiteral("форма: FormSeveralPair"), .report = DbReport::DetailOnly},
        {QStringLiteral("delete from VALUTNAYAPARA"), QStringLiteral("where VALPAIR=:valpair AND BIRZA=:birza")},
        [&](fb::Query& q) {
            q.setParam(u"valpair", pair);
            q.setParam(u"birza", exchange);
        });
}

bool refreshCurrentPrices(const QString& exchange)
{
    exchanges::ResendLoop loop;
    // One pass asks for the exchange's prices with an empty pair name. The lambda holds `exchange`
    // by reference, so the loop must not outlive this call.
    loop.pass = [&] { return exchanges::ownPass([&] { ParsingStatValPar(QString(), exchange, 0); }); };
    loop.pause = http::Wait::SpeedDelay;
    // The bot is stopped while the window is open: only the pause's painting, no stop.
    loop.stop = http::processingEvents({});
    loop.counter = &CountErrorAPI;
    loop.line = QStringLiteral("ОШИБКА API! Отправка повторного запроса...(ParsingStatValPar)");
    return exchanges::resendApi(loop);
}

} // namespace severalpair
