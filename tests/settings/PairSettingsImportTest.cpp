// The section reader over the full schema: the round trip of every table through the writer, refused and
// unfinished sections, the rollback of a failing section, the order merge and the pair questions.

#include <gtest/gtest.h>

#include <QtCore/qfile.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TempDir.h"
#include "TextLists.h"
#include "database/upkeep/Schema.h"
#include "platform/Seal.h"
#include "services/Globals.h"
#include "settings/pairs/PairSettingsFormat.h"
#include "settings/pairs/PairSettingsImport.h"
#include "settings/pairs/PairSettingsWriter.h"

namespace {

using namespace settingstest;

const QString FailureBox = QStringLiteral("messageBox|Ошибка данных|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");

class PairSettingsImport : public DatabaseTest
{
protected:
    PairSettingsImport()
    {
        FormSaveLoadSeveralPair() = {};
        m_oldBirza = ActiveBirzaName.get();
        ActiveBirzaName.set(S(u"EXMO"));
        platform::setSealKeyFolder(QString::fromStdString(m_keys.path().string()));
    }
    ~PairSettingsImport() override
    {
        platform::setSealKeyFolder({});
        ActiveBirzaName.set(m_oldBirza);
        SLValutnayaParaTrade.set({});
        FormSaveLoadSeveralPair() = {};
    }

    void execute(QStringView sql) { database().execute(sql.toString()); }
    QStringList rows(QStringView sql) { return testsupport::queryRows(database().admin(), sql.toString()); }

    static void load(QStringView table, const QStringList& lines, QStringView birza = u"EXMO", bool allRows = true,
                     bool withKeys = false)
    {
        GetLoadSeveralPairSettings(table.toString(), lines, birza.toString(), allRows, withKeys);
    }

    static QStringList save(QStringView table, bool allRows = true, QStringView birza = u"EXMO")
    {
        return GetSaveSeveralPairSettings(table.toString(), {S(u"0")}, birza.toString(), allRows, true);
    }

    // An ORDERBUY row line: 26 fields.
    static QString order(QStringView orderId, QStringView pair, QStringView birza, int id)
    {
        return QStringLiteral("%1;04.03.2026 9:05:07;%2;1.5;0.01;buy;null;null;null;нет;null;null;%3;null;null;"
                              "04.03.2026 12:05:07;%4;null;null;null;null;null;null;null;null;FALSE")
            .arg(orderId, pair, QString::number(id), birza);
    }

    static QStringList section(QStringView table, const QStringList& rowLines)
    {
        return QStringList{pairsettings::beginLine(table)} + rowLines + QStringList{pairsettings::endLine(table)};
    }

private:
    testsupport::TempDir m_keys;
    QString m_oldBirza;
};

} // namespace

TEST_F(PairSettingsImport, RoundTripOfEveryTableAsTheRebuildRunsIt)
{
    execute(u"insert into VALUTNAYAPARA (VALPAIR, PROCENTSELL, TRADE, TYPESTRATEGY, VKPRICELIMITTIME, BIRZA, "
            u"AUTOFREEZBUYTIME, FREEZPAIRTIME, ZASHITACENICOUNT) values ('LTC/BTC', '0.65', '0', 'умеренная', "
            u"'2026-03-04 10:11:12', 'EXMO', '2026-03-04 00:00:00', '2026-03-04 09:05:07', 12)");
    execute(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, TYPESTRATEGY) values ('ETH/BTC', 'BINANCE', 'памп')");
    execute(u"insert into PRICECHANGEOVERTIME (VALUTNAYAPARA, DATETIME, BUY, SELL, AVERAGE, BIRZA, NOT_DELETE) "
            u"values ('LTC/BTC', '2026-03-04 08:00:00', '1', '2', '1.5', 'EXMO', 'FALSE')");
    execute(u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, IDNUMBER, BIRZA, SUMM, SELLYES, PUMP, "
            u"STOPLOSS) values ('11', '2026-03-04 09:05:07', 'LTC/BTC', '1.5', 7, 'EXMO', '3', 'да', 'Нет', null)");
    execute(u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, IDNUMBER, BIRZA, SUMM, PUMP) values "
            u"('12', '2026-03-05 09:05:07', 'ETH/BTC', 9, 'BINANCE', '1', 'Да')");
    execute(u"insert into MINIMAL (ORDERID, DATETIME, VALUTNAYAPARA, BIRZA) values ('5', '2026-03-04 09:05:07', "
            u"'LTC/BTC', 'EXMO')");
    execute(u"insert into PUMP_SETTINGS0 (PUMPENABLED, BIRZA, PUMPTYPE, TEMPDISABLED) values ('да', 'BINANCE', "
            u"'1', 'да')");
    execute(u"insert into API (K, S, BIRZA) values ('enc1:c2VhbGVkLWtleQ==', 'enc1:c2VjcmV0', 'EXMO')");

    QStringList file;
    for (const QStringView table : ArraySaveLoadTables)
        file << save(table);
    EXPECT_EQ(pairsettings::sectionRows(file, u"VALUTNAYAPARA").size(), 2);
    EXPECT_EQ(pairsettings::sectionRows(file, u"ORDERBUY").size(), 2);
    // The rebuild: a fresh database of its own, its own data module.
    const testsupport::TempDir otherDir;
    testsupport::TempDatabase fresh(QFile::decodeName(QByteArray::fromStdString(otherDir.path().string())) + u'/');
    auto freshRows = [&](QStringView sql) { return testsupport::queryRows(fresh.admin(), sql.toString()); };
    QStringList again;
    {
        TDM freshDm;
        fresh.configure(freshDm.DBASELOCAL_BD);
        freshDm.InitDMTransactions();
        freshDm.DBASELOCAL_BD.connect();
        setDataModule(&freshDm);
        for (const QStringView table : ArraySaveLoadTables)
            load(table, file, u"EXMO", true, true);
        for (const QStringView table : ArraySaveLoadTables)
            again << save(table);
        setDataModule(&dm());
    }

    EXPECT_FALSE(FormSaveLoadSeveralPair().Errors);
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0) << str(m_ui.calls());
    EXPECT_EQ(again, file) << str(again);
    EXPECT_EQ(freshRows(u"select count(*) from ORDERBUY where STOPLOSS is null and ORDERIDSELL is null"), list({u"2"}))
        << "\"null\" in a column without a placeholder comes back as Null";
    EXPECT_EQ(freshRows(u"select K, S from API"), list({u"enc1:c2VhbGVkLWtleQ==|enc1:c2VjcmV0"}));
    EXPECT_EQ(freshRows(u"select gen_id(GEN_ORDERBUY_ID, 0) from rdb$database"), list({u"9"}));
}

TEST_F(PairSettingsImport, UnmarkedKeySealedOnImport)
{
    load(u"API", list({u"API begin", u"plain-key;enc1:c2VjcmV0;EXMO", u"API end"}), u"EXMO", true, true);
    const QStringList stored = rows(u"select K, S from API");
    ASSERT_EQ(stored.size(), 1);
    const QStringList keys = stored[0].split(u'|');
    EXPECT_TRUE(platform::isSealed(keys[0])) << "no key stays plain";
    EXPECT_EQ(platform::open(keys[0]).text, u"plain-key");
    EXPECT_EQ(keys[1], u"enc1:c2VjcmV0") << "a sealed value is stored as it came";
}

TEST_F(PairSettingsImport, RefusedSectionsChangeNothing)
{
    execute(u"insert into MINIMAL (ORDERID, VALUTNAYAPARA, BIRZA) values ('5', 'LTC/BTC', 'EXMO')");
    execute(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, IDNUMBER, BIRZA) values ('1', 'LTC/BTC', 1, 'EXMO')");
    const QString good = order(u"2", u"ETH/BTC", u"EXMO", 2);
    struct Case
    {
        const char* what;
        QStringView table;
        QStringList lines;
        bool error;
        QStringView logged; // in the one log line that says which row and why
    };
    const Case cases[] = {
        {"a pair that carries SQL", u"ORDERBUY",
         section(u"ORDERBUY", {order(u"2", u"'; DELETE FROM ORDERBUY; --", u"EXMO", 2)}), true,
         u"ORDERBUY не импортирован, строка 1: полей 28 вместо 26"},
        {"a quote in a pair", u"ORDERBUY", section(u"ORDERBUY", {good, order(u"3", u"O'Brien/BTC", u"EXMO", 3)}), true,
         u"строка 2: столбец VALUTNAYAPARA: не валютная пара"},
        {"a row one field short", u"ORDERBUY", section(u"ORDERBUY", {good.left(good.lastIndexOf(u';'))}), true,
         u"строка 1: полей 25 вместо 26"},
        {"an IDNUMBER that is no integer", u"ORDERBUY",
         section(u"ORDERBUY", {order(u"2", u"A/B", u"EXMO", 2).replace(QStringLiteral(";2;"), QStringLiteral(";x;"))}),
         true, u"строка 1: столбец IDNUMBER: не целое число"},
        {"an exchange in small letters", u"ORDERBUY", section(u"ORDERBUY", {order(u"2", u"A/B", u"exmo", 2)}), true,
         u"строка 1: столбец BIRZA: не название биржи"},
        {"a section without its end line",
         u"ORDERBUY",
         {S(u"ORDERBUY begin"), good},
         true,
         u"раздел таблицы ORDERBUY в файле не закончен"},
        {"an end line without its begin line",
         u"ORDERBUY",
         {good, S(u"ORDERBUY end")},
         true,
         u"раздел таблицы ORDERBUY в файле не закончен"},
        {"no MINIMAL section", u"MINIMAL", section(u"ORDERBUY", {good}), false, u"в файле нет раздела таблицы MINIMAL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormSaveLoadSeveralPair().Errors = false;
        m_ui.clear();
        load(c.table, c.lines);
        EXPECT_EQ(rows(u"select IDNUMBER, VALUTNAYAPARA from ORDERBUY"), list({u"1|LTC/BTC"}));
        EXPECT_EQ(rows(u"select count(*) from MINIMAL"), list({u"1"}));
        EXPECT_EQ(FormSaveLoadSeveralPair().Errors, c.error);
        EXPECT_EQ(m_ui.count(S(u"refreshPumpStatus")), c.error ? 0 : 1) << str(m_ui.calls());
        EXPECT_EQ(m_ui.calls().last(), u"closeProgress");
        const QString line = testsupport::dayLogTexts().last();
        EXPECT_TRUE(line.contains(c.logged)) << line.toStdString();
        EXPECT_FALSE(line.contains(u"DELETE")) << "never the value";
    }

    load(u"MINIMAL", list({u"minimal BEGIN", u"MINIMAL end"}));
    EXPECT_EQ(rows(u"select count(*) from MINIMAL"), list({u"0"})) << "an empty section empties its table";
}

TEST_F(PairSettingsImport, FailureMidSectionRollsTheTableBack)
{
    execute(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, IDNUMBER, BIRZA) values ('1', 'LTC/BTC', 1, 'EXMO')");
    const QString tooLong = QString(300, u'7');
    load(u"ORDERBUY", section(u"ORDERBUY", {order(u"2", u"A/B", u"EXMO", 2), order(tooLong, u"A/B", u"EXMO", 3)}));

    EXPECT_EQ(rows(u"select IDNUMBER from ORDERBUY"), list({u"1"})) << "deletion and first row rolled back";
    EXPECT_TRUE(FormSaveLoadSeveralPair().Errors);
    const QStringList calls = m_ui.calls();
    EXPECT_EQ(m_ui.count(S(u"refreshPumpStatus")), 0) << str(calls);
    EXPECT_EQ(calls.last(), FailureBox) << str(calls);
    EXPECT_TRUE(calls.contains(u"closeProgress"));
    const QStringList log = testsupport::dayLogTexts();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains(u"поцедура: LoadSeveralPairSettings")) << str(log);
    EXPECT_TRUE(log.last().contains(u"insert into ORDERBUY")) << str(log);
}

TEST_F(PairSettingsImport, OrderMergeRenumbersSkipsDuplicatesAndMovesTheGenerator)
{
    execute(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, IDNUMBER, BIRZA) values ('o500', 'A/BTC', 500, 'EXMO')");
    QStringList lines;
    lines << order(u"f20", u"A/BTC", u"EXMO", 20);
    for (int i = 1; i <= 40; ++i) {
        if (i != 20)
            lines << order(QStringLiteral("f%1").arg(i), u"A/BTC", u"EXMO", i);
    }
    lines << order(u"f3", u"A/BTC", u"EXMO", 3) << order(u"o500", u"A/BTC", u"EXMO", 41);
    FormSaveLoadSeveralPair().chkboxImportNoDeleteOrderHistory = true;

    load(u"ORDERBUY", section(u"ORDERBUY", lines), u"EXMO", false);

    EXPECT_FALSE(FormSaveLoadSeveralPair().Errors) << str(m_ui.calls());
    EXPECT_EQ(rows(u"select count(*), min(IDNUMBER), max(IDNUMBER) from ORDERBUY where IDNUMBER > 500"),
              list({u"40|501|540"}));
    EXPECT_EQ(rows(u"select count(*) from ORDERBUY where ORDERID = 'f3'"), list({u"1"})) << "a repeat once";
    EXPECT_EQ(rows(u"select count(*) from ORDERBUY where ORDERID = 'o500'"), list({u"1"}));
    EXPECT_EQ(rows(u"select gen_id(GEN_ORDERBUY_ID, 0) from rdb$database"), list({u"540"}))
        << "the largest number, not the first row's";
    EXPECT_EQ(rows(u"select SUMM, SELLYES, PUMP, ORDERIDSELL from ORDERBUY where ORDERID = 'f1'"), list({u" ||Нет|"}));
    EXPECT_EQ(rows(u"select count(*) from ORDERBUY where ORDERIDSELL is null and SELLYES = ''"), list({u"40"}));
}

TEST_F(PairSettingsImport, OrderReplaceOfOneExchangeKeepsTheOthers)
{
    execute(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, IDNUMBER, BIRZA) values ('1', 'A/BTC', 1, 'EXMO')");
    execute(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, IDNUMBER, BIRZA) values ('2', 'A/BTC', 90, 'BINANCE')");
    execute(u"set generator GEN_ORDERBUY_ID to 90");

    load(u"ORDERBUY", section(u"ORDERBUY", {order(u"3", u"B/BTC", u"EXMO", 5)}), u"EXMO", false);
    EXPECT_EQ(rows(u"select ORDERID, IDNUMBER, BIRZA from ORDERBUY order by IDNUMBER"),
              list({u"3|5|EXMO", u"2|90|BINANCE"}));
    EXPECT_EQ(rows(u"select gen_id(GEN_ORDERBUY_ID, 0) from rdb$database"), list({u"90"}));

    load(u"ORDERBUY", section(u"ORDERBUY", {}), u"EXMO", false);
    EXPECT_EQ(rows(u"select ORDERID from ORDERBUY"), list({u"2"}));
    EXPECT_EQ(rows(u"select gen_id(GEN_ORDERBUY_ID, 0) from rdb$database"), list({u"90"}));
}

TEST_F(PairSettingsImport, PairsFilteredByTheirExchangeFieldAndAskedWhenKept)
{
    execute(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, TYPESTRATEGY) values ('A/BTC', 'EXMO', 'file')");
    execute(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, TYPESTRATEGY) values ('KUNA/BTC', 'EXMO', 'file')");
    execute(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, TYPESTRATEGY) values ('B/BTC', 'KUNA', 'file')");
    const QStringList file = save(u"VALUTNAYAPARA");
    ASSERT_EQ(file.size(), 5);
    execute(u"update VALUTNAYAPARA set TYPESTRATEGY = 'stored'");
    execute(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, TYPESTRATEGY) values ('C/BTC', 'KUNA', 'stored')");

    load(u"VALUTNAYAPARA", file, u"KUNA", false);
    EXPECT_EQ(rows(u"select VALPAIR, BIRZA, TYPESTRATEGY from VALUTNAYAPARA order by BIRZA, VALPAIR"),
              list({u"A/BTC|EXMO|stored", u"KUNA/BTC|EXMO|stored", u"B/BTC|KUNA|file"}))
        << "only KUNA's pairs replaced; KUNA/BTC of EXMO does not pass";

    SaveLoadSeveralPairModel& model = FormSaveLoadSeveralPair();
    model.chkboxImportNotDeleteValPair = true;
    model.SLBirzaLoad = QStringList();
    model.SLValPairLoad = QStringList();
    SLValutnayaParaTrade.set(list({u"A/BTC", u"KUNA/BTC"}));
    execute(u"update VALUTNAYAPARA set TYPESTRATEGY = 'stored'");
    m_ui.queueAnswer(false);
    m_ui.queueAnswer(true);
    m_ui.clear();
    load(u"VALUTNAYAPARA", file, u"EXMO", true);

    EXPECT_EQ(m_ui.count(S(u"askYesNo")), 2) << str(m_ui.calls());
    EXPECT_TRUE(
        m_ui.calls().contains(S(u"askYesNo|Уточнение импорта|В БД уже есть валютная пара A/BTC\r\rЗаменить ее?")));
    EXPECT_EQ(rows(u"select VALPAIR, BIRZA, TYPESTRATEGY from VALUTNAYAPARA order by BIRZA, VALPAIR, TYPESTRATEGY"),
              list({u"A/BTC|EXMO|stored", u"KUNA/BTC|EXMO|file", u"B/BTC|KUNA|file", u"B/BTC|KUNA|stored"}))
        << "No keeps A/BTC, Yes replaces KUNA/BTC under its own exchange, a new pair is added";
    EXPECT_EQ(*model.SLValPairLoad, list({u"A/BTC", u"KUNA/BTC", u"B/BTC"}));
    EXPECT_EQ(*model.SLBirzaLoad, list({u"EXMO", u"EXMO", u"KUNA"}));
}

TEST_F(PairSettingsImport, NamesWithoutRuleTouchNothingButRefreshThePump)
{
    execute(u"insert into API (K, S, BIRZA) values ('enc1:a', 'enc1:b', 'EXMO')");
    const QStringList birza = rows(u"select NAMEBIRZA, ENABLEDBIRZA from BIRZA");
    for (const QStringView name : {u"PUMP", u"OPENORDERS", u"api", u"API", u"BIRZA"}) {
        SCOPED_TRACE(name.toString().toStdString());
        m_ui.clear();
        load(name, list({u"API begin", u"k;s;EXMO", u"API end", u"BIRZA begin", u"BIRZA end"}));
        EXPECT_EQ(m_ui.calls(),
                  list({u"showProgress|", u"setProgress|0", u"refreshPumpStatus|0|0|0", u"closeProgress"}));
    }
    EXPECT_EQ(rows(u"select K from API"), list({u"enc1:a"}));
    EXPECT_EQ(rows(u"select NAMEBIRZA, ENABLEDBIRZA from BIRZA"), birza);
    EXPECT_FALSE(FormSaveLoadSeveralPair().Errors);
}

TEST_F(PairSettingsImport, GaugeAndCaptionOfAnImportOfOneExchange)
{
    QStringList lines{S(u"04.03.2026 | v.1.0 bild 7"), S(u"PRICECHANGEOVERTIME begin")};
    for (const QStringView birza : {u"EXMO", u"EXMO", u"KUNA", u"EXMO", u"EXMO"})
        lines << QStringLiteral("A/BTC;04.03.2026 9:05:07;1;2;1.5;%1;FALSE").arg(birza);
    lines << S(u"PRICECHANGEOVERTIME end");

    load(u"PRICECHANGEOVERTIME", lines, u"EXMO", false);

    // Copying lines 2..6 of 7, then rows 0..4 of 5 (the KUNA row passed over).
    EXPECT_EQ(m_ui.calls(), list({u"showProgress|Процесс импорта, подождите...", u"setProgress|0", u"setProgress|28",
                                  u"setProgress|42", u"setProgress|56", u"setProgress|70", u"setProgress|85",
                                  u"setProgress|0", u"setProgress|19", u"setProgress|59", u"setProgress|79",
                                  u"refreshPumpStatus|0|0|0", u"closeProgress"}));
    EXPECT_EQ(rows(u"select count(*) from PRICECHANGEOVERTIME where BIRZA = 'EXMO'"), list({u"4"}));
    EXPECT_EQ(rows(u"select count(*) from PRICECHANGEOVERTIME"), list({u"4"}));
}

TEST_F(PairSettingsImport, NullBecomesNullOnlyWhereTheWriterWritesItForOne)
{
    execute(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, TYPESTRATEGY, CURRENTBUYCOST) values ('A/BTC', 'EXMO', "
            u"'x', '5')");
    const QStringList file = save(u"VALUTNAYAPARA");
    ASSERT_EQ(file.size(), 3);
    QStringList fields = file[1].split(u';');
    const QStringList columns = pairsettings::sectionColumns(u"VALUTNAYAPARA");
    // A column whose Null is written as another placeholder keeps the four letters as text.
    qsizetype placeholder = -1;
    for (const schema::Column& column : schema::tableColumns(u"VALUTNAYAPARA")) {
        const qsizetype k = columns.indexOf(column.name.toString());
        if (k >= 0 && column.type == schema::ColumnType::Text && column.size >= 4 &&
            pairsettings::nullText(u"VALUTNAYAPARA", column.name) != u"null") {
            placeholder = k;
            break;
        }
    }
    ASSERT_GE(placeholder, 0);
    fields[5] = S(u"null");
    fields[placeholder] = S(u"null");
    execute(u"delete from VALUTNAYAPARA");

    load(u"VALUTNAYAPARA", section(u"VALUTNAYAPARA", {fields.join(u';')}));

    EXPECT_EQ(rows(QStringLiteral("select CURRENTBUYCOST, %1 from VALUTNAYAPARA").arg(columns[placeholder])),
              list({u"|null"}));

    load(u"PUMP_SETTINGS0", section(u"PUMP_SETTINGS0", {S(u"да;BINANCE;1;null")}));
    load(u"ORDERBUYPUMP",
         section(u"ORDERBUYPUMP", {S(u"7;04.03.2026;A/BTC;1;2;нет;нет;04.03.2026;BINANCE;null;null")}));
    EXPECT_EQ(rows(u"select TEMPDISABLED from PUMP_SETTINGS0"), list({u"нет"}));
    EXPECT_EQ(rows(u"select count(*) from ORDERBUYPUMP where ORDERIDSELL is null and LASTDATE is null"), list({u"1"}));
    EXPECT_FALSE(FormSaveLoadSeveralPair().Errors) << str(m_ui.calls());
}

TEST_F(PairSettingsImport, PumpStatusOfTheActiveExchangeAfterTheImport)
{
    ActiveBirzaName.set(S(u"BINANCE"));
    const bool wasRunning = BotRunning.load();
    BotRunning.store(true);
    struct Case
    {
        QStringView row;
        QStringView status;
    };
    const Case cases[] = {{u"да;BINANCE;1;да", u"refreshPumpStatus|1|1|1"},
                          {u"да;BINANCE;1;нет", u"refreshPumpStatus|1|1|0"},
                          {u"нет;BINANCE;1;да", u"refreshPumpStatus|1|0|0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.toString().toStdString());
        m_ui.clear();
        load(u"PUMP_SETTINGS0", section(u"PUMP_SETTINGS0", {c.row.toString()}), u"BINANCE");
        EXPECT_EQ(m_ui.calls().mid(m_ui.calls().size() - 2), QStringList({c.status.toString(), S(u"closeProgress")}))
            << "read after the import's commit";
    }
    BotRunning.store(wasRunning);
}

TEST_F(PairSettingsImport, FailedDuplicateCheckReportsAndTheRowCountsAsNew)
{
    execute(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, IDNUMBER, BIRZA) values ('1', 'LTC/BTC', 1, 'EXMO')");
    FormSaveLoadSeveralPair().chkboxImportNoDeleteOrderHistory = true;
    // An order id longer than its column fails the check first, then the insert it lets through.
    load(u"ORDERBUY", section(u"ORDERBUY", {order(QString(300, u'7'), u"A/B", u"EXMO", 2)}));

    EXPECT_TRUE(FormSaveLoadSeveralPair().Errors);
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 2) << str(m_ui.calls());
    const QStringList log = testsupport::dayLogTexts();
    ASSERT_GE(log.size(), 2);
    EXPECT_TRUE(log[log.size() - 2].contains(u"функция: GetExistOrderLoadData")) << str(log);
    EXPECT_TRUE(log.last().contains(u"поцедура: LoadSeveralPairSettings")) << str(log);
    EXPECT_EQ(rows(u"select IDNUMBER from ORDERBUY"), list({u"1"}));
}
