#include "trading/openorders/DepoLimitCancel.h"

#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/WaitingBuyRows.h"
#include "exchanges/ApiResend.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "trading/booking/Repurchase.h"
#include "trading/openorders/AutoCancelBuy.h"
#include "trading/openorders/BuyOrderLists.h"
#include "trading/openorders/CancelConfirm.h"
#include "trading/openorders/OpenOrdersRefresh.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "trading/ordercreate/OrderDescription.h"
#include "trading/prices/TickerStatistics.h"

namespace {

using Q = TDM::Q;

// No order has a quantity of zero, whichever number of decimals (up to eight) wrote it.
const QString ZeroQuantityWhere =
    QStringLiteral("where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND QUANTITY IN "
                   "('0','0.0','0.00','0.000','0.0000','0.00000','0.000000','0.0000000','0.00000000')");

double settingNumber(QString text)
{
    return numbers::tryParse(text.replace(u'.', u',')).value_or(0);
}

} // namespace

namespace repurchase {

void CheckDepoOrdersBuy(const QString& pair, const QString& birza)
{
    if (GetOrderBuyCountBD(pair, birza).isEmpty())
        return;
    const QStringList open = GetOpenOrdersAutoCancelOrderBuyLong(pair, birza);
    const double openSum = GetOpenOrdersBuySummaDepo(pair, birza);
    if (open.isEmpty())
        return;
    const QString depo = GetDepo(pair, birza);
    double limit = 0;
    if (depo != u"0")
        limit = settingNumber(depo);
    else if (GetConfValue(conf::section::core, conf::key::ProcentDepoType, u"Fiks") == u"Fiks")
        limit = settingNumber(GetDepoProcentFiks(pair, birza));
    else
        return;
    // With SummOrdersBuy "true" the realised deposit already holds the open buys.
    double engaged = GetDepoReleased(pair, birza);
    if (GetConfValue(conf::section::core, conf::key::SummOrdersBuy, u"true") != u"true")
        engaged += openSum;
    if (units(engaged) <= units(limit))
        return;

    for (const QString& id : open) {
        CancelConfirmStep step = cancelStep(id, pair, birza);
        step.cancelLoop.stop = {};
        step.cancelLoop.stopBeforeFirst = false;
        const CancelConfirmResult cancel = cancelAndConfirmOrder(step);
        if (cancel.stopped || (cancel.answer == u"ОК" && !running()))
            return;
        if (!cancel.confirmed) {
            if (!running())
                return;
            continue;
        }
        const QString description =
            GetHoldOrderBuyExtended(pair, id, QStringLiteral("buy"), QStringLiteral("long"), birza, {});
        DbFailureSite site;
        site.tag = procedureTag(u"CheckDepoOrdersBuy");
        site.ownMessage = QStringLiteral("ОШИБКА! не удалось удалить запись из БД об ордере buy %1 по позиции long");
        site.ownOutside = {id};
        if (!accessor::runStatement(Q::QueryDEL, site,
                                    {QStringLiteral("DELETE from ORDERBUY where ORDERID=:orderid AND BIRZA=:birza"),
                                     buyrows::WaitingForCoins},
                                    [&](fb::Query& q) {
                                        q.setParam(u"orderid", id);
                                        q.setParam(u"birza", birza);
                                        buyrows::bindWaitingForCoins(q);
                                    }))
            return;
        AddLog(QStringLiteral("Сумма реализованного депо и ордера стоящего на покупке больше допустимого лимита депо, "
                              "отмена ордера %1%2"),
               {id, description});
    }
}

} // namespace repurchase

void TrashOrderQuantityZero(const QString& pair, const QString& birza)
{
    DbFailureSite site;
    site.tag = procedureTag(u"TrashOrderQuantityZero");
    const auto bind = [&](fb::Query& q) {
        q.setParam(u"valpair", pair);
        q.setParam(u"birza", birza);
    };
    int count = 0;
    if (!accessor::runQuery(Q::QuerySelect, site,
                            {QStringLiteral("select count(IDNUMBER) from ORDERBUY"), ZeroQuantityWhere}, bind,
                            [&](fb::Query& q) { count = q.eof() ? 0 : q.asInteger(0); }) ||
        count == 0)
        return;
    QStringList rows;
    if (!accessor::runQuery(Q::QuerySelect, site, {QStringLiteral("select IDNUMBER from ORDERBUY"), ZeroQuantityWhere},
                            bind, [&](fb::Query& q) {
                                for (; !q.eof() && rows.size() < count; q.next())
                                    rows.append(q.asString(0));
                            }))
        return;

    for (const QString& idNumber : rows) {
        if (!accessor::runStatement(Q::QueryDEL, site,
                                    {QStringLiteral("DELETE from ORDERBUY"),
                                     QStringLiteral("where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND "
                                                    "IDNUMBER=:idnumber")},
                                    [&](fb::Query& q) {
                                        bind(q);
                                        q.setParam(u"idnumber", idNumber);
                                    }))
            return;
        AddLog(QStringLiteral("Обнаружена мусорная запись (Кол-во по ордеру не может быть равно 0). Запись по БД %1 "
                              "по валютной паре %2 удалена из БД"),
               {idNumber, pair});
        OpenOrdersClear(pair);

        exchanges::ResendLoop refresh;
        refresh.pass = [&] { return exchanges::ownPass([&] { UpdateStatValParAndOpenOrders(pair, birza, false); }); };
        refresh.pause = http::Wait::SpeedDelay;
        refresh.stop = [] { return !repurchase::running(); };
        refresh.stopBeforeFirst = true;
        refresh.counter = &CountErrorAPI;
        exchanges::resendApi(refresh);
        if (!repurchase::running())
            return;
        UpdateCurrentPriceText(pair, birza);
    }
}
