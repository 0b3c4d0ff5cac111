#include "settings/TechAnaliz.h"

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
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

namespace techanaliz {

namespace {

constexpr double MinimalBoundary = 3.0;
constexpr double MaximalBoundary = 10.0;

QString afterFirst(const QString& text, QStringView key, int skip)
{
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return {};
    return text.mid(at + key.size() + skip);
}

QString upTo(const QString& text, QChar end)
{
    const qsizetype at = text.indexOf(end);
    return at < 0 ? text : text.left(at);
}

QString pairOfSymbol(const QString& symbol, const QString& exchange)
{
    if (exchange == u"EXMO")
        return QString(symbol).replace(u'_', u'/');
    if (exchange == u"BINANCE")
        return GetValPairFromSymbol(symbol, exchange);
    return symbol;
}

} // namespace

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
    QString remaining = answer;
    while (remaining.contains(u"symbol")) {
        const QString rest = afterFirst(remaining, u"symbol", 3);
        const QString symbol = upTo(rest, u'"');
        const qsizetype ta = rest.indexOf(u"ta");
        const QString rating = ta < 0 ? QString() : upTo(rest.mid(ta + 4), u'}').trimmed();
        const QString pair = pairOfSymbol(symbol, exchange);
        for (PairRatings& entry : found) {
            if (entry.pair == pair)
                entry.ratings << rating;
        }
        remaining = afterFirst(remaining, u"symbol", 2);
    }
    found.removeIf([](const PairRatings& entry) { return entry.ratings.isEmpty(); });
    return found;
}

QString statusText(const QString& answer, int rowCount)
{
    const QString start = QStringLiteral("Статус запроса: ");
    if (answer.contains(SuccessMarker)) {
        if (rowCount > 0)
            return start + QStringLiteral("OK | Найдено валютных пар: ") + QString::number(rowCount);
        return start + QStringLiteral("OK");
    }
    if (answer.isEmpty())
        return start + QStringLiteral("server not responding");
    const QString key = QStringLiteral("\"result\":");
    if (!answer.contains(key))
        return start;
    return start + upTo(afterFirst(afterFirst(answer, key, 0), u"\"", 0), u'"');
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
        // Offline, the exchange time gives up after one check instead of waiting on the window's thread.
        services::WindowCommandScope scope(1);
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
    if (answer.contains(techanaliz::SuccessMarker))
        ParsingTechAnaliz(answer, exchange);
    return answer;
}
