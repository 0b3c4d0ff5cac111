#include "trading/ordercreate/OrderCreate.h"

#include "database/Accessor.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/PumpAccessors.h"
#include "database/fb/Query.h"
#include "exchanges/ActiveBirza.h"
#include "exchanges/ApiResend.h"
#include "exchanges/ExchangeClock.h"
#include "exchanges/orders/AccountRequests.h"
#include "exchanges/orders/BalanceParsers.h"
#include "exchanges/orders/OrderRequests.h"
#include "services/Globals.h"
#include "services/Guarded.h"
#include "services/Numbers.h"
#include "services/OnlineWait.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "trading/booking/FillCommission.h"
#include "trading/booking/RealisedDepo.h"
#include "trading/openorders/DepoLimitCancel.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/ordercreate/FirstSell.h"
#include "trading/ordercreate/OrderCreateCall.h"
#include "trading/ordercreate/OrderCreateHistory.h"
#include "trading/ordercreate/OrderDescription.h"
#include "trading/prices/PairPrecision.h"

#include <QtCore/qhash.h>

namespace {

Guarded<QuantitySellFromBalanceHook> quantityHook;
Guarded<CheckDepoOrdersBuyHook> depoCheckHook;

// The loss guard raises the price by a step that triples each pass; past this many passes it gives up.
constexpr int MaxLossGuardPasses = 50000;

// A pump row by its number: what its buy bought and the buy's order id.
constexpr accessor::Definition PumpRowByNumber =
    accessor::banded(u"OrderCreate", u"select QUANTITY, ORDERID from ORDERBUY",
                     u"where IDNUMBER=:idnum AND VALUTNAYAPARA=:valpair AND BIRZA=:birza");

QString helpLink(QStringView url)
{
    return QStringLiteral("<a href=\"%1\" target=\"_blank\">%1</a>").arg(url.toString());
}

QString confCore(QStringView key, QStringView defaultValue)
{
    return GetConfValue(conf::section::core, key, defaultValue);
}

// Kuna's answers name no commission. What the account holds free of the bought coins bounds what the fill
// delivered: less than the bought quantity less the fee setting's share means the commission took the rest. None
// when the account is not read or covers the setting's share.
std::optional<double> kunaFeeByBalance(const QString& base, double bought)
{
    const std::optional<double> free = FreeBalanceKUNA(GetUserInfoKUNA(), base);
    const double bySetting = bought - bought * KomissiyaBirza.load() / 100;
    if (!free || *free <= 0 || *free >= bySetting - 1e-12)
        return std::nullopt;
    return bought - *free;
}

} // namespace

void setQuantitySellFromBalanceHook(QuantitySellFromBalanceHook hook)
{
    quantityHook.set(std::move(hook));
}

QString GetQuantitySellFromBalance(const QString& quantity, const QString& pair, const QString& birza)
{
    QuantitySellFromBalanceHook hook = quantityHook.get();
    return hook ? hook(quantity, pair, birza) : QuantitySellFromBalance(quantity, pair, birza);
}

void setCheckDepoOrdersBuyHook(CheckDepoOrdersBuyHook hook)
{
    depoCheckHook.set(std::move(hook));
}

void CheckDepoOrdersBuy(const QString& pair, const QString& birza)
{
    if (CheckDepoOrdersBuyHook hook = depoCheckHook.get())
        hook(pair, birza);
    else
        repurchase::CheckDepoOrdersBuy(pair, birza);
}

void OrderCreate(const QString& InNameBirza, const QString& InValutnayaPara, const QString& InQuantity,
                 const QString& InPrice, const QString& InType, const QString& InOrderIDBuy,
                 const QString& InMaxProfitPriceSell, const QString& InNumberIDBD, const QString& InPosition,
                 bool InTypeMinimal, bool InTrailingUpdate, bool InPumpOrder, const QString& InTypePumpPotok,
                 bool UpdateTrailingStopPricePotok, bool InFirstSell, bool InManualAddShort, bool InActiveShortTrailing,
                 exchanges::PassOutcome* outcome)
{
    const exchanges::PassOutcome judged =
        ordercreate::Call(ordercreate::Inputs{InNameBirza, InValutnayaPara, InQuantity, InPrice, InType, InOrderIDBuy,
                                              InMaxProfitPriceSell, InNumberIDBD, InPosition, InTypeMinimal,
                                              InTrailingUpdate, InPumpOrder, InTypePumpPotok,
                                              UpdateTrailingStopPricePotok, InFirstSell, InManualAddShort,
                                              InActiveShortTrailing})
            .runJudged();
    if (outcome)
        *outcome = judged;
    // A sell that ended before its booking must not leave its flags to the next sell of this thread, which would
    // then be booked as the sale of a bought row.
    if (InType == u"sell" || InType == u"market_sell") {
        SellBoughtOrder = false;
        SellTypeMinimal = false;
        SellFeeTaken.reset();
    }
}

namespace ordercreate {

void limitLine(const QString& text, const QStringList& outside, QStringView style)
{
    if (GetConfValue(conf::section::log, conf::key::LogCheckLimit, u"true") == u"true")
        AddLog(text, outside);
    else
        WriteLogHTMLFileOnly(text, style, outside);
}

QString amountText(double value)
{
    return numbers::format(value, u"0.00000000");
}

namespace {

// The inputs in record order: a text or a flag each.
struct RecordField
{
    QStringView name;
    QString Inputs::*text = nullptr;
    bool Inputs::*flag = nullptr;
};

constexpr RecordField RecordFields[] = {
    {u"InNameBirza", &Inputs::InNameBirza},
    {u"InValutnayaPara", &Inputs::InValutnayaPara},
    {u"InQuantity", &Inputs::InQuantity},
    {u"InPrice", &Inputs::InPrice},
    {u"InType", &Inputs::InType},
    {u"InOrderIDBuy", &Inputs::InOrderIDBuy},
    {u"InMaxProfitPriceSell", &Inputs::InMaxProfitPriceSell},
    {u"InNumberIDBD", &Inputs::InNumberIDBD},
    {u"InPosition", &Inputs::InPosition},
    {u"InTypeMinimal", nullptr, &Inputs::InTypeMinimal},
    {u"InTrailingUpdate", nullptr, &Inputs::InTrailingUpdate},
    {u"InPumpOrder", nullptr, &Inputs::InPumpOrder},
    {u"InTypePumpPotok", &Inputs::InTypePumpPotok},
    {u"UpdateTrailingStopPricePotok", nullptr, &Inputs::UpdateTrailingStopPricePotok},
    {u"InFirstSell", nullptr, &Inputs::InFirstSell},
    {u"InManualAddShort", nullptr, &Inputs::InManualAddShort},
    {u"InActiveShortTrailing", nullptr, &Inputs::InActiveShortTrailing},
};

QString line(QStringView name, const QString& value)
{
    return name.toString() + u'=' + value;
}

// Amounts travel through the journal exactly: the booking must compute with the figures the request had.
QString exactNumber(double value)
{
    return QString::number(value, 'g', 17);
}

} // namespace

QString callRecord(const Inputs& in)
{
    QStringList lines;
    for (const RecordField& field : RecordFields)
        lines << line(field.name, field.text ? in.*field.text : BoolToStrTrueFalse(in.*field.flag));
    return lines.join(u'\r');
}

exchanges::PassOutcome Call::runJudged()
{
    exchanges::PassOutcome outcome = exchanges::ownPass([this] { run(); }, pumpState());
    // Only an order this call placed counts: a call that ended earlier leaves OrderCreateOK as it found it.
    if ((RequestAccepted || m_freeBalanceSent) && OrderCreateOK)
        return {true, {}, {}};
    if (!outcome.ok && !RequestAccepted && (!m_errorText.isEmpty() || !m_answer.isEmpty()))
        outcome = {false, m_errorText.isEmpty() ? m_answer : m_errorText, m_errorUrl};
    return outcome;
}

QString journalText(const JournalRecord& record)
{
    return callRecord(record.inputs) + u'\r' +
           QStringList{line(u"BuyAmount", exactNumber(record.buyAmount)),
                       line(u"MaxProfitPercent", exactNumber(record.maxProfitPercent)),
                       line(u"TypeStrategy", record.strategy),
                       line(u"SellBoughtOrder", BoolToStrTrueFalse(record.sellBoughtOrder)),
                       line(u"SellTypeMinimal", BoolToStrTrueFalse(record.sellTypeMinimal))}
               .join(u'\r');
}

JournalRecord readJournalText(const QString& text)
{
    QHash<QString, QString> values;
    for (const QString& entry : text.split(u'\r')) {
        const qsizetype equals = entry.indexOf(u'=');
        if (equals > 0)
            values.insert(entry.left(equals), entry.mid(equals + 1));
    }
    const auto flag = [&](QStringView name) { return values.value(name.toString()) == u"True"; };
    JournalRecord record;
    for (const RecordField& field : RecordFields) {
        if (field.text)
            record.inputs.*field.text = values.value(field.name.toString());
        else
            record.inputs.*field.flag = flag(field.name);
    }
    record.buyAmount = values.value(QStringLiteral("BuyAmount")).toDouble();
    record.maxProfitPercent = values.value(QStringLiteral("MaxProfitPercent")).toDouble();
    record.strategy = values.value(QStringLiteral("TypeStrategy"));
    record.sellBoughtOrder = flag(u"SellBoughtOrder");
    record.sellTypeMinimal = flag(u"SellTypeMinimal");
    return record;
}

void Call::run()
{
    if (!entryChecks())
        return;
    prepare();
    if (InType == u"sell" && !sellRules())
        return;
    if (InType == u"market_sell")
        boundMarketSale();
    switch (checks()) {
    case Outcome::End:
        return;
    case Outcome::FailurePath:
        failurePath();
        return;
    case Outcome::GoOn:
        break;
    }
    // The exchange (or the virtual book) may hold the sell before the closing steps store its row: views of the open
    // orders keep what they showed meanwhile rather than draw the table without it.
    if (InType == u"sell" && InPosition == u"long" && !InPumpOrder)
        m_placing.emplace();
    request();
    m_placing.reset();
}

bool Call::entryChecks()
{
    // The open-order refresh is cancelling a listed order again: no order until it is done.
    if (TrashOrderRecancel.load())
        return false;
    return zeroCheck() && waitInternet() && fixedDepositGuard();
}

bool Call::zeroCheck()
{
    if (InPumpOrder || MarketOrderActive || (InQuantity != u"0" && InPrice != u"0"))
        return true;
    if (GetExistTrashOrder(InValutnayaPara, InNameBirza, InOrderIDBuy))
        return false;
    QString words;
    if (InType == u"buy")
        words = QStringLiteral(" количество на покупку ");
    else if (InType == u"sell")
        words = QStringLiteral(" количество на продажу ");
    else
        return false;
    AddLog(QStringLiteral("ОШИБКА! По валютной паре %1") + words +
               QStringLiteral("%2 по цене %3. Справка по ошибке: ") + helpLink(ZeroOrderHelpUrl),
           {InValutnayaPara, InQuantity, InPrice});
    return false;
}

bool Call::waitInternet()
{
    // A manual action already running when the call began (a window's own order) does not end the wait.
    const services::OnlineWait wait{.stop = http::stopWhenBotStops(!HomeForm.MarketSellEnabled.load()),
                                    .maxRechecks = -1};
    return services::waitOnline(wait) == services::OnlineResult::Online;
}

bool Call::fixedDepositGuard()
{
    if (InType != u"buy" || InPosition != u"long" || InPumpOrder)
        return true;
    const QString refusal = CheckLimitFiksDepo(InValutnayaPara, InNameBirza);
    if (refusal == u"null")
        return true;
    if (GetConfValue(conf::section::log, conf::key::LogLimitFiksDepo, u"true") != u"false")
        WriteLogHTMLFileOnly(refusal, logstyle::Plain);
    return false;
}

void Call::prepare()
{
    OrderCreateHistory(InValutnayaPara, InNameBirza, InType, callRecord(*this));
    RequestAccepted = false;
    m_strategy = ValPairTypeStrategy.get();
    OrderNonce = GetNonceBirza(TimeBirza.get());
    BirzaSymbol = exchanges::exchangeSymbol(exchanges::birzaOf(InNameBirza), InValutnayaPara);
    InPrice.replace(u',', u'.');
    BaseCurrency = InValutnayaPara.section(u'/', 0, 0);
    QuoteCurrency = InValutnayaPara.section(u'/', 1);
}

double Call::feeOfBought(double quantity) const
{
    if (exchanges::buyFeeInQuote(exchanges::birzaOf(InNameBirza)))
        return 0;
    if (SellFeeTaken && *SellFeeTaken >= 0 && *SellFeeTaken < quantity)
        return *SellFeeTaken;
    return quantity * KomissiyaBirza.load() / 100;
}

// Every sell of a pump row (the band's first, trailing, stop-loss and manual ones alike) asks this: the commission
// may have taken part of the bought coins, and the account may hold more of the coin than the row got (the user's
// own): a sell asks for what the buy delivered and never for more than the account holds free.
std::optional<double> Call::pumpRowSale()
{
    if (!InPumpOrder || emulated() || exchanges::buyFeeInQuote(exchanges::birzaOf(InNameBirza)))
        return std::nullopt;
    // A limit sell names the row beside the buy's id; a market sale names it in the buy-id input.
    const QString& idNumber = InType == u"market_sell" ? InOrderIDBuy : InNumberIDBD;
    if (idNumber.isEmpty())
        return std::nullopt;
    std::optional<std::pair<double, QString>> row;
    accessor::runFrame(PumpRowByNumber, {{u"idnum", idNumber}, {u"valpair", InValutnayaPara}, {u"birza", InNameBirza}},
                       InTypePumpPotok, [&](fb::Query& q) {
                           if (q.eof() || q.isNull(0) || q.isNull(1))
                               return;
                           if (const std::optional<double> bought = numbers::tryParse(q.asString(0)))
                               row.emplace(*bought, q.asString(1));
                       });
    if (!row || !(row->first > 0))
        return std::nullopt;
    const double bought = row->first;
    std::optional<double> fee = SellFeeTaken;
    if (!fee)
        fee = fillcommission::ofFilledBuy(InNameBirza, InValutnayaPara, row->second, {});
    double delivered = bought - bought * KomissiyaBirza.load() / 100;
    if (fee && *fee >= 0 && *fee < bought)
        delivered = bought - *fee;
    const std::optional<double> free = openorders::freeBaseBalance(InNameBirza, InValutnayaPara);
    // The account read took a later nonce: the order's own must follow it, or the exchange refuses it as used.
    OrderNonce = GetNonceBirza(TimeBirza.get());
    if (free && *free > 0)
        delivered = std::min(delivered, *free);
    return delivered;
}

void Call::boundMarketSale()
{
    const std::optional<double> sale = pumpRowSale();
    if (sale && *sale < numbers::tryParse(InQuantity).value_or(0))
        InQuantity = amountText(*sale);
}

bool Call::cuts() const
{
    return cutsToPairPrecision(InNameBirza);
}

bool Call::sellRules()
{
    const double fee = KomissiyaBirza.load();
    const QString& pair = InValutnayaPara;

    // 1. The fee added to the price, so that the set profit is what remains after it.
    if (fee != 0 && confCore(conf::key::KorrectProcentProfit, u"false") == u"true") {
        const QString old = InPrice;
        const double p = numbers::parse(InPrice);
        InPrice = numbers::format(p + p * fee / 100, u"0.########");
        AddLog(QStringLiteral("Корректировка % профита, меняем продажную цену с %1 %2 на %3 %2"),
               {old, QuoteCurrency, InPrice});
    }

    // 2. The quantity to the pair's step; a remainder below the minimum keeps its whole quantity.
    if (cuts()) {
        InQuantity = numbers::cutDecimals(InQuantity, GetLimitsStepSize(pair, InNameBirza, InTypePumpPotok));
        if (InTypeMinimal)
            SellTypeMinimal = true;
    }

    // 3. The exchange takes its fee from the bought coins, so fewer are left to sell: what its answer on the fill
    //    named (Kuna's name none: what the account holds free of them), else the fee setting's share.
    double q = numbers::parse(InQuantity);
    if (!InFirstSell && !InActiveShortTrailing && !SellTypeMinimal) {
        if (const std::optional<double> sale = pumpRowSale()) {
            q = std::min(q, *sale);
        } else {
            if (InNameBirza == u"KUNA" && SellBoughtOrder && !SellFeeTaken && !EmulationMode && !PumpEmulationMode) {
                SellFeeTaken = kunaFeeByBalance(BaseCurrency, q);
                // The account read took a later tonce: the order's own must follow it, or Kuna refuses it as used.
                OrderNonce = GetNonceBirza(TimeBirza.get());
            }
            q -= feeOfBought(q);
        }
    }
    InQuantity = amountText(q);
    m_sellQuantity = q;

    // 4. Step and tick.
    if (cuts()) {
        InQuantity = numbers::cutDecimals(InQuantity, GetLimitsStepSize(pair, InNameBirza, InTypePumpPotok));
        InPrice = numbers::cutOrFillDecimals(InPrice, GetLimitsTickSizePump(pair, InNameBirza, InTypePumpPotok));
    }

    // 5. The pair may sell above its set profit when the market already pays more.
    if (!InPumpOrder && GetAllowHightProfit(pair, InNameBirza) == u"да") {
        const QString current = GetCurrentSellBirza(pair, InNameBirza);
        if (numbers::parse(InPrice) < numbers::tryParse(current).value_or(0)) {
            const QString old = InPrice;
            InPrice = current;
            AddLog(QStringLiteral("В настройке валютной пары %1 установлен параметр \"продажа выше установленного "
                                  "профита\", меняем продажную цену с %2 %3 на %4 %3"),
                   {pair, old, QuoteCurrency, InPrice});
        }
    }
    m_sellPrice = numbers::parse(InPrice);

    // 6. A sale below what the coins cost.
    if (!InPumpOrder && !InTypeMinimal && confCore(conf::key::ChangeProcentProfit, u"false") == u"true" &&
        !InOrderIDBuy.isEmpty())
        return lossGuard();
    return true;
}

bool Call::lossGuard()
{
    const QString& pair = InValutnayaPara;
    const double q = numbers::parse(InQuantity);
    double p = numbers::parse(InPrice);
    double sale = q * p;
    const double cost = GetOrderSells(pair, InOrderIDBuy, InNameBirza, QStringLiteral("buy"), InTypePumpPotok);
    if (sale >= cost)
        return true;

    const QString percentText = confCore(conf::key::ChangeProcentProfitValue, u"1");
    const double percent = numbers::parse(percentText);
    const double cap = p + p * percent / 100;
    double step = 0.00000001;
    int passes = 0;
    while (sale < cost && p <= cap) {
        if (passes > MaxLossGuardPasses) {
            AddLog(QStringLiteral("ОШИБКА! Ушли в вечный цикл, выход из цикла..."));
            return false;
        }
        p += step;
        sale = q * p;
        step *= 3;
        ++passes;
    }
    if (p > cap)
        p = cap;
    const QString old = InPrice;
    InPrice = amountText(p);
    const QString description =
        GetHoldOrderBuyExtended(pair, InOrderIDBuy, QStringLiteral("buy"), QStringLiteral("long"), InNameBirza, {});
    AddLog(QStringLiteral("Продажа ордера %1%2 приведет к убытку, меняем продажную цену с %3 %4 на %5 %4, но не более "
                          "чем на %6% (%7 %4)"),
           {InOrderIDBuy, description, old, QuoteCurrency, InPrice, percentText, amountText(cap)});
    if (cuts())
        InPrice = numbers::cutOrFillDecimals(InPrice, GetLimitsTickSize(pair, InNameBirza));
    return true;
}

} // namespace ordercreate
