// The pair-settings accessors for selling, buying, stop loss and trailing stop, and the API keys kept sealed.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/accessors/ApiKeys.h"
#include "database/accessors/PairAccessors.h"
#include "database/fb/Error.h"
#include "platform/Seal.h"
#include "services/Numbers.h"

#include <QtCore/qfile.h>

#include <functional>
#include <sys/stat.h>

namespace {

using testsupport::dayLogTexts;

using testsupport::S;

// The accessors get this name as an argument, while insertPair writes 'EXMO' straight into its
// SQL. The two must stay equal, or the reads find no row and return defaults.
const QString Ex = QStringLiteral("EXMO");

// The fixture gives sealing a key folder of its own inside a temporary directory, so keys sealed
// in one test depend on that folder and on nothing else on the machine. The folder setting belongs
// to the process, not to the object, which is why the destructor clears it.
class PairAccessors : public DatabaseTest
{
protected:
    // m_keys is already built when this body runs, because members are constructed before the
    // constructor body, so file() has a real directory to work with.
    PairAccessors() { platform::setSealKeyFolder(QString::fromStdString(m_keys.file("Korvex"))); }
    // The body runs before m_keys is destroyed, so the process-wide setting is reset while the
    // directory object still exists.
    ~PairAccessors() override { platform::setSealKeyFolder({}); }

    // Inserts one row with a single settings column filled. The value goes in as raw SQL, so the
    // caller supplies the quotes: NULL stores a Null, '' an empty text and 'да' a word. Columns
    // not named here stay unset.
    void insertPair(const QString& pair, const QString& column, const QString& valueSql)
    {
        // One arg() call with three texts replaces all the markers in a single pass, so a percent
        // sign inside a value is not taken for another marker.
        database().execute(QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, %1) values ('%2', 'EXMO', %3)")
                               .arg(column, pair, valueSql));
    }
    // Stores the key and secret exactly as given, without sealing them. A test can therefore place
    // sealed text or plain text in the same table.
    void insertApi(const QString& exchange, const QString& key, const QString& secret)
    {
        database().execute(
            QStringLiteral("insert into API (K, S, BIRZA) values ('%1', '%2', '%3')").arg(key, secret, exchange));
    }

    testsupport::TempDir m_keys;
};

TEST_F(PairAccessors, MissingRowAndNullGiveTheDefaultsAndAStoredEmptyTextComesBack)
{
    // One row per accessor: its column, a call to it and the text expected for both a missing row
    // and a Null. Some columns occur twice, such as STOPLOSS for GetStopLoss and
    // GetStopLossManual, which must agree on the default.
    const struct
    {
        const char* accessor;
        const char16_t* column;
        // The lambda fixes the exchange, so accessors of two arguments fit one signature that
        // takes just the pair.
        std::function<QString(const QString&)> read;
        const char16_t* whenNull;
    } cases[] = {
        {"GetProcentSell", u"PROCENTSELL", [](const QString& p) { return GetProcentSell(p, Ex); }, u"0.65"},
        {"GetProcentSellForm", u"PROCENTSELL", [](const QString& p) { return GetProcentSellForm(p, Ex); }, u"0.65"},
        {"GetProcentBuy", u"PROCENTBUY", [](const QString& p) { return GetProcentBuy(p, Ex); }, u"0.35"},
        {"GetTimePeriod", u"TIMEPRICE", [](const QString& p) { return GetTimePeriod(p, Ex); }, u"180"},
        {"GetMaxOrderBuy", u"MAXORDERBUY", [](const QString& p) { return GetMaxOrderBuy(p, Ex); }, u"1"},
        {"GetHoldOrderSell", u"HOLDORDERSELL", [](const QString& p) { return GetHoldOrderSell(p, Ex); }, u"0"},
        {"GetHoldOrderBuy", u"HOLDORDERBUY", [](const QString& p) { return GetHoldOrderBuy(p, Ex); }, u"0"},
        {"GetTrade", u"TRADE", [](const QString& p) { return GetTrade(p, Ex); }, u"0"},
        {"GetTypeStrategy", u"TYPESTRATEGY", [](const QString& p) { return GetTypeStrategy(p, Ex); }, u"0"},
        {"GetOrderSellBefore", u"ORDERSELLBEFORE", [](const QString& p) { return GetOrderSellBefore(p, Ex); }, u"нет"},
        {"GetAllowHightProfit", u"HIGHTPROFIT", [](const QString& p) { return GetAllowHightProfit(p, Ex); }, u"нет"},
        {"GetStopLoss", u"STOPLOSS", [](const QString& p) { return GetStopLoss(p, Ex); }, u"нет"},
        {"GetStopLossManual", u"STOPLOSS", [](const QString& p) { return GetStopLossManual(p, Ex); }, u"нет"},
        {"GetStopLossProcent", u"STOPLOSSPROCENT", [](const QString& p) { return GetStopLossProcent(p, Ex); }, u"0"},
        {"GetStopLossProcentManual", u"STOPLOSSPROCENT",
         [](const QString& p) { return GetStopLossProcentManual(p, Ex); }, u"0"},
        {"GetStopLossFiks", u"STOPLOSSFIKS", [](const QString& p) { return GetStopLossFiks(p, Ex); }, u"0"},
        {"GetStopLossFiksManual", u"STOPLOSSFIKS", [](const QString& p) { return GetStopLossFiksManual(p, Ex); }, u"0"},
        {"GetTrailingStop", u"TRAILINGSTOP", [](const QString& p) { return GetTrailingStop(p, Ex); }, u"нет"},
        {"GetTrailingStopManual", u"TRAILINGSTOP", [](const QString& p) { return GetTrailingStopManual(p, Ex); },
         u"нет"},
        {"GetFirstSellQuantity", u"FIRSTSELLQUANTITY", [](const QString& p) { return GetFirstSellQuantity(p, Ex); },
         u"0"},
        {"GetFirstSellPrice", u"FIRSTSELLPRICE", [](const QString& p) { return GetFirstSellPrice(p, Ex); }, u"0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accessor);
        // The table is emptied for each accessor. Otherwise VAL/UE would still have a row from the
        // previous round with another column filled, and the read could meet that row's Null
        // instead of 'да'.
        database().execute(S(u"delete from VALUTNAYAPARA"));
        insertPair(S(u"NUL/L"), S(c.column), S(u"NULL"));
        insertPair(S(u"EMP/TY"), S(c.column), S(u"''"));
        insertPair(S(u"VAL/UE"), S(c.column), S(u"'да'"));
        EXPECT_EQ(c.read(S(u"NO/ROW")), S(c.whenNull));
        EXPECT_EQ(c.read(S(u"NUL/L")), S(c.whenNull));
        // Qt treats a null QString and an empty one as equal, so this shows that the default did
        // not replace the stored empty text, but not which of the two kinds came back.
        EXPECT_EQ(c.read(S(u"EMP/TY")), QString());
        EXPECT_EQ(c.read(S(u"VAL/UE")), S(u"да"));
    }
    // Falling back to a default is normal operation and must leave no line in the day log.
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(PairAccessors, NumbersIntegersAndSwitches)
{
    insertPair(S(u"A/B"), S(u"STAKANCHANGEPRICEMIN"), S(u"'да'"));
    // There is no where clause, so the update hits the whole table, which holds just A/B at this
    // point. C/D has to be inserted after it, or it would receive these values too.
    database().execute(S(u"update VALUTNAYAPARA set STAKANCHANGEPRICEMINPROCENT='0,5', DONOTBUYIFTHEPRICEISHIGH='2.5', "
                         u"MAXPROFITBUY='3', MAXPROFITSELL='4', MAXPOFITTIME='60', TRAILINGSTOPFIRSTPROCENT='0.1', "
                         u"TRAILINGSTOPPOROG='1.5', FIRSTSELL='да', FIRSTSELLNOW='Да', FIRSTSELLPRICE='0,00012', "
                         u"FIRSTSELLQUANTITY='3.5'"));
    insertPair(S(u"C/D"), S(u"STAKANCHANGEPRICEMIN"), S(u"'нет'"));
    // Gives C/D an integer column holding a letter and a decimal column holding an empty text, for
    // the two failures checked at the end.
    database().execute(S(u"update VALUTNAYAPARA set MAXPROFITBUY='x', TRAILINGSTOPPOROG='' where VALPAIR='C/D'"));

    EXPECT_TRUE(GetStakanChangeMin(S(u"A/B"), Ex));
    EXPECT_FALSE(GetStakanChangeMin(S(u"C/D"), Ex));
    // Stored as '0,5': the decimal comma is accepted and read like a point.
    EXPECT_EQ(GetStakanChangeMinProcent(S(u"A/B"), Ex), 0.5);
    EXPECT_EQ(GetMaxPriceBuyStop(S(u"A/B"), Ex), 2.5);
    EXPECT_EQ(GetMaxProfitBuyProcent(S(u"A/B"), Ex), 3);
    EXPECT_EQ(GetMaxProfitSellProcent(S(u"A/B"), Ex), 4);
    EXPECT_EQ(GetMaxProfitTime(S(u"A/B"), Ex), 60);
    // The comparison is exact, so the parsed text must give the same double as the literal 0.1,
    // not merely a close one.
    EXPECT_EQ(GetFirstTrailingStopValue(S(u"A/B"), Ex), 0.1);
    EXPECT_EQ(GetTrailingStopPorogForm(S(u"A/B"), Ex), 1.5);
    EXPECT_TRUE(GetFirstSell(S(u"A/B"), Ex));
    EXPECT_FALSE(GetFirstSellNow(S(u"A/B"), Ex)) << "\"Да\" is not \"да\"";
    // This accessor returns text, yet the stored '0,00012' comes back with a point, so the comma
    // is replaced in the text as well.
    EXPECT_EQ(GetFirstSellPrice(S(u"A/B"), Ex), S(u"0.00012"));
    EXPECT_EQ(GetFirstSellQuantity(S(u"A/B"), Ex), S(u"3.5"));

    for (const char16_t* pair : {u"NO/ROW"}) {
        EXPECT_FALSE(GetFirstSell(S(pair), Ex));
        EXPECT_EQ(GetMaxPriceBuyStop(S(pair), Ex), 0.0);
        EXPECT_EQ(GetMaxProfitTime(S(pair), Ex), 0);
        EXPECT_EQ(GetFirstTrailingStopValue(S(pair), Ex), 0.0);
    }
    // Bad content is not turned into 0. The letter in the integer column raises
    // fb::ConversionError, while the empty decimal text on the next line raises
    // numbers::NumberFormatError, so callers meet two different exception types.
    EXPECT_THROW(GetMaxProfitBuyProcent(S(u"C/D"), Ex), fb::ConversionError);
    EXPECT_THROW(GetTrailingStopPorogForm(S(u"C/D"), Ex), numbers::NumberFormatError);
}

TEST_F(PairAccessors, TrailingStopThresholdOfAPumpOrderComesFromItsGroup)
{
    // The pair's own threshold is 1.5 and its group's is 2.5, so the returned number tells which
    // source was read.
    insertPair(S(u"A/B"), S(u"TRAILINGSTOPPOROG"), S(u"'1.5'"));
    database().execute(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values ('A/B', '0.01', "
                         u"'EXMO')"));
    database().execute(S(u"insert into PUMP_SETTINGS (GROUPSETTINGS, BIRZA, TRAILINGSTOP) values ('0.01', 'EXMO', "
                         u"'2.5')"));
    // E/F belongs to a group whose row exists with an empty threshold. That differs from a missing
    // row, which yields the pump default.
    database().execute(S(u"insert into PUMP_SETTINGS_VALPAIR (VALPAIR, GROUPSETTINGS, BIRZA) values ('E/F', 'EMPTY', "
                         u"'EXMO')"));
    database().execute(S(u"insert into PUMP_SETTINGS (GROUPSETTINGS, BIRZA, TRAILINGSTOP) values ('EMPTY', 'EXMO', "
                         u"'')"));

    // With the pump flag off, the thread name has no influence and the pair's own column answers.
    EXPECT_EQ(GetTrailingStopPorog(S(u"A/B"), Ex, false, S(u"Pump0_100")), 1.5);
    EXPECT_EQ(GetTrailingStopPorog(S(u"A/B"), Ex, true, S(u"Pump0_100")), 2.5);
    EXPECT_EQ(GetTrailingStopPorog(S(u"A/B"), Ex, true, {}), 2.5);
    EXPECT_EQ(GetTrailingStopPorog(S(u"NO/ROW"), Ex, true, S(u"Pump100_200")), 0.0) << "the pump default \"0\"";
    // The name Pump100_200 in the call above picked this query object. It still holds the last
    // statement set on it, the settings select, although NO/ROW belongs to no group.
    EXPECT_EQ(dm().query(TDM::Q::QueryPumpPotok100_200).sqlText(),
              S(u"select TRAILINGSTOP from PUMP_SETTINGS\r\nwhere BIRZA=:birza AND GROUPSETTINGS=:group"));
    // The empty text is no number: the caller gets the conversion failure.
    EXPECT_THROW(GetTrailingStopPorog(S(u"E/F"), Ex, true, S(u"Pump0_100")), numbers::NumberFormatError);
    EXPECT_THROW(GetTrailingStopPorog(S(u"A/B"), Ex, true, S(u"Pump9")), numbers::NumberFormatError)
        << "a name that picks no pair gives the empty text";
}

TEST_F(PairAccessors, ApiKeysAreStoredSealedAndReadOpened)
{
    const QString secret = QString(64, u's');
    const std::optional<QString> sealedKey = SealApiValue(QStringLiteral("my-api-key"));
    const std::optional<QString> sealedSecret = SealApiValue(secret);
    // Both optionals are dereferenced below, so the test has to stop here if sealing gave nothing.
    ASSERT_TRUE(sealedKey && sealedSecret);
    EXPECT_TRUE(platform::isSealed(*sealedKey));
    // The result is a filled optional holding an empty text. An empty optional would mean that
    // sealing failed, and callers must keep the two apart.
    EXPECT_EQ(SealApiValue({}), QString()) << "nothing entered stays empty";
    insertApi(S(u"BINANCE"), *sealedKey, *sealedSecret);
    insertApi(S(u"KUNA"), S(u"oldplainkey"), S(u"oldplainsecret"));

    EXPECT_EQ(GetAPIKey(S(u"BINANCE")), S(u"my-api-key"));
    EXPECT_EQ(GetAPISecret(S(u"BINANCE")), secret);
    EXPECT_EQ(GetAPIKey(S(u"KUNA")), S(u"oldplainkey")) << "an unmarked value as it stands";
    EXPECT_EQ(GetAPISecret(S(u"KUNA")), S(u"oldplainsecret"));
    EXPECT_EQ(GetAPIKey(S(u"YOBIT")), QString());
    EXPECT_EQ(GetAPISecret(S(u"YOBIT")), QString());
    // The last call was GetAPISecret, so the shared query object holds its select of S and no
    // longer the one for K.
    EXPECT_EQ(dm().query(TDM::Q::QueryFormSelect).sqlText(), S(u"select S from API\r\nwhere BIRZA=:birza"));
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(PairAccessors, KeysSealedElsewhereReadEmptyAndAskOnceToBeEnteredAgain)
{
    const QString sealed = *SealApiValue(QStringLiteral("my-api-key"));
    // The same sealed text serves as key and secret, so both columns fail to open for the same
    // reason.
    insertApi(S(u"HITBTC"), sealed, sealed);
    insertApi(S(u"EXMO"), sealed, sealed);
    // Another machine: another key folder.
    testsupport::TempDir other;
    platform::setSealKeyFolder(QString::fromStdString(other.file("Korvex")));
    // Sealing works under the new folder, so the empty reads below come from a key that does not
    // match and not from a key that cannot be had.
    ASSERT_TRUE(SealApiValue(QStringLiteral("x")));

    EXPECT_EQ(GetAPIKey(S(u"HITBTC")), QString());
    EXPECT_EQ(GetAPISecret(S(u"HITBTC")), QString());
    EXPECT_EQ(GetAPIKey(S(u"HITBTC")), QString());
    QStringList lines = dayLogTexts();
    // Three reads of HITBTC, two for the key and one for the secret, give a single line. ASSERT is
    // used because lines[0] is taken next.
    ASSERT_EQ(lines.size(), 1) << "once per exchange and run";
    EXPECT_TRUE(lines[0].startsWith(S(u"ОШИБКА! Ключи API биржи HITBTC"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(S(u"Введите ключи API заново")));
    EXPECT_FALSE(lines[0].contains(S(u"ОШИБКА API")));

    // The limit of one line counts per exchange: EXMO's first failing read adds its own line,
    // which makes two.
    EXPECT_EQ(GetAPIKey(S(u"EXMO")), QString());
    lines = dayLogTexts();
    EXPECT_EQ(lines.size(), 2);
    // Neither the sealed text nor the opened key may appear in the log, whichever exchange the
    // line is about.
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(sealed) || line.contains(S(u"my-api-key")));
}

TEST_F(PairAccessors, RefusedKeyFileReadsEmptyWithOneLineAndStoresNothing)
{
    // Sealing comes first because the new folder needs its key file before the mode of that file
    // can be changed below.
    const QString sealed = *SealApiValue(QStringLiteral("my-api-key"));
    insertApi(S(u"BINANCE"), sealed, sealed);
    const QString keyFile = platform::sealKeyFolder() + QStringLiteral("/seal.key");
    // Mode 0640 lets the file's group read the key, and that is enough for the key to be refused,
    // although its content has not changed.
    ASSERT_EQ(::chmod(QFile::encodeName(keyFile).constData(), 0640), 0);

    EXPECT_EQ(GetAPIKey(S(u"BINANCE")), QString());
    EXPECT_EQ(SealApiValue(QStringLiteral("new")), std::nullopt) << "never stored in clear";
    const QStringList lines = dayLogTexts();
    // The failed read and the failed sealing share one line, so the refusal is reported once and
    // not per call.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(S(u"ОШИБКА! "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(keyFile));
}

} // namespace
