/*
 * Keeps one row per order whose fee may be paid in BNB and fills in the amount later.
 * InsertKomissiyaBinanceBNB adds the row; ParsingKomissiyaBNB collects the pair's rows with a NULL
 * fee, fetches the trade list, lets bnbFeesOfOrders sum the commissions and stores them through
 * UpdateBNBKomissiya. NULL is thus the mark of work still to do: a failed fetch leaves it in place
 * and the next pass over the pair takes the order up again. RecalculateKomissiyaBNB sets all rows
 * back to NULL and runs the same path for each pair, with a copy of the old fees to fall back on.
 */
#include "positions/BnbFees.h"

#include <cmath>
#include <map>

#include "database/Accessor.h"
#include "database/DatabaseError.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/ApiResend.h"
#include "exchanges/orders/AccountRequests.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/views/UiBridge.h"

namespace {

using accessor::Definition;
using Q = TDM::Q;

// Shared by the count and the list that readList takes together, so both select the same rows. A
// stored "0.00000000" is not NULL, so such an order is not fetched again.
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
// Has no pair condition because ClearBNBKomissiya empties the whole table, and the copy must cover
// as much as the clear.
constexpr Definition KnownFees{.name = u"RecalculateKomissiyaBNB",
                               .select = u"select VALUTNAYAPARA, ORDERID, BNBKOMISSIYA from BINANCE_KOMISSIYA_BNB",
                               .where = u"where BNBKOMISSIYA IS NOT NULL"};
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
    // The comparison is of text: exactly "0", which is also the default of a key that is not set,
    // means no fee in BNB.
    if (fee(conf::key::FeeTakerSuffix) == u"0" || fee(conf::key::FeeMakerSuffix) == u"0")
        return;
    // BNBKOMISSIYA is left out of the columns, as the amount is not known when the order is
    // placed.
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
    // The fetch takes up all open orders of the pair, so a sale also brings in the fees of earlier
    // purchases that are still open.
    if (inserted && (type == u"sell" || type == u"market_sell"))
        ParsingKomissiyaBNB(pair);
}

QStringList GetKomissiyaBNBOrderIDNotBNB(const QString& pair)
{
    return accessor::readList(OpenCount, OpenIds, {{u"valpair", pair}});
}

void UpdateBNBKomissiya(const QString& pair, const QString& orderId, const QString& fee)
{
    // Overwrites whatever fee the row holds; the callers here pass order ids they have just read
    // as open.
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
    // The fee stays 0 when there is no row, when it is NULL and when its text is no number; a
    // failed read is told apart by the result of runFrame.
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
        // The entry is made at the order's first fill, before the currency is looked at. An order
        // paid wholly in another currency therefore ends with zero units and gets a fee, while one
        // without fills gets no entry and stays open.
        auto& [units, seen] = found[*orderId];
        seen = true;
        if (trade.scalar(u"commissionAsset") != QStringLiteral("BNB"))
            continue;
        // Summed in whole units to avoid rounding: "0.00010000" and "0.00005000" give 10000 + 5000
        // = 15000, which becomes "0.00015000". A missing or unreadable commission adds nothing.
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
        // An answer that is not empty ends the loop as a success even if it carries an error text;
        // the test after the loop rejects that one.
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

namespace {

// A fee known before the recalculation: pair and order id to the fee text.
using KnownFeeMap = std::map<std::pair<QString, QString>, QString>;

// None means that the read failed, an empty map that no fee is stored yet. The caller gives up
// only on the first.
std::optional<KnownFeeMap> knownFees()
{
    const std::optional<std::vector<accessor::Row>> rows = accessor::readRows(KnownFees, {});
    if (!rows)
        return std::nullopt;
    KnownFeeMap fees;
    for (const accessor::Row& row : *rows) {
        if (row.size() < 3 || !row[0] || !row[1] || !row[2] || row[2]->isEmpty())
            continue;
        fees[{*row[0], *row[1]}] = *row[2];
    }
    return fees;
}

// Writes back the known fee of every order of the pair whose fee is still empty after its fetch.
void restoreKnownFees(const QString& pair, const KnownFeeMap& known)
{
    // The open orders are read again after the fetch, so a fee that the fetch has just written is
    // not in the list and is not replaced by the old one.
    for (const QString& orderId : GetKomissiyaBNBOrderIDNotBNB(pair)) {
        const auto it = known.find({pair, orderId});
        if (it != known.end())
            UpdateBNBKomissiya(pair, orderId, it->second);
    }
}

} // namespace

void RecalculateKomissiyaBNB(const QStringList& pairs)
{
    if (pairs.isEmpty())
        return;
    // The copy comes first: without it a clear could lose fees that no fetch gives again.
    const std::optional<KnownFeeMap> known = knownFees();
    if (!known)
        return;
    // From here until its fee is fetched or restored, GetBNBKomissiyaOrder gives 0 for an order.
    ClearBNBKomissiya();
    UiBridge& ui = uiBridge();
    const qsizetype n = pairs.size();
    const QString total = QString::number(n);
    ui.showProgress(QStringLiteral("Процесс пересчета. Пересчитано 0 из ") + total);
    ui.setProgress(0);
    // The destructor closes the progress window on an exception as well.
    struct CloseProgress
    {
        UiBridge& ui;
        ~CloseProgress() { ui.closeProgress(); }
    } closeProgress{ui};
    for (qsizetype i = 0; i < n; ++i) {
        // The bar counts finished pairs and the text the pair in hand: at the third of 4 pairs the
        // bar gets 50 - 1 = 49 and the text says 3.
        ui.setProgress(int(std::lround(100.0 * double(i) / double(n))) - 1);
        ui.showProgress(QStringLiteral("Процесс пересчета. Пересчитано ") + QString::number(i + 1) +
                        QStringLiteral(" из ") + total);
        ParsingKomissiyaBNB(pairs.at(i));
        // Restoring right after each fetch, not after the loop, means that a break leaves the
        // pairs already handled with their fees.
        restoreKnownFees(pairs.at(i), *known);
    }
    // Pairs of the fee table that the history no longer lists were cleared too: their fees come back as they were.
    QStringList others;
    for (const auto& [key, fee] : *known) {
        // The map holds an entry per order, so a pair can come up many times; the second test
        // lists it once.
        if (!pairs.contains(key.first) && !others.contains(key.first))
            others.append(key.first);
    }
    for (const QString& pair : others)
        restoreKnownFees(pair, *known);
}
