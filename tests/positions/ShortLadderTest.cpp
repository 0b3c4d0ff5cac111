// The ladder arithmetic on a real database: the worked ladder of D = 700, K = 2, N = 3, P = 100, d = 2 on each kind
// of exchange, the restart at the last ladder buy and its correction, the journal records, the live take-profit
// sell, the calculator's totals, and the inputs that would divide by zero.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "positions/shorts/ShortLadder.h"
#include "services/Globals.h"

#include <functional>

namespace {

using testsupport::dayLogTexts;
using testsupport::S;

// The inserts below spell the pair out in SQL, so they have to change together with this constant.
const QString Pair = QStringLiteral("BTC/USDT");

// Gives each test a database in which four exchanges have a tick and a step for the pair. YOBIT
// has no row here, as its expected figures keep 8 decimals.
class ShortLadder : public DatabaseTest
{
protected:
    ShortLadder()
    {
        // Tick and step decimals of BTC/USDT: 2 and 5 on BINANCE, 4 and 2 on HITBTC and EXMO, 0 and 0 on KUNA.
        limits(u"BINANCE", u"0.01000000", u"0.00001000");
        limits(u"HITBTC", u"0.00010000", u"0.01000000");
        limits(u"EXMO", u"0.00010000", u"0.01000000");
        limits(u"KUNA", u"1.00000000", u"1.00000000");
    }
    // The fee is a global that the tests set to values up to 100 percent; without the reset the
    // last one would enter the sell prices of whichever test runs next.
    ~ShortLadder() override { KomissiyaBirza.store(0); }

    void limits(const char16_t* birza, const char16_t* tick, const char16_t* step)
    {
        // The exchange name is spliced into the table name, so the schema must already hold a
        // limits table for that exchange.
        database().execute(S(u"insert into %1_LIMITS (VALUTNAYAPARA, TICKSIZE, STEPSIZE) values ('BTC/USDT', '%2', "
                             u"'%3')")
                               .arg(S(birza), S(tick), S(step)));
    }
    void execute(const char16_t* sql) { database().execute(S(sql)); }
};

// One level of a ladder without a short (no pair records read), as a row of the tables below.
struct Level
{
    const char* test;
    int n;
    int count;
    const char16_t* k;
    const char16_t* depo;
    const char16_t* price;
    const char16_t* down;
    const char16_t* type;
    const char16_t* birza;
    bool emulation;
    const char16_t* expected;
};

QString level(const Level& c, const QString& idShort = {})
{
    // A marker no calculation can yield. It tells a result that was left alone from one that was
    // set to empty.
    QString result = S(u"as passed");
    // The long's deposit of 100 and the profit of 1 percent are the same for every row, so the
    // tables do not show their effect.
    GetShortSetkaOrderValue(c.n, c.count, S(c.k), S(c.depo), S(u"100"), S(c.price), S(c.down), S(u"1"), Pair, idShort,
                            S(c.type), S(c.birza), c.emulation, result);
    return result;
}

// The function picks its figure by these exact texts: fiat amount, crypto quantity, buy price and
// sell price. A shorter text such as "цена" matches none of them.
constexpr const char16_t* Fiat = u"кол-во фиата";
constexpr const char16_t* Crypto = u"кол-во крипты";
constexpr const char16_t* Buy = u"цена покупки";
constexpr const char16_t* Sell = u"цена продажи";

TEST_F(ShortLadder, LevelsOfTheWorkedLadder)
{
    // Each level gets K times the amount of the one before: shares 1, 2 and 4 of 7 turn 700 into
    // 100, 200 and 400. The price falls by d percent per level, so 100 * 0.98 = 98 for level 0,
    // then 96.04 and 94.1192. The quantity is amount over price: 400 / 94.1192 = 4.24992988. On
    // BINANCE the divisor is the cut 94.11, and 400 / 94.11 = 4.250345 is itself cut to 4.25034.
    const Level cases[] = {
        // YOBIT: 8 decimals, no cut.
        {"amount 0", 0, 3, u"2", u"700", u"100", u"2", Fiat, u"YOBIT", false, u"100.00000000"},
        {"amount 1", 1, 3, u"2", u"700", u"100", u"2", Fiat, u"YOBIT", true, u"200.00000000"},
        {"amount 2", 2, 3, u"2", u"700", u"100", u"2", Fiat, u"YOBIT", false, u"400.00000000"},
        {"price 0", 0, 3, u"2", u"700", u"100", u"2", Buy, u"YOBIT", false, u"98.00000000"},
        {"price 1", 1, 3, u"2", u"700", u"100", u"2", Buy, u"YOBIT", false, u"96.04000000"},
        {"price 2", 2, 3, u"2", u"700", u"100", u"2", Buy, u"YOBIT", false, u"94.11920000"},
        {"quantity 0", 0, 3, u"2", u"700", u"100", u"2", Crypto, u"YOBIT", false, u"1.02040816"},
        {"quantity 1", 1, 3, u"2", u"700", u"100", u"2", Crypto, u"YOBIT", false, u"2.08246564"},
        {"quantity 2", 2, 3, u"2", u"700", u"100", u"2", Crypto, u"YOBIT", false, u"4.24992988"},
        {"comma inputs", 2, 3, u"2,0", u"700,0", u"100,0", u"2,0", Crypto, u"YOBIT", false, u"4.24992988"},
        // BINANCE: prices cut to 2 decimals, quantities and amounts to 5; the quantity is bought at the cut price.
        {"cut price", 2, 3, u"2", u"700", u"100", u"2", Buy, u"BINANCE", false, u"94.11"},
        {"quantity at the cut price", 2, 3, u"2", u"700", u"100", u"2", Crypto, u"BINANCE", false, u"4.25034"},
        {"cut amount", 2, 3, u"2", u"700", u"100", u"2", Fiat, u"BINANCE", false, u"400.00000"},
        {"cut amount with the uncut one", 2, 3, u"2", u"700", u"100", u"2", Fiat, u"BINANCE", true,
         u"400.00000 (400.00000000)"},
        {"sell price leaves the result", 2, 3, u"2", u"700", u"100", u"2", Sell, u"BINANCE", false, u"as passed"},
        {"another type leaves the result", 2, 3, u"2", u"700", u"100", u"2", u"цена", u"YOBIT", false, u"as passed"},
        // The split of the deposit.
        {"N = 0: the whole deposit", 0, 0, u"2", u"700", u"100", u"2", Fiat, u"YOBIT", false, u"700.00000000"},
        {"K = 1: equal parts", 3, 4, u"1", u"700", u"100", u"2", Fiat, u"YOBIT", false, u"175.00000000"},
        {"uncut figure on HITBTC", 0, 3, u"1", u"400", u"100", u"2", Fiat, u"HITBTC", true, u"133.33 (133.33333333)"},
        // The cut never rounds; 0 decimals drop the point.
        {"cut to 4", 0, 1, u"1", u"100", u"0.12345678", u"0", Buy, u"EXMO", false, u"0.1234"},
        {"cut to 0", 0, 1, u"1", u"100", u"7.9", u"0", Buy, u"KUNA", false, u"7"},
        // An exchange outside the five: empty for every type.
        {"unknown exchange, amount", 0, 3, u"2", u"700", u"100", u"2", Fiat, u"BITSTAMP", false, u""},
        {"unknown exchange, price", 0, 3, u"2", u"700", u"100", u"2", Buy, u"BITSTAMP", false, u""},
        {"unknown exchange, quantity", 0, 3, u"2", u"700", u"100", u"2", Crypto, u"", false, u""},
        {"unknown exchange, sell price", 0, 3, u"2", u"700", u"100", u"2", Sell, u"binance", false, u""},
        // Divisions by zero (mended): the empty result, never an error or "inf".
        {"N < 0", 0, -1, u"2", u"700", u"100", u"2", Fiat, u"BINANCE", false, u""},
        {"K = 0", 0, 3, u"0", u"700", u"100", u"2", Crypto, u"YOBIT", false, u""},
        {"zero price", 0, 3, u"2", u"700", u"0", u"2", Crypto, u"BINANCE", false, u""},
        {"price cut to 0", 0, 1, u"1", u"100", u"0.9", u"0", Crypto, u"KUNA", false, u""},
    };
    for (const Level& c : cases) {
        SCOPED_TRACE(c.test);
        // Compared as text, so trailing zeros count: 400.00000 on BINANCE but 400.00000000 on
        // YOBIT. Rounding would show as well: 0.12345678 to 4 decimals would be 0.1235, not
        // 0.1234.
        EXPECT_EQ(level(c), S(c.expected));
    }
    // Covers all rows at once: unknown exchanges and zero divisors too have to end without a log
    // line.
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(ShortLadder, PricesRestartAtTheLastLadderBuy)
{
    execute(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, SHORTALLORDERS) values ('BTC/USDT', 'YOBIT', 'нет')");
    execute(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, PRICE, BIRZA) values ('SH1', 'BTC/USDT', "
            u"'100', 'YOBIT')");
    // Each text fills ORDERID, PRICE, SELL and DATETIMELOCAL. O3 is both the latest and the lowest
    // buy but is not filled ("Нет"); starting from it would give 90 * 0.98 = 88.2.
    for (const char16_t* row : {u"'O1', '98', 'Да', '2024-03-05 10:00:00'", u"'O2', '95', 'Да', '2024-03-05 11:00:00'",
                                u"'O3', '90', 'Нет', '2024-03-05 12:00:00'"})
        database().execute(S(u"insert into ORDERBUYSHORT (IDSHORT, VALUTNAYAPARA, BIRZA, TYPEORDER, ORDERID, PRICE, "
                             u"SELL, DATETIMELOCAL) values ('SH1', 'BTC/USDT', 'YOBIT', 'buy', %1)")
                               .arg(S(row)));

    // Two filled ladder buys, the newest at 95: level 2 goes on from it.
    const Level level2{"", 2, 3, u"2", u"700", u"100", u"2", Buy, u"YOBIT", false, u""};
    // 95 * 0.98 = 93.1, whereas counting from the long price of 100 would give 94.1192.
    EXPECT_EQ(level(level2, S(u"SH1")), S(u"93.10000000"));
    // 93.1 is already below 95, so no correction is logged. This has to be checked before the next
    // call, which does log.
    EXPECT_TRUE(dayLogTexts().isEmpty());

    // Level 1 still comes from the long price: 96.04 is not below 95, so it is lowered once more.
    const Level level1{"", 1, 3, u"2", u"700", u"100", u"2", Buy, u"YOBIT", false, u""};
    // 96.04 * 0.98 = 94.1192, which is below 95. The figure equals level 2 of a ladder without a
    // short, so the log line checked next is what proves that the correction ran.
    EXPECT_EQ(level(level1, S(u"SH1")), S(u"94.11920000"));
    EXPECT_EQ(dayLogTexts(),
              QStringList{S(u"ВНУТРЕННЯЯ ОШИБКА! Рассчитаная цена покупки ордера short(ShortID=SH1) больше или равна "
                            u"предыдущей цене ранее выставленного ордера, будет сделан пересчет рассчитаной цены "
                            u"ордера short")});
}

TEST_F(ShortLadder, TwoJournalRecordsPerLevel)
{
    QString result;
    GetShortSetkaOrderValue(0, 3, S(u"2"), S(u"700.5"), S(u"100.25"), S(u"100"), S(u"2"), S(u"1.5"), Pair, {}, S(Buy),
                            S(u"YOBIT"), false, result);
    EXPECT_EQ(result, S(u"98.00000000"));
    // Both records repeat the inputs. The fractions in the two deposits and the profit make the
    // difference visible: the record that ends in InEmulation keeps the decimal points as passed,
    // while the one that ends in Result has decimal commas.
    const QString common = S(u"InCountOrders=0\rInCountAllOrders=3\rInShortKoefficient=2\rInDepoShort=%1\r"
                             u"InDepoLong=%2\rInPriceLong=100\rInProcentDown=2\rInProcentProfit=%3\r"
                             u"InValutnayaPara=BTC/USDT\rInShortID=\rInType=цена покупки\rInNameBirza=YOBIT\r");
    QStringList rows = testsupport::queryRows(
        database().admin(), S(u"select VALUTNAYAPARA, BIRZA, TYPEORDER, HISTORY from ORDERCREATE_HISTORY"));
    // The query sets no order, so the rows are sorted here. A comma sorts before a point, which
    // puts the 700,5 record with the result first.
    rows.sort();
    EXPECT_EQ(rows, (QStringList{S(u"BTC/USDT|YOBIT|short|") + common.arg(S(u"700,5"), S(u"100,25"), S(u"1,5")) +
                                     S(u"Result=98.00000000"),
                                 S(u"BTC/USDT|YOBIT|short|") + common.arg(S(u"700.5"), S(u"100.25"), S(u"1.5")) +
                                     S(u"InEmulation=False")}));
}

TEST_F(ShortLadder, TakeProfitSellOfALiveShort)
{
    // The long row: 1 coin for 100. Level 0 filled (1.0204 for 100), level 1 open.
    execute(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, QUANTITY, ORDERSELLS, BIRZA) values ('SH1', "
            u"'BTC/USDT', '1', '100', 'BINANCE')");
    execute(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, BIRZA) values ('SH2', 'BTC/USDT', 'BINANCE')");
    execute(u"insert into ORDERBUYSHORT (IDSHORT, VALUTNAYAPARA, BIRZA, TYPEORDER, SELL, QUANTITY, ORDERSELLS) "
            u"values ('SH1', 'BTC/USDT', 'BINANCE', 'buy', 'Да', '1.0204', '100')");
    execute(u"insert into ORDERBUYSHORT (IDSHORT, VALUTNAYAPARA, BIRZA, TYPEORDER, SELL, QUANTITY, ORDERSELLS) "
            u"values ('SH1', 'BTC/USDT', 'BINANCE', 'buy', 'Нет', '2', '190')");
    // A sell row of the same short. If the type were ignored, its 3 coins would enter the total
    // for every level.
    execute(u"insert into ORDERBUYSHORT (IDSHORT, VALUTNAYAPARA, BIRZA, TYPEORDER, SELL, QUANTITY, ORDERSELLS) "
            u"values ('SH1', 'BTC/USDT', 'BINANCE', 'sell', 'Нет', '3', '300')");
    KomissiyaBirza.store(0.1);

    // The filled levels give the long's 1 plus 1.0204 = 2.0204; every level adds the open buy of 2
    // and gives 4.0204. The result is -1 when the long's quantity is not known, both for a missing
    // base row and for one whose quantity is null.
    const struct
    {
        const char* test;
        const char16_t* idShort;
        bool allLevels;
        const char16_t* expected;
    } quantities[] = {{"filled levels", u"SH1", false, u"2.02040000"},
                      {"every level", u"SH1", true, u"4.02040000"},
                      {"no base row", u"SH9", false, u"-1"},
                      {"base row without a quantity", u"SH2", true, u"-1"}};
    for (const auto& c : quantities) {
        SCOPED_TRACE(c.test);
        QString quantity;
        GetShortQuantitySell(Pair, S(c.idShort), S(u"BINANCE"), quantity, c.allLevels);
        EXPECT_EQ(quantity, S(c.expected));
    }

    // The price is (long amount + filled buys + extra) * (1 + profit) / (quantity * (1 - fee)),
    // with profit and fee in percent. First row: 200 * 1.01 = 202 over 2.0204 * 0.999 = 2.0183796
    // gives 100.08028222; the open buy of 190 is left out. An extra 50 makes it 252.5 over the
    // same divisor. A quantity of 0 or a fee of 100 turns the divisor into zero, and the result is
    // -1.
    const struct
    {
        const char* test;
        const char16_t* idShort;
        const char16_t* quantity;
        const char16_t* extra;
        double fee;
        const char16_t* expected;
    } prices[] = {{"worked example", u"SH1", u"2.0204", u"", 0.1, u"100.08028222"},
                  {"extra amount", u"SH1", u"2.0204", u"50", 0.1, u"125.10035278"},
                  {"no fee", u"SH1", u"2", u"", 0, u"101.00000000"},
                  {"no base row", u"SH9", u"2.0204", u"", 0.1, u"-1"},
                  {"zero quantity (mended)", u"SH1", u"0", u"", 0.1, u"-1"},
                  {"fee of 100 % (mended)", u"SH1", u"2.0204", u"", 100, u"-1"}};
    for (const auto& c : prices) {
        SCOPED_TRACE(c.test);
        // The function takes the fee from this global and not from an argument, so it has to be
        // stored before the call.
        KomissiyaBirza.store(c.fee);
        QString price;
        GetShortPriceSell(Pair, S(c.idShort), S(u"1"), S(c.quantity), S(u"BINANCE"), S(c.extra), price);
        EXPECT_EQ(price, S(c.expected));
    }
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

TEST_F(ShortLadder, AFailedReadLeavesTheSellFiguresUnchanged)
{
    // With the base row in place, the -1 for a missing row cannot be the outcome; only the dropped
    // table makes the calls fail.
    execute(u"insert into ORDERSSHORTCURRENT (IDSHORT, VALUTNAYAPARA, QUANTITY, ORDERSELLS, BIRZA) values ('SH1', "
            u"'BTC/USDT', '1', '100', 'BINANCE')");
    execute(u"DROP TABLE ORDERBUYSHORT");
    QString quantity = S(u"keep");
    GetShortQuantitySell(Pair, S(u"SH1"), S(u"BINANCE"), quantity, false);
    QString price = S(u"keep");
    GetShortPriceSell(Pair, S(u"SH1"), S(u"1"), S(u"1"), S(u"BINANCE"), {}, price);
    // A failed read differs from the -1 cases: the caller's variable keeps its old value, so after
    // a failure it may hold an earlier figure.
    EXPECT_EQ(quantity, S(u"keep"));
    EXPECT_EQ(price, S(u"keep"));
    const QString summary = S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");
    // Each failure is expected as a summary followed by a line that names the procedure, in the
    // order of the two calls above.
    testsupport::expectFailureLines(dayLogTexts(), {summary, S(u"ВНУТРЕННЯЯ ОШИБКА: |процедура: GetShortQuantitySell"),
                                                    summary, S(u"ВНУТРЕННЯЯ ОШИБКА: |процедура: GetShortPriceSell")});
}

TEST_F(ShortLadder, CalculatorFigures)
{
    KomissiyaBirza.store(0.1);
    // Kind 0 is the total quantity: 1 + 1.02040816 + 2.08246564 + 4.24992988 = 8.35280368. Kind 1
    // is the price that sells it with the profit: (100 + 700) * 1.01 = 808 over that quantity
    // gives 96.7339867, and the stored fee of 0.1 does not enter. On BINANCE the cut levels add up
    // to 8.3532, and 808 / 8.3532 = 96.72939712 itself keeps 8 decimals. An unknown exchange is
    // calculated uncut here, while the level function returns empty for it.
    const struct
    {
        const char* test;
        int count;
        const char16_t* k;
        const char16_t* price;
        const char16_t* birza;
        int kind;
        const char16_t* expected;
    } totals[] = {
        {"uncut quantity", 3, u"2", u"100", u"YOBIT", 0, u"8.35280368"},
        {"uncut sell price, no fee term", 3, u"2", u"100", u"YOBIT", 1, u"96.73398670"},
        {"another exchange is not cut", 3, u"2", u"100", u"BITSTAMP", 0, u"8.35280368"},
        {"cut prices and running quantity", 3, u"2", u"100", u"BINANCE", 0, u"8.35320000"},
        {"cut sell price", 3, u"2", u"100", u"BINANCE", 1, u"96.72939712"},
        {"no levels: the long alone", 0, u"2", u"100", u"BINANCE", 0, u"1.00000000"},
        {"another kind leaves the result", 3, u"2", u"100", u"BINANCE", 2, u"as passed"},
        {"K = 0 (mended)", 3, u"0", u"100", u"YOBIT", 0, u""},
        {"N < 0 (mended)", -2, u"2", u"100", u"YOBIT", 1, u""},
        {"zero price (mended)", 3, u"2", u"0", u"YOBIT", 1, u""},
    };
    for (const auto& c : totals) {
        SCOPED_TRACE(c.test);
        QString result = S(u"as passed");
        GetShortEmulationTotal(c.count, S(c.k), S(u"700"), S(u"100"), S(c.price), S(u"2"), S(u"1"), Pair, S(c.birza),
                               c.kind, result);
        EXPECT_EQ(result, S(c.expected));
    }

    // Here the fee does count: 202 / (2.0204 * 0.999) = 100.08028222, the same figure as for the
    // live short, and BINANCE cuts it to 100.08. The quantity of -1 cancels the long's 1 coin, so
    // the sum in the divisor is zero. Inputs without a price give an empty text, not the -1 of the
    // live function.
    const struct
    {
        const char* test;
        const char16_t* birza;
        double fee;
        double quantity;
        const char16_t* expected;
    } prices[] = {{"8 decimals", u"YOBIT", 0.1, 1.0204, u"100.08028222"},
                  {"cut to the tick", u"BINANCE", 0.1, 1.0204, u"100.08"},
                  {"another exchange", u"BITSTAMP", 0.1, 1.0204, u""},
                  {"fee of 100 % (mended)", u"YOBIT", 100, 1.0204, u""},
                  {"zero quantity (mended)", u"BINANCE", 0.1, -1, u""}};
    for (const auto& c : prices) {
        SCOPED_TRACE(c.test);
        KomissiyaBirza.store(c.fee);
        QString price = S(u"as passed");
        // Long and ladder come in as numbers, 100 for 1 coin and 100 for c.quantity, so this test
        // inserts no order rows.
        GetShortPriceSellEmulation(S(u"1"), Pair, S(c.birza), 100, 100, 1, c.quantity, price);
        EXPECT_EQ(price, S(c.expected));
    }
    // The rows that end in an empty result must not log anything either.
    EXPECT_TRUE(dayLogTexts().isEmpty());
}

} // namespace
