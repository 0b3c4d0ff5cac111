#include "positions/BnbPurchase.h"

#include "database/accessors/PriceAccessors.h"
#include "exchanges/ApiResend.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "trading/ordercreate/BuyPrice.h"
#include "trading/ordercreate/OrderCreate.h"

namespace {

QString autobuyValue(QStringView key, QStringView defaultValue)
{
    return GetConfValue(conf::section::autobuyBNB, key, defaultValue);
}

// A setting's number as the user reads it in the log: with the decimal comma.
QString shownWithComma(QString text)
{
    return text.replace(u'.', u',');
}

// However the purchase ends, even by an exception out of the order placement, the next order of this thread is no
// market order at price "0" and the order loops count afresh.
struct MarketOrderScope
{
    MarketOrderScope() { MarketOrderActive = true; }
    ~MarketOrderScope()
    {
        CountErrorAPIOrder = 0;
        MarketOrderActive = false;
    }
    MarketOrderScope(const MarketOrderScope&) = delete;
    MarketOrderScope& operator=(const MarketOrderScope&) = delete;
};

} // namespace

void AutoBuyBNB()
{
    if (autobuyValue(conf::key::Enable, u"false") != u"true")
        return;
    // Before the first balance refresh the BNB balance is not known: no purchase on a guess.
    const std::optional<double> balance = numbers::tryParse(ViewBalanceStore.balance(QStringLiteral("BNB")));
    if (!balance)
        return;

    const QString restText = autobuyValue(conf::key::OstatokBNB, u"0");
    if (numbers::tryParse(restText).value_or(0) <= 0) {
        AddLog(QStringLiteral("ОШИБКА! Не удалось автоматически пополнить BNB. В настройке автопокупки остаток BNB "
                              "установлен в значение %1 BNB"),
               {shownWithComma(restText)});
        return;
    }
    if (*balance > numbers::parse(restText))
        return;

    const QString amountText = autobuyValue(conf::key::CountValuta, u"0");
    const QString pair = autobuyValue(conf::key::ValPair, u"");
    const double amount = numbers::tryParse(amountText).value_or(0);
    if (amount <= 0) {
        AddLog(QStringLiteral("ОШИБКА! Не удалось автоматически пополнить BNB. В настройке автопокупки депо "
                              "установлено в значение %1 %2"),
               {shownWithComma(amountText), pair.section(u'/', 1)});
        return;
    }

    const QString birza = ActiveBirzaName.get();
    const QString price = GetCurrentBuyBirza(pair, birza);
    // Without a stored price the quantity would mean nothing, and a market buy spends whatever it costs.
    if (numbers::tryParse(price).value_or(0) <= 0) {
        AddLog(QStringLiteral("ОШИБКА! Не удалось автоматически пополнить BNB. Нет текущей цены покупки по валютной "
                              "паре %1"),
               {pair});
        return;
    }
    const QString quantity = GetQuantityBySumma(price, amount);

    const MarketOrderScope scope;
    AddLog(QStringLiteral("В настройке бота установлен параметр \"Автопокупка BNB\". Попытка покупки BNB"));
    exchanges::ResendLoop loop;
    loop.pass = [&] {
        exchanges::PassOutcome placed;
        OrderCreate(birza, pair, quantity, QStringLiteral("0"), QStringLiteral("market_buy"), {}, {}, {},
                    QStringLiteral("long"), false, false, false, {}, false, false, false, false, &placed);
        return placed;
    };
    loop.pause = http::Wait::SpeedDelay;
    loop.stop = [] { return tradingInterrupted(); };
    loop.stopBeforeFirst = true;
    loop.counter = &CountErrorAPIOrder;
    exchanges::resendApi(loop);
}
