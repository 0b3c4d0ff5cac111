// The pair strategy record and the pair-settings text format: the column lists against the format's own table,
// the placeholders, section finding, the header line, and the bytes of a file.

#include <gtest/gtest.h>

#include "TempDir.h"
#include "TextLists.h"
#include "core/Core.h"
#include "database/upkeep/Schema.h"
#include "settings/pairs/PairSettingsFile.h"
#include "settings/pairs/PairSettingsFormat.h"
#include "settings/pairs/PairStrategy.h"

#include <QtCore/qfile.h>
#include <QtCore/qregularexpression.h>

namespace {

using namespace pairsettings;
using namespace settingstest;

// The format's table: each table's columns in order; "COLUMN=text" gives the Null placeholder.
struct SectionCase
{
    QStringView table;
    QStringList columns;
};

std::vector<SectionCase> formatTable()
{
    return {
        {u"VALUTNAYAPARA", list({u"VALPAIR",
                                 u"PROCENTSELL",
                                 u"TRADE",
                                 u"HOLDORDERBUY",
                                 u"TYPEORDERS",
                                 u"CURRENTBUYCOST=null",
                                 u"CURRENTSELLCOST=null",
                                 u"HOLDORDERSELL",
                                 u"NOTBUY",
                                 u"PROCENTBUY",
                                 u"DEPOPROCENT",
                                 u"DEPO",
                                 u"MAXORDERBUY",
                                 u"ORDERSELLBEFORE",
                                 u"TIMEPRICE",
                                 u"DEPOREALISED",
                                 u"DONOTBUYIFTHEPRICEISHIGH",
                                 u"HIGHTPROFIT",
                                 u"MAXPROFITBUY",
                                 u"MAXPROFITSELL",
                                 u"TYPESTRATEGY",
                                 u"MAXPOFITTIME",
                                 u"STOPLOSS",
                                 u"STOPLOSSPROCENT",
                                 u"STOPLOSSFIKS",
                                 u"SMSNOTIFICATIONUP",
                                 u"SMSNOTIFICATIONUPROCENT",
                                 u"SMSNOTIFICATIONUPTIME",
                                 u"SMSNOTIFICATIONUPONESMS",
                                 u"SMSNOTIFICATIONUPLASTSMS=null",
                                 u"SMSNOTIFICATIONUPTYPE",
                                 u"SMSNOTIFICATIONDOWN",
                                 u"SMSNOTIFICATIONDOWNROCENT",
                                 u"SMSNOTIFICATIONDOWNTIME",
                                 u"SMSNOTIFICATIONDOWNONESMS",
                                 u"SMSNOTIFICATIONDOWNLASTSMS=null",
                                 u"SMSNOTIFICATIONDOWNTYPE",
                                 u"SHORTENABLE",
                                 u"SHORTPROCENTDOWNKURS",
                                 u"SHORTPROFIT",
                                 u"SHORTCOUNTORDERS",
                                 u"SHORTALLORDERS",
                                 u"SHORTDEPO",
                                 u"SHORTKOEFFICIENT",
                                 u"VKENABLED",
                                 u"VKORDERBUY",
                                 u"VKORDERSELL",
                                 u"VKSTOPLOSS",
                                 u"VKSHORTENABLED",
                                 u"VKSHORTDISABLE",
                                 u"VKPRICELIMIT",
                                 u"TELENABLED",
                                 u"TELORDERBUY",
                                 u"TELORDERSELL",
                                 u"TELSTOPLOSS",
                                 u"TELSHORTENABLED",
                                 u"TELSHORTDISABLE",
                                 u"TELPRICELIMIT",
                                 u"BIRZA",
                                 u"DEPOPROCENTFIKS",
                                 u"TRAILINGSTOP",
                                 u"TRAILINGSTOPPROCENT",
                                 u"VKTRAILINGSTOP",
                                 u"TELTRAILINGSTOP",
                                 u"DEPOPROCENTFIRSTBALANCE",
                                 u"FREEZVALPAIROFF=нет",
                                 u"FREEZVALPAIROFFPROCENT=0",
                                 u"FREEZVALPAIROFFTIME=0",
                                 u"TYPERECORDS=вручную",
                                 u"TRAILINGSTOPPOROG=0",
                                 u"AUTOFREEZBUY=нет",
                                 u"AUTOFREEZBUYPROCENTDOWN=0",
                                 u"AUTOFREEZBUYTIMEDOWN=0",
                                 u"AUTOFREEZBUYPROCENTUP=0",
                                 u"AUTOFREEZBUYTIMEUP=0",
                                 u"AUTOFREEZBUYTIMEVALUE=0",
                                 u"AUTOFREEZBUYTIME=null",
                                 u"FIRSTSELL=нет",
                                 u"FIRSTSELLQUANTITY=0",
                                 u"FIRSTSELLPRICE=0",
                                 u"FIRSTSELLNOW=нет",
                                 u"STAKANCHANGEPRICEMIN=нет",
                                 u"STAKANCHANGEPRICEMINPROCENT=0",
                                 u"FREEZPAIRTIME=null",
                                 u"NOTBUYNOWAFTERSELL=null",
                                 u"TRAILINGACTIVESHORT=нет",
                                 u"ACTIVESHORTDELTA=null",
                                 u"VKACTIVESHORTTRAILING=нет",
                                 u"TELACTIVESHORTTRAILING=null",
                                 u"ZASHITACENIPROCENT=null",
                                 u"ZASHITACENICOUNT=1",
                                 u"TRAILINGSTOPFIRSTPROCENT=0"})},
        {u"PRICECHANGEOVERTIME",
         list({u"VALUTNAYAPARA", u"DATETIME", u"BUY", u"SELL", u"AVERAGE", u"BIRZA", u"NOT_DELETE"})},
        {u"ORDERBUY", list({u"ORDERID=null",
                            u"DATETIME",
                            u"VALUTNAYAPARA",
                            u"QUANTITY",
                            u"PRICE",
                            u"TYPEORDER",
                            u"ORDERSELLS",
                            u"PROCENTSELL",
                            u"SUMMASELL",
                            u"SELL",
                            u"SUMM=null",
                            u"ORDERIDSELL=null",
                            u"IDNUMBER",
                            u"TYPERECORDS",
                            u"TYPEPOSITION",
                            u"DATETIMELOCAL",
                            u"BIRZA",
                            u"KOMISSIYA",
                            u"STOPLOSS=null",
                            u"TRAILINGPRICE=null",
                            u"SELLYES=null",
                            u"PUMP=null",
                            u"STARTORDERBUYPRICE=null",
                            u"TYPEPUMP=null",
                            u"FIRSTSELL=null",
                            u"ORDERPARTS"})},
        {u"MYBALANCE",
         list({u"DATETIME", u"OLD_USD", u"OLD_USD_ORD", u"OLD_RUB", u"OLD_RUB_ORD", u"NEW_USD", u"NEW_USD_ORD",
               u"NEW_RUB", u"NEW_RUB_ORD", u"BIRZA", u"OLD_BTC", u"OLD_BTC_ORD", u"NEW_BTC", u"NEW_BTC_ORD"})},
        {u"ORDERBUYSHORT", list({u"IDSHORT", u"ORDERID", u"DATETIME", u"VALUTNAYAPARA", u"QUANTITY", u"PRICE",
                                 u"ORDERSELLS", u"SELL", u"TYPEORDER", u"DATETIMELOCAL", u"BIRZA"})},
        {u"ORDERSSHORTCURRENT",
         list({u"IDSHORT", u"DATETIME", u"VALUTNAYAPARA", u"QUANTITY", u"PRICE", u"ORDERSELLS", u"ORDERID", u"BIRZA"})},
        {u"MINIMAL", list({u"ORDERID", u"DATETIME", u"DATETIMELOCAL", u"VALUTNAYAPARA", u"QUANTITY", u"PRICE",
                           u"ORDERSELLS", u"SUMMASELL", u"SELL", u"BIRZA"})},
        {u"PUMP", {}},
        {u"PUMP_SETTINGS",
         list({u"GROUPSETTINGS", u"DEPO", u"ROST", u"STOPLOSS", u"TRAILINGSTOP", u"BIRZA", u"MULTIDEPO", u"DELTA"})},
        {u"PUMP_SETTINGS0", list({u"PUMPENABLED", u"BIRZA", u"PUMPTYPE", u"TEMPDISABLED=null"})},
        {u"PUMP_SETTINGS_VALPAIR", list({u"VALPAIR", u"GROUPSETTINGS", u"BIRZA"})},
        {u"PUMP_NOTIFICATION", list({u"VK_BUY", u"VK_STOPLOSS", u"VK_TRAILINGSTOP", u"TEL_BUY", u"TEL_STOPLOSS",
                                     u"TEL_TRAILINGSTOP", u"BIRZA"})},
        {u"PUMP_BLACKLIST", list({u"VALUTNAYAPARA", u"BIRZA"})},
        {u"TRASH_ORDERS", list({u"VALUTNAYAPARA", u"BIRZA", u"ORDERID"})},
        {u"ORDERBUYPUMP", list({u"ORDERID", u"DATETIME", u"VALUTNAYAPARA", u"QUANTITY", u"PRICE", u"ORDERSELLS",
                                u"SELL", u"DATETIMELOCAL", u"BIRZA", u"ORDERIDSELL=null", u"LASTDATE=null"})},
        {u"API", list({u"K", u"S", u"BIRZA"})},
        {u"BIRZA", list({u"NAMEBIRZA", u"ENABLEDBIRZA"})},
        {u"BINANCE_KOMISSIYA_BNB",
         list({u"ORDERID", u"VALUTNAYAPARA", u"BNBKOMISSIYA=null", u"BIRZA", u"TYPEORDER", u"DATETIME"})},
        {u"ORDERID_STRING",
         list({u"DATETIMELOCAL", u"VALUTNAYAPARA", u"BIRZA", u"TYPEORDER", u"ORDERID", u"ORDERIDSTRING"})},
    };
}

} // namespace

TEST(PairStrategyRecord, ColumnsFollowTheTableOrder)
{
    const QStringList table = schema::tableColumnNames(u"VALUTNAYAPARA");
    ASSERT_EQ(table.size(), PairColumnCount);
    for (int i = 0; i < PairColumnCount; ++i) {
        const auto column = static_cast<PairColumn>(i);
        SCOPED_TRACE(table[i].toStdString());
        EXPECT_EQ(pairColumnName(column), table[i]);
        EXPECT_EQ(findPairColumn(table[i]), column);
    }
    EXPECT_FALSE(findPairColumn(u"valpair").has_value());
    EXPECT_FALSE(findPairColumn(u"").has_value());
}

TEST(PairStrategyRecord, KindsHaveTheirWordsAndCaptions)
{
    const QStringView words[] = {u"агрессивная", u"умеренная", u"макс.профит", u"памп"};
    const QStringView captions[] = {u"Агрессивная", u"Умеренная", u"Макс.профит", u"Памп"};
    for (std::size_t i = 0; i < StrategyKinds.size(); ++i) {
        const StrategyKind kind = StrategyKinds[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<std::size_t>(kind), i);
        EXPECT_EQ(strategyWord(kind), words[i]);
        EXPECT_EQ(strategyCaption(kind), captions[i]);
        EXPECT_EQ(strategyKindOfWord(words[i]), kind);
        EXPECT_EQ(strategyKindOfCaption(captions[i]), kind);
    }
    EXPECT_FALSE(strategyKindOfWord(u"Агрессивная").has_value()) << "a stored word is compared exactly";
    EXPECT_FALSE(strategyKindOfCaption(u"агрессивная").has_value());
    EXPECT_FALSE(strategyKindOfWord(u"").has_value());
}

TEST(PairStrategyRecord, SwitchedOffValuesAndFixedValues)
{
    PairStrategyRecord record;
    EXPECT_TRUE(record.isNull(PairColumn::VALPAIR)) << "a new record is Null everywhere";
    record[PairColumn::ZASHITACENIPROCENT] = S(u"5");
    record[PairColumn::SHORTENABLE] = S(u"да");

    pairvalue::apply(record, pairvalue::ShortOff);
    pairvalue::apply(record, pairvalue::PriceProtectionOff);
    pairvalue::apply(record, pairvalue::EditorFixed);

    const std::pair<PairColumn, PairValue> expected[] = {
        {PairColumn::SHORTENABLE, S(u"нет")},       {PairColumn::SHORTPROCENTDOWNKURS, S(u"0")},
        {PairColumn::SHORTPROFIT, S(u"0")},         {PairColumn::SHORTCOUNTORDERS, S(u"5")},
        {PairColumn::SHORTALLORDERS, S(u"нет")},    {PairColumn::SHORTDEPO, S(u"0")},
        {PairColumn::SHORTKOEFFICIENT, S(u"1")},    {PairColumn::TRAILINGACTIVESHORT, S(u"нет")},
        {PairColumn::ACTIVESHORTDELTA, S(u"0")},    {PairColumn::ZASHITACENIPROCENT, std::nullopt},
        {PairColumn::ZASHITACENICOUNT, S(u"1")},    {PairColumn::TRADE, S(u"0")},
        {PairColumn::MAXORDERBUY, S(u"1")},         {PairColumn::SMSNOTIFICATIONUPTYPE, S(u"")},
        {PairColumn::TRAILINGSTOPPROCENT, S(u"0")}, {PairColumn::VALPAIR, std::nullopt},
    };
    for (const auto& [column, value] : expected) {
        SCOPED_TRACE(pairColumnName(column).toString().toStdString());
        EXPECT_EQ(record[column], value);
    }
    EXPECT_EQ(pairvalue::decimalText(u"2,5"), u"2.5");
    EXPECT_EQ(pairvalue::yesNo(true), u"да");
    EXPECT_EQ(pairvalue::yesNo(false), u"нет");
}

TEST(PairSettingsFormat, SectionColumnsAndPlaceholdersFollowTheFormatTable)
{
    const std::vector<SectionCase> cases = formatTable();
    ASSERT_EQ(cases.size(), ArraySaveLoadTables.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SectionCase& c = cases[i];
        SCOPED_TRACE(c.table.toString().toStdString());
        EXPECT_EQ(ArraySaveLoadTables[i], c.table) << "section order";
        EXPECT_TRUE(isSectionTable(c.table));
        QStringList names;
        for (const QString& entry : c.columns) {
            const QString name = entry.section(u'=', 0, 0);
            names << name;
            const QString placeholder = entry.contains(u'=') ? entry.section(u'=', 1) : S(NullText);
            EXPECT_EQ(nullText(c.table, name), placeholder) << name.toStdString();
        }
        EXPECT_EQ(sectionColumns(c.table), names);
    }
    EXPECT_EQ(sectionColumns(u"VALUTNAYAPARA").size(), 92);
    EXPECT_TRUE(sectionColumns(u"valutnayapara").isEmpty()) << "names match exactly";
    EXPECT_TRUE(sectionColumns(u"OPENORDERS").isEmpty());

    for (const QStringView column : {u"SELLYES", u"PUMP", u"STARTORDERBUYPRICE", u"TYPEPUMP", u"FIRSTSELL"})
        EXPECT_TRUE(emptyIsNull(u"ORDERBUY", column)) << column.toString().toStdString();
    EXPECT_FALSE(emptyIsNull(u"ORDERBUY", u"SUMM"));
    EXPECT_FALSE(emptyIsNull(u"VALUTNAYAPARA", u"FIRSTSELL"));
    EXPECT_TRUE(isKeyTable(u"API"));
    EXPECT_TRUE(isKeyTable(u"BIRZA"));
    EXPECT_FALSE(isKeyTable(u"ORDERBUY"));
}

TEST(PairSettingsFormat, FilesHoldTheirSections)
{
    const auto names = [](FileKind kind) {
        QStringList result;
        for (const QStringView table : fileTables(kind))
            result << table.toString();
        return result;
    };
    QStringList all;
    for (const QStringView table : ArraySaveLoadTables)
        all << table.toString();
    QStringList exportAll = all;
    exportAll.removeAll(S(u"API"));
    exportAll.removeAll(S(u"BIRZA"));
    EXPECT_EQ(names(FileKind::ExportAll), exportAll);
    EXPECT_EQ(exportAll.size(), 17);
    EXPECT_EQ(names(FileKind::Restore), all);
    EXPECT_EQ(names(FileKind::History), QStringList{S(u"ORDERBUY")});
    EXPECT_EQ(names(FileKind::ExportPairs), QStringList{S(u"VALUTNAYAPARA")});
    EXPECT_EQ(names(FileKind::ExportPairsWithPrices), list({u"VALUTNAYAPARA", u"PRICECHANGEOVERTIME"}));
    EXPECT_TRUE(hasHeaderLine(FileKind::ExportAll));
    EXPECT_TRUE(hasHeaderLine(FileKind::ExportPairs));
    EXPECT_FALSE(hasHeaderLine(FileKind::History));
    EXPECT_FALSE(hasHeaderLine(FileKind::Restore));
}

TEST(PairSettingsFormat, SectionRowsLieStrictlyBetweenTheFirstBeginAndEndLines)
{
    struct Case
    {
        const char* name;
        QStringList lines;
        QStringList rows;
    };
    const Case cases[] = {
        {"header line belongs to no table",
         list({u"01.02.2026 9:05:00 | v.1.0 bild 20260101", u"PUMP_BLACKLIST begin", u"A/B;EXMO", u"C/D;EXMO",
               u"PUMP_BLACKLIST end"}),
         list({u"A/B;EXMO", u"C/D;EXMO"})},
        {"letter case not regarded", list({u"pump_blacklist BEGIN", u"A/B;EXMO", u"Pump_Blacklist End"}),
         list({u"A/B;EXMO"})},
        {"first begin and first end",
         list({u"PUMP_BLACKLIST begin", u"A/B;EXMO", u"PUMP_BLACKLIST end", u"PUMP_BLACKLIST begin", u"C/D;EXMO",
               u"PUMP_BLACKLIST end"}),
         list({u"A/B;EXMO"})},
        {"no end line, no rows", list({u"PUMP_BLACKLIST begin", u"A/B;EXMO", u"C/D;EXMO"}), {}},
        {"no begin line", list({u"A/B;EXMO", u"PUMP_BLACKLIST end"}), {}},
        {"empty section", list({u"PUMP_BLACKLIST begin", u"PUMP_BLACKLIST end"}), {}},
        {"other tables' sections are not taken",
         list({u"TRASH_ORDERS begin", u"X;EXMO;1", u"TRASH_ORDERS end", u"PUMP_BLACKLIST begin", u"A/B;EXMO",
               u"PUMP_BLACKLIST end"}),
         list({u"A/B;EXMO"})},
        {"whole lines only", list({u"PUMP_BLACKLIST begin ", u"A/B;EXMO", u"PUMP_BLACKLIST end"}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sectionRows(c.lines, u"PUMP_BLACKLIST"), c.rows);
    }
}

TEST(PairSettingsFormat, HeaderLineCarriesDateVersionAndBuild)
{
    const QString version = QString::fromStdString(core::GetCurrentBotVersion());
    const QString build = QString::fromStdString(core::GetCurrentBotBild());
    const QString line = headerLine();
    EXPECT_TRUE(line.endsWith(QStringLiteral(" | v.") + version + QStringLiteral(" bild ") + build))
        << line.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d{1,2}:\\d\\d:\\d\\d \\| v\\."))
                    .match(line)
                    .hasMatch())
        << "GetDate comes first: " << line.toStdString();
    EXPECT_EQ(headerVersion(line), version);

    struct Case
    {
        QStringView line;
        std::optional<QString> version;
    };
    const Case cases[] = {
        {u"01.02.2026 9:05:00 | v.1.0 bild 20260101", S(u"1.0")},
        {u"01.02.2026 9:05:00 | v. 2.3.1  bild20260101", S(u"2.3.1")},
        {u"v.1 | v.2 bild 1", S(u"1 | v.2")},
        {u"VALUTNAYAPARA begin", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toString().toStdString());
        EXPECT_EQ(headerVersion(c.line), c.version);
    }
}

TEST(PairSettingsFile, WritesWindows1251WithCrLfAfterEveryLineAndNoMark)
{
    const QStringList lines = list({u"VALUTNAYAPARA begin", u"LTC/BTC;да;вручную", u"VALUTNAYAPARA end"});
    const QByteArray expected =
        QByteArrayLiteral("VALUTNAYAPARA begin\r\nLTC/BTC;\xE4\xE0;\xE2\xF0\xF3\xF7\xED\xF3\xFE\r\n"
                          "VALUTNAYAPARA end\r\n");
    EXPECT_EQ(encodeLines(lines), expected);
    EXPECT_EQ(encodeLines({}), QByteArray());

    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.file("Валютные_пары.botvalpair"));
    ASSERT_TRUE(saveLinesToFile(path, lines));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
    file.close();
    EXPECT_EQ(loadLinesFromFile(path), lines);

    EXPECT_FALSE(saveLinesToFile(QString::fromStdString(dir.file("missing/x.botvalpair")), lines));
    EXPECT_FALSE(loadLinesFromFile(QString::fromStdString(dir.file("absent.botvalpair"))).has_value());
}

TEST(PairSettingsFile, ReaderTakesLfAloneAndUtf8WithItsMark)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QStringList lines;
    };
    const Case cases[] = {
        {"CR LF", QByteArrayLiteral("A begin\r\n\xE4\xE0\r\nA end\r\n"), list({u"A begin", u"да", u"A end"})},
        {"LF only", QByteArrayLiteral("A begin\n\xE4\xE0\nA end\n"), list({u"A begin", u"да", u"A end"})},
        {"no break after the last line", QByteArrayLiteral("A begin\r\nA end"), list({u"A begin", u"A end"})},
        {"UTF-8 with its mark",
         QByteArrayLiteral("\xEF\xBB\xBF"
                           "A begin\r\n\xD0\xB4\xD0\xB0\nA end\r\n"),
         list({u"A begin", u"да", u"A end"})},
        {"empty file", QByteArray(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeLines(c.bytes), c.lines);
    }
}
