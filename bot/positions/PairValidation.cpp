/*
 * Judges the settings typed for a trading pair before they are saved, and ends with a balance
 * refresh that retries. Small checks return a refusal text or nothing, and question builders
 * return something to confirm. Two drivers, one for the pair window and one for the running-pair
 * editor, call them in a fixed order and stop at the first refusal or declined question. Both work
 * on the caller's snapshot and write into it: the deposit amount and free balance first, because
 * later checks read them. A text that is no number is thrown from wherever it is read and becomes
 * a refusal at the two public entry points.
 */
#include "positions/PairValidation.h"

#include <cmath>

#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/OrderAccessors.h"
#include "exchanges/ApiResend.h"
#include "exchanges/ExchangeClock.h"
#include "positions/SoldOrders.h"
#include "positions/shorts/ShortActivation.h"
#include "positions/shorts/ShortLadder.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "settings/StopLossDepoCheck.h"
#include "settings/TrailingStopMinProfit.h"
#include "settings/pairs/SeveralPairState.h"
#include "trading/booking/RealisedDepo.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/prices/PairPrecision.h"

namespace pairvalidation {

namespace {

using pairrecord::ControlsSnapshot;
namespace key = conf::key;

// The comparison is exact text, so "True" or "1" does not match "true". The callers here pass the
// same text as default and as expected value, so a setting that falls back to its default answers
// true.
bool coreIs(QStringView key, QStringView defaultValue, QStringView expected)
{
    return GetConfValue(conf::section::core, key, defaultValue) == expected;
}

// A filled edit's number; "," and "." both read as the decimal point.
double number(const QString& text, const QString& field)
{
    const std::optional<double> value = numbers::tryParse(text);
    // The caption and the raw text travel with the exception, so the outer handler can tell the
    // user which field to correct without every check building that message itself.
    if (!value)
        throw Unreadable(field, text);
    return *value;
}

// The user's number format: the decimal comma.
QString userNumber(double value)
{
    return numbers::shortest(value).replace(u'.', u',');
}

// This strategy works with its own purchase and sale percents, so the checks for the ordinary long
// profit and buy percent let their fields stay empty under it.
bool isMaxProfit(const ControlsSnapshot& c)
{
    return c.kind == StrategyKind::MaxProfit;
}

// The profit the fee check judges: 0.65 in automatic mode, whatever the edit holds. The result can
// be empty under the max-profit strategy, so the caller tests for that before parsing.
QString profitText(const ControlsSnapshot& c)
{
    return c.procentSellAuto ? QStringLiteral("0.65") : c.procentSell;
}

// The percent handed to the ladder calculation: an automatic fall counts as 2, otherwise the typed
// text goes through unchanged.
QString shortFallText(const ControlsSnapshot& c)
{
    return c.shortProcentDownKursAuto ? QStringLiteral("2") : c.shortProcentDownKurs;
}

// The automatic 0.8 also stands as a number in checkShortProfit. Change both together, or the
// ladder would be calculated with a different profit from the one that was checked.
QString shortProfitText(const ControlsSnapshot& c)
{
    return c.shortProfitAuto ? QStringLiteral("0.8") : c.shortProfit;
}

// Turns the decimal comma into a point, "1,5" into "1.5". The parameter is taken by value, so
// replace() works on a copy and the snapshot keeps the text as typed.
QString stored(QString text)
{
    return text.replace(u',', u'.');
}

// Shared by both percent-sum checks. The message names the quote currency and not a pair, because
// the exception from the summing call does not tell them which pair's percent was unreadable.
QString unreadableStoredPercent(const QString& quoteCaption)
{
    return QStringLiteral("В БД у одной из валютных пар с %1 значение \"% от депо\" не является числом")
        .arg(quoteCaption);
}

// The deposit percents of the quote currency with the pair's typed one above 100 %; `total` counts them all.
Check depositSumRefusal(const ControlsSnapshot& c, const QString& quoteCaption, double total)
{
    // Exactly 100 is accepted: 60 stored plus 40 typed passes, while 60 plus 40.5 gives 100.5 and
    // is refused with "100,5%" in the text.
    if (total <= 100)
        return std::nullopt;
    return QStringLiteral("Сумма % от депо в БД для валюты ") + quoteCaption +
           QStringLiteral(" не может быть больше 100%") + u'\r' +
           QStringLiteral("На данный момент сумма по всем валютным парам в БД с ") + quoteCaption +
           QStringLiteral(" и учетом значения ") + c.pair + u' ' + QString(c.depoProcent).replace(u'.', u',') +
           QStringLiteral("% равна ") + userNumber(total) + u'%';
}

} // namespace

// what() stays a fixed technical text; the caption and the typed text are kept as members, from
// which refusal() builds the message for the user.
Unreadable::Unreadable(QString field, QString text)
    : std::runtime_error("unreadable value"), m_field(std::move(field)), m_text(std::move(text))
{
}

QString Unreadable::refusal() const
{
    return QStringLiteral("Значение \"%1\" не является числом: \"%2\"").arg(m_field, m_text);
}

// Exactly one of the two deposit fields must be filled; both empty and both filled are refused.
// Later steps rely on this, since they tell a percent deposit from a fixed one by which field is
// empty.
Check checkDepositChoice(const ControlsSnapshot& c)
{
    if (c.depoProcent.isEmpty() && c.depo.isEmpty())
        return QStringLiteral("Не указано какое кол-во средств использовать в обороте по long");
    if (!c.depoProcent.isEmpty() && !c.depo.isEmpty())
        return QStringLiteral("Укажите кол-во средств которое использовать в обороте по long, либо только %, либо "
                              "фиксированное кол-во");
    // A deposit of nothing would buy nothing: refused before the balance is asked about it.
    const bool percent = !c.depoProcent.isEmpty();
    const QString field = percent ? QStringLiteral("% от депо") : QStringLiteral("Депо");
    const QString& text = percent ? c.depoProcent : c.depo;
    // Zero and negative values come back as a refusal here, while a text that is no number leaves
    // as an exception from number().
    if (number(text, field) <= 0)
        return QStringLiteral("Значение \"%1\" должно быть больше 0: \"%2\"").arg(field, text);
    return std::nullopt;
}

// For a pair that is being added. The typed percent is simply put on top of the stored sum: 30
// typed with 80 stored gives 110 and is refused. A loaded pair is passed over, and so is a fixed
// deposit.
Check checkDepositPercentSum(const ControlsSnapshot& c, bool pairLoaded, const QString& quoteCaption)
{
    if (c.depoProcent.isEmpty() || pairLoaded)
        return std::nullopt;
    const double percent = number(c.depoProcent, QStringLiteral("% от депо"));
    double others = 0;
    // The catch covers just the database read. The typed percent was parsed above, so a format
    // error here comes from a stored value and gets a message about the database instead of the
    // form field.
    try {
        others = GetDepoProcentAllinValPair(c.pair, c.exchange);
    } catch (const numbers::NumberFormatError&) {
        return unreadableStoredPercent(quoteCaption);
    }
    return depositSumRefusal(c, quoteCaption, percent + others);
}

// For a pair that is already stored. With a stored total of 90 that includes this pair's old 20,
// typing 35 gives 90 - 20 + 35 = 105 and is refused. An old percent that does not parse is taken
// as 0, so nothing is subtracted for it.
Check checkEditedDepositPercentSum(const ControlsSnapshot& c, const QString& quoteCaption)
{
    if (c.depoProcent.isEmpty())
        return std::nullopt;
    const double percent = number(c.depoProcent, QStringLiteral("% от депо"));
    double total = 0;
    try {
        // The stored total counts this pair's old percent: the typed one takes its place.
        total = GetDepoProcentAllinValPair(c.pair, c.exchange) -
                numbers::tryParse(GetDepoProcent(c.pair, c.exchange)).value_or(0) + percent;
    } catch (const numbers::NumberFormatError&) {
        return unreadableStoredPercent(quoteCaption);
    }
    return depositSumRefusal(c, quoteCaption, total);
}

// An empty profit is accepted when something else supplies it: the automatic mode or the
// max-profit strategy.
Check checkLongProfit(const ControlsSnapshot& c)
{
    if (c.procentSell.isEmpty() && !c.procentSellAuto && !isMaxProfit(c))
        return QStringLiteral("Не указан % профита по long\rвкладка \"Продажа\" значение \"Профит\"");
    return std::nullopt;
}

Check checkProfitAgainstFee(const ControlsSnapshot& c)
{
    const QString profit = profitText(c);
    if (profit.isEmpty() || !coreIs(key::CheckKomissiyaBirzaAddValPair, u"true", u"true"))
        return std::nullopt;
    const double value = number(profit, QStringLiteral("Профит"));
    const double fee = KomissiyaBirza.load();
    // The fee is counted twice, once for the purchase and once for the sale. Zero left over is
    // refused too.
    if (value - 2 * fee > 0)
        return std::nullopt;
    // The value recommended passes this check as shown (one decimal): the typed profit plus both fees, rounded up,
    // and at least one step above the fees (a refused 0 with no fee would recommend 0 again).
    constexpr double Step = 0.1;
    // Absorbs binary rounding noise before ceil and floor. A typed 0.1 with a fee of 0.1 sums to
    // slightly more than 0.3, which is slightly more than 3 steps; without the slack ceil would
    // give 4 steps and recommend 0.4 instead of 0.3.
    constexpr double Slack = 1e-9;
    double recommended = std::ceil((value + 2 * fee) / Step - Slack) * Step;
    // Reached when rounding up merely lands on the fees. Typed 0 with a fee of 0.1 first gives
    // 0.2, which would be refused again, so the next step, 0.3, is taken. With no fee at all the
    // result is 0.1.
    if (recommended - 2 * fee <= Slack)
        recommended = (std::floor(2 * fee / Step + Slack) + 1) * Step;
    return QStringLiteral("Комиссия биржи съест весь профит, увеличьте значение профита\rвкладка \"Продажа\" значение "
                          "\"Профит\"\r\rРекомендуемое значение ") +
           numbers::format(recommended, u"0.0") + u'%' +
           QStringLiteral("\r\r\rДля отключения проверки отключите параметр в настройке бота \"Проверка комиссии биржи "
                          "перед добавлением\\редактированием валютной пары\"");
}

// The buy percent may stay empty in automatic mode and under the max-profit strategy, the same
// exemptions as for the long profit.
Check checkBuyPercent(const ControlsSnapshot& c)
{
    if (!c.procentBuyAuto && c.procentBuy.isEmpty() && !isMaxProfit(c))
        return QStringLiteral("Не указан % от стоимости ордера по long\rвкладка \"Покупка\" значение \"% от стоимости "
                              "ордера\"");
    return std::nullopt;
}

// First the form: a stop loss is given as a percent of fall or as a fixed price bound. Then, on
// BINANCE, the deposit is tested against it by a helper that reports through a text.
Check checkStopLoss(const ControlsSnapshot& c, const QString& longDepoLabel)
{
    if (!c.stopLoss)
        return std::nullopt;
    // Equal emptiness means both fields are empty or both are filled, and either case is refused
    // with the same text.
    if (c.procentStopLoss.isEmpty() == c.fiksStopLoss.isEmpty())
        return QStringLiteral("Для StopLoss укажите значение допустимого % падения цены или предельную границу падения "
                              "цены");
    if (c.exchange != u"BINANCE")
        return std::nullopt;
    // The empty field becomes "0", which marks it as unused and picks the call below. A typed
    // percent of "5" gives percent "5" and bound "0", so the "procent" call runs and the "fiks"
    // call is skipped.
    const QString percent = c.procentStopLoss.isEmpty() ? QStringLiteral("0") : stored(c.procentStopLoss);
    const QString fiks = c.fiksStopLoss.isEmpty() ? QStringLiteral("0") : stored(c.fiksStopLoss);
    QString result;
    if (fiks == u"0")
        GetCheckDepoStopLossValPair(longDepoLabel, percent, QStringLiteral("procent"), c.pair, c.exchange, false,
                                    result);
    if (percent == u"0")
        GetCheckDepoStopLossValPair(longDepoLabel, fiks, QStringLiteral("fiks"), c.pair, c.exchange, false, result);
    // The helper's text is treated as a refusal when it contains this word; other texts it may
    // leave are dropped.
    if (result.contains(u"ОШИБКА"))
        return result;
    return std::nullopt;
}

// Freezing the pair after a sale excludes both automatic ways of unfreezing it, the
// freeze/unfreeze by price movement and the unfreeze by growth, so either one together with it is
// refused.
Check checkFreezeAfterSale(const ControlsSnapshot& c)
{
    if (c.notBuyAfterSell && (c.autoBuyFreez || c.freezOff))
        return QStringLiteral("При активном параметре \"Заморозка валютной пары после продажи\" - авторазморозка не "
                              "работает");
    return std::nullopt;
}

Check checkAutoUnfreezeValue(const ControlsSnapshot& c)
{
    if (c.freezOff && c.freezOffProcent.isEmpty())
        return QStringLiteral("Для авторазморзки укажите значение % роста цены");
    return std::nullopt;
}

// Tells whether the keep-or-drop question about automatic unfreezing applies: an existing, frozen
// pair with the option ticked. The database is asked last, after the cheaper conditions have held.
bool autoUnfreezeArmed(const ControlsSnapshot& c, bool pairLoaded)
{
    return c.freezOff && pairLoaded && c.notBuy && GetFreezOFFEnabled(c.pair, c.exchange);
}

// One open sell order whose trailing stop value is not 0 is enough to ask, so the loop ends at the
// first. A pair being added is not asked about.
std::optional<Question> trailingStopResetQuestion(const ControlsSnapshot& c, bool pairLoaded)
{
    if (!c.trailingStop || !pairLoaded)
        return std::nullopt;
    const QStringList sells = positions::GetOrderIdSellAll(c.pair, c.exchange);
    for (const QString& id : sells) {
        if (GetTrailingStopCurrentBuy(id, c.pair, c.exchange) != 0)
            return Question{QStringLiteral("По валютной паре ") + c.pair +
                            QStringLiteral(" как миниммум 1 раз сработал TrailingStop, в случае редактирования пары "
                                           "данный TrailignStop будет сброшен") +
                            QStringLiteral("\r\rПродолжить редактирование?")};
    }
    return std::nullopt;
}

// Refuses in the order a user fills the fields: the threshold missing, the threshold too low, then
// the break-even percent missing when the user chose to set an own one.
Check checkTrailingStop(const ControlsSnapshot& c)
{
    if (!c.trailingStop)
        return std::nullopt;
    if (c.porogTrailingStop.isEmpty())
        return QStringLiteral("Для TrailingStop не указан % порога включения");
    const QString minimal = minimalTrailingStopPorog();
    // A threshold equal to the minimum passes. The minimum goes through parse(), whose format
    // error has no field caption and is caught by the general handler of the entry points.
    if (number(c.porogTrailingStop, QStringLiteral("% порога включения")) < numbers::parse(minimal))
        return QStringLiteral("Для TrailingStop минимальное значение порога включения ") + minimal + u'%';
    if (c.ownFirstTrailingPercent && c.procentFirstTrailingStop.isEmpty())
        return QStringLiteral("Не указан % безубыточности при первом поднятии TrailingStop");
    return std::nullopt;
}

// Must run before the other short checks: the coefficient is parsed right after it with no test
// for an empty text.
Check checkShortFilled(const ControlsSnapshot& c)
{
    if (!c.shortEnable)
        return std::nullopt;
    if (c.shortDepo.isEmpty())
        return QStringLiteral("Не указано значение депо по short");
    if (c.shortKoefficient.isEmpty())
        return QStringLiteral("Не указано значение коэффициента по short");
    return std::nullopt;
}

// A question and not a refusal, so the user may go on. A coefficient of 0.9 asks, exactly 1 does
// not. It expects checkShortFilled to have passed.
std::optional<Question> shortKoefficientQuestion(const ControlsSnapshot& c)
{
    if (!c.shortEnable || number(c.shortKoefficient, QStringLiteral("Коэффициент")) >= 1)
        return std::nullopt;
    return Question{
        QStringLiteral("При коэффициенте меньше 1 после выставления всех уровней(ордеров) short, в какой то "
                       "момент нельзя будет добавить депо\r\rВсе равно продолжить?"),
        QStringLiteral("Уточнение"), UiBridge::Icon::Information};
}

Check checkShortBalance(const ControlsSnapshot& c)
{
    if (!c.shortEnable)
        return std::nullopt;
    // A percent deposit of the "Fiks" type is counted with the amount that fillDepositFigures has
    // already put into the snapshot, so that step must come first. In every other case the typed
    // fixed deposit is passed, which is empty for a percent deposit.
    const QString longDepo =
        !c.depoProcent.isEmpty() && coreIs(key::ProcentDepoType, u"Fiks", u"Fiks") ? c.depoAmount : stored(c.depo);
    QString text;
    try {
        positions::GetCheckBalanceShort(longDepo, stored(c.shortDepo), c.pair, QString::number(c.shortOrdersCount),
                                        stored(c.shortKoefficient), c.exchange, text);
    } catch (const numbers::NumberFormatError&) {
        return QStringLiteral("Значения депо и коэффициента по short должны быть числами");
    }
    // The helper answers "0" when it has no objection. Any other text is shown to the user as the
    // refusal.
    if (text != u"0")
        return text;
    return std::nullopt;
}

// The automatic fall is not held against a minimum. A typed one must reach 0.5, or the limit from
// the settings when the own-minimum setting is switched on.
Check checkShortFall(const ControlsSnapshot& c)
{
    if (!c.shortEnable)
        return std::nullopt;
    if (c.shortProcentDownKurs.isEmpty() && !c.shortProcentDownKursAuto)
        return QStringLiteral("Не указан % падения курса по short");
    if (c.shortProcentDownKursAuto)
        return std::nullopt;
    const double fall = number(c.shortProcentDownKurs, QStringLiteral("% падения курса"));
    if (coreIs(key::MinProcentDownShort, u"false", u"false")) {
        if (fall < 0.5)
            return QStringLiteral("Минимальное значение % падения курса по short должно быть 0.5%");
        return std::nullopt;
    }
    // The limit is itself text from the settings. If it does not parse, the exception carries the
    // setting's caption, so the user is not sent to correct the form field.
    const QString minimal = GetConfValue(conf::section::core, key::MinProcentDownShortValue, u"0.5");
    if (fall < number(minimal, QStringLiteral("Минимальный % падения курса по short")))
        return QStringLiteral("Минимальное значение % падения курса по short должно быть ") +
               QString(minimal).replace(u'.', u',') + u'%';
    return std::nullopt;
}

Check checkShortProfit(const ControlsSnapshot& c)
{
    if (!c.shortEnable)
        return std::nullopt;
    if (c.shortProfit.isEmpty() && !c.shortProfitAuto)
        return QStringLiteral("Не указан % профита по short");
    // The automatic profit is given its number here because the last test applies to it as well:
    // 0.8 is below 2, so switching a short to long requires a typed profit of at least 2.
    const double profit = c.shortProfitAuto ? 0.8 : number(c.shortProfit, QStringLiteral("% профита по short"));
    // The limit lies a hair below 0.7, so that a typed 0.7 cannot be refused because of how it is
    // stored in binary.
    if (!c.shortProfitAuto && profit < 0.699999999)
        return QStringLiteral("Минимальное значение профита по short должно быть 0.7%");
    if (c.tralingActivShort && profit < 2)
        return QStringLiteral("Минимальное значение профита по short с установленным параметром \"Переключение short в "
                              "long\" должно быть 2%");
    return std::nullopt;
}

// Calculates every order of the short ladder and refuses when one falls below the exchange's
// minimum order sum. It applies where cutsToPairPrecision() holds for the exchange. It uses the
// automatic 2 and 0.8 when those modes are on.
Check checkShortLadder(const ControlsSnapshot& c, const QString& shortQuoteCaption)
{
    if (!c.shortEnable || !cutsToPairPrecision(c.exchange))
        return std::nullopt;
    const double minimum = GetMinNotional(c.pair, c.exchange);
    // A percent deposit leaves the fixed one empty: the ladder then counts no long deposit.
    const QString longDepo = c.depo.isEmpty() ? QStringLiteral("0") : c.depo;
    // The levels run from 0 to the order count minus 1, and the first one that is too small ends
    // the check. With a minimum of 10, an order of 9.99 is refused and one of 10 passes.
    for (int level = 0; level < c.shortOrdersCount; ++level) {
        QString result;
        try {
            GetShortSetkaOrderValue(level, c.shortOrdersCount, c.shortKoefficient, c.shortDepo, longDepo,
                                    QStringLiteral("0"), shortFallText(c), shortProfitText(c), c.pair, QString(),
                                    QStringLiteral("кол-во фиата"), c.exchange, true, result);
        } catch (const numbers::NumberFormatError&) {
            return QStringLiteral("Значения депо, коэффициента, % падения курса и профита по short должны быть "
                                  "числами");
        }
        // When the answer has a part in brackets, the number wanted is inside them: "7 (12.5)"
        // becomes "12.5". Without a complete pair of brackets the whole text is read.
        const qsizetype open = result.indexOf(u'(');
        const qsizetype close = result.indexOf(u')', open + 1);
        if (open >= 0 && close > open)
            result = result.mid(open + 1, close - open - 1);
        // A level whose text holds no number is passed over and the next level is examined.
        const std::optional<double> amount = numbers::tryParse(result);
        if (amount && *amount < minimum)
            return QStringLiteral("Недостаточное депо по short\r\nВ одном из ордеров short сумма не соответствует "
                                  "минимальному требованию биржи в ") +
                   numbers::format(minimum, u"0.########") + u' ' + shortQuoteCaption;
    }
    return std::nullopt;
}

Check checkStakanMinimum(const ControlsSnapshot& c)
{
    if (c.stakanMin && c.stakanMinProcent.isEmpty())
        return QStringLiteral("Не установлен минимальный % в параметре \"Следить за изменением цен в стакане\"");
    return std::nullopt;
}

// Both directions must be given, the fall that freezes and the rise that unfreezes. An empty text
// and the exact text "0" count as not set.
Check checkAutoFreezing(const ControlsSnapshot& c)
{
    if (!c.autoBuyFreez)
        return std::nullopt;
    const auto unset = [](const QString& text) { return text.isEmpty() || text == u"0"; };
    if (unset(c.autoBuyFreezProcentDown) || unset(c.autoBuyFreezProcentUp))
        return QStringLiteral("Не указаны значения % роста или падения для функции автозаморозки\\разморозки в "
                              "ограничении на покупку");
    return std::nullopt;
}

// The quantity is required in either case. The price is required when the sale is not to start at
// once, since that mode needs no typed price here.
Check checkFirstSell(const ControlsSnapshot& c)
{
    if (!c.firstSell)
        return std::nullopt;
    if (c.firstSellQuantity.isEmpty())
        return QStringLiteral("Не указано кол-во в параметре \"Начинать с продажи\"");
    if (!c.firstSellNow && c.firstSellPrice.isEmpty())
        return QStringLiteral("Не указана стоимость в параметре \"Начинать с продажи\"");
    return std::nullopt;
}

Check checkPriceBuyHigh(const ControlsSnapshot& c)
{
    if (c.priceBuyHigh && c.priceBuyHighText.isEmpty())
        return QStringLiteral("Не указана максимальная цена при которой бот не будет покупать ордер по long");
    return std::nullopt;
}

// A loaded pair is expected to be in the list, so the duplicate test is for pairs being added. The
// name must match exactly, including letter case.
Check checkNotConfigured(const ControlsSnapshot& c, bool pairLoaded, const QStringList& configured)
{
    if (!pairLoaded && configured.contains(c.pair, Qt::CaseSensitive))
        return QStringLiteral("Выбранная валютная пара ") + c.pair + QStringLiteral(" уже есть в БД");
    return std::nullopt;
}

// Applies to this strategy alone. The two percents must add up to less than 100: 60 and 39 pass,
// 50 and 50 are refused.
Check checkMaxProfit(const ControlsSnapshot& c)
{
    if (!isMaxProfit(c))
        return std::nullopt;
    if (c.maxProfitBuy.isEmpty())
        return QStringLiteral("Не указан % закупки на стратегии макс. профит");
    if (c.maxProfitSell.isEmpty())
        return QStringLiteral("Не указан % продажи на стратегии макс. профит");
    if (number(c.maxProfitBuy, QStringLiteral("% закупки")) + number(c.maxProfitSell, QStringLiteral("% продажи")) >=
        100)
        return QStringLiteral("Сумма \"% закупки\" и \"% продажи\" на стратегии макс. профит не должна быть больше или "
                              "равна 100%");
    return std::nullopt;
}

Check checkZashitaCeni(const ControlsSnapshot& c)
{
    if (c.zashitaCeni && c.zashitaCeniProcent.isEmpty())
        return QStringLiteral("Не указан % защиты от резкого изменения цены покупки");
    return std::nullopt;
}

// Asked once, when a BINANCE pair is added. The fee setting counts as 0.1 when it is not set, so
// the question appears by default; the exact text "0" silences it.
std::optional<Question> binanceFeeQuestion(const ControlsSnapshot& c, bool pairLoaded)
{
    if (pairLoaded || c.exchange != u"BINANCE" ||
        GetConfValue(conf::section::core.toString(), conf::key::Fee_.toString() + QStringLiteral("BINANCE"),
                     QStringLiteral("0.1")) == u"0")
        return std::nullopt;
    return Question{
        QStringLiteral("На валютной паре ") + c.pair +
        QStringLiteral(" независимо от профита выставленный ордер на продажу будет с убытком, но за счет будущего "
                       "накопленного ордера \"меньше лимита\" убыток перекроется. Добавлять валютную пару?") +
        QStringLiteral("\r\r\nДля информации. Чтобы при покупке не создавался ордер \"меньше лимита\" используйте "
                       "комиссию в BNB и в настройке бота установите параметр \"комиссия в BNB\"")};
}

namespace {

const QString NotShowAgain = QStringLiteral("Не показывать больше это сообщение");

// A notice with OK and the check box; ticked at OK, `guard` := "false".
void notice(Dialogs& dialogs, const QString& text, QStringView guard, int height, int checkTop)
{
    const UiBridge::CheckedAnswer answer = dialogs.remembered(
        {text, QStringLiteral("Информация"), UiBridge::Icon::Information, false, NotShowAgain, height, checkTop});
    // The tick counts together with OK. After any other answer the setting stays as it was and the
    // notice will appear again.
    if (answer.answer == UiBridge::Answer::Ok && answer.checked)
        dialogs.writeCoreSetting(guard, u"false");
}

// The automatic-unfreeze matrix: whether the bot's unfreeze is kept; the box is unticked when it is not.
bool keepAutoUnfreeze(const ControlsSnapshot& c, Dialogs& dialogs)
{
    const bool info = coreIs(key::AutoFreezingOFFCheckInfo, u"true", u"true");
    const bool check = coreIs(key::AutoFreezingOFFCheck, u"true", u"true");
    // Two settings hold the remembered choice. Both true means ask. After a remembered Yes the
    // pair is false for the info setting and true for the other, giving true; after a remembered
    // No both are false, giving false.
    if (!info || !check)
        return info || check;
    const UiBridge::CheckedAnswer answer = dialogs.remembered(
        {QStringLiteral("По валютной паре ") + c.pair +
             QStringLiteral(" уже сработал StopLoss и активна функция \"авторазморозки\"\rОставить ее активной?\r\r\n"
                            "Для информации. При нажатии на \"Нет\" функция \"авторазморозки\" будет отключена"),
         QStringLiteral("Уточнение"), UiBridge::Icon::Question, true,
         QStringLiteral("Запомнить выбор и не показывать больше это сообщение"), 180, 130});
    // Any answer other than Yes counts as No, so the automatic unfreeze is then dropped.
    const bool yes = answer.answer == UiBridge::Answer::Yes;
    // Without the tick the info setting is written as true, so the question returns next time.
    // With the tick it becomes false and the other setting keeps the answer.
    if (!answer.checked) {
        dialogs.writeCoreSetting(key::AutoFreezingOFFCheckInfo, u"true");
    } else if (yes) {
        dialogs.writeCoreSetting(key::AutoFreezingOFFCheck, u"true");
        dialogs.writeCoreSetting(key::AutoFreezingOFFCheckInfo, u"false");
    } else {
        dialogs.writeCoreSetting(key::AutoFreezingOFFCheck, u"false");
        dialogs.writeCoreSetting(key::AutoFreezingOFFCheckInfo, u"false");
    }
    return yes;
}

// With the percent deposit: its amount and the free quote balance it came from, both stored by the save.
void fillDepositFigures(ControlsSnapshot& c)
{
    if (c.depoProcent.isEmpty())
        return;
    // Called for its exception alone, the result is dropped. A percent that does not parse is thus
    // reported under its caption before the deposit amount is calculated from it.
    number(c.depoProcent, QStringLiteral("% от депо"));
    c.depoAmount = GetDepoProcentSumma(stored(c.depoProcent), c.pair);
    c.freeQuoteBalance = pairrecord::firstBalanceOf(c.pair);
}

// The question when the free quote balance does not cover the deposit (its "do not show" box turns the check off);
// false: answered No.
bool balanceAccepted(const ControlsSnapshot& c, const QString& quoteCaption, bool editing, Dialogs& dialogs)
{
    // A frozen pair places no buy order, so its balance is not examined.
    if (!coreIs(key::BalanceCheck, u"true", u"true") || c.notBuy)
        return true;
    // A fixed deposit is used as typed; a percent deposit uses the amount calculated by
    // fillDepositFigures, which has to run before this.
    const QString deposit = c.depo.isEmpty() ? c.depoAmount : stored(c.depo);
    bool covered = true;
    try {
        covered = GetCheckBalanceDepo(c.pair, deposit);
    } catch (const numbers::NumberFormatError&) {
        // Translates the parser's error into one that names the deposit field, so the user gets
        // the same kind of refusal as for the other edits.
        throw Unreadable(QStringLiteral("Депо"), deposit);
    }
    if (covered)
        return true;
    const UiBridge::CheckedAnswer answer = dialogs.remembered(
        {QStringLiteral("На балансе недостаточно средств ") + quoteCaption +
             QStringLiteral(" для выставления ордера на покупку по валютной паре ") + c.pair + u'\r' +
             (editing ? QStringLiteral("Все равно отредактировать валютную пару ")
                      : QStringLiteral("Все равно добавить валютную пару ")) +
             c.pair + u'?',
         QStringLiteral("Уточнение"), UiBridge::Icon::Question, true, NotShowAgain, 150, 100});
    // The tick is honoured with either answer: even after No the balance is not checked again
    // until the setting is switched back.
    if (answer.checked)
        dialogs.writeCoreSetting(key::BalanceCheck, u"false");
    // An explicit No stops the save; any other answer lets it continue.
    return answer.answer != UiBridge::Answer::No;
}

// Automatic freezing on a frozen pair: unfreezing takes priority, said once unless its box is ticked.
void autoFreezingNotice(const ControlsSnapshot& c, Dialogs& dialogs)
{
    if (c.autoBuyFreez && c.notBuy && coreIs(key::AutoFreezInfo, u"true", u"true"))
        notice(dialogs,
               QStringLiteral("Включен параметр \"автозаморозка\\разморозка\" с активным параметром \"заморозка\", "
                              "приоритет будет выставлен к авторазморозке.\r\r\nДля информации. При росте цены на ") +
                   c.autoBuyFreezProcentUp + QStringLiteral("% за период ") + QString::number(c.autoBuyFreezTimeUp) +
                   QStringLiteral(" мин пара будет разморожена"),
               key::AutoFreezInfo, 170, 120);
}

// Decides about a hint, so an unreadable percent gives false instead of an exception. A percent of
// 4.9 is below the limit, 5 is not. A stop loss given as a price bound also gives false.
bool stopLossBelowFive(const ControlsSnapshot& c)
{
    if (c.procentStopLoss.isEmpty() || c.procentStopLoss == u"0")
        return false;
    const std::optional<double> percent = numbers::tryParse(c.procentStopLoss);
    return percent && *percent < 5;
}

// The sequence for the pair window. The order matters twice: figures are filled before the checks
// that read them, and fields are tested for being empty before they are parsed. Dialogs may appear
// between checks, so a user can answer a question and still meet a refusal further down.
Outcome runChecks(ControlsSnapshot& c, const WindowState& w, Dialogs& dialogs)
{
    const auto refuse = [](const QString& text) { return Outcome{text, false}; };
    // The user has already seen the question and said No, so this outcome has no text to show. It
    // differs from success, which also has none, by its flag.
    const Outcome declined{std::nullopt, true};

    if (c.pair.isEmpty())
        return refuse(QStringLiteral("Не выбрана валютная пара"));
    if (Check r = checkDepositChoice(c))
        return refuse(*r);
    // Must stand after the deposit choice, which proves that one field is filled, and before the
    // balance and short checks, which use the amount stored here.
    fillDepositFigures(c);
    if (Check r = checkDepositPercentSum(c, w.pairLoaded, w.quoteCaption))
        return refuse(*r);
    if (!balanceAccepted(c, w.quoteCaption, w.pairLoaded, dialogs))
        return declined;

    // The functions share one signature and run in the order listed, so the missing-profit refusal
    // comes before the comparison with the fee.
    for (const auto& check : {checkLongProfit, checkProfitAgainstFee, checkBuyPercent}) {
        if (Check r = check(c))
            return refuse(*r);
    }
    if (Check r = checkStopLoss(c, w.longDepoLabel))
        return refuse(*r);
    if (Check r = checkFreezeAfterSale(c))
        return refuse(*r);
    if (Check r = checkAutoUnfreezeValue(c))
        return refuse(*r);
    // The answer is written into the caller's snapshot: a No also clears freezOff, so the save
    // stores the option as switched off.
    if (autoUnfreezeArmed(c, w.pairLoaded)) {
        c.keepAutoUnfreeze = keepAutoUnfreeze(c, dialogs);
        if (!c.keepAutoUnfreeze)
            c.freezOff = false;
    }

    // The dialog opens when there is a question at all; with none, the condition is false and the
    // checks go on. The same pattern is used for the other questions.
    if (std::optional<Question> q = trailingStopResetQuestion(c, w.pairLoaded); q && !dialogs.ask(*q))
        return declined;
    if (Check r = checkTrailingStop(c))
        return refuse(*r);

    // The order inside the block is fixed: checkShortFilled proves that deposit and coefficient
    // are present, and the ladder comes last because it calculates with the fall and profit
    // checked just before.
    if (c.shortEnable) {
        UpdateTimeBirza(c.exchange);
        if (Check r = checkShortFilled(c))
            return refuse(*r);
        if (std::optional<Question> q = shortKoefficientQuestion(c); q && !dialogs.ask(*q))
            return declined;
        for (const auto& check : {checkShortBalance, checkShortFall, checkShortProfit}) {
            if (Check r = check(c))
                return refuse(*r);
        }
        if (Check r = checkShortLadder(c, w.shortQuoteCaption))
            return refuse(*r);
    }

    if (Check r = checkStakanMinimum(c))
        return refuse(*r);
    if (Check r = checkAutoFreezing(c))
        return refuse(*r);
    autoFreezingNotice(c, dialogs);
    // The notice matters when a frozen pair is not allowed to sell by stop loss: the stop loss
    // would then rest while automatic freezing holds the pair.
    if (c.stopLoss && c.autoBuyFreez && coreIs(key::StopLossFreez, u"false", u"false") &&
        coreIs(key::AutoFreezStopLossInfo, u"true", u"true"))
        notice(dialogs,
               QStringLiteral("Включен параметр \"автозаморозка\\разморозка\" с активным параметром \"StopLoss\", но в "
                              "настройке бота не указан параметр \"Разрешить продажу StopLoss даже если пара в "
                              "заморозке\"\r\r\nДля информации. StopLoss не будет работать если пара заморозится"),
               key::AutoFreezStopLossInfo, 180, 130);
    if (Check r = checkFirstSell(c))
        return refuse(*r);

    if (w.exchangeNoticeHidden) {
        // True when exactly one of the two algorithms is on, which is when the hint about
        // combining them is of use. With both on, the next notice may apply instead.
        if (c.shortEnable != c.trailingStop && coreIs(key::InfoTrailingPlusShort, u"true", u"true"))
            notice(dialogs,
                   QStringLiteral("Бот умеет комбинировать алгоритмы TrailingStop+StopLoss и алгоритм short\rДля "
                                  "комбинирования их необходимо настроить"),
                   key::InfoTrailingPlusShort, 150, 100);
        if (c.shortEnable && c.trailingStop && stopLossBelowFive(c) &&
            coreIs(key::InfoTrailingPlusShortStopLossProcent, u"true", u"true"))
            notice(dialogs,
                   QStringLiteral("При комбинировании алгоритмов TrailingStop+StopLoss и алгоритм short\rStopLoss "
                                  "рекомендуется выставлять больше 5%"),
                   key::InfoTrailingPlusShortStopLossProcent, 150, 100);
    }

    if (Check r = checkPriceBuyHigh(c))
        return refuse(*r);
    if (Check r = checkNotConfigured(c, w.pairLoaded, w.configured))
        return refuse(*r);
    if (Check r = checkMaxProfit(c))
        return refuse(*r);
    if (Check r = checkZashitaCeni(c))
        return refuse(*r);
    // Asked last, so the user is not bothered with it while something on the form would still be
    // refused.
    if (std::optional<Question> q = binanceFeeQuestion(c, w.pairLoaded); q && !dialogs.ask(*q))
        return declined;
    return {};
}

// The running-pair editor's profit questions: under 0.65 % the fee may eat the profit, under 0.41 % the bot may
// trade at a loss.
std::optional<Question> lowProfitQuestion(const ControlsSnapshot& c)
{
    if (c.procentSell.isEmpty())
        return std::nullopt;
    const double v = number(c.procentSell, QStringLiteral("Профит"));
    const QString profit = stored(c.procentSell);
    const QString caption = QStringLiteral("Уточнение профита");
    // The band includes 0.41 and excludes 0.65. A typed 0.5 brings the question about the fee, 0.4
    // the sharper one about trading at a loss, and 0.65 brings none.
    if (!c.procentSellAuto && v >= 0.41 && v < 0.65)
        return Question{
            QStringLiteral("В некоторых случаях профит меньше 0,65% полностью съедается комиссией биржи, вы "
                           "точно хотите оставить значение ") +
                userNumber(v) + QStringLiteral("% профита по long?"),
            caption};
    if (v < 0.41)
        return Question{QStringLiteral("Рекомендуемый минимальный профит по long должен быть больше 0.41%, в противном "
                                       "случае бот может торговать в убыток\rОставить значение профита ") +
                            profit + QStringLiteral("% ?"),
                        caption};
    return std::nullopt;
}

// The filled number edits the running-pair editor stores as typed: each must read as a number, or the engine would
// fail on it at its next pass.
void requireStoredNumbers(const ControlsSnapshot& c)
{
    // Each row joins the condition under which a field is in use with a pointer to its text and
    // its caption. The pointers refer to the snapshot's own members, which outlive the table. A
    // new numeric edit of this editor needs a row here unless an earlier check already parses it.
    const std::pair<bool, std::pair<const QString*, const char16_t*>> fields[] = {
        {true, {&c.depo, u"Депо"}},
        {!c.procentBuyAuto && !isMaxProfit(c), {&c.procentBuy, u"% от стоимости ордера"}},
        {c.stakanMin, {&c.stakanMinProcent, u"Следить за изменением цен в стакане"}},
        {c.autoBuyFreez, {&c.autoBuyFreezProcentDown, u"% падения"}},
        {c.autoBuyFreez, {&c.autoBuyFreezProcentUp, u"% роста"}},
        {c.priceBuyHigh, {&c.priceBuyHighText, u"Максимальная цена покупки"}},
        {c.zashitaCeni, {&c.zashitaCeniProcent, u"% защиты от резкого изменения цены покупки"}},
        {c.trailingStop && c.ownFirstTrailingPercent,
         {&c.procentFirstTrailingStop, u"% безубыточности при первом поднятии TrailingStop"}},
    };
    for (const auto& [used, field] : fields) {
        // Unused and empty fields are passed over, so leftovers in a switched-off option do not
        // block the save. The parsed value is dropped; the call is made for its exception.
        if (used && !field.first->isEmpty())
            number(*field.first, QString::fromUtf16(field.second));
    }
}

// The checks in `run`; a text that is no number is refused, never thrown out of the window's handler.
template <typename Run> Outcome refusingUnreadable(Run run)
{
    try {
        return run();
    } catch (const Unreadable& unreadable) {
        // This error knows its field and gives the precise message. The handler below is the
        // fallback for parser errors without a caption. Other exceptions pass through to the
        // caller.
        return {unreadable.refusal(), false};
    } catch (const numbers::NumberFormatError& error) {
        return {QStringLiteral("Значение одного из полей не является числом: ") + QString::fromUtf8(error.what()),
                false};
    }
}

// The sequence for a pair that is already stored and running: it uses the percent sum that
// replaces the old value, asks about low profit instead of refusing against the fee, and has no
// short or stop-loss checks. `minimalPorog` is an output and keeps its value unless a new minimum
// is found.
Outcome runRunningPairChecks(ControlsSnapshot& c, const QString& quoteCaption, Dialogs& dialogs, QString& minimalPorog)
{
    const auto refuse = [](const QString& text) { return Outcome{text, false}; };
    const auto refuseError = [](const QString& text) { return Outcome{text, false, QStringLiteral("Ошибка")}; };
    const Outcome declined{std::nullopt, true};

    if (Check r = checkDepositChoice(c))
        return refuse(*r);
    fillDepositFigures(c);
    if (Check r = checkEditedDepositPercentSum(c, quoteCaption))
        return refuse(*r);
    if (!balanceAccepted(c, quoteCaption, true, dialogs))
        return declined;

    if (Check r = checkLongProfit(c))
        return refuse(*r);
    // Stands after checkLongProfit, so an empty profit seen here is a permitted one and brings no
    // question.
    if (std::optional<Question> q = lowProfitQuestion(c); q && !dialogs.ask(*q))
        return declined;
    if (Check r = checkBuyPercent(c))
        return refuse(*r);
    if (Check r = checkFreezeAfterSale(c))
        return refuse(*r);
    // Automatic freezing cannot be combined with a short that is active on the pair. The database
    // is asked just when the option is ticked.
    if (c.autoBuyFreez && GetExistOrderShortForm(c.pair, c.exchange))
        return refuse(QStringLiteral("На валютной паре ") + c.pair +
                      QStringLiteral(" активен  short, параметр \"автозаморозка\\разморозка\" не доступен"));
    if (Check r = checkStakanMinimum(c))
        return refuse(*r);
    if (Check r = checkAutoFreezing(c))
        return refuse(*r);
    autoFreezingNotice(c, dialogs);
    if (Check r = checkPriceBuyHigh(c))
        return refuse(*r);
    if (Check r = checkMaxProfit(c))
        return refuseError(*r);
    if (std::optional<QString> r = pairrecord::maxProfitRefusal(c))
        return refuseError(*r);

    if (c.trailingStop) {
        // The minimums are worked out and handed on before the threshold is checked, so the caller
        // and the shared several-pair state receive them even when the check then refuses. Each is
        // written when the view holds a value for it.
        const TrailingStopMinProfitView view = TrailingStopMinProfitInfo(QString(), 4, false);
        if (view.flyMinimal)
            minimalPorog = *view.flyMinimal;
        if (view.severalPairMinimal)
            FormSeveralPair().with(
                [&](SeveralPairState& s) { s.MinimalTrailingStopPorogValue = *view.severalPairMinimal; });
        if (Check r = checkTrailingStop(c))
            return refuseError(*r);
    }
    if (Check r = checkZashitaCeni(c))
        return refuseError(*r);
    // Comes last, after the specific checks have given their more exact refusals for missing
    // values.
    requireStoredNumbers(c);
    return {};
}

} // namespace

// The snapshot may be changed even when the outcome is a refusal, since the figures and the
// unfreeze answer are written along the way.
Outcome validatePairSettings(ControlsSnapshot& c, const WindowState& window, Dialogs& dialogs)
{
    return refusingUnreadable([&] { return runChecks(c, window, dialogs); });
}

Outcome validateRunningPairEdit(ControlsSnapshot& c, const QString& quoteCaption, Dialogs& dialogs,
                                QString& minimalPorog)
{
    return refusingUnreadable([&] { return runRunningPairChecks(c, quoteCaption, dialogs, minimalPorog); });
}

// Reads the balances until a pass succeeds or the user gives up. Returns true after a good read,
// and false when `retry` is not set or answers false. Both callbacks may be empty.
bool refreshBalancesAsking(const QString& birza, const std::function<void()>& onFailure,
                           const std::function<bool(const QString& errorText)>& retry)
{
    int failures = 0;
    for (;;) {
        const exchanges::PassOutcome outcome = exchanges::ownReadPass([&] { openorders::readBalancesOnce(birza); });
        if (outcome.ok)
            return true;
        exchanges::logResendLine(exchanges::ResendLoop{}, outcome);
        ++failures;
        // Runs after every failed pass, before the pause or the question, so the caller can show
        // the failure at once.
        if (onFailure)
            onFailure();
        // The first failures are retried after a pause without asking. Were the limit 3, failures
        // 1 to 3 would pause and repeat, and the fourth would ask. A Yes repeats the read straight
        // away, with no pause.
        if (failures <= BalanceRefreshRetryMax) {
            http::pauseFor(http::Wait::BalanceRefreshRetry);
            continue;
        }
        // The count is not reset: every later failure asks again.
        if (!retry || !retry(outcome.errorText))
            return false;
    }
}

} // namespace pairvalidation
