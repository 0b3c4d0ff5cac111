// The section writer over a small database: the section texts byte for byte, the row choices and orders, the
// sections left out, the values the format cannot carry, and the failure path.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLists.h"
#include "services/Globals.h"
#include "settings/pairs/PairSettingsFile.h"
#include "settings/pairs/PairSettingsFormat.h"
#include "settings/pairs/PairSettingsWriter.h"

namespace {

using namespace settingstest;
using testsupport::dayLogTexts;

// One recorded call, its parts joined by bars. Tests compare it as a whole string, so a changed
// title or text in the box fails them too.
const QString FailureBox = QStringLiteral("messageBox|Ошибка данных|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");

// Each test fills the tables through execute or addPair, calls save, and compares the returned
// lines. The message box calls recorded in m_ui and the state of the read transaction show whether
// the writer finished normally or took its failure path.
class PairSettingsWriter : public DatabaseTest
{
protected:
    void execute(QStringView sql) { database().execute(sql.toString()); }

    void addPair(QStringView pair, QStringView birza)
    {
        // The names go into the statement text as they are, so they must not hold a single quote.
        // The name with a quote used further down is passed to save and never inserted. The fixed
        // strategy is what a later test finds in field 20 of the written row.
        database().execute(QStringLiteral("insert into VALUTNAYAPARA (VALPAIR, BIRZA, TYPESTRATEGY) values ('%1', "
                                          "'%2', 'памп')")
                               .arg(pair, birza));
    }

    // The defaults ask for the whole table without the key sections. With allRows set, birza does
    // not narrow the rows: orders and prices of BINANCE are written although the default is EXMO.
    // With allRows false, the exchange counts, and for some tables the list of pairs does too.
    static QStringList save(QStringView table, const QStringList& pairs = {QStringLiteral("0")},
                            QStringView birza = u"EXMO", bool allRows = true, bool withKeys = false)
    {
        return GetSaveSeveralPairSettings(table.toString(), pairs, birza.toString(), allRows, withKeys);
    }
};

} // namespace

TEST_F(PairSettingsWriter, PairRowCarriesPlaceholdersTimestampsAndIntegers)
{
    // Two of the four timestamps, both 10:11:12, are stored but must not show up in the expected
    // row. The other two show the date form: midnight is written as the date alone, 04.03.2026,
    // and 09:05:07 loses the leading zero of its hour, 9:05:07.
    execute(u"insert into VALUTNAYAPARA (VALPAIR, PROCENTSELL, TRADE, TYPESTRATEGY, VKPRICELIMITTIME, BIRZA, "
            u"TELPRICELIMITTIME, AUTOFREEZBUYTIME, FREEZPAIRTIME, ZASHITACENICOUNT) values ('LTC/BTC', '0.65', '0', "
            u"'умеренная', '2026-03-04 10:11:12', 'EXMO', '2026-03-04 10:11:12', '2026-03-04 00:00:00', "
            u"'2026-03-04 09:05:07', 12)");

    const QStringList section = save(u"VALUTNAYAPARA");

    const QString row = QStringLiteral(
        u"LTC/BTC;0.65;0;null;null;null;null;null;null;null;null;null;null;null;null;null;null;null;null;"
        u"null;умеренная;null;null;null;null;null;null;null;null;null;null;null;null;null;null;null;null;"
        u"null;null;null;null;null;null;null;null;null;null;null;null;null;null;null;null;null;null;null;"
        u"null;null;EXMO;null;null;null;null;null;null;нет;0;0;вручную;0;нет;0;0;0;0;0;04.03.2026;нет;0;"
        u"0;нет;нет;0;04.03.2026 9:05:07;null;нет;null;нет;null;null;12;0");
    EXPECT_EQ(section, QStringList({S(u"VALUTNAYAPARA begin"), row, S(u"VALUTNAYAPARA end")})) << str(section);
    // 91 separators make 92 fields. Later tests address fields of this section by index, so a
    // column added or moved shifts those indexes too.
    EXPECT_EQ(row.count(u';'), 91);
    EXPECT_EQ(m_ui.calls(), QStringList());
    EXPECT_FALSE(dm().transaction(TDM::Tx::TransactionLocalBDQueryFormSelect).active()) << "committed";
}

TEST_F(PairSettingsWriter, OrderBuyOfOneExchangeNewestFirstWithEmptyTextsAsNull)
{
    // Covers both ways a text can be missing: SELLYES, STARTORDERBUYPRICE and TYPEPUMP are empty
    // strings and PUMP is a database null. The four come out alike, as "null".
    execute(u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, TYPEORDER, SELL, IDNUMBER, "
            u"DATETIMELOCAL, BIRZA, SELLYES, PUMP, STARTORDERBUYPRICE, TYPEPUMP, FIRSTSELL, ORDERPARTS) values "
            u"('11', '2026-03-04 09:05:07', 'LTC/BTC', '1.5', '0.01', 'buy', 'нет', 7, '2026-03-04 12:05:07', "
            u"'EXMO', '', null, '', '', 'нет', 'FALSE')");
    // ORDERPARTS is not set here, yet the expected row ends in FALSE rather than null. The
    // midnight time again leaves only the date, 05.03.2026.
    execute(u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, IDNUMBER, BIRZA, SELLYES, SUMM) values "
            u"('12', '2026-03-05 00:00:00', 'ETH/BTC', 8, 'EXMO', 'да', '3')");
    // The newest order belongs to another exchange, so if the exchange filter were lost, this row
    // would come first in the section.
    execute(u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, IDNUMBER, BIRZA) values "
            u"('13', '2026-03-06 10:00:00', 'ETH/BTC', 9, 'BINANCE')");

    // For this table an empty list of pairs does not mean no rows: orders of both LTC/BTC and
    // ETH/BTC come back, chosen by exchange alone. VALUTNAYAPARA treats the same empty list as no
    // rows.
    const QStringList section = save(u"ORDERBUY", {}, u"EXMO", false);

    const QStringList expected{
        S(u"ORDERBUY begin"),
        // A Null in a column without a placeholder is written as "null" too.
        S(u"12;05.03.2026;ETH/BTC;null;null;null;null;null;null;null;3;null;8;null;null;null;EXMO;null;null;null;да;"
          u"null;null;null;null;FALSE"),
        S(u"11;04.03.2026 9:05:07;LTC/BTC;1.5;0.01;buy;null;null;null;нет;null;null;7;null;null;04.03.2026 12:05:07;"
          u"EXMO;null;null;null;null;null;null;null;нет;FALSE"),
        S(u"ORDERBUY end"),
    };
    EXPECT_EQ(section, expected) << str(section);
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(section[i].count(u';'), 25);

    // Begin line, three orders and end line make five. The size is asserted first because the next
    // check indexes into the list.
    const QStringList all = save(u"ORDERBUY", {S(u"0")}, u"EXMO", true);
    ASSERT_EQ(all.size(), 5) << str(all);
    EXPECT_TRUE(all[1].startsWith(u"13;")) << "every exchange, newest first";
}

TEST_F(PairSettingsWriter, SectionsLeftOutOrWrittenWithoutRows)
{
    // PUMP and API each get a row, so that their missing rows below cannot be explained by an
    // empty table.
    execute(u"insert into PUMP (VALUTNAYAPARA, BIRZA) values ('LTC/BTC', 'EXMO')");
    execute(u"insert into API (K, S, BIRZA) values ('k', 's', 'EXMO')");

    EXPECT_EQ(save(u"PUMP"), list({u"PUMP begin", u"PUMP end"})) << "PUMP is never read";
    EXPECT_EQ(save(u"PUMP", {}, u"", false, true), list({u"PUMP begin", u"PUMP end"}));
    EXPECT_EQ(save(u"MINIMAL"), list({u"MINIMAL begin", u"MINIMAL end"})) << "an empty table";
    // There are two different outcomes to keep apart: a table written without rows still gives its
    // begin and end lines, while these names give an empty list with no lines at all. API and
    // BIRZA are here because withKeys is false, the others because the name itself is not
    // accepted, down to a trailing space.
    for (const QStringView name : {u"API", u"BIRZA", u"api", u"OPENORDERS", u"", u"PUMP_BLACKLIST "}) {
        SCOPED_TRACE(name.toString().toStdString());
        EXPECT_EQ(save(name), QStringList());
    }
    // With keys allowed, the lower-case name is still refused, so the result in the loop above did
    // not come from withKeys alone.
    EXPECT_EQ(save(u"api", {S(u"0")}, u"EXMO", true, true), QStringList()) << "names match exactly";
    EXPECT_EQ(m_ui.calls(), QStringList());
}

TEST_F(PairSettingsWriter, KeysAreWrittenExactlyAsStoredOnlyWhenAskedFor)
{
    // One value has a prefix and one is plain text. Both must leave unchanged, so the writer may
    // neither convert nor check what is stored.
    execute(u"insert into API (K, S, BIRZA) values ('enc1:c2VhbGVkLWtleQ==', 'plain-secret', 'EXMO')");
    // The start pair is filled in so that it would show up in the section if the writer ever began
    // to carry that column.
    execute(u"update BIRZA set ENABLEDBIRZA = 'Да', VALUTNAYAPARA_START = 'LTC/BTC' where NAMEBIRZA = 'BINANCE'");

    EXPECT_EQ(save(u"API", {S(u"0")}, u"EXMO", true, true),
              list({u"API begin", u"enc1:c2VhbGVkLWtleQ==;plain-secret;EXMO", u"API end"}));

    // The expected lines are built from the table itself, because its rows are already there
    // before the test. queryRows separates columns with a bar, the section with a semicolon.
    QStringList birza{S(u"BIRZA begin")};
    for (const QString& row :
         testsupport::queryRows(database().admin(), S(u"select NAMEBIRZA, ENABLEDBIRZA from BIRZA")))
        birza << QString(row).replace(u'|', u';');
    birza << S(u"BIRZA end");
    const QStringList section = save(u"BIRZA", {S(u"0")}, u"EXMO", true, true);
    EXPECT_EQ(section, birza) << "the start pair is not carried";
    EXPECT_TRUE(section.contains(u"BINANCE;Да")) << str(section);
    EXPECT_EQ(section.size(), 7);
}

TEST_F(PairSettingsWriter, ChosenPairsComeInTheOrderOfTheChoice)
{
    // A/BTC exists on two exchanges, and C/BTC is stored but not chosen. A correct choice for EXMO
    // therefore gives two rows out of four.
    const std::pair<QStringView, QStringView> rows[] = {
        {u"A/BTC", u"EXMO"}, {u"C/BTC", u"EXMO"}, {u"A/BTC", u"BINANCE"}, {u"E/BTC", u"EXMO"}};
    for (const auto& [pair, birza] : rows)
        addPair(pair, birza);

    // The choice runs against the order of insertion, E/BTC before A/BTC, so table order cannot
    // pass for the right one. The middle name matches no row and is skipped without leaving a
    // line.
    const QStringList section = save(u"VALUTNAYAPARA", list({u"E/BTC", u"O'Brien/BTC", u"A/BTC"}), u"EXMO", false);
    ASSERT_EQ(section.size(), 4) << str(section);
    EXPECT_EQ(section[0], u"VALUTNAYAPARA begin");
    EXPECT_EQ(section[3], u"VALUTNAYAPARA end");
    const QStringList chosen[] = {section[1].split(u';'), section[2].split(u';')};
    EXPECT_EQ(chosen[0][0], u"E/BTC");
    EXPECT_EQ(chosen[1][0], u"A/BTC");
    for (const QStringList& fields : chosen) {
        ASSERT_EQ(fields.size(), 92);
        EXPECT_EQ(fields[58], u"EXMO") << "the chosen exchange's row";
        EXPECT_EQ(fields[20], u"памп");
        EXPECT_EQ(fields[14], u"null") << "TIMEPRICE of a \"памп\" row has no placeholder";
    }

    EXPECT_EQ(save(u"VALUTNAYAPARA", {}, u"EXMO", false), list({u"VALUTNAYAPARA begin", u"VALUTNAYAPARA end"}))
        << "an empty choice is ordinary input";
    EXPECT_EQ(save(u"PRICECHANGEOVERTIME", {}, u"EXMO", false),
              list({u"PRICECHANGEOVERTIME begin", u"PRICECHANGEOVERTIME end"}));
    EXPECT_EQ(m_ui.calls(), QStringList()) << "a quote in a pair name changes no statement";
}

TEST_F(PairSettingsWriter, LargeOrRepeatedChoiceWritesEachRowOnce)
{
    addPair(u"A/BTC", u"EXMO");
    addPair(u"Z/BTC", u"EXMO");
    // Z/BTC again in the second group of names must not be counted twice.
    QStringList pairs{S(u"Z/BTC"), S(u"A/BTC")};
    // With the three named entries the list holds 1603 names, and Z/BTC stands at positions 0 and
    // 1602. Dropping repeats only inside one group of names would miss the second one. The filler
    // names match no row.
    for (int i = 0; i < 1600; ++i)
        pairs << QStringLiteral("N%1/BTC").arg(i);
    pairs << S(u"Z/BTC");

    const QStringList section = save(u"VALUTNAYAPARA", pairs, u"EXMO", false);
    ASSERT_EQ(section.size(), 4) << str(section);
    EXPECT_TRUE(section[1].startsWith(u"Z/BTC;"));
    EXPECT_TRUE(section[2].startsWith(u"A/BTC;"));
    EXPECT_EQ(m_ui.calls(), QStringList()) << "more names than one IN list takes";
}

TEST_F(PairSettingsWriter, PriceHistoryPerChosenPairNewestFirst)
{
    // The B/BTC price is older than both EXMO prices of A/BTC, but is expected first: the order of
    // the choice comes before time, and newest first applies only within a pair. The newest row is
    // on BINANCE and must be left out.
    const QStringView rows[] = {u"'A/BTC', '2026-03-04 08:00:00', '1', '1', '1', 'EXMO'",
                                u"'A/BTC', '2026-03-04 09:00:00', '2', '2', '2', 'EXMO'",
                                u"'B/BTC', '2026-03-04 07:00:00', '3', '3', '3', 'EXMO'",
                                u"'A/BTC', '2026-03-04 10:00:00', '4', '4', '4', 'BINANCE'"};
    for (const QStringView row : rows)
        execute(QStringLiteral("insert into PRICECHANGEOVERTIME (VALUTNAYAPARA, DATETIME, BUY, SELL, AVERAGE, BIRZA, "
                               "NOT_DELETE) values (%1, 'FALSE')")
                    .arg(row));

    const QStringList section = save(u"PRICECHANGEOVERTIME", list({u"B/BTC", u"A/BTC"}), u"EXMO", false);
    EXPECT_EQ(section, list({u"PRICECHANGEOVERTIME begin", u"B/BTC;04.03.2026 7:00:00;3;3;3;EXMO;FALSE",
                             u"A/BTC;04.03.2026 9:00:00;2;2;2;EXMO;FALSE", u"A/BTC;04.03.2026 8:00:00;1;1;1;EXMO;FALSE",
                             u"PRICECHANGEOVERTIME end"}))
        << str(section);

    // All four rows of both exchanges plus the begin and end lines make six.
    EXPECT_EQ(save(u"PRICECHANGEOVERTIME").size(), 6) << "the whole table once for the one entry \"0\"";
}

TEST_F(PairSettingsWriter, ValueTheFormatCannotCarryEndsTheSectionWithItsPlace)
{
    struct Case
    {
        QStringView table;
        QStringView insert;
        QStringView column;
    };
    // A semicolon would split one field into two, and a line break would split one row into two
    // lines, so the reader could not restore either value. The column is the one the log line has
    // to name.
    const Case cases[] = {
        {u"PUMP_BLACKLIST", u"insert into PUMP_BLACKLIST values ('SECRET;X/BTC', 'EXMO')", u"VALUTNAYAPARA"},
        {u"TRASH_ORDERS",
         u"insert into TRASH_ORDERS (VALUTNAYAPARA, BIRZA, ORDERID) values ('X/BTC', 'EXMO', "
         u"'SECRET' || ascii_char(13) || ascii_char(10) || '1')",
         u"ORDERID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table.toString().toStdString());
        m_ui.clear();
        // The good row goes in first, so the bad one is row 2, the number expected in the log
        // line. It also shows that rows already written are kept.
        execute(QStringLiteral("insert into %1 (VALUTNAYAPARA, BIRZA) values ('Y/BTC', 'EXMO')").arg(c.table));
        execute(c.insert);

        const QStringList section = save(c.table);
        ASSERT_EQ(section.size(), 2) << str(section);
        EXPECT_EQ(section[0], pairsettings::beginLine(c.table));
        EXPECT_TRUE(section[1].startsWith(u"Y/BTC;EXMO")) << "rows before it stay; no end line";
        EXPECT_EQ(m_ui.calls(), QStringList{FailureBox});

        // The day log is not emptied between cases, so the last entry belongs to the current one.
        // The total after the loop, two, proves one entry per case.
        const QString line = dayLogTexts().last();
        EXPECT_TRUE(line.contains(QStringLiteral("таблицы %1, строка 2, столбец %2").arg(c.table, c.column)))
            << line.toStdString();
        EXPECT_FALSE(line.contains(u"SECRET")) << "never the value";
        // The failure path must end the transaction as well, just as the successful one does.
        EXPECT_FALSE(dm().transaction(TDM::Tx::TransactionLocalBDQueryFormSelect).active());
    }
    EXPECT_EQ(dayLogTexts().size(), 2);
}

TEST_F(PairSettingsWriter, FailedStatementReportsOnceAndLeavesTheSectionOpen)
{
    struct Case
    {
        QStringView table;
        QStringView damage;
        QStringView statement;
    };
    // The first damage makes the count itself fail, the second lets it pass and fails on reading a
    // row. Both must leave the begin line alone in the section, so that line is written before the
    // count runs.
    const Case cases[] = {
        {u"MINIMAL", u"DROP TABLE MINIMAL", u"select count(*) from MINIMAL"},
        // The count runs, the rows lack a column of the section: a failure in the middle of the section.
        {u"PUMP_NOTIFICATION", u"ALTER TABLE PUMP_NOTIFICATION DROP TEL_BUY", u"select * from PUMP_NOTIFICATION"},
    };
    // Without a row the count would be zero, and the second case would have no row to fail on.
    execute(u"insert into PUMP_NOTIFICATION (VK_BUY, BIRZA) values ('да', 'EXMO')");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table.toString().toStdString());
        m_ui.clear();
        execute(c.damage);
        // A new attachment, so that the program's connection sees the changed table.
        dm().DBASELOCAL_BD.disconnect();
        dm().DBASELOCAL_BD.connect();
        // Entries from before this call are skipped by position, so only what this save adds to
        // the log is checked.
        const qsizetype logged = dayLogTexts().size();

        const QStringList section = save(c.table);
        EXPECT_EQ(section, QStringList{pairsettings::beginLine(c.table)});
        EXPECT_EQ(m_ui.calls(), QStringList{FailureBox}) << "the box once";

        const QStringList log = dayLogTexts().mid(logged);
        ASSERT_EQ(log.size(), 1) << "the detail line only: " << str(log);
        EXPECT_TRUE(log[0].startsWith(u"ВНУТРЕННЯЯ ОШИБКА: ")) << log[0].toStdString();
        EXPECT_TRUE(log[0].contains(QStringLiteral("функция: GetSaveSeveralPairSettings\r\nSQL запрос:\r\n") +
                                    c.statement.toString()))
            << log[0].toStdString();
    }
    EXPECT_FALSE(LogErrorWriting) << "cleared after the detail line";

    // The next table is written as usual.
    EXPECT_EQ(save(u"ORDERID_STRING"), list({u"ORDERID_STRING begin", u"ORDERID_STRING end"}));
}

TEST_F(PairSettingsWriter, RestoreFileGivesEverySectionBackToTheReader)
{
    addPair(u"A/BTC", u"EXMO");
    execute(u"insert into PUMP_BLACKLIST values ('A/BTC', 'EXMO')");
    execute(u"insert into API (K, S, BIRZA) values ('enc1:AAAA', 'enc1:BBBB', 'EXMO')");

    // The same sections are kept twice: joined into one list for the disk, and separately per
    // table for comparison with what the reader finds.
    QStringList file;
    std::vector<QStringList> sections;
    for (const QStringView table : pairsettings::fileTables(pairsettings::FileKind::Restore)) {
        sections.push_back(save(table, {S(u"0")}, u"", true, true));
        file << sections.back();
    }
    const QString path = folder() + QStringLiteral("restore.backup");
    ASSERT_TRUE(pairsettings::saveLinesToFile(path, file));
    const std::optional<QStringList> loaded = pairsettings::loadLinesFromFile(path);
    // This must stop the test, since the optional is dereferenced on the next line.
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(*loaded, file);

    // Equal sizes allow the loop to pair section i with table i. The comparison therefore also
    // requires fileTables to follow the order of ArraySaveLoadTables.
    ASSERT_EQ(sections.size(), ArraySaveLoadTables.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        SCOPED_TRACE(ArraySaveLoadTables[i].toString().toStdString());
        // The reader returns rows without the begin and end lines, so both are cut off the written
        // section: of three lines, mid(1, 1) leaves the one row. A section of two lines gives an
        // empty list.
        EXPECT_EQ(pairsettings::sectionRows(*loaded, ArraySaveLoadTables[i]),
                  sections[i].mid(1, sections[i].size() - 2));
    }
    EXPECT_EQ(pairsettings::sectionRows(*loaded, u"PUMP_BLACKLIST"), QStringList{S(u"A/BTC;EXMO")});
    EXPECT_EQ(pairsettings::sectionRows(*loaded, u"API"), QStringList{S(u"enc1:AAAA;enc1:BBBB;EXMO")});
    EXPECT_EQ(pairsettings::sectionRows(*loaded, u"BIRZA").size(), 5);
    EXPECT_EQ(m_ui.calls(), QStringList());
}
