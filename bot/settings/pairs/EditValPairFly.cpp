#include "settings/pairs/EditValPairFly.h"

#include <algorithm>

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/fb/Query.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "settings/pairs/SeveralPairTexts.h"

namespace flyeditor {

namespace {

using C = PairColumn;
using severalpair::loadValue;

// The spin columns this editor reads; the pair window reads more of them.
constexpr PairColumn EditorSpinColumns[] = {
    C::TIMEPRICE,          C::HOLDORDERBUY,    C::MAXPOFITTIME, C::AUTOFREEZBUYTIMEVALUE, C::AUTOFREEZBUYTIMEDOWN,
    C::AUTOFREEZBUYTIMEUP, C::ZASHITACENICOUNT};

bool readByEditor(PairColumn column)
{
    return std::find(std::begin(EditorSpinColumns), std::end(EditorSpinColumns), column) != std::end(EditorSpinColumns);
}

QString numberOrEmpty(const QString& value)
{
    return value == u"0" ? QString() : value;
}

} // namespace

FlyFill controlsOfRecord(const PairStrategyRecord& stored)
{
    FlyFill fill;
    const QString pair = stored[C::VALPAIR].value_or(QString());
    for (const severalpair::BadSpinColumn& b : severalpair::badSpinColumns(stored)) {
        if (readByEditor(b.column))
            fill.bad.append(b);
    }
    fill.errorText = severalpair::badSpinColumnsText(pair, fill.bad);
    const PairStrategyRecord row = severalpair::withSpinDefaults(stored, fill.bad);
    const auto v = [&](PairColumn column) { return loadValue(row, column); };
    const auto yes = [&](PairColumn column) { return v(column) == pairvalue::Yes; };
    const auto whole = [&](PairColumn column) { return v(column).toInt(); };
    FlyControls& c = fill.controls;

    c.edtDepoProcent = numberOrEmpty(v(C::DEPOPROCENT));
    c.edtDepo = numberOrEmpty(v(C::DEPO));
    c.chkboxRaznicaCeni = v(C::PROCENTSELL) == pairvalue::AutoProcentSell;
    c.edtRaznicaCeni = c.chkboxRaznicaCeni ? QString() : v(C::PROCENTSELL);
    c.raznicaCeniEnabled = !c.chkboxRaznicaCeni;
    c.chkboxProcentBuy = v(C::PROCENTBUY) == pairvalue::AutoProcentBuy;
    c.edtProcentBuy = c.chkboxProcentBuy ? QString() : v(C::PROCENTBUY);
    c.procentBuyEnabled = !c.chkboxProcentBuy;

    c.strategy = severalpair::pageOfStoredKind(row[C::TYPESTRATEGY]);
    switch (c.strategy.value_or(StrategyKind::Pump)) {
    case StrategyKind::Agressive:
    case StrategyKind::Umerennaya:
        if (c.strategy == StrategyKind::Agressive) {
            c.SPPriceValueStrategyAgressive = whole(C::TIMEPRICE);
            c.chkboxStategyAgressiveStakan = v(C::TIMEPRICE) == u"0";
        } else {
            c.SPPriceValueStrategyUmerennaya = whole(C::TIMEPRICE);
        }
        c.autoBoxesEnabled = true;
        c.autoBuyFreezEnabled = true;
        break;
    case StrategyKind::MaxProfit:
        c.edtMaxProfitBuy = v(C::MAXPROFITBUY);
        c.edtMaxProfitSell = v(C::MAXPROFITSELL);
        c.edtProcentBuy.clear();
        c.edtRaznicaCeni.clear();
        c.procentBuyEnabled = false;
        c.raznicaCeniEnabled = false;
        c.autoBoxesEnabled = false;
        c.SPMaxProfitTime = whole(C::MAXPOFITTIME);
        c.autoBuyFreezEnabled = false;
        break;
    case StrategyKind::Pump:
        break;
    }

    c.chkboxNotHoldOrderBuy = v(C::HOLDORDERBUY) == u"0";
    if (!c.chkboxNotHoldOrderBuy)
        c.SpinHold = whole(C::HOLDORDERBUY);
    else if (yes(C::STAKANCHANGEPRICEMIN)) {
        c.chkboxNotHoldOrderBuyMinProcent = true;
        c.edtNotHoldOrderBuyProcent = v(C::STAKANCHANGEPRICEMINPROCENT);
    }
    c.chkboxNotBuyAfterSell = yes(C::NOTBUYNOWAFTERSELL);
    c.chkboxNotBuy = yes(C::NOTBUY);
    c.chkboxAutoBuyFreez = yes(C::AUTOFREEZBUY);
    if (c.chkboxAutoBuyFreez && v(C::AUTOFREEZBUYTIMEVALUE) != u"0") {
        c.chkboxAutoBuyFreezTime = true;
        c.SPAutoBuyFreezPeriodTime = whole(C::AUTOFREEZBUYTIMEVALUE);
    }
    c.edtAutoBuyFreezProcentDown = numberOrEmpty(v(C::AUTOFREEZBUYPROCENTDOWN));
    c.SPAutoBuyFreezPeriodDown = whole(C::AUTOFREEZBUYTIMEDOWN);
    c.edtAutoBuyFreezProcentUp = numberOrEmpty(v(C::AUTOFREEZBUYPROCENTUP));
    c.SPAutoBuyFreezPeriodUp = whole(C::AUTOFREEZBUYTIMEUP);
    c.chkboxPriceBuyHigh = v(C::DONOTBUYIFTHEPRICEISHIGH) != u"0";
    if (c.chkboxPriceBuyHigh)
        c.edtPriceBuyHigh = v(C::DONOTBUYIFTHEPRICEISHIGH);
    c.chkboxAllowHighProfit = yes(C::HIGHTPROFIT);
    for (std::size_t i = 0; i < VkColumns.size(); ++i) {
        c.vk[i] = yes(VkColumns[i]);
        c.telegram[i] = yes(TelegramColumns[i]);
    }
    c.chkboxZashitaCeni = v(C::ZASHITACENIPROCENT) != u"null";
    if (c.chkboxZashitaCeni) {
        c.edtZashitaCeni = v(C::ZASHITACENIPROCENT);
        c.SPEditCountZashitaCeni = whole(C::ZASHITACENICOUNT);
    }
    c.shortToLongEnabled = yes(C::SHORTENABLE);
    c.chkboxEnableTralingActivShort = c.shortToLongEnabled && yes(C::TRAILINGACTIVESHORT);
    c.chkboxTrailingStop = yes(C::TRAILINGSTOP);
    if (c.chkboxTrailingStop) {
        // Ticking the trailing stop enables the short-to-long switch as well.
        c.shortToLongEnabled = true;
        c.edtPorogTrailingStop = numberOrEmpty(v(C::TRAILINGSTOPPOROG));
        c.edtProcentFirstTrailingStop = v(C::TRAILINGSTOPFIRSTPROCENT);
    }
    return fill;
}

PairRowRead readPairRow(const QString& pair, const QString& exchange)
{
    PairRowRead result;
    bool found = false;
    const bool ok = accessor::runQuery(
        TDM::Q::QueryFormSelect,
        DbFailureSite{.tag = procedureTag(u"EditValPairFlyFormAdd"), .report = DbReport::MessageBox},
        {QStringLiteral("select * from VALUTNAYAPARA"), QStringLiteral("where VALPAIR=:valpair AND BIRZA=:birza")},
        [&](fb::Query& q) {
            q.setParam(u"valpair", pair);
            q.setParam(u"birza", exchange);
        },
        [&](fb::Query& q) {
            if (q.eof())
                return;
            found = true;
            for (int i = 0; i < q.fieldCount(); ++i) {
                const std::optional<PairColumn> column = findPairColumn(q.fieldName(i));
                if (column && !q.isNull(i))
                    result.row[*column] = q.asString(i);
            }
        });
    if (!ok)
        result.outcome = PairRowRead::Outcome::Failed;
    else
        result.outcome = found ? PairRowRead::Outcome::Found : PairRowRead::Outcome::Missing;
    return result;
}

QString missingPairText(const QString& pair)
{
    return QStringLiteral("Валютная пара ") + pair +
           QStringLiteral(" не найдена в настройках валютных пар (возможно, она была удалена).\r\nРедактирование "
                          "невозможно, обновите окно текущих цен");
}

LastOrderBuy lastOrderBuyOf(const QString& pair, const QString& date, const QString& quantity, const QString& price,
                            const QString& amount)
{
    const QString base = severalpair::baseOf(pair);
    const QString quote = severalpair::quoteOf(pair);
    LastOrderBuy buy;
    buy.price = price;
    if (price == u"0") {
        // A market buy stores no price: amount / quantity, and 0 where the quantity gives none.
        const double q = numbers::tryParse(quantity).value_or(0.0);
        const double a = numbers::tryParse(amount).value_or(0.0);
        buy.price = numbers::format(q == 0 ? 0.0 : a / q, u"0.00000000");
    }
    buy.caption = buy.price + u' ' + quote;
    buy.hint = QStringLiteral("Цена покупки последнего ордера по ") + pair + QStringLiteral("\r\r") + date +
               QStringLiteral(" \u2502 Куплено ") + quantity + u' ' + base + QStringLiteral(" на сумму ") + amount +
               u' ' + quote;
    return buy;
}

LastOrderBuyRead readLastOrderBuy(const QString& pair, const QString& exchange)
{
    LastOrderBuyRead result;
    result.ok = accessor::runQuery(
        TDM::Q::QueryFormSelect,
        DbFailureSite{.tag = procedureTag(u"LastPriceOrderBuyFillingForm"), .report = DbReport::MessageBox},
        {QStringLiteral("select first 1 DATETIMELOCAL,QUANTITY,PRICE,ORDERSELLS from ORDERBUY"),
         QStringLiteral("where VALUTNAYAPARA=:valpair AND BIRZA=:birza"),
         QStringLiteral("order by DATETIMELOCAL DESC")},
        [&](fb::Query& q) {
            q.setParam(u"valpair", pair);
            q.setParam(u"birza", exchange);
        },
        [&](fb::Query& q) {
            if (q.eof() || q.isNull(u"DATETIMELOCAL"))
                return;
            result.found = lastOrderBuyOf(pair, q.asString(u"DATETIMELOCAL"), q.asString(u"QUANTITY"),
                                          q.asString(u"PRICE"), q.asString(u"ORDERSELLS"));
        });
    return result;
}

NotificationsSet configuredNotifications()
{
    using namespace conf;
    const auto set = [](QStringView section, QStringView key) { return !GetConfValue(section, key, u"").isEmpty(); };
    return {.sms = set(section::sms_notification, key::API_ID) && set(section::sms_notification, key::Phone),
            .vk = set(section::vk_notification, key::VK_ID),
            .telegram = set(section::telegram_notification, key::chat_id) &&
                        set(section::telegram_notification, key::username)};
}

} // namespace flyeditor
