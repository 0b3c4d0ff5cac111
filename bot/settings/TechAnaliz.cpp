#include "settings/TechAnaliz.h"

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "exchanges/AnswerJson.h"
#include "exchanges/ExchangeClock.h"
#include "exchanges/PairTables.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/TechnicalAnalysis.h"
#include "services/log/Log.h"
#include "services/views/WindowCommand.h"

#include <QtCore/qurl.h>

#include <exception>
#include <vector>

namespace techanaliz {

namespace {

constexpr double MinimalBoundary = 3.0;
constexpr double MaximalBoundary = 10.0;

// The records of the answer in answer order: every object that has a "symbol" member, wherever it stands (the list
// under "data", a list, one record).
void collectRecords(const exchanges::json::Node& node, std::vector<const exchanges::json::Node*>& records)
{
    if (node.isObject() && node.find(u"symbol"))
        records.push_back(&node);
    for (const exchanges::json::Member& member : node.members)
        collectRecords(member.value, records);
    for (const exchanges::json::Node& item : node.items)
        collectRecords(item, records);
}

QString pairOfSymbol(const QString& symbol, const QString& exchange)
{
    if (exchange == u"EXMO")
        return QString(symbol).replace(u'_', u'/');
    if (exchange == u"BINANCE")
        return GetValPairFromSymbol(symbol, exchange);
    return symbol;
}

// The answer's "result" member; none when absent or the answer is no JSON.
std::optional<QString> resultOf(const QString& answer)
{
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    return root ? root->scalar(u"result") : std::nullopt;
}

} // namespace

bool requestSucceeded(const QString& answer)
{
    return resultOf(answer) == SuccessResult;
}

std::optional<QString> boundaryRefusal(const QString& text)
{
    bool ok = false;
    const double value = QString(text).replace(u',', u'.').toDouble(&ok);
    if (text.isEmpty() || !ok)
        return QStringLiteral("Не заполнена граница ТА");
    if (value < MinimalBoundary)
        return QStringLiteral("Минимальное значение граница ТА равно 3.0");
    if (value > MaximalBoundary)
        return QStringLiteral("Максимальное значение граница ТА равно 10.0");
    return std::nullopt;
}

QString boundaryForRequest(const QString& text)
{
    return QString(text).replace(u',', u'.');
}

QList<PairRatings> parseRatings(const QString& answer, const QString& exchange, const QStringList& pairs)
{
    QList<PairRatings> found;
    for (const QString& pair : pairs)
        found.append({pair, {}});
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(answer);
    std::vector<const exchanges::json::Node*> records;
    if (root)
        collectRecords(*root, records);
    for (const exchanges::json::Node* record : records) {
        // {"symbol":<the exchange's symbol>,"interval":<text>,"ta":<rating>}; the rating quoted or bare.
        const QString pair = pairOfSymbol(record->scalar(u"symbol").value_or(QString()), exchange);
        const QString rating = record->scalar(u"ta").value_or(QString());
        for (PairRatings& entry : found) {
            if (entry.pair == pair)
                entry.ratings << rating;
        }
    }
    found.removeIf([](const PairRatings& entry) { return entry.ratings.isEmpty(); });
    return found;
}

QString statusText(const QString& answer, int rowCount)
{
    const QString start = QStringLiteral("Статус запроса: ");
    const std::optional<QString> result = resultOf(answer);
    if (result == SuccessResult) {
        if (rowCount > 0)
            return start + QStringLiteral("OK | Найдено валютных пар: ") + QString::number(rowCount);
        return start + QStringLiteral("OK");
    }
    if (answer.isEmpty())
        return start + QStringLiteral("server not responding");
    return start + result.value_or(QString());
}

bool statusIsOk(const QString& status)
{
    return status.contains(u"OK");
}

QString tradingPageAddress(const QString& exchange, const QString& pair)
{
    QStringView key;
    if (exchange == u"EXMO")
        key = conf::key::LinkTradePageEXMO;
    else if (exchange == u"BINANCE")
        key = conf::key::LinkTradePageBINANCE;
    else
        return {};
    const QString page = GetConfValue(conf::section::core, key, u"").trimmed();
    if (page.isEmpty())
        return {};
    // The pair comes from the service's answer: encoded, it cannot change the address it is appended to.
    const QString address = page + QString::fromLatin1(QUrl::toPercentEncoding(QString(pair).replace(u'/', u'_')));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
        return {};
    return address;
}

std::optional<TextRows> readTaRows(const QString& exchange)
{
    TextRows rows;
    const bool ok = accessor::runQuery(
        TDM::Q::FIBDSTA, {.tag = QStringLiteral("процедура: TechAnalizRequest")},
        {QStringLiteral("select *  from TA where BIRZA=:birza"), QStringLiteral(" order by VALUTNAYAPARA ")},
        [&](fb::Query& q) { q.setParam(u"birza", exchange); }, [&](fb::Query& q) { rows = readTextRows(q); });
    if (!ok)
        return std::nullopt;
    return rows;
}

} // namespace techanaliz

void TechAnalizFormClear(const QString& exchange)
{
    QStringList lines{QStringLiteral("delete from TA")};
    if (!exchange.isEmpty())
        lines << QStringLiteral("where BIRZA=:birza");
    accessor::runStatement(TDM::Q::QueryDEL,
                           {.tag = QStringLiteral("процедура: TechAnalizFormClear"), .report = DbReport::DetailOnly},
                           lines, [&](fb::Query& q) {
                               if (!exchange.isEmpty())
                                   q.setParam(u"birza", exchange);
                           });
}

void AddTableTAInfo(const QString& pair, const QString& int5m, const QString& int1h, const QString& int4h,
                    const QString& int1d, const QString& exchange)
{
    accessor::runStatement(TDM::Q::QueryADD, {.tag = QStringLiteral("процедура: AddTableTAInfo")},
                           {QStringLiteral("insert into TA (VALUTNAYAPARA,BIRZA,INT_5M,INT_1H,INT_4H,INT_1D)"),
                            QStringLiteral("values (:VALUTNAYAPARA,:BIRZA,:INT_5M,:INT_1H,:INT_4H,:INT_1D)")},
                           [&](fb::Query& q) {
                               q.setParam(u"VALUTNAYAPARA", pair);
                               q.setParam(u"BIRZA", exchange);
                               q.setParam(u"INT_5M", int5m);
                               q.setParam(u"INT_1H", int1h);
                               q.setParam(u"INT_4H", int4h);
                               q.setParam(u"INT_1D", int1d);
                           });
}

void ParsingTechAnaliz(const QString& answer, const QString& exchange)
{
    for (const techanaliz::PairRatings& entry : techanaliz::parseRatings(answer, exchange, ArrayValutnayaPara.get())) {
        const auto rating = [&](int k) { return k < entry.ratings.size() ? entry.ratings.at(k) : QString(); };
        AddTableTAInfo(entry.pair, rating(0), rating(1), rating(2), rating(3), exchange);
    }
}

QString TechAnalizQuery(const QString& boundary, const QString& exchange)
{
    {
        // Offline, the exchange time gives up after one check instead of waiting on the window's thread. Its
        // failures are told in the window's words.
        services::WindowCommandScope scope(1,
                                           QStringLiteral("Тех анализ валютных пар: не удалось получить время биржи"));
        if (!BotRunning.load()) {
            try {
                UpdateTimeBirza(exchange);
            } catch (const std::exception& error) {
                AddLog(QStringLiteral("ОШИБКА! Не удается получить время биржи. %1"),
                       {QString::fromUtf8(error.what())});
            }
        }
    }
    TechAnalizFormClear(exchange);
    QString answer;
    {
        services::WindowCommandScope scope(1);
        answer = GetResponceToServerTA(TimeBirza.get(), boundary, exchange);
    }
    if (techanaliz::requestSucceeded(answer))
        ParsingTechAnaliz(answer, exchange);
    return answer;
}
