// The history export on a real database: the rows kept by the filters and their order, the computed cells and the
// per-pair summary, the workbook read back from its file, and the export's ways out.

#include <gtest/gtest.h>

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qhash.h>
#include <QtCore/qregularexpression.h>
#include <QtCore/qurl.h>

#include <sys/stat.h>
#include <zip.h>

#include "LogAssert.h"
#include "RunKinds.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UrlOpener.h"
#include "trading/history/HistoryExport.h"
#include "trading/history/HistoryWorkbook.h"

namespace {

using namespace historyexport;
using testsupport::S;

// Seeds ORDERBUY rows into a test database and checks what the history export makes of them, stage
// by stage. Rows go in through add, come back through readHistoryRows, and buildSheet turns them
// into cells, loss flags and a summary; the end-to-end tests call exportHistory and reread the
// written workbook with sheetCells. The fixture sets shared globals (active exchange, pair table,
// fee) before a test and clears them afterwards. It also replaces the URL opener, so an exported
// file is recorded in m_opened instead of being launched, and the destructor deletes the recorded
// files.
const QString Ex = QStringLiteral("EXMO");

// One ORDERBUY row; empty texts are stored as NULL.
struct HistoryRow
{
    // The defaults describe a sold long order, bought for 100 and sold for 110 in March 2026,
    // which passes the default filters. A test overrides just the fields it is about. Designated
    // initializers must follow the declaration order, so moving a field here breaks the add calls
    // that name it.
    int id = 0;
    QString pair = QStringLiteral("BTC/USD");
    QString time = QStringLiteral("10.03.2026 12:00:00");
    QString localTime = QStringLiteral("10.03.2026 15:00:00");
    QString typeOrder = QStringLiteral("buy");
    QString records = QStringLiteral("ботом");
    QString position = QStringLiteral("long");
    QString sellYes = QStringLiteral("Да");
    QString bought = QStringLiteral("100");
    QString sold = QStringLiteral("110");
    QString orderId = QStringLiteral("B1");
    QString orderIdSell = QStringLiteral("S1");
    QString pump = QStringLiteral("Нет");
    QString exchange = Ex;
};

// Doubling the quotes keeps a crafted text inside its SQL literal: X/Y') OR is written as 'X/Y'')
// OR'. A single blank is not empty, so it is stored as ' ' and stays distinct from NULL; several
// tests need both forms.
QString literal(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("NULL") : u'\'' + QString(value).replace(QStringLiteral("'"), QStringLiteral("''")) + u'\'';
}

// The cells of an xlsx sheet read back from its file: "B5" -> text.
QHash<QString, QString> sheetCells(const QString& path, QString* sheetXml = nullptr)
{
    // An archive that does not open gives an empty hash, so the caller's comparison of a cell
    // fails instead of the helper.
    QHash<QString, QString> cells;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return cells;
    // A missing entry comes back as empty bytes, the same as an empty one. Without the shared
    // strings the cells still appear, but with empty texts.
    const auto entry = [&](const char* name) {
        QByteArray data;
        zip_file_t* file = zip_fopen(archive, name, 0);
        if (!file)
            return data;
        char buffer[65536];
        zip_int64_t n = 0;
        // zip_fread returns 0 at the end and a negative number on an error, and both end the loop.
        // A read error therefore shows up as a shortened entry.
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
            data.append(buffer, static_cast<qsizetype>(n));
        zip_fclose(file);
        return data;
    };
    // Both entries are copied into strings before zip_close, since the lambda needs the open
    // archive.
    const QString shared = QString::fromUtf8(entry("xl/sharedStrings.xml"));
    const QString sheet = QString::fromUtf8(entry("xl/worksheets/sheet1.xml"));
    zip_close(archive);
    if (sheetXml)
        *sheetXml = sheet;
    QStringList strings;
    // Cells refer to shared strings by position, so each string must match here or the later
    // indexes would shift. The optional attributes cover a tag such as one with xml:space, and the
    // dot must match line breaks because a text may span lines.
    static const QRegularExpression si(QStringLiteral("<si><t(?: [^>]*)?>(.*?)</t></si>"),
                                       QRegularExpression::DotMatchesEverythingOption);
    for (auto it = si.globalMatch(shared); it.hasNext();) {
        QString text = it.next().captured(1);
        // The ampersand is decoded last. Done first, a stored &amp;lt; would become &lt; and then
        // <, although the cell's text is really &lt;.
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        strings << text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    }
    // Takes cells of type "s" alone, where the value is a zero-based index into the shared
    // strings. Numeric or empty cells do not get into the hash, so its size is the number of text
    // cells.
    static const QRegularExpression cell(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"[^>]*t=\"s\"[^>]*><v>([0-9]+)</v>"));
    for (auto it = cell.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // An index past the end gives an empty text, because value() does not fail on a bad
        // position.
        cells.insert(m.captured(1), strings.value(m.captured(2).toInt()));
    }
    return cells;
}

class HistoryExport : public DatabaseTest
{
protected:
    HistoryExport()
    {
        // The tests use exchangePairTable and the summary with this exchange as the active one;
        // BTC/USD and ETH/USD are the pairs a summary may contain.
        ActiveBirzaName.set(Ex);
        ArrayValutnayaPara.set({QStringLiteral("BTC/USD"), QStringLiteral("ETH/USD")});
        KomissiyaBirza.store(0.2);
        // Returning true reports a successful opening to the export, while the address is kept for
        // the checks and the cleanup.
        setUrlOpener([this](const QUrl& url) {
            m_opened << url;
            return true;
        });
    }
    ~HistoryExport() override
    {
        // The opener's lambda holds this, so it has to be removed before the fixture is gone.
        setUrlOpener({});
        // An export without a chosen target leaves its file on disk, and the recorded address is
        // how the fixture finds it again.
        for (const QUrl& url : m_opened)
            QFile::remove(url.toLocalFile());
        ArrayValutnayaPara.set({});
        ActiveBirzaName.set({});
        KomissiyaBirza.store(0);
    }

    // The first arg call fills %1 to %9 in one pass and the second fills %10 to %14. A value of
    // the first group must not contain a percent sign followed by a digit, since the second call
    // would take it for a placeholder. The stored fee is fixed at 0.2 for each row.
    void add(const HistoryRow& r)
    {
        database().execute(
            QStringLiteral("insert into ORDERBUY (IDNUMBER, VALUTNAYAPARA, DATETIME, DATETIMELOCAL, TYPEORDER, "
                           "TYPERECORDS, TYPEPOSITION, SELLYES, ORDERSELLS, SUMM, ORDERID, ORDERIDSELL, PUMP, BIRZA, "
                           "KOMISSIYA) values (%1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12, %13, %14, '0.2')")
                .arg(QString::number(r.id), literal(r.pair), literal(r.time), literal(r.localTime),
                     literal(r.typeOrder), literal(r.records), literal(r.position), literal(r.sellYes),
                     literal(r.bought))
                .arg(literal(r.sold), literal(r.orderId), literal(r.orderIdSell), literal(r.pump),
                     literal(r.exchange)));
    }

    // The period runs from the first to the last millisecond of March 2026. Fields not set here
    // keep the defaults of Options, and several tests rely on those leaving out manual and unsold
    // orders.
    static Options options(QStringList pairs = {QStringLiteral("BTC/USD"), QStringLiteral("ETH/USD")})
    {
        Options o;
        o.exchange = Ex;
        o.pairs = std::move(pairs);
        o.start = {2026, 3, 1, 0, 0, 0, 0};
        o.end = {2026, 3, 31, 23, 59, 59, 999};
        return o;
    }

    // Keeps the order of the rows. A failed read looks like an empty one here, so a test that
    // expects no rows should check has_value itself. Rows with equal times have no order to rely
    // on, which is why some callers sort the result.
    static QStringList ids(const std::optional<QList<Row>>& rows)
    {
        QStringList result;
        for (const Row& row : rows.value_or(QList<Row>{}))
            result << row[A_Id];
        return result;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
    // read the test is already marked as failed and goes on with an empty sheet.
    Sheet sheetOf(const Options& o, bool bnb = false)
    {
        const std::optional<QList<Row>> rows = readHistoryRows(o);
        EXPECT_TRUE(rows.has_value());
        return buildSheet(o, rows.value_or(QList<Row>{}), ArrayValutnayaPara.get(), bnb);
    }

    // Addresses passed to the opener, in order; the destructor deletes these files.
    QList<QUrl> m_opened;
};

TEST_F(HistoryExport, NoTickedPairGivesOnlyItsBox)
{
    add({.id = 1});
    // The pair check comes before any progress window: the box has to be the sole recorded call,
    // and the returned path is empty.
    EXPECT_TRUE(exportHistory(options({})).isEmpty());
    EXPECT_EQ(m_ui.calls(), QStringList({S(u"messageBox|Ошибка выгрузки|Не выбрана валютная пара для выгрузки\r\n"
                                           u"Выберите валютную пару")}));
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(HistoryExport, FiltersChooseTheRows)
{
    // Each row after the first differs from the defaults in one trait, so a wrong id in a result
    // points to the filter that failed. Rows 8 and 9, of another exchange and of a pair that is
    // not ticked, must appear in no case.
    add({.id = 1});
    add({.id = 2, .records = S(u"вручную")});
    add({.id = 3, .sellYes = S(u"Нет"), .sold = S(u" ")});
    add({.id = 4, .position = S(u"short")});
    // The stop-loss filter finds this row by its order type. Its position is still long, so the
    // long filter keeps it too, as it does the minimal and the pump row.
    add({.id = 5, .typeOrder = S(u"market_sell")});
    add({.id = 6, .typeOrder = S(u"minimal")});
    add({.id = 7, .pump = S(u"Да")});
    add({.id = 8, .exchange = S(u"BINANCE")});
    add({.id = 9, .pair = S(u"LTC/USD")});
    const struct
    {
        const char* name;
        bool manual;
        bool onlySold;
        Kind kind;
        const char* ids;
    } cases[] = {
        {"defaults", false, true, Kind::All, "1,4,5,6,7"},
        {"manual too", true, true, Kind::All, "1,2,4,5,6,7"},
        {"unsold too", false, false, Kind::All, "1,3,4,5,6,7"},
        {"long", false, true, Kind::Long, "1,5,6,7"},
        {"short", false, true, Kind::Short, "4"},
        {"stoploss", false, true, Kind::StopLoss, "5"},
        {"minimal", false, true, Kind::Minimal, "6"},
        {"pump", false, true, Kind::Pump, "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options o = options();
        o.manualOrders = c.manual;
        o.onlySold = c.onlySold;
        o.kind = c.kind;
        // The rows share one time, so they are compared as a sorted set. Sorting as text is enough
        // for ids of one digit.
        QStringList got = ids(readHistoryRows(o));
        got.sort();
        EXPECT_EQ(got.join(u','), QLatin1String(c.ids));
    }
}

// A real order and an emulated one (its id in the virtual book): each kind of run exports only its own, as its
// history lists them.
TEST_F(HistoryExport, EachKindOfRunExportsOnlyItsOwnOrders)
{
    add({.id = 1, .orderId = S(u"B1")});
    add({.id = 2, .orderId = S(u"V2"), .orderIdSell = S(u"S2")});
    // The book entry for V2 is what makes order 2 emulated; its ORDERBUY row looks like that of a
    // real order.
    database().execute(testsupport::emulatedOrderRow(S(u"V2"), S(u"BTC/USD"), Ex));
    for (const testsupport::RunKind& c : testsupport::RunKinds) {
        SCOPED_TRACE(c.what);
        testsupport::showRunKind(c);
        EXPECT_EQ(ids(readHistoryRows(options())), QStringList{c.emulation ? S(u"2") : S(u"1")});
    }
    testsupport::endRunKinds();
}

TEST_F(HistoryExport, PeriodAndOrderOnExchangeOrLocalTime)
{
    // Exchange time and local time disagree on the order and on which rows lie in March.
    add({.id = 1, .time = S(u"01.03.2026 10:00:00"), .localTime = S(u"28.02.2026 23:00:00")});
    add({.id = 2, .time = S(u"05.03.2026 10:00:00"), .localTime = S(u"20.03.2026 10:00:00")});
    add({.id = 3, .time = S(u"10.03.2026 10:00:00"), .localTime = S(u"02.03.2026 10:00:00")});
    // By exchange time this row falls in April and is dropped, which leaves 3, 2, 1 with the
    // newest first. By local time it is the latest row of March, while row 1 falls in February,
    // which leaves 4, 2, 3.
    add({.id = 4, .time = S(u"01.04.2026 10:00:00"), .localTime = S(u"31.03.2026 23:00:00")});
    const struct
    {
        const char* name;
        bool whole;
        bool local;
        const char* ids;
    } cases[] = {
        {"exchange time", false, false, "3,2,1"},
        {"local time", false, true, "4,2,3"},
        {"whole period by exchange time", true, false, "4,3,2,1"},
        {"whole period by local time", true, true, "4,2,3,1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options o = options();
        o.wholePeriod = c.whole;
        o.localTime = c.local;
        // Compared without sorting, since the order is part of what is tested. The whole period
        // adds the dropped row at its place by the chosen time: 4 in front by exchange time, 1 at
        // the end by local time.
        EXPECT_EQ(ids(readHistoryRows(o)).join(u','), QLatin1String(c.ids));
    }
}

TEST_F(HistoryExport, BufferReplacesNullAndBlankValues)
{
    // Row 1 holds NULL and row 2 a blank in the sold mark and the received sum; both forms must
    // come out as the same replacement values.
    add({.id = 1, .sellYes = {}, .sold = {}, .orderId = {}, .orderIdSell = {}});
    add({.id = 2, .sellYes = S(u" "), .sold = S(u" ")});
    Options o = options();
    // Neither row carries the sold mark, so the default filter would return nothing.
    o.onlySold = false;
    const std::optional<QList<Row>> rows = readHistoryRows(o);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2);
    for (const Row& row : *rows) {
        SCOPED_TRACE(row[A_Id].toStdString());
        EXPECT_EQ(row.size(), ColumnCount);
        EXPECT_EQ(row[N_SellYes], S(u"Нет"));
        EXPECT_EQ(row[O_Summ], S(u"0"));
        EXPECT_EQ(row[B_Birza], Ex);
        EXPECT_EQ(row[Komissiya], S(u"0.2"));
    }
    // Both rows have the same time, so the one with the NULL ids is found by its id, not by its
    // position. The two order ids get different replacements: the text null for the buy and 0 for
    // the sell.
    const Row& nulls = rows->at(0)[A_Id] == u"1" ? rows->at(0) : rows->at(1);
    EXPECT_EQ(nulls[C_OrderId], S(u"null"));
    EXPECT_EQ(nulls[P_OrderIdSell], S(u"0"));
}

TEST_F(HistoryExport, CellsOfSoldMinimalAndUnsoldRows)
{
    // f = 0.2: a sale of 100 for 110 earns 110 - 100 + 0.2 and pays 0.42 in fees.
    add({.id = 1, .time = S(u"10.03.2026 12:00:03"), .orderIdSell = S(u"S1")});
    add({.id = 2, .time = S(u"10.03.2026 12:00:02"), .typeOrder = S(u"minimal"), .orderIdSell = S(u"S2")});
    add({.id = 3, .time = S(u"10.03.2026 12:00:01"), .sellYes = S(u"Нет"), .sold = {}, .orderIdSell = {}});
    Options o = options();
    o.onlySold = false;
    const Sheet sheet = sheetOf(o);
    ASSERT_EQ(sheet.rows.size(), 3);
    const struct
    {
        const char* name;
        const char16_t* q;
        const char16_t* r;
        const char16_t* s;
        const char16_t* u;
        bool loss;
    } cases[] = {
        {"sold", u"10,20000000", u"10.00", u"0,42000000", u"9,78000000", false},
        {"minimal", u"109,78000000", u"10.00", u"0,42000000", u"109,36000000", false},
        {"unsold", u"0,00000000", u"0", u"0,00000000", u"0,00000000", true},
    };
    for (qsizetype i = 0; i < 3; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const QStringList& cells = sheet.rows[i];
        // Columns A to U; the indexes below count from 0, so 16 is column Q and 20 is column U.
        ASSERT_EQ(cells.size(), 21);
        EXPECT_EQ(cells[16], S(c.q));
        EXPECT_EQ(cells[17], S(c.r));
        EXPECT_EQ(cells[18], S(c.s));
        EXPECT_EQ(cells[19], S(u"0.2"));
        EXPECT_EQ(cells[20], S(c.u));
        EXPECT_EQ(sheet.loss[i], c.loss);
    }
    EXPECT_EQ(sheet.rows[2][14], S(u"0"));
    // The unsold row still counts as a buy and a sell.
    ASSERT_EQ(sheet.summary.size(), 1);
    // Three rows count twice each, which gives 6. The sums are 10.20 + 109.78 = 119.98 for the
    // profit, 0.42 + 0.42 = 0.84 for the fees, 119.98 - 0.84 = 119.14 for the result and 10 + 10 =
    // 20 for the percentage. The decimal comma and the decimal point are both part of the expected
    // texts.
    EXPECT_EQ(sheet.summary[0].cells,
              QStringList({S(u"BTC/USD"), S(u"6"), S(u"119,98000000"), S(u"0,84000000"), S(u"119.14000000"),
                           S(u"20.00"), S(u"USD")}));
    EXPECT_FALSE(sheet.summary[0].loss);
}

TEST_F(HistoryExport, WithoutFeesEighteenColumnsColouredOnProfitAndNoSummary)
{
    add({.id = 1});
    // An hour earlier, so it becomes the second row. Its profit is 90 - 100 + 0.2 = -9.8, and
    // without the fee columns this profit decides the loss mark.
    add({.id = 2, .time = S(u"10.03.2026 11:00:00"), .sold = S(u"90"), .orderIdSell = S(u"S2")});
    Options o = options();
    o.withFees = false;
    const Sheet sheet = sheetOf(o);
    ASSERT_EQ(sheet.rows.size(), 2);
    EXPECT_EQ(sheet.rows[0].size(), 18);
    EXPECT_EQ(sheet.loss, QList<bool>({false, true}));
    EXPECT_TRUE(sheet.summary.isEmpty());

    const QString file = exportHistory(o);
    ASSERT_FALSE(file.isEmpty());
    QString xml;
    // The header takes row 1 of the sheet, so row i of the Sheet is found in row i + 2 of the
    // file: Q2 belongs to the first sale and R3 to the second.
    const QHash<QString, QString> cells = sheetCells(file, &xml);
    EXPECT_EQ(cells.value(QStringLiteral("R1")), S(u"Профит (%)"));
    EXPECT_FALSE(cells.contains(QStringLiteral("S1")));
    // The merged range belongs to the summary's title, so without a summary the sheet has none.
    EXPECT_FALSE(xml.contains(QStringLiteral("<mergeCell")));
    EXPECT_EQ(cells.value(QStringLiteral("Q2")), S(u"10,20000000"));
    EXPECT_EQ(cells.value(QStringLiteral("R3")), S(u"-10.00"));
    for (const QString& cell : cells.keys())
        EXPECT_LT(cell[0], u'S') << cell.toStdString();
}

TEST_F(HistoryExport, PairSummaryCountsDealsAndSkipsPairsOutsideTheTable)
{
    add({.id = 1, .orderIdSell = S(u"S1")});
    add({.id = 2, .time = S(u"10.03.2026 13:00:00"), .orderIdSell = S(u"S2")});
    // XRP/USD is ticked and has a sale, but it is missing from the fixture's pair table. Its row
    // is exported and it gets no summary line.
    add({.id = 3, .pair = S(u"XRP/USD"), .orderIdSell = S(u"S3")});
    add({.id = 4, .pair = S(u"ETH/USD"), .sold = S(u"99"), .orderIdSell = S(u"S4")});
    // Four rows but two summary lines, in the order BTC/USD, ETH/USD. Two BTC/USD deals count as 4
    // orders and the one ETH/USD deal as 2.
    const Sheet sheet = sheetOf(options({S(u"BTC/USD"), S(u"XRP/USD"), S(u"ETH/USD")}));
    EXPECT_EQ(sheet.rows.size(), 4);
    ASSERT_EQ(sheet.summary.size(), 2);
    EXPECT_EQ(sheet.summary[0].cells.mid(0, 2), QStringList({S(u"BTC/USD"), S(u"4")}));
    EXPECT_EQ(sheet.summary[1].cells.mid(0, 2), QStringList({S(u"ETH/USD"), S(u"2")}));
    // 99 - 100 + 0.2 = -0.8 less fees 0.398: a loss.
    EXPECT_EQ(sheet.summary[1].cells[4], S(u"-1.19800000"));
    EXPECT_TRUE(sheet.summary[1].loss);
}

TEST_F(HistoryExport, BinanceWithFeesInBnb)
{
    // The fee mode is read from this setting, and the check of bnbFeeMode below shows that it
    // holds for BINANCE and not for EXMO.
    SetConfValue(conf::section::core, u"Fee_BINANCE", u"0");
    // With the global table empty, the pair can come only from the BINANCE table filled on the
    // next line; the active exchange is still EXMO.
    ArrayValutnayaPara.set({});
    database().execute(QStringLiteral("insert into BINANCE_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('BTC/USDT')"));
    add({.id = 1, .pair = S(u"BTC/USDT"), .orderId = S(u"B1"), .orderIdSell = S(u"S1"), .exchange = S(u"BINANCE")});
    add({.id = 2, .pair = S(u"BTC/USDT"), .time = S(u"10.03.2026 11:00:00"), .orderId = S(u"B2"),
         .orderIdSell = S(u"S2"), .exchange = S(u"BINANCE")});
    // Only the two orders of deal 1 get a BNB fee: 0.001 for the buy and 0.0005 for the sell make
    // the 0.0015 expected in its row. Deal 2 has no entries and must say that there is no data
    // instead of showing zero.
    database().execute(QStringLiteral("insert into BINANCE_KOMISSIYA_BNB (ORDERID, VALUTNAYAPARA, BNBKOMISSIYA, "
                                      "BIRZA) values ('B1', 'BTC/USDT', '0.001', 'BINANCE')"));
    database().execute(QStringLiteral("insert into BINANCE_KOMISSIYA_BNB (ORDERID, VALUTNAYAPARA, BNBKOMISSIYA, "
                                      "BIRZA) values ('S1', 'BTC/USDT', '0.0005', 'BINANCE')"));
    ASSERT_TRUE(bnbFeeMode(S(u"BINANCE")));
    EXPECT_FALSE(bnbFeeMode(Ex));
    Options o = options({S(u"BTC/USDT")});
    o.exchange = S(u"BINANCE");
    const std::optional<QStringList> table = exchangePairTable(o.exchange);
    // Stops the test here if the table was not read, since the optional is dereferenced below.
    ASSERT_EQ(table, QStringList({S(u"BTC/USDT")}));
    const std::optional<QList<Row>> rows = readHistoryRows(o);
    ASSERT_TRUE(rows.has_value());
    const Sheet sheet = buildSheet(o, *rows, *table, true);
    ASSERT_EQ(sheet.rows.size(), 2);
    EXPECT_EQ(sheet.rows[0][18], S(u"0,00150000"));
    EXPECT_EQ(sheet.rows[1][18], S(u"нет данных"));
    for (const QStringList& cells : sheet.rows) {
        EXPECT_EQ(cells[19], S(u"BNB"));
        // A fee in BNB is in another currency than the profit, so the final profit equals the
        // profit before fees. For the same reason the summary's fee stays at zero and does not add
        // up the BNB amounts.
        EXPECT_EQ(cells[20], cells[16]);
    }
    ASSERT_EQ(sheet.summary.size(), 1);
    EXPECT_EQ(sheet.summary[0].cells[3], S(u"0,00000000"));
}

TEST_F(HistoryExport, CraftedPairTextIsExportedAndNeverPartOfAStatement)
{
    // Pasted into a statement as it stands, this text would close the list of pairs and make the
    // condition true for all rows.
    const QString crafted = S(u"X/Y') OR 1=1 --");
    add({.id = 1, .pair = crafted});
    add({.id = 2, .pair = S(u"BTC/USD")});
    // More pairs than Firebird takes in an IN list, as "Выбрать все" may tick.
    QStringList pairs{crafted};
    for (int i = 0; i < 1600; ++i)
        pairs << QStringLiteral("P%1/USD").arg(i);
    // Row 2 is the control: its pair is not ticked yet, so it would appear only if the crafted
    // text had changed the condition.
    EXPECT_EQ(ids(readHistoryRows(options(pairs))), QStringList({S(u"1")}));
    // No box means the long list was read without a database error.
    EXPECT_EQ(m_ui.count(QStringLiteral("messageBox")), 0);
    // Added as the very last pair, so that a read which handles the list in parts must also reach
    // its end.
    pairs << S(u"BTC/USD");
    QStringList both = ids(readHistoryRows(options(pairs)));
    both.sort();
    EXPECT_EQ(both, QStringList({S(u"1"), S(u"2")}));
}

TEST_F(HistoryExport, EmptyExportHasTheHeaderAndTheSummaryTitle)
{
    Options o = options();
    // Makes the title name the whole period instead of two dates.
    o.wholePeriod = true;
    const QString file = exportHistory(o);
    ASSERT_FALSE(file.isEmpty());
    const QHash<QString, QString> cells = sheetCells(file);
    EXPECT_EQ(cells.value(QStringLiteral("A1")), S(u"ID по БД"));
    EXPECT_EQ(cells.value(QStringLiteral("D1")), S(u"Дата\\Время     биржи"));
    EXPECT_EQ(cells.value(QStringLiteral("U1")), S(u"Итоговый профит с учетом комиссии биржи"));
    EXPECT_EQ(cells.value(QStringLiteral("B5")), S(u"Сводный отчет за весь период"));
    EXPECT_EQ(cells.value(QStringLiteral("B6")), S(u"Валютная пара"));
    EXPECT_EQ(cells.value(QStringLiteral("H6")), S(u"Профит в"));
    // The 21 header cells, the title and the 7 headings of the summary from B to H; any further
    // text cell would be an error. With no data rows the title stands in row 5, and each data row
    // moves it down by one.
    EXPECT_EQ(cells.size(), 21 + 1 + 7);
    const QStringList calls = m_ui.calls();
    ASSERT_FALSE(calls.isEmpty());
    // The progress window has to be closed even though there were no rows to count.
    EXPECT_EQ(calls.first(), S(u"showProgress|"));
    EXPECT_EQ(calls.last(), S(u"closeProgress"));
}

TEST_F(HistoryExport, WorkbookFileIsPrivateLaidOutForPrintAndOpened)
{
    add({.id = 1});
    const QString file = exportHistory(options());
    ASSERT_FALSE(file.isEmpty());
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened[0], QUrl::fromLocalFile(file));
    struct stat info{};
    ASSERT_EQ(stat(QFile::encodeName(file).constData(), &info), 0);
    // The history is private data, so the file may be read and written by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    QString xml;
    const QHash<QString, QString> cells = sheetCells(file, &xml);
    EXPECT_EQ(cells.value(QStringLiteral("A2")), S(u"1"));
    // One data row: the summary's title in row 6, its header in row 7, its first pair in row 8.
    EXPECT_EQ(cells.value(QStringLiteral("B6")), S(u"Сводный отчет за период c 01.03.2026 по 31.03.2026"));
    EXPECT_EQ(cells.value(QStringLiteral("B8")), S(u"BTC/USD"));
    // The split after row 1 keeps the header in view while the rows scroll.
    EXPECT_TRUE(xml.contains(QStringLiteral("<sheetView tabSelected=\"1\" workbookViewId=\"0\"><pane ySplit=\"1\"")))
        << xml.toStdString();
    // The title spans the summary's seven columns, B to H.
    EXPECT_TRUE(xml.contains(QStringLiteral("<mergeCell ref=\"B6:H6\"/>")));
    EXPECT_TRUE(xml.contains(QStringLiteral(
        "<pageMargins left=\"0.1388888888888889\" right=\"0.1388888888888889\" top=\"0.2083333333333333\" "
        "bottom=\"0.1388888888888889\"")))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<pageSetup paperSize=\"9\" scale=\"90\" orientation=\"landscape\"")))
        << xml.toStdString();
    // In a footer &L and &R start the left and the right part and &7 sets the font size; the file
    // holds each ampersand as &amp;.
    EXPECT_TRUE(xml.contains(S(u"<oddFooter>&amp;L\n&amp;7История торгов&amp;R\n&amp;7Korvex v.")))
        << xml.toStdString();
}

TEST_F(HistoryExport, ChosenFileIsReplacedWholeAndAFailedWriteLeavesItAlone)
{
    add({.id = 1});
    const QString target = folder() + QStringLiteral("history.xlsx");
    {
        // The inner block closes the old file, and so writes it out, before the export replaces
        // it.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old export");
    }
    Options o = options();
    o.target = target;
    bool opened = false;
    // With a chosen target the export returns that same path, and the second argument reports
    // whether the file was opened.
    ASSERT_EQ(exportHistory(o, &opened), target);
    EXPECT_TRUE(opened);
    EXPECT_EQ(sheetCells(target).value(QStringLiteral("A2")), S(u"1"));
    struct stat info{};
    ASSERT_EQ(stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Only the target is left in its folder: the workbook's working name was renamed, not copied.
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("*.xlsx")}, QDir::Files), QStringList{S(u"history.xlsx")});

    // A folder that cannot be written: the box, no file, nothing opened.
    o.target = folder() + QStringLiteral("missing/history.xlsx");
    // Forgets the successful export above, so the emptiness check below speaks for the failed one
    // alone.
    m_opened.clear();
    EXPECT_TRUE(exportHistory(o).isEmpty());
    EXPECT_TRUE(m_ui.calls().contains(S(u"messageBox|Ошибка выгрузки|Не удалось записать файл выгрузки")));
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_EQ(sheetCells(target).value(QStringLiteral("A2")), S(u"1"));
}

TEST_F(HistoryExport, ProgressCaptionsAndGaugeOfBothPhases)
{
    add({.id = 1});
    // Two rows are the fewest that show the gauge moving within a phase.
    add({.id = 2, .time = S(u"10.03.2026 11:00:00")});
    ASSERT_FALSE(exportHistory(options()).isEmpty());
    // The window shows the gauge's first value, -1, as 0.
    EXPECT_EQ(m_ui.calls().join(u'\n').toStdString(),
              QStringList({S(u"showProgress|"), S(u"setProgress|0"), S(u"showProgress|Выгрузка данных"),
                           S(u"setProgress|-1"), S(u"setProgress|49"), S(u"showProgress|Формируется таблица. Строка 1/2"),
                           S(u"setProgress|49"), S(u"showProgress|Формируется таблица. Строка 2/2"),
                           S(u"setProgress|99"), S(u"closeProgress")})
                  .join(u'\n')
                  .toStdString());
}

TEST_F(HistoryExport, FailedReadTakesTheWindowPathAndClosesTheProgress)
{
    // Without the table the select itself fails, which is a different path from a history without
    // rows.
    database().execute(QStringLiteral("drop table ORDERBUY"));
    EXPECT_TRUE(exportHistory(options()).isEmpty());
    const QStringList calls = m_ui.calls();
    EXPECT_TRUE(calls.contains(S(u"messageBox|Ошибка данных|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе")));
    // The progress window closes after the error box, so a failed read does not leave it on the
    // screen.
    EXPECT_EQ(calls.last(), S(u"closeProgress"));
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_TRUE(testsupport::dayLogTexts().join(u'\n').contains(S(u"форма: FormExcel")));
    EXPECT_FALSE(FormExcel_LoadValPairList(Ex).has_value());
    // The pair list has its own error path: the cursor is restored before the box appears. Only
    // the last two calls are compared, because the export above has already recorded its own.
    EXPECT_EQ(m_ui.calls().mid(m_ui.calls().size() - 2),
              QStringList({S(u"restoreCursor"),
                           S(u"messageBox|Ошибка данных|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе")}));
}

TEST_F(HistoryExport, PairListHoldsThePairsWithHistoryOfTheExchange)
{
    add({.id = 1});
    // A second row of the same pair, which must still be listed once.
    add({.id = 2});
    add({.id = 3, .pair = S(u"ETH/USD")});
    add({.id = 4, .pair = S(u"LTC/BTC"), .exchange = S(u"BINANCE")});
    std::optional<QStringList> pairs = FormExcel_LoadValPairList(Ex);
    ASSERT_TRUE(pairs.has_value());
    // Sorted because the test does not depend on the order of the list.
    pairs->sort();
    EXPECT_EQ(*pairs, QStringList({S(u"BTC/USD"), S(u"ETH/USD")}));
    // An exchange without history gives an empty list, not a missing one: an empty optional would
    // not equal QStringList().
    EXPECT_EQ(FormExcel_LoadValPairList(S(u"KUNA")), QStringList());
}

TEST_F(HistoryExport, AnotherExchangesPairTableOnlyThroughItsCheckedName)
{
    // The exchange's name is part of the table's name, and a table name cannot be passed as a
    // statement parameter. That is why the name has to be checked before it is used.
    database().execute(QStringLiteral("insert into KUNA_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('BTC/UAH')"));
    EXPECT_EQ(exchangePairTable(S(u"KUNA")), QStringList({S(u"BTC/UAH")}));
    // The active exchange's pairs equal the list already held in the global.
    EXPECT_EQ(exchangePairTable(Ex), ArrayValutnayaPara.get());
    // A name that is not accepted gives no value and leaves an entry in the day's log, so a caller
    // can tell it from an exchange with no pairs.
    EXPECT_FALSE(exchangePairTable(S(u"ORDERBUY; --")).has_value());
    EXPECT_TRUE(testsupport::dayLogTexts().join(u'\n').contains(S(u"функция: BIRZATypeValutnayaPara")));
}

} // namespace
