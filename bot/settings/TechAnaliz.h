#pragma once
// The engine side of the technical-analysis window: the boundary the user types, the request to the analysis
// service, the parse of its answer into table TA (one row per pair of the active exchange, four ratings) and the
// status line. Windowing thread (the window's handlers).

#include <QtCore/qlist.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>

#include "database/accessors/TextRows.h"

namespace techanaliz {

// The refusal of a boundary text ("Не заполнена граница ТА", the minimum 3.0, the maximum 10.0); none when it may
// be sent. "," and "." both separate the decimals; a text that is no number is refused as empty.
std::optional<QString> boundaryRefusal(const QString& text);
// The boundary as the service takes it: "." as the separator.
QString boundaryForRequest(const QString& text);

// The value of an answer's "result" member that says the request succeeded.
inline constexpr QStringView SuccessResult = u"Ok";
// Whether the answer's "result" member says so.
bool requestSucceeded(const QString& answer);

// A pair's ratings in the order they arrived (at most four are stored).
struct PairRatings
{
    QString pair;
    QStringList ratings;
    friend bool operator==(const PairRatings&, const PairRatings&) = default;
};
// The records of an answer (objects with a "symbol" member, read as JSON in answer order) as pairs of `pairs` (in
// that order, only those with a rating): EXMO writes "_" for "/", BINANCE joins the two currencies
// (GetValPairFromSymbol), the others write the pair itself; symbols of other pairs are dropped. The interval field is
// not read.
QList<PairRatings> parseRatings(const QString& answer, const QString& exchange, const QStringList& pairs);

// The status line of a request: the answer and how many rows the grid shows.
QString statusText(const QString& answer, int rowCount);
// Green for a status that reads OK, red otherwise.
bool statusIsOk(const QString& status);

// The exchange's public trading page of `pair` ("/" written "_", percent-encoded) from the address settings; empty
// for an exchange without one or an address that is not https.
QString tradingPageAddress(const QString& exchange, const QString& pair);

// The exchange's TA rows by pair on FIBDSTA (the exchange bound, never statement text); none after a failure (the
// standard path).
std::optional<TextRows> readTaRows(const QString& exchange);

} // namespace techanaliz

// "delete from TA" (of the exchange when named), committed on QueryDEL; a failure writes the detail line only and
// rolls back.
void TechAnalizFormClear(const QString& exchange);
// One TA row, committed on QueryADD; a failure takes the standard path.
void AddTableTAInfo(const QString& pair, const QString& int5m, const QString& int1h, const QString& int4h,
                    const QString& int1d, const QString& exchange);
// The parse of an answer stored with AddTableTAInfo: the first four ratings of each pair of ArrayValutnayaPara, a
// missing one empty.
void ParsingTechAnaliz(const QString& answer, const QString& exchange);

// Steps of a request before the grid reloads: the exchange time (while the bot is stopped), the exchange's rows
// cleared, the service asked and a marked answer parsed. The answer ("" after a failure).
QString TechAnalizQuery(const QString& boundary, const QString& exchange);
