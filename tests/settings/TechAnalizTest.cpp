// The technical-analysis decisions apart from the window: the boundary the user types, the parse of the service's
// answer per exchange, the status line, and the trading page address built from a pair.

#include "settings/TechAnaliz.h"

#include "ProgramFolderFixture.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"

#include <gtest/gtest.h>

namespace {

using testsupport::S;

// Puts the rating in unquoted, so record("BTC_USD", "5m", "-1.5") carries "ta":-1.5 as a JSON
// number; a quoted rating has to be written out by hand, as the layout test does.
QString record(const char* symbol, const char* interval, const char* ta)
{
    return QStringLiteral("{\"symbol\":\"%1\",\"interval\":\"%2\",\"ta\":%3}")
        .arg(QString::fromLatin1(symbol), QString::fromLatin1(interval), QString::fromLatin1(ta));
}

// Both ends belong to the range: 3.0 and 10.0 pass, 2.9 and 10.1 are refused with a text each. A
// lone comma counts as not filled in, like an empty field.
TEST(TechAnalizBoundary, RefusesOutsideThreeToTenAndSendsAPoint)
{
    const struct
    {
        const char* text;
        const char16_t* refusal; // null: accepted
        // Compared only in accepted rows. The text goes out as typed except for the separator:
        // "4,5" becomes "4.5", while "10" gains no ".0".
        const char* sent;
    } cases[] = {
        {"3.0", nullptr, "3.0"},
        {"10.0", nullptr, "10.0"},
        {"4,5", nullptr, "4.5"},
        {"10", nullptr, "10"},
        {"2.9", u"Минимальное значение граница ТА равно 3.0", ""},
        {"10.1", u"Максимальное значение граница ТА равно 10.0", ""},
        {"", u"Не заполнена граница ТА", ""},
        {",", u"Не заполнена граница ТА", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        const std::optional<QString> refusal = techanaliz::boundaryRefusal(text);
        if (!c.refusal) {
            EXPECT_FALSE(refusal);
            EXPECT_EQ(techanaliz::boundaryForRequest(text), QString::fromLatin1(c.sent));
        } else {
            // A missing refusal turns into an empty text here, so the row fails with a readable
            // difference instead of reading an empty optional.
            EXPECT_EQ(refusal.value_or(QString()), QString::fromUtf16(c.refusal));
        }
    }
}

TEST(TechAnalizParse, TakesRatingsInArrivalOrderForTheExchangesPairs)
{
    const QStringList pairs{S(u"BTC/USD"), S(u"ETH/USD"), S(u"LTC/BTC")};
    // ETH_USD arrives first but is expected second, because the pair list sets the order of the
    // result. Within a pair the arrival order holds, and the DOGE_USD record goes because that
    // pair is not in the list.
    const QString exmo = S(u"{\"result\":\"Ok\",\"data\":[") + record("ETH_USD", "1d", "4") + u',' +
                         record("BTC_USD", "5m", "-1.5") + u',' + record("DOGE_USD", "5m", "9") + u',' +
                         record("BTC_USD", "1h", "2") + u',' + record("BTC_USD", "4h", "0") + u',' +
                         record("BTC_USD", "1d", "3") + u',' + record("BTC_USD", "1w", "7") + S(u"]}");
    const QList<techanaliz::PairRatings> expected = {
        {S(u"BTC/USD"), {S(u"-1.5"), S(u"2"), S(u"0"), S(u"3"), S(u"7")}},
        {S(u"ETH/USD"), {S(u"4")}},
    };
    EXPECT_EQ(techanaliz::parseRatings(exmo, S(u"EXMO"), pairs), expected)
        << "the list's order, foreign symbols dropped, every rating kept (the store takes four)";

    // The currency list is program-wide: it is filled before the Binance answer is parsed and
    // emptied afterwards, so that no later test finds these three currencies.
    ArrayCriptovaluta.set({S(u"BTC"), S(u"LTC"), S(u"USD")});
    // This answer is a bare array without "result" or "data". Rating 8 under LTC_BTC must not join
    // rating 1 under LTCBTC, although both spell the same pair.
    const QString binance = u'[' + record("LTCBTC", "5m", "1") + u',' + record("LTC_BTC", "5m", "8") + u']';
    EXPECT_EQ(techanaliz::parseRatings(binance, S(u"BINANCE"), pairs),
              (QList<techanaliz::PairRatings>{{S(u"LTC/BTC"), {S(u"1")}}}))
        << "Binance joins the currencies; its symbols never hold \"_\"";
    ArrayCriptovaluta.set({});

    // A single record without an array around it is read too, here with the symbol spelled exactly
    // like the pair.
    EXPECT_EQ(techanaliz::parseRatings(record("LTC/BTC", "5m", "6"), S(u"YOBIT"), pairs),
              (QList<techanaliz::PairRatings>{{S(u"LTC/BTC"), {S(u"6")}}}));
    // A good result without "data" gives an empty list, not an error.
    EXPECT_TRUE(techanaliz::parseRatings(S(u"{\"result\":\"Ok\"}"), S(u"EXMO"), pairs).isEmpty());
}

// The records and the result read as JSON by member: a blank after ':' and ',', members in another order, the rating
// quoted; a "symbol" or "ta" inside another value is no record.
TEST(TechAnalizParse, ReadsEachRecordByMemberInEveryLayout)
{
    const QStringList pairs{S(u"BTC/USD"), S(u"ETH/USD")};
    const struct
    {
        const char* name;
        const char* answer;
        QList<techanaliz::PairRatings> expected;
    } cases[] = {
        {"spaced",
         R"({ "result": "Ok", "data": [ { "symbol": "BTC_USD", "interval": "5m", "ta": 2 } ] })",
         {{S(u"BTC/USD"), {S(u"2")}}}},
        {"reordered, rating quoted",
         R"({"data":[{"ta":"-1.5","interval":"5m","symbol":"ETH_USD"}],"result":"Ok"})",
         {{S(u"ETH/USD"), {S(u"-1.5")}}}},
        {"the words inside a value",
         R"({"result":"Ok","note":"symbol\":\"BTC_USD\" ta\":9}","data":[{"symbol":"ETH_USD","ta":1}]})",
         {{S(u"ETH/USD"), {S(u"1")}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the last row the note's text holds an escaped BTC_USD symbol with rating 9; a plain
        // text search would take it for a record, while reading by member yields only ETH/USD with
        // 1.
        EXPECT_EQ(techanaliz::parseRatings(QString::fromLatin1(c.answer), S(u"EXMO"), pairs), c.expected);
    }
    // The number of pairs comes from the caller's argument: "data" is empty here, yet the line
    // reports 1.
    EXPECT_EQ(techanaliz::statusText(S(u"{ \"data\": [], \"result\": \"Ok\" }"), 1),
              S(u"Статус запроса: OK | Найдено валютных пар: 1"));
    EXPECT_EQ(techanaliz::statusText(S(u"{ \"result\": \"key expired\" }"), 0), S(u"Статус запроса: key expired"));
}

// An empty answer reads as a server that does not respond, while an answer without "result" leaves
// nothing after the prefix. Any other result is shown as the service wrote it.
TEST(TechAnalizStatus, TextsAndColour)
{
    const struct
    {
        const char* answer;
        int rows;
        const char16_t* status;
        bool ok;
    } cases[] = {
        {"{\"result\":\"Ok\",\"data\":[]}", 3, u"Статус запроса: OK | Найдено валютных пар: 3", true},
        {"{\"result\":\"Ok\"}", 0, u"Статус запроса: OK", true},
        {"{\"result\":\"key expired\"}", 0, u"Статус запроса: key expired", false},
        {"{\"error\":1}", 0, u"Статус запроса: ", false},
        {"", 0, u"Статус запроса: server not responding", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const QString status = techanaliz::statusText(QString::fromLatin1(c.answer), c.rows);
        EXPECT_EQ(status, QString::fromUtf16(c.status));
        // The check gets the finished status line, not the answer, so a change to the wording of
        // the OK line must keep statusIsOk in step.
        EXPECT_EQ(techanaliz::statusIsOk(status), c.ok);
    }
}

class TechAnalizPage : public ProgramFolderTest
{
};

TEST_F(TechAnalizPage, OnlyAnHttpsPageOpensWithTheEncodedPair)
{
    // Has to run before the settings below are written, since it checks the state without a
    // configured address.
    EXPECT_EQ(techanaliz::tradingPageAddress(S(u"EXMO"), S(u"BTC/USD")), QString()) << "no address by default";
    SetConfValue(u"core", u"LinkTradePageEXMO", u"https://trade.example/pair/");
    SetConfValue(u"core", u"LinkTradePageBINANCE", u"http://trade.example/b/");
    EXPECT_EQ(techanaliz::tradingPageAddress(S(u"EXMO"), S(u"BTC/USD")), S(u"https://trade.example/pair/BTC_USD"));
    // Unencoded, "?" would begin a query and "#" a fragment, cutting the pair short; they become
    // %3F and %23, while the pair's own slash turns into "_".
    EXPECT_EQ(techanaliz::tradingPageAddress(S(u"EXMO"), S(u"A?B/C#D")), S(u"https://trade.example/pair/A%3FB_C%23D"));
    EXPECT_EQ(techanaliz::tradingPageAddress(S(u"BINANCE"), S(u"LTC/BTC")), QString()) << "not https";
    EXPECT_EQ(techanaliz::tradingPageAddress(S(u"YOBIT"), S(u"LTC/BTC")), QString());
}

} // namespace
