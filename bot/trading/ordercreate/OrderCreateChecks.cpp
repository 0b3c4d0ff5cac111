// The checks of OrderCreate between the sell-price rules and the request: limits, buy rules, guards, balances and
// the announcement lines.

#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "exchanges/Limits.h"
#include "exchanges/orders/AccountRequests.h"
#include "positions/shorts/FormAddDepoShort.h"
#include "positions/shorts/ShortRecords.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/log/OnceLines.h"
#include "trading/booking/RealisedDepo.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/ordercreate/OrderCreate.h"
#include "trading/ordercreate/OrderCreateCall.h"
#include "trading/ordercreate/OrderCreateSide.h"

namespace ordercreate {

namespace {

// Decides whether an order may go out, and with which price and quantity. checks() runs the steps
// in a fixed order: limits first, then guards, announcements, the market quantity cut and the
// frozen-pair refusal. The steps work on shared call state: buyRules may lower InPrice and cut
// InQuantity, and it leaves MaxProfitPercent and BuyPriceAboveStop behind, so buyGuards has to
// follow it. A refusal ends the call; only the buy-price stop leads to the failure path instead.
// Reading a limit of 0 triggers a refresh of the limits and gives up the current call.
const QString MaxProfitStrategy = QStringLiteral("макс.профит");

// The comparison is exact and case-sensitive, so a stored "True" or "1" counts as off.
bool confTrue(QStringView section, QStringView key, QStringView defaultValue)
{
    return GetConfValue(section, key, defaultValue) == u"true";
}

// The side words of a limit message: below the lower limit, at or above the upper one.
const QString BelowLimit = QStringLiteral(" меньше допустимого лимита в ");
// These words also form part of the state that buyRules hands to oncelines::changed. The lower and
// upper wording must stay different, or a move from one refused limit to the other would look like
// no change.
const QString AboveLimit = QStringLiteral(" больше допустимого лимита в ");
const QString BelowAmount = QStringLiteral(" меньше допустимой суммы лимита в ");
const QString AboveAmount = QStringLiteral(" больше допустимой суммы лимита в ");

} // namespace

// Sell limits come before sellGuards because they judge m_sellQuantity and m_sellPrice, which are
// already settled, while sellGuards may still replace InQuantity and announces the sell.
Call::Outcome Call::checks()
{
    if (InType == u"sell" && !sellLimits())
        return Outcome::End;
    if (InType == u"buy") {
        // The outcome is passed on unchanged, since buyRules can answer End as well as
        // FailurePath, and the caller treats the two differently.
        const Outcome outcome = buyRules();
        if (outcome != Outcome::GoOn)
            return outcome;
        if (!buyGuards())
            return Outcome::End;
    }
    if (InType == u"sell" && !sellGuards())
        return Outcome::End;
    if (InType == u"market_buy")
        marketBuyAnnouncement();
    // The cut follows the market buy's announcement, so the logged quantity is the one before
    // cutting.
    marketStepCut();
    if (frozenPairRefused())
        return Outcome::End;
    return Outcome::GoOn;
}

bool Call::readLimits(Limits& limits)
{
    const QString& pair = InValutnayaPara;
    // The values are assigned by position, so their order must match the fields of Limits:
    // quantity, price, amount, each as minimum then maximum.
    limits = {GetLimitsMinQuantity(pair, InNameBirza), GetLimitsMaxQuantity(pair, InNameBirza),
              GetLimitsMinPrice(pair, InNameBirza),    GetLimitsMaxPrice(pair, InNameBirza),
              GetLimitsMinAmount(pair, InNameBirza),   GetLimitsMaxAmount(pair, InNameBirza)};
    // A single 0 among the six is enough to treat the pair's limits as not loaded.
    if (limits.minQuantity != 0 && limits.maxQuantity != 0 && limits.minPrice != 0 && limits.maxPrice != 0 &&
        limits.minAmount != 0 && limits.maxAmount != 0)
        return true;
    // The pair has no limits yet: refresh every pair's; the next call finds them.
    LimitsForceUpdate = true;
    // LimitsForceUpdate is a shared flag, raised just for this refresh and lowered right after it,
    // so that later calls do not force one too.
    LimitsCriptovaluta(InNameBirza);
    LimitsForceUpdate = false;
    limitLine(QStringLiteral("ОШИБКА! Не удается проверить текущие лимиты по валютной паре %1, пропуск проверки"),
              {pair}, logstyle::Error);
    // Both sellLimits and buyRules end the call on false: the order is not sent unchecked, even
    // though the limits have just been refreshed.
    return false;
}

bool Call::sellLimits()
{
    // Pump sells are not measured against the limits at all, whatever the setting says.
    if (InPumpOrder || !confTrue(conf::section::core, conf::key::CheckLimitsOrders, u"true"))
        return true;
    Limits limits{};
    if (!readLimits(limits))
        return false;
    const QString head = QStringLiteral("ОШИБКА! не удалось создать ордер на продажу. ");
    const QString tail = QStringLiteral(" для валютной пары %4");
    // The quantity after the fee deduction is judged, not InQuantity, and likewise the price after
    // the high-profit rule.
    const double q = m_sellQuantity;
    const double p = m_sellPrice;
    // Returns false in every case, so a failed check can log and refuse in one return statement.
    // The currency fills %2 in two places, after the value and after the limit.
    const auto refuse = [&](const QString& what, const QString& side, double value, double limit,
                            const QString& currency) {
        limitLine(head + what + QStringLiteral("%1 %2") + side + QStringLiteral("%3 %2") + tail,
                  {amountText(value), currency, amountText(limit), InValutnayaPara}, logstyle::Error);
        return false;
    };
    const QString quantity = QStringLiteral("Количество на продажу ");
    if (q < limits.minQuantity)
        return refuse(quantity, BelowLimit, q, limits.minQuantity, BaseCurrency);
    // The lower limit is allowed and the upper one is not: with limits of 10 and 1000, a quantity
    // of 10 passes and 1000 is refused.
    if (q >= limits.maxQuantity)
        return refuse(quantity, AboveLimit, q, limits.maxQuantity, BaseCurrency);
    // The price range is checked only when CheckPriceOrder is switched on; the amount check below
    // runs either way.
    if (confTrue(conf::section::core, conf::key::CheckPriceOrder, u"false")) {
        const QString price = QStringLiteral("Цена на продажу ");
        if (p < limits.minPrice)
            return refuse(price, BelowLimit, p, limits.minPrice, QuoteCurrency);
        if (p >= limits.maxPrice)
            return refuse(price, AboveLimit, p, limits.maxPrice, QuoteCurrency);
    }
    // The amount can fail although quantity and price each pass: 2 coins at 3 make 6, which a
    // minimum amount of 10 refuses.
    const double a = q * p;
    const QString amount = QStringLiteral("Сумма продажи ");
    if (a < limits.minAmount)
        return refuse(amount, BelowAmount, a, limits.minAmount, QuoteCurrency);
    if (a >= limits.maxAmount)
        return refuse(amount, AboveAmount, a, limits.maxAmount, QuoteCurrency);
    return true;
}

Call::Outcome Call::buyRules()
{
    const QString& pair = InValutnayaPara;
    // Kept from before the cut, so that a quantity refusal can show both the cut figure and the
    // one the caller passed.
    const QString callerQuantity = InQuantity;
    if (cuts()) {
        InQuantity = numbers::cutDecimals(InQuantity, GetLimitsStepSize(pair, InNameBirza));
        InPrice = numbers::cutOrFillDecimals(InPrice, GetLimitsTickSize(pair, InNameBirza));
    }

    // A long buy never pays more than the market asks now; the stop judges the price the caller meant.
    const QString current = GetCurrentBuyBirza(pair, InNameBirza);
    const double c = numbers::tryParse(current).value_or(0);
    // p0 is the caller's price after cutting but before it is lowered to the market. With a price
    // of 105 and a market of 100, InPrice becomes 100 while p0 stays 105; a price of 95 is left
    // alone.
    const double p0 = numbers::parse(InPrice);
    if ((InPosition == u"long" || InManualAddShort) && p0 > c) {
        QString old = amountText(p0);
        InPrice = current;
        if (cuts()) {
            const int tick = GetLimitsTickSize(pair, InNameBirza);
            // The market price replaces the one cut above, so it has to be brought to the pair's
            // decimals again.
            InPrice = numbers::cutOrFillDecimals(InPrice, tick);
            old = numbers::cutDecimals(old, tick);
        }
        AddLog(QStringLiteral("Текущая цена по валютной паре %1 меньше чем цена по которой пытаемся выставить ордер "
                              "на покупку, изменение цены покупки с %2 %3 на %4 %3"),
               {pair, old, QuoteCurrency, InPrice});
    }
    // From here on p is the price that goes out. A lower price raises the promised profit: a
    // planned sale at 110 gives 10 % from a buy at 100, but only about 4.8 % from 105.
    const double p = numbers::parse(InPrice);

    // A stop of 0 means no stop. With p0 at 105, a market of 100 and a stop of 102, the flag is
    // set although the order would go out at 100. The limit checks still run and may end the call
    // first.
    const double stop = GetMaxPriceBuyStop(pair, InNameBirza);
    if (stop != 0 && p0 >= stop)
        BuyPriceAboveStop = true;

    // A planned sell price that is empty or no number counts as 0, as its booking reads it: with a price of 0 too,
    // the promised profit is -100 % and the max-profit guard refuses the buy with its own line.
    if (ValPairTypeStrategy.get() == MaxProfitStrategy)
        MaxProfitPercent = p > 0 ? numbers::tryParse(InMaxProfitPriceSell).value_or(0) * 100 / p - 100 : -100;

    // A buy the exchange's limits refuse sends nothing and comes again at every pass (the rest of a deposit below
    // the minimum): told when it begins and when the refused limit changes, the check itself not said meanwhile.
    const QString limitKey = QStringLiteral("buy-limit|") + InNameBirza + u'|' + pair;
    if (!oncelines::told(limitKey))
        limitLine(QStringLiteral("Проверка лимитов на покупку по валютной паре %1"), {pair}, logstyle::Plain);

    if (pair == u"0") {
        AddLog(QStringLiteral("ОШИБКА! Не удается определить валютную пару!"));
        refreshOpenOrders();
        return Outcome::End;
    }

    if (confTrue(conf::section::core, conf::key::CheckLimitsOrders, u"true")) {
        Limits limits{};
        if (!readLimits(limits))
            return Outcome::End;
        const double q = numbers::parse(InQuantity);
        // Always ends the call; only the logging varies. The state names the side and no figures,
        // so a quantity that shrinks from 5 to 4 below the same minimum is not reported twice.
        // changed() is asked before the log setting is read, so the refusal is noted even with
        // LogCheckLimit off.
        const auto refuseQuantity = [&](const QString& side, double limit) {
            if (!oncelines::changed(limitKey, QStringLiteral("quantity") + side) ||
                !confTrue(conf::section::log, conf::key::LogCheckLimit, u"true"))
                return Outcome::End;
            const QString text = QStringLiteral("ОШИБКА! не удалось создать ордер на покупку. Количество на покупку "
                                                "%1 (%2) %3") +
                                 side + QStringLiteral("%4 %3 для валютной пары %5");
            const QStringList outside{InQuantity, callerQuantity, BaseCurrency, amountText(limit), pair};
            // arg() binds to the link literal alone and fills its %1 with the address. Applied to
            // the joined text it would also overwrite the %1 meant for the quantity.
            if (confTrue(conf::section::log, conf::key::LogOrderBuyMinimal, u"true"))
                AddLog(text + QStringLiteral(". Справка по ошибке: <a href=\"%1\" target=\"_blank\">%1</a>")
                                  .arg(BuyLimitHelpUrl.toString()),
                       outside);
            else
                WriteLogHTMLFileOnly(text, logstyle::Error, outside);
            return Outcome::End;
        };
        // The price and amount counterpart of refuseQuantity, using the same limitKey: a switch
        // from a quantity refusal to an amount refusal therefore counts as a change and is logged.
        const auto refuse = [&](const QString& what, const QString& side, double value, double limit) {
            if (!oncelines::changed(limitKey, what + side))
                return Outcome::End;
            limitLine(QStringLiteral("ОШИБКА! не удалось создать ордер на покупку. ") + what + QStringLiteral("%1 %2") +
                          side + QStringLiteral("%3 %2 для валютной пары %4"),
                      {amountText(value), QuoteCurrency, amountText(limit), pair}, logstyle::Error);
            return Outcome::End;
        };
        if (q < limits.minQuantity)
            return refuseQuantity(BelowLimit, limits.minQuantity);
        if (q >= limits.maxQuantity)
            return refuseQuantity(AboveLimit, limits.maxQuantity);
        if (confTrue(conf::section::core, conf::key::CheckPriceOrder, u"false")) {
            const QString price = QStringLiteral("Цена на покупку ");
            if (p < limits.minPrice)
                return refuse(price, BelowLimit, p, limits.minPrice);
            if (p >= limits.maxPrice)
                return refuse(price, AboveLimit, p, limits.maxPrice);
        }
        const double a = q * p;
        const QString amount = QStringLiteral("Сумма покупки ");
        if (a < limits.minAmount)
            return refuse(amount, BelowAmount, a, limits.minAmount);
        if (a >= limits.maxAmount)
            return refuse(amount, AboveAmount, a, limits.maxAmount);
    }
    // Reached once the limits let the buy through or their check is off, so the next refusal is
    // reported as a new one.
    oncelines::forget(limitKey);

    // The buy-price stop sends nothing; the closing steps report it.
    return BuyPriceAboveStop ? Outcome::FailurePath : Outcome::GoOn;
}

void Call::refreshOpenOrders()
{
    const QString answer = openorders::openOrdersAnswer(InNameBirza, InValutnayaPara);
    // After a failed request the error state is the caller's; there is nothing to parse.
    try {
        if (!answer.isEmpty())
            ParsingUserOpenOrders(answer, InNameBirza, false);
    } catch (const numbers::NumberFormatError& e) {
        // A malformed number ends only this refresh. Other exceptions are not caught here and go
        // on to the caller.
        AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"), {QString::fromUtf8(e.what())});
    }
}

void Call::balanceLine(int mode, const QString& currency)
{
    // Buys call this with mode 3 and the quote currency, sells with mode 5 and the base currency;
    // the two arguments must be changed together.
    AddLogFileOnly(QStringLiteral("На балансе - %1 %2"), {GetBalanceValue(mode, InValutnayaPara), currency});
}

bool Call::buyGuards()
{
    const QString& pair = InValutnayaPara;
    const QString strategy = ValPairTypeStrategy.get();
    if (strategy == u"агрессивная" || strategy == u"умеренная") {
        BuyAmount = numbers::parse(InQuantity) * numbers::parse(InPrice);
        AddLog(QStringLiteral("Отправка запроса на покупку %1 %2 по цене %3 %4 по позиции %5, необходимо %6 %4"),
               {InQuantity, BaseCurrency, InPrice, QuoteCurrency, InPosition, amountText(BuyAmount)});
        // The text "null" means that the fixed deposit does not object. Any other answer stops a
        // long buy, and unlike in the max-profit branch below the answer is not logged here.
        if (InPosition == u"long" && CheckLimitFiksDepo(pair, InNameBirza) != u"null")
            return false;
        balanceLine(3, QuoteCurrency);
    }
    // A short added by hand goes on even while trading is interrupted.
    if (!InManualAddShort && (tradingInterrupted()))
        return false;
    if (strategy == MaxProfitStrategy) {
        // The commission counts twice, for the buy and the later sell, plus a margin of 0.1. With
        // a commission of 0.2 the threshold is 0.5, so a promised profit of 0.4 % is refused and
        // 0.6 % passes.
        const double limit = KomissiyaBirza.load() * 2 + 0.1;
        if (limit > MaxProfitPercent) {
            AddLog(QStringLiteral("ОШИБКА! Разница цены покупки и продажи по стратегии %1 меньше %2% бот будет "
                                  "торговать в убыток, ожидание подходяей цены"),
                   {MaxProfitStrategy, numbers::format(limit, u"0.0")});
            return false;
        }
        AddLog(QStringLiteral("Отправка запроса на покупку по стратегии %1 %2 %3 по цене %4 %5 и последующей цене "
                              "продажи %6 %5. Профит составит %7 %"),
               {MaxProfitStrategy, InQuantity, BaseCurrency, InPrice, QuoteCurrency, InMaxProfitPriceSell,
                numbers::format(MaxProfitPercent, u"0.00")});
        if (InPosition == u"long") {
            const QString refusal = CheckLimitFiksDepo(pair, InNameBirza);
            if (refusal != u"null") {
                AddLog(refusal);
                return false;
            }
        }
        balanceLine(3, QuoteCurrency);
    }
    // Set last, so a buy refused by the guards above leaves the stored price as it was. It is set
    // for long buys too.
    FormAddDepoShort.PriceShortBuy.set(InPrice);
    return true;
}

// Reads InQuantity at the moment of the call, so sellGuards must finish any change to the quantity
// before asking for this text.
QString Call::sellTail() const
{
    return InQuantity + u' ' + BaseCurrency + QStringLiteral(" по цене ") + InPrice + u' ' + QuoteCurrency +
           QStringLiteral(" по позиции ") + InPosition + QStringLiteral(", необходимо ") + InQuantity + u' ' +
           BaseCurrency;
}

bool Call::sellGuards()
{
    const QString& pair = InValutnayaPara;
    // A pair with a short order, or a trailing re-sell, skips both the pump branch and the
    // fixed-deposit test, and goes straight to the balance line.
    const bool shortOrTrailing = GetExistOrderShort(pair, InNameBirza, InPumpOrder) || InTrailingUpdate;
    if (!shortOrTrailing) {
        if (InPumpOrder) {
            const bool emulation = EmulationMode.load() || PumpEmulationMode.load();
            AddLogPump(QStringLiteral("%1") +
                           (emulation ? QStringLiteral(" (ЭМУЛЯЦИЯ). Отправка запроса на продажу ")
                                      : QStringLiteral(". Отправка запроса на продажу ")) +
                           QStringLiteral("%2"),
                       {InTypePumpPotok, sellTail()});
            // A pump sell leaves here, so neither the deposit test nor the low-balance quantity
            // below applies to it.
            return true;
        }
        // The pair's fixed deposit is overdrawn: its open buys are cancelled before anything is sold. A deposit spent
        // exactly is no overdraft: the sale of the buy that spent it must go out.
        if (GetConfValue(conf::section::core, conf::key::ProcentDepoType, u"Fiks") == u"Fiks" && !InFirstSell) {
            const double released = GetDepoReleased(pair, InNameBirza);
            if (released != 0) {
                const QString depo = GetDepo(pair, InNameBirza);
                // A deposit of "0" means that the percentage-based figure is used instead. Text
                // that is no number counts as 0, so any positive released sum then exceeds it.
                const double limit =
                    numbers::tryParse(depo == u"0" ? GetDepoProcentFiks(pair, InNameBirza) : depo).value_or(0);
                // With a deposit of 100, a released sum of exactly 100 lets the sell go on, while
                // 101 cancels the pair's open buys and ends this call without selling.
                if (released > limit) {
                    FiksLimitOrderBuyCancel(pair, InNameBirza);
                    return false;
                }
            }
        }
    }
    balanceLine(5, BaseCurrency);
    // Has to come before the announcement, which then shows the quantity actually requested.
    if (confTrue(conf::section::core, conf::key::AllowLowBalance, u"false"))
        InQuantity = GetQuantitySellFromBalance(InQuantity, pair, InNameBirza);
    QString line = QStringLiteral("Отправка запроса на продажу %1");
    if (shortOrTrailing && InActiveShortTrailing)
        line += QStringLiteral(" | Переключение ордера short в ордер long");
    AddLog(line, {sellTail()});
    return true;
}

void Call::marketBuyAnnouncement()
{
    // Pump buys are announced in the pump log and without the balance line.
    if (!InPumpOrder) {
        AddLog(QStringLiteral("Отправка запроса на покупку %1 %2 по рынку по позиции %3"),
               {InQuantity, BaseCurrency, InPosition});
        balanceLine(3, QuoteCurrency);
        return;
    }
    AddLogPump(QStringLiteral("%1") +
                   (PumpEmulationMode.load() ? QStringLiteral(" (ЭМУЛЯЦИЯ). Отправка запроса на покупку ")
                                             : QStringLiteral(". Отправка запроса на покупку ")) +
                   QStringLiteral("%2 %3 по рынку по позиции %4"),
               {InTypePumpPotok, InQuantity, BaseCurrency, InPosition});
}

// Limit buys were already cut in buyRules; market orders of both sides get their quantity cut
// here, before the request is built.
void Call::marketStepCut()
{
    if ((InType == u"market_sell" || InType == u"market_buy") && cuts())
        InQuantity = numbers::cutDecimals(InQuantity, GetLimitsStepSize(InValutnayaPara, InNameBirza, InTypePumpPotok));
}

bool Call::frozenPairRefused()
{
    // Freezing stops buying only: a frozen pair's stop-loss sale and trailing re-sells must still go out, or its
    // coins are left without a sell order.
    if (InType != u"buy" && InType != u"market_buy")
        return false;
    // The refusal logs nothing itself, and for a market buy it comes after the announcement line.
    return GetNotBuy(InValutnayaPara, InNameBirza) == u"да";
}

} // namespace ordercreate
