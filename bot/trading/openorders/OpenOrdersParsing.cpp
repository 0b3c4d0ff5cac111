#include "trading/openorders/OpenOrdersParsing.h"

#include "core/Clock.h"
#include "core/DateTimeText.h"
#include "database/Accessor.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/OrderAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PumpTableAccessors.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/PairTables.h"
#include "exchanges/TickerIndex.h"
#include "exchanges/orders/HitbtcOrders.h"
#include "exchanges/virtual/VirtualAnswers.h"
#include "positions/StopLoss.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/TextHelpers.h"
#include "services/TextKeys.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "trading/booking/StopLossCheck.h"
#include "trading/openorders/OpenOrdersGrid.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "trading/ordercreate/OrderIdStrings.h"
#include "trading/pumpstate/PumpBands.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

std::mutex stateMutex;
OpenOrdersHooks installedHooks;
openorders::Reads installedReads;

OpenOrdersHooks currentHooks()
{
    OpenOrdersHooks h;
    {
        std::lock_guard lock(stateMutex);
        h = installedHooks;
    }
    if (!h.openOrdersGridHeader)
        h.openOrdersGridHeader = &openordersgrid::gridHeaderRow;
    if (!h.openOrdersStore)
        h.openOrdersStore = &OpenOrdersStore;
    if (!h.updateDepoReleasedFromOpenOrders)
        h.updateDepoReleasedFromOpenOrders = [](const QString& pair, const QString& birza) {
            UpdateDepoReleasedFromOpenOrders(pair, birza);
        };
    if (!h.loadOpenOrdersGrid)
        h.loadOpenOrdersGrid = [](const QString& exchange) { uiBridge().loadOpenOrdersGrid(exchange); };
    if (!h.getTrailingStopActivationPrice)
        h.getTrailingStopActivationPrice = &positions::GetTrailingStopActivationPrice;
    if (!h.getStopLossProfitProcentView)
        h.getStopLossProfitProcentView = &positions::GetStopLossProfitProcentView;
    if (!h.pumpSellRecord)
        h.pumpSellRecord = &pump::pumpSellRecord;
    if (!h.setPumpSellRecord)
        h.setPumpSellRecord = &pump::setPumpSellRecord;
    if (!h.stopLossStep)
        h.stopLossStep = &stoploss::StopLossCheckOpenOrder;
    return h;
}

openorders::Reads currentReads()
{
    openorders::Reads r;
    {
        std::lock_guard lock(stateMutex);
        r = installedReads;
    }
    if (!r.orderSellIsPump)
        r.orderSellIsPump = GetOrderSellISPump;
    if (!r.pumpThreadOfSell)
        r.pumpThreadOfSell = GetNamePotokPumpInOrderIDSell;
    if (!r.stopLossCurrentBuy)
        r.stopLossCurrentBuy = [](const QString& id, const QString& pair, const QString& exchange) {
            return GetStopLossCurrentBuy(id, pair, exchange);
        };
    if (!r.buyAmountOfSell)
        r.buyAmountOfSell = [](const QString& pair, const QString& id, const QString& exchange) {
            return GetOrderSells(pair, id, exchange, QStringLiteral("sell"));
        };
    if (!r.tickSize)
        r.tickSize = GetLimitsTickSize;
    return r;
}

// ------------------------------------------------------------------ reading the answer

[[noreturn]] void missing(QStringView field)
{
    throw numbers::NumberFormatError("open-order answer without a readable " + field.toString().toStdString());
}

// Whole seconds since 1970 as the program's date-time text, without a time-zone shift.
QString unixTimeText(QStringView seconds)
{
    bool ok = false;
    const qlonglong value = seconds.toLongLong(&ok);
    if (!ok || value < 0 || value > 253402300799LL)
        throw numbers::NumberFormatError("open-order time is no number of seconds: " +
                                         seconds.toString().toStdString());
    return QString::fromStdString(core::formatDateTime(core::fromNaiveMsecs(value * 1000)));
}

QString isoTimeText(QStringView text)
{
    const QString result = ConvertDateTimeISO(text.toString());
    if (result.isEmpty())
        throw numbers::NumberFormatError("open-order time is no ISO time: " + text.toString().toStdString());
    return result;
}

QString amountOf(const QString& price, const QString& quantity)
{
    return numbers::format(numbers::parse(price) * numbers::parse(quantity), u"0.00000000");
}

using ticker::Dialect;

// The members of Binance's open order that the program reads (GET /api/v3/openOrders). stopPrice and icebergQty
// appear only for some orders and are not read.
enum BinanceField : std::size_t {
    OrderIdField,
    TimeField,
    SideField,
    SymbolField,
    OrigQtyField,
    PriceField,
    BinanceFields
};
const std::vector<QStringView> BinanceFieldNames{u"orderId", u"time", u"side", u"symbol", u"origQty", u"price"};

// A side as the program writes it: lower case, the usual two without a copy of their own per order.
QString lowerSide(QStringView side)
{
    if (side == u"SELL")
        return QStringLiteral("sell");
    if (side == u"BUY")
        return QStringLiteral("buy");
    return side.toString().toLower();
}

// A member an EXMO or Kuna order must have; throws when it is absent or no scalar.
QString exmoMember(const exchanges::json::Node& row, QStringView name)
{
    std::optional<QString> value = row.scalar(name);
    if (!value)
        missing(name);
    return std::move(*value);
}

// One Kuna order object of its documented members (id, side, ord_type, price, avg_price, state, market, created_at,
// volume, remaining_volume, executed_volume, trades_count), read by name, numbers quoted or not.
OpenOrderValues kunaOrder(const exchanges::json::Node& row, const QString& exchange)
{
    OpenOrderValues o;
    o.orderId = exmoMember(row, u"id");
    o.time = isoTimeText(exmoMember(row, u"created_at"));
    o.type = exmoMember(row, u"side");
    o.pair = GetValPairFromSymbol(exmoMember(row, u"market").toUpper(), exchange);
    o.quantity = exmoMember(row, u"volume");
    o.price = exmoMember(row, u"price");
    o.amount = amountOf(o.price, o.quantity);
    o.pair.replace(u'_', u'/');
    return o;
}

// One EXMO order object, its members read by name wherever they stand.
OpenOrderValues exmoOrder(const exchanges::json::Node& row, const QString& orderId)
{
    OpenOrderValues o;
    o.orderId = orderId;
    o.time = unixTimeText(exmoMember(row, u"created"));
    o.type = exmoMember(row, u"type");
    o.pair = exmoMember(row, u"pair");
    o.quantity = exmoMember(row, u"quantity");
    o.price = exmoMember(row, u"price");
    o.amount = exmoMember(row, u"amount");
    o.pair.replace(u'_', u'/');
    return o;
}

// One HitBTC order as its API v3 writes it, its fields read by name; throws when one is missing.
OpenOrderValues hitbtcOrder(const exchanges::hitbtc::Order& order, const QString& exchange)
{
    const auto field = [](const QString& value, QStringView name) {
        if (value.isEmpty())
            missing(name);
        return value;
    };
    OpenOrderValues o;
    o.orderId = virtualorders::idOfValue(order.id);
    const QString created = field(order.createdAt, u"created_at");
    const qsizetype dot = created.indexOf(u'.');
    o.time = isoTimeText(QStringView(created).left(dot < 0 ? created.size() : dot));
    o.type = field(order.side, u"side");
    o.pair = GetValPairFromSymbol(field(order.symbol, u"symbol"), exchange);
    o.quantity = field(order.quantity, u"quantity");
    if (o.quantity.endsWith(u'.'))
        o.quantity.chop(1);
    o.price = field(order.price, u"price");
    o.amount = amountOf(o.price, o.quantity);
    o.pair.replace(u'_', u'/');
    return o;
}

// A number member of YoBit's order, written as a number or a text of one; an exponent ("1.0e-5") is written out to
// the eight decimals YoBit keeps.
QString yobitNumber(const exchanges::json::Node& row, QStringView name)
{
    QString text = exmoMember(row, name);
    if (!numbers::tryParse(text))
        throw numbers::NumberFormatError("open-order answer with no number in " + name.toString().toStdString());
    if (text.contains(u'e') || text.contains(u'E'))
        text = numbers::cutDecimals(text, 8);
    return text;
}

// YoBit's order: an entry of the answer's "return" object, keyed by the order id.
OpenOrderValues yobitOrder(const exchanges::json::Node& row, const QString& orderId)
{
    OpenOrderValues o;
    o.orderId = orderId;
    const QString seconds = yobitNumber(row, u"timestamp_created");
    o.time = unixTimeText(seconds);
    o.type = exmoMember(row, u"type");
    o.pair = exmoMember(row, u"pair").toUpper().replace(u'_', u'/');
    o.quantity = yobitNumber(row, u"amount");
    o.price = yobitNumber(row, u"rate");
    o.amount = amountOf(o.price, o.quantity);
    return o;
}

// Binance's orders as read, keyed by the texts of the members read (see binanceKey), under the exchange name, the
// currency list and the pair list they were read with. The same orders come in every answer: one listed again
// unchanged is taken as read the last time, its texts shared, nothing formatted again.
struct ReadOrders
{
    struct Read
    {
        OpenOrderValues values;
        bool listed = false; // in the answer being read
    };
    QString exchange;
    QStringList currencies;
    QStringList pairs; // a symbol's pair is found among them
    std::unordered_map<QString, Read, textkeys::Hash, textkeys::Equal> byText;
};
// The thread's last answer's.
thread_local ReadOrders lastReadOrders;

// The member of Binance's order that the reading needs, from the order's first field on; throws when it is absent
// or holds no scalar.
QStringView binanceMember(const exchanges::json::FieldRows& rows, std::size_t order, BinanceField field)
{
    const std::optional<exchanges::json::FieldView>& member = rows[order + field];
    using Kind = exchanges::json::Node::Kind;
    if (!member || member->kind == Kind::Null || member->kind == Kind::Object || member->kind == Kind::Array)
        missing(u'"' + BinanceFieldNames[field].toString() + u'"');
    return member->text;
}

// The members read of one order, as one text into `key`: equal texts read as equal orders.
void binanceKey(const exchanges::json::FieldRows& rows, std::size_t order, QString& key)
{
    key.resize(0);
    for (std::size_t i = 0; i < BinanceFields; ++i) {
        key += binanceMember(rows, order, BinanceField(i));
        key += u'\x1f';
    }
}

// One Binance order object of its documented members, read by name wherever they stand, numbers quoted or not.
OpenOrderValues binanceOrder(const exchanges::json::FieldRows& rows, std::size_t order, const QString& exchange)
{
    OpenOrderValues o;
    o.orderId = virtualorders::idOfValue(binanceMember(rows, order, OrderIdField).toString());
    const QStringView millis = binanceMember(rows, order, TimeField);
    if (millis.size() <= 3)
        throw numbers::NumberFormatError("open-order time is no number of milliseconds");
    o.time = unixTimeText(millis.chopped(3));
    o.type = lowerSide(binanceMember(rows, order, SideField));
    o.pair = GetValPairFromSymbol(binanceMember(rows, order, SymbolField).toString(), exchange);
    o.quantity = binanceMember(rows, order, OrigQtyField).toString();
    o.price = binanceMember(rows, order, PriceField).toString();
    o.amount = amountOf(o.price, o.quantity);
    o.pair.replace(u'_', u'/');
    return o;
}

// The orders of an answer one at a time, each exchange's answer read as JSON by member name: EXMO's (an object of
// pairs, each a list of order objects), Binance's, Kuna's and HitBTC's (lists of order objects) and YoBit's (an
// object of orders keyed by id). An answer that is no whole JSON throws numbers::NumberFormatError at the first
// order; a broken order throws when it is reached, the orders in front of it taken.
class OrderCursor
{
public:
    // `answer` must outlive the cursor. With `logSkipped`, an EXMO order without its order id leaves a log line.
    OrderCursor(const QString& answer, const QString& exchange, bool logSkipped)
        : m_exchange(exchange), m_dialect(ticker::dialectOf(exchange)), m_logSkipped(logSkipped)
    {
        if (!m_dialect)
            return;
        if (*m_dialect == Dialect::Hitbtc) {
            m_hitbtc = exchanges::hitbtc::ordersOf(answer);
            m_broken = !m_hitbtc;
            return;
        }
        if (*m_dialect == Dialect::Binance) {
            const QStringList currencies = ArrayCriptovaluta.get();
            const QStringList pairs = ArrayValutnayaPara.get();
            if (lastReadOrders.exchange == exchange && lastReadOrders.currencies == currencies &&
                lastReadOrders.pairs == pairs)
                m_read = std::move(lastReadOrders);
            lastReadOrders = {};
            m_read.exchange = exchange;
            m_read.currencies = currencies;
            m_read.pairs = pairs;
            // Asked by symbol without a pair, nothing was asked, and nothing is listed.
            if (answer.trimmed().isEmpty())
                return;
            // An error answer is an object: no orders.
            m_binance = exchanges::json::recordViews(answer, BinanceFieldNames, m_binanceBacking);
            m_broken = !m_binance;
            return;
        }
        // Kuna and YoBit are asked per pair: without a pair nothing was asked, and nothing is listed.
        if ((*m_dialect == Dialect::Kuna || *m_dialect == Dialect::Yobit) && answer.trimmed().isEmpty())
            return;
        m_root = exchanges::json::parse(answer);
        if (!m_root) {
            m_broken = true;
            return;
        }
        if (*m_dialect == Dialect::Kuna) {
            // Kuna lists the orders of the asked market in one array; an error answer is an object.
            if (m_root->isArray())
                for (const exchanges::json::Node& row : m_root->items)
                    m_rows.push_back({nullptr, &row});
            return;
        }
        if (!m_root->isObject())
            return;
        if (*m_dialect == Dialect::Yobit) {
            // {"success":1,"return":{"<order id>":{...},...}}; without open orders YoBit leaves "return" out.
            const exchanges::json::Node* orders = m_root->find(u"return");
            if (orders && orders->isObject())
                for (const exchanges::json::Member& order : orders->members)
                    m_rows.push_back({&order.key, &order.value});
            return;
        }
        for (const exchanges::json::Member& pair : m_root->members)
            if (pair.value.isArray())
                for (const exchanges::json::Node& row : pair.value.items)
                    m_rows.push_back({&pair.key, &row});
    }

    OrderCursor(const OrderCursor&) = delete;
    OrderCursor& operator=(const OrderCursor&) = delete;

    // Keeps the orders of this answer for the next one.
    ~OrderCursor()
    {
        if (m_dialect != Dialect::Binance)
            return;
        for (auto it = m_read.byText.begin(); it != m_read.byText.end();)
            it = std::exchange(it->second.listed, false) ? std::next(it) : m_read.byText.erase(it);
        lastReadOrders = std::move(m_read);
    }

    Dialect dialect() const { return m_dialect.value_or(Dialect::Exmo); }

    // The next order; none after the last.
    std::optional<openorders::ReadOrder> next()
    {
        if (!m_dialect)
            return std::nullopt;
        if (*m_dialect == Dialect::Binance) {
            if (m_broken)
                throw numbers::NumberFormatError("open-order answer is no whole JSON");
            const std::size_t first = m_next * BinanceFields;
            if (!m_binance || first >= m_binance->size())
                return std::nullopt;
            ++m_next;
            binanceKey(*m_binance, first, m_key);
            const auto before = m_read.byText.find(QStringView(m_key));
            if (before != m_read.byText.end()) {
                before->second.listed = true;
                return openorders::ReadOrder{before->second.values, {}};
            }
            openorders::ReadOrder order;
            order.values = binanceOrder(*m_binance, first, m_exchange);
            m_read.byText.try_emplace(QString(m_key), ReadOrders::Read{order.values, true});
            return order;
        }
        if (*m_dialect == Dialect::Hitbtc) {
            if (m_broken)
                throw numbers::NumberFormatError("open-order answer is no whole JSON");
            if (m_next >= m_hitbtc->size())
                return std::nullopt;
            const exchanges::hitbtc::Order& order = (*m_hitbtc)[m_next++];
            const QString clientOrderId = order.clientOrderId;
            if (clientOrderId.isEmpty())
                missing(u"client_order_id");
            return openorders::ReadOrder{hitbtcOrder(order, m_exchange), clientOrderId};
        }
        if (m_broken)
            throw numbers::NumberFormatError("open-order answer is no whole JSON");
        if (*m_dialect == Dialect::Kuna) {
            if (m_next >= m_rows.size())
                return std::nullopt;
            return openorders::ReadOrder{kunaOrder(*m_rows[m_next++].second, m_exchange), {}};
        }
        if (*m_dialect == Dialect::Yobit) {
            if (m_next >= m_rows.size())
                return std::nullopt;
            const auto [id, row] = m_rows[m_next++];
            if (!row->isObject())
                missing(u"order");
            return openorders::ReadOrder{yobitOrder(*row, *id), {}};
        }
        while (m_next < m_rows.size()) {
            const auto [pair, row] = m_rows[m_next++];
            const std::optional<QString> id = row->scalar(u"order_id");
            if (!id || id->isEmpty()) {
                if (m_logSkipped)
                    AddLog(QStringLiteral("ОШИБКА! Ордер без order_id в ответе биржи %1 по валютной паре %2 "
                                          "пропущен"),
                           {m_exchange, *pair});
                continue;
            }
            return openorders::ReadOrder{exmoOrder(*row, *id), {}};
        }
        return std::nullopt;
    }

private:
    QString m_exchange;
    std::optional<Dialect> m_dialect;
    bool m_logSkipped = false;
    std::optional<exchanges::json::FieldRows> m_binance; // into the answer or m_binanceBacking
    std::optional<std::vector<exchanges::json::Record>> m_binanceBacking;
    QString m_key; // the order being read's key, its room kept from order to order
    std::optional<exchanges::json::Node> m_root;
    std::vector<std::pair<const QString*, const exchanges::json::Node*>> m_rows; // into m_root
    std::optional<std::vector<exchanges::hitbtc::Order>> m_hitbtc;
    std::size_t m_next = 0;
    bool m_broken = false;
    ReadOrders m_read; // Binance's orders of the last answer and this one
};

// ------------------------------------------------------------------ stop-loss and trailing-stop texts

struct TextSettings
{
    bool profitView = true;  // KomissiyaBirzaStopLossViewEnabled
    bool feeInProfit = true; // KomissiyaBirzaStopLossView
    // The view decimals of stop-loss (0) and trailing-stop (1) prices, read at their first use in a call, so a
    // setting that is no number fails where it did when it was read per order.
    std::optional<int> viewDigits[2];

    QString cutView(const QString& text, int mode)
    {
        std::optional<int>& digits = viewDigits[mode];
        if (!digits)
            digits = TruncPriceDigits(mode);
        return numbers::cutDecimals(text, *digits);
    }
};

TextSettings readTextSettings()
{
    TextSettings s;
    s.profitView = GetConfValue(conf::section::core, conf::key::KomissiyaBirzaStopLossViewEnabled, u"true") == u"true";
    s.feeInProfit = GetConfValue(conf::section::core, conf::key::KomissiyaBirzaStopLossView, u"true") == u"true";
    return s;
}

void fillStopTexts(OpenOrderValues& o, const QString& exchange, Dialect dialect, bool pump, TextSettings& s,
                   const OpenOrdersHooks& hooks, const openorders::Reads& reads)
{
    o.stopLoss = QStringLiteral("---");
    o.trailingStop = QStringLiteral("---");
    if (o.type != u"sell")
        return;
    const double stop = reads.stopLossCurrentBuy(o.orderId, o.pair, exchange);
    if (stop == 0)
        return;
    QString stopText = numbers::format(stop, u"0.00000000");
    if (dialect != Dialect::Yobit)
        stopText = numbers::cutDecimals(stopText, reads.tickSize(o.pair, exchange));
    const QString stopView = s.cutView(stopText, 0);
    if (s.profitView) {
        const double bought = reads.buyAmountOfSell(o.pair, o.orderId, exchange);
        double quantity = numbers::parse(o.quantity);
        if (s.feeInProfit)
            quantity -= quantity * KomissiyaBirza.load() / 100;
        // The sign is taken from the text, so a difference that rounds to zero shows as "(+0.00000000)".
        const QString profit = numbers::format(stop * quantity - bought, u"0.00000000");
        o.stopLoss = profit.startsWith(u'-') ? stopView + QStringLiteral("(-") + profit.mid(1) + u')'
                                             : stopView + QStringLiteral("(+") + profit + u')';
    } else {
        o.stopLoss = stopView;
    }
    o.trailingStop = s.cutView(hooks.getTrailingStopActivationPrice(o.orderId, o.pair, exchange, pump, {}), 1);
    if (o.stopLoss.contains(u'+'))
        o.trailingStop += QStringLiteral(" (") +
                          hooks.getStopLossProfitProcentView(o.orderId, stopText, o.pair, exchange) +
                          QStringLiteral("%)");
}

void notePumpOrder(const OpenOrderValues& o, const QString& exchange, const OpenOrdersHooks& hooks,
                   const openorders::Reads& reads)
{
    const QString thread = reads.pumpThreadOfSell(o.orderId, o.pair, exchange);
    if (std::find(accessor::BandNames.begin(), accessor::BandNames.end(), QStringView(thread)) ==
        accessor::BandNames.end())
        return;
    const PumpSellRecord record = hooks.pumpSellRecord(thread);
    if (record.orderIdSell.isEmpty() && record.quantity.isEmpty())
        hooks.setPumpSellRecord(thread, {o.orderId, o.pair, o.quantity});
}

// Whether an answer holds the program's own error mark. An answer of hundreds of orders is read every pass: the
// mark's first letter is found by the library's vectorised search, the rest compared where it stands.
bool holdsErrorMark(QStringView answer)
{
    static constexpr QStringView mark = u"ОШИБКА";
    for (qsizetype at = answer.indexOf(mark.front()); at >= 0; at = answer.indexOf(mark.front(), at + 1))
        if (answer.sliced(at).startsWith(mark))
            return true;
    return false;
}

// The orders of an answer one by one, writing nothing; a broken order throws numbers::NumberFormatError.
void forEachOrder(const QString& answer, const QString& exchange,
                  const std::function<void(openorders::ReadOrder&&)>& take)
{
    if (holdsErrorMark(answer))
        return;
    OrderCursor orders(answer, exchange, false);
    while (std::optional<openorders::ReadOrder> order = orders.next())
        take(std::move(*order));
}

void debugLine()
{
    const QString text = QStringLiteral("Обновление информации о текущем реализованном депо");
    if (GetConfValue(conf::section::log, conf::key::LogCheckCurrentRealisedDepo, u"true") == u"true") {
        AddLog(text);
        return;
    }
    WriteLogHTMLFileOnly(text, logstyle::Plain);
}

} // namespace

void setOpenOrdersHooks(OpenOrdersHooks hooks)
{
    std::lock_guard lock(stateMutex);
    installedHooks = std::move(hooks);
}

OpenOrdersHooks openOrdersHooks()
{
    std::lock_guard lock(stateMutex);
    return installedHooks;
}

namespace openorders {

void setReads(Reads reads)
{
    std::lock_guard lock(stateMutex);
    installedReads = std::move(reads);
}

} // namespace openorders

std::vector<openorders::ReadOrder> openorders::readOpenOrders(const QString& answer, const QString& exchange)
{
    std::vector<ReadOrder> orders;
    forEachOrder(answer, exchange, [&](ReadOrder&& order) { orders.push_back(std::move(order)); });
    return orders;
}

void storeAcceptedOrder(OpenOrderValues order, const QString& exchange)
{
    const std::optional<Dialect> dialect = ticker::dialectOf(exchange);
    const std::optional<double> price = numbers::tryParse(order.price);
    const std::optional<double> quantity = numbers::tryParse(order.quantity);
    // A market order names no price: the next read brings it.
    if (!dialect || order.orderId.isEmpty() || !price || *price <= 0 || !quantity || *quantity <= 0)
        return;
    const OpenOrdersHooks hooks = currentHooks();
    const openorders::Reads reads = currentReads();
    const std::int64_t now = core::clock::utcMsecs();
    order.time = unixTimeText(QString::number(now / 1000));
    order.amount = amountOf(order.price, order.quantity);
    TextSettings textSettings = readTextSettings();
    fillStopTexts(order, exchange, *dialect, false, textSettings, hooks, reads);

    QString gridPair = order.pair;
    gridPair.replace(u'/', u'_');
    const OpenOrdersWorkTable::Row added{order.orderId,  order.time,   gridPair,       order.type,        order.price,
                                         order.quantity, order.amount, order.stopLoss, order.trailingStop};
    // One step: a read of the open orders on another thread writes the grid whole, and must neither lose this row
    // nor bring back one it removed.
    HomeForm.SG.change([&](QVector<OpenOrdersWorkTable::Row>& rows) {
        if (rows.isEmpty())
            rows.resize(1); // the header row
        if (std::any_of(rows.cbegin() + 1, rows.cend(), [&](const OpenOrdersWorkTable::Row& row) {
                return row[OpenOrdersWorkTable::OrderId] == order.orderId;
            }))
            return false;
        // After the last filled row: the rows behind it are the grid's blanks.
        qsizetype at = rows.size();
        while (at > 1 && rows[at - 1][OpenOrdersWorkTable::OrderId].isEmpty())
            --at;
        rows.insert(at, added);
        return true;
    });
    hooks.openOrdersStore({order}, exchange);
}

void ParsingUserOpenOrders(const QString& answer, const QString& exchange, bool skipStopLoss, const QString& onlyPair)
{
    // The calling thread's own request for this answer failed: nothing to parse. Another thread's failure meanwhile
    // must not cost this answer.
    if (RequestError.ownLast())
        return;
    // The settings the reading and the store ask, per order of hundreds, come from one look at the file; the
    // stop-loss steps after them, which may sell and resend, read them as they stand.
    std::optional<ConfReadScope> settingsOnce(std::in_place);
    if (PairLoaded.load())
        CurrentValPair.set(SelectedValPair.get());
    const bool debug = GetConfValue(conf::section::deb, conf::key::enabled, u"false") == u"true";
    if (debug)
        AddLog(QStringLiteral("ParsingUserOpenOrders - %1"), {answer});
    OpenOrdersBuyExists = false;
    if (holdsErrorMark(answer))
        return;
    if (debug)
        debugLine();

    const OpenOrdersHooks hooks = currentHooks();
    const openorders::Reads reads = currentReads();
    // An exchange outside the five has no reading rule: no order is read. The answer is read once, up to a broken
    // order, whose error is raised after the orders in front of it went the whole way.
    OrderCursor cursor(answer, exchange, true);
    const Dialect dialect = cursor.dialect();
    std::vector<openorders::ReadOrder> answered;
    std::exception_ptr broken;
    try {
        while (std::optional<openorders::ReadOrder> next = cursor.next())
            answered.push_back(std::move(*next));
    } catch (...) {
        broken = std::current_exception();
    }
    // Every order asks the same few rows of its pair and of itself: they are read for all orders at once.
    accessor::PrefetchScope prefetch;
    QStringList ids;
    ids.reserve(qsizetype(answered.size()));
    for (const openorders::ReadOrder& order : answered)
        ids << order.values.orderId;
    prefetch.expect(ids);
    TextSettings textSettings = readTextSettings();
    const OpenOrdersWorkTable::Row header = hooks.openOrdersGridHeader();

    // The orders are shown first and stored together, in a few statements; then each passes the stop-loss step. An
    // order's own step that raises ends the orders like a broken order.
    struct Read
    {
        QString clientOrderId;
        bool pump = false;
    };
    std::vector<OpenOrderValues> orders;
    std::vector<Read> read;
    orders.reserve(answered.size());
    read.reserve(answered.size());
    QVector<OpenOrdersWorkTable::Row> gridRows{header}; // the grid as the answer gives it
    gridRows.reserve(qsizetype(answered.size()) + 1);
    try {
        for (openorders::ReadOrder& next : answered) {
            Read r;
            r.clientOrderId = std::move(next.clientOrderId);
            OpenOrderValues order = std::move(next.values);
            if (order.type == u"buy")
                OpenOrdersBuyExists = true;
            r.pump = reads.orderSellIsPump(order.orderId, order.pair, exchange);
            if (r.pump)
                notePumpOrder(order, exchange, hooks, reads);
            fillStopTexts(order, exchange, dialect, r.pump, textSettings, hooks, reads);

            QString gridPair = order.pair;
            gridPair.replace(u'/', u'_');
            gridRows.append({order.orderId, order.time, gridPair, order.type, order.price, order.quantity, order.amount,
                             order.stopLoss, order.trailingStop});
            orders.push_back(std::move(order));
            read.push_back(std::move(r));
        }
    } catch (...) {
        broken = std::current_exception();
    }
    // The grid changes in one step, never emptied on the way: another thread stores a placed order in it meanwhile,
    // and the pair steps decide by what it lists. A one-pair answer replaces that pair's rows alone: the other
    // pairs' rows stay as their last read (or a placement since) left them.
    // The change counts as made even when the rows stay as they were: it tells the readers that the list was read.
    const QString gridKey = QString(onlyPair).replace(u'/', u'_');
    HomeForm.SG.change([&](QVector<OpenOrdersWorkTable::Row>& rows) {
        if (gridKey.isEmpty()) {
            rows = std::move(gridRows);
            return true;
        }
        // The other pairs' rows stay where they are, the pair's own go behind them: rows are moved, never copied,
        // as a one-pair read comes every pair step over a grid of every pair's orders.
        const auto leaves = [&](const OpenOrdersWorkTable::Row& row) {
            return row[OpenOrdersWorkTable::OrderId].isEmpty() || row[OpenOrdersWorkTable::Pair] == gridKey;
        };
        const qsizetype answerRows = gridRows.size() - 1;
        const qsizetype kept = rows.size() - answerRows;
        const bool same = kept >= 1 && rows.constFirst() == header &&
                          std::none_of(rows.cbegin() + 1, rows.cbegin() + kept, leaves) &&
                          std::equal(gridRows.cbegin() + 1, gridRows.cend(), rows.cbegin() + kept);
        if (same)
            return true;
        if (rows.isEmpty())
            rows.append(header);
        else
            rows.first() = header;
        rows.erase(std::remove_if(rows.begin() + 1, rows.end(), leaves), rows.end());
        rows.reserve(rows.size() + answerRows);
        for (qsizetype i = 1; i < gridRows.size(); ++i)
            rows.append(std::move(gridRows[i]));
        return true;
    });
    if (!orders.empty())
        hooks.openOrdersStore(orders, exchange);
    settingsOnce.reset();
    if (TrashOrderRecancel.load())
        return;
    for (std::size_t i = 0; i < orders.size(); ++i) {
        const OpenOrderValues& order = orders[i];
        if (dialect == Dialect::Hitbtc)
            OrderIDSTRINGAddORDel(order.orderId, read[i].clientOrderId, order.pair, order.type, exchange,
                                  QStringLiteral("add"));
        if (!skipStopLoss && !uiBridge().startupWindowVisible() && !FormShortEmulationVisible.load() &&
            hooks.stopLossStep({order.orderId, order.pair, exchange, order.type, order.quantity, read[i].pump}))
            return;
        http::pauseFor(http::Wait::OneMs);
    }
    if (broken)
        std::rethrow_exception(broken);

    if (uiBridge().startupWindowVisible() || BirzaChangeRequested.load()) {
        for (const QString& pair : ArrayValutnayaPara.get())
            hooks.updateDepoReleasedFromOpenOrders(pair, exchange);
        try {
            hooks.loadOpenOrdersGrid(exchange);
        } catch (const std::exception& e) {
            AddLog(QStringLiteral("ОШИБКА! Не удается обновить открытые ордера. %1"), {QString::fromUtf8(e.what())});
        }
    }
}
