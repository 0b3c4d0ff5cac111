#include "positions/BnbFees.h"

#include <map>

#include "database/Accessor.h"
#include "exchanges/AccountRequests.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/ApiResend.h"
#include "services/DatabaseError.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UiBridge.h"

namespace {

using accessor::Definition;
using Q = TDM::Q;

constexpr QStringView WhereOpen = u"where BNBKOMISSIYA IS NULL AND VALUTNAYAPARA=:valpair";

constexpr Definition ExistOrder{.name = u"GetExistOrderIdKomissiyaBinanceBNB",
                                .select = u"select count(ORDERID) from BINANCE_KOMISSIYA_BNB",
                                .where = u"where VALUTNAYAPARA=:valpair AND BIRZA=:birza AND ORDERID=:orderid"};
constexpr Definition OpenCount{.name = u"GetKomissiyaBNBOrderIDNotBNB",
                               .select = u"select count(ORDERID) from BINANCE_KOMISSIYA_BNB",
                               .where = WhereOpen};
constexpr Definition OpenIds{.name = u"GetKomissiyaBNBOrderIDNotBNB",
                             .select = u"select ORDERID from BINANCE_KOMISSIYA_BNB",
                             .where = WhereOpen};
constexpr Definition FeeOfOrder{.name = u"GetBNBKomissiyaOrder",
                                .select = u"SELECT BNBKOMISSIYA FROM BINANCE_KOMISSIYA_BNB",
                                .where = u"WHERE VALUTNAYAPARA=:valpair AND ORDERID=:orderid",
                                .pair = Q::QueryFormSelect};

DbFailureSite procedureSite(QStringView routine)
{
    DbFailureSite site;
    site.tag = procedureTag(routine);
    return site;
}

} // namespace

bool GetExistOrderIdKomissiyaBinanceBNB(const QString& pair, const QString& birza, const QString& orderId)
{
    return accessor::readExists(ExistOrder, {{u"valpair", pair}, {u"birza", birza}, {u"orderid", orderId}});
}

void InsertKomissiyaBinanceBNB(const QString& pair, const QString& birza, const QString& type, const QString& orderId)
{
    if (birza != u"BINANCE" || GetExistOrderIdKomissiyaBinanceBNB(pair, birza, orderId))
        return;
    // Fees are paid in BNB only while both fee percents are set.
    const auto fee = [&](QStringView suffix) {
        const QString key = conf::key::Fee_.toString() + birza + suffix.toString();
        return GetConfValue(conf::section::core, key, u"0");
    };
    if (fee(conf::key::FeeTakerSuffix) == u"0" || fee(conf::key::FeeMakerSuffix) == u"0")
        return;
    const bool inserted = accessor::runStatement(
        Q::QueryADD, procedureSite(u"InsertKomissiyaBinanceBNB"),
        {QStringLiteral("insert into BINANCE_KOMISSIYA_BNB (ORDERID,VALUTNAYAPARA,BIRZA,TYPEORDER,DATETIME)"),
         QStringLiteral("values (:ORDERID,:VALUTNAYAPARA,:BIRZA,:TYPEORDER,:DATETIME)")},
        [&](fb::Query& q) {
            q.setParam(u"ORDERID", orderId);
            q.setParam(u"VALUTNAYAPARA", pair);
            q.setParam(u"BIRZA", birza);
            q.setParam(u"TYPEORDER", type);
            q.setParam(u"DATETIME", TimeBirza.get());
        });
    if (inserted && (type == u"sell" || type == u"market_sell"))
        ParsingKomissiyaBNB(pair);
}

QStringList GetKomissiyaBNBOrderIDNotBNB(const QString& pair)
{
    return accessor::readList(OpenCount, OpenIds, {{u"valpair", pair}});
}

void UpdateBNBKomissiya(const QString& pair, const QString& orderId, const QString& fee)
{
    accessor::runStatement(Q::QueryUpdate, procedureSite(u"UpdateBNBKomissiya"),
                           {QStringLiteral("update BINANCE_KOMISSIYA_BNB"),
                            QStringLiteral("set BNBKOMISSIYA=:komissiya"),
                            QStringLiteral("where VALUTNAYAPARA=:valpair AND ORDERID=:orderid")},
                           [&](fb::Query& q) {
                               q.setParam(u"komissiya", fee);
                               q.setParam(u"valpair", pair);
                               q.setParam(u"orderid", orderId);
                           });
}

void ClearBNBKomissiya()
{
    accessor::runStatement(
        Q::QueryUpdate, procedureSite(u"ClearBNBKomissiya"),
        {QStringLiteral("update BINANCE_KOMISSIYA_BNB"), QStringLiteral("set BNBKOMISSIYA=:komissiya ")},
        [](fb::Query& q) { q.setParamNull(u"komissiya"); });
}

double GetBNBKomissiyaOrder(const QString& orderId, const QString& pair)
{
    if (orderId.isEmpty())
        return 0;
    double fee = 0;
    const bool ran = accessor::runFrame(FeeOfOrder, {{u"valpair", pair}, {u"orderid", orderId}}, {}, [&](fb::Query& q) {
        if (!q.isNull(0))
            fee = numbers::tryParse(q.asString(0)).value_or(0);
    });
    if (!ran) {
        uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                              QStringLiteral("Ошибка данных"), UiBridge::Icon::Error);
        return 0;
    }
    return fee;
}

std::optional<std::vector<OrderFee>> bnbFeesOfOrders(const QString& answer, const QStringList& orderIds)
{
    const std::optional<exchanges::json::Node> list = exchanges::json::parse(answer);
    if (!list || !list->isArray())
        return std::nullopt;
    // Per order id: the BNB units summed, and whether the order has any fill at all.
    std::map<QString, std::pair<qint64, bool>> found;
    for (const exchanges::json::Node& trade : list->items) {
        const std::optional<QString> orderId = trade.scalar(u"orderId");
        if (!orderId || !orderIds.contains(*orderId))
            continue;
        auto& [units, seen] = found[*orderId];
        seen = true;
        if (trade.scalar(u"commissionAsset") != QStringLiteral("BNB"))
            continue;
        units += numbers::tryToUnits(trade.scalar(u"commission").value_or(QString())).value_or(0);
    }
    std::vector<OrderFee> fees;
    for (const QString& orderId : orderIds) {
        const auto it = found.find(orderId);
        if (it != found.end())
            fees.push_back({orderId, numbers::fromUnits(it->second.first)});
    }
    return fees;
}

void ParsingKomissiyaBNB(const QString& pair)
{
    const QStringList orderIds = GetKomissiyaBNBOrderIDNotBNB(pair);
    if (orderIds.isEmpty())
        return;

    QString answer;
    exchanges::ResendLoop loop;
    loop.pass = [&] {
        answer = GetMyTradesBINANCE(pair);
        // This request's own outcome: the request gives no text at all when it failed.
        return exchanges::PassOutcome{!answer.isEmpty(), {}, {}};
    };
    loop.pause = http::Wait::SpeedDelay;
    loop.counter = &CountErrorAPI;
    loop.line = QStringLiteral("ОШИБКА API! Отправка повторного запроса...(ParsingKomissiyaBNB)");
    if (!exchanges::resendApi(loop) || answer.contains(QStringLiteral("ОШИБКА")))
        return;

    const std::optional<std::vector<OrderFee>> fees = bnbFeesOfOrders(answer, orderIds);
    if (!fees)
        return;
    for (const OrderFee& fee : *fees)
        UpdateBNBKomissiya(pair, fee.orderId, fee.fee);
}
