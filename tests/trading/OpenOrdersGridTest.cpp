// The open-orders grid apart from its widgets: the read of one exchange's rows in the chosen order, the sort entry
// at start, the looks of the rows, the work grid's header and the column widths.

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/views/Colours.h"
#include "trading/openorders/OpenOrdersGrid.h"

namespace {

using testsupport::S;
namespace og = openordersgrid;

// Three orders on EXMO and one on KUNA are stored before each test. Among the EXMO orders the ids
// run against the dates and amounts: by id 10, 20, 30, by date or amount 30, 20, 10. The KUNA
// order has the highest id, date and amount, so it would stand at one end of the list if the
// exchange were not filtered.
class OpenOrdersGrid : public DatabaseTest
{
protected:
    OpenOrdersGrid()
    {
        add(u"30", u"01.02.2026 10:00:00", u"buy", u"5", u"EXMO");
        add(u"10", u"03.02.2026 09:30:05", u"sell", u"7", u"EXMO");
        add(u"20", u"02.02.2026 08:00:00", u"buy", u"6", u"EXMO");
        add(u"40", u"04.02.2026 08:00:00", u"buy", u"9", u"KUNA");
    }

    void add(const char16_t* id, const char16_t* time, const char16_t* type, const char16_t* amount,
             const char16_t* birza)
    {
        database().execute(S(u"insert into OPENORDERS (ORDERID, DATETIME, VALUTNAYAPARA, TYPEORDER, PRICE, QUANTITY, "
                             u"AMOUNT, STOPLOSS, TRAILINGSTOP, BIRZA) values ('%1', '%2', 'LTC/BTC', '%3', '0.1', "
                             u"'1', '%4', '---', '---', '%5')")
                               .arg(S(id), S(time), S(type), S(amount), S(birza)));
    }

    QStringList ids(const QString& exchange, int sortIndex, bool ascending)
    {
        QStringList result;
        for (const og::Row& row : og::readOpenOrders(dm(), exchange, sortIndex, ascending))
            result.append(row[og::OrderId]);
        return result;
    }
};

TEST_F(OpenOrdersGrid, ReadsOnlyTheExchangesRowsInTheChosenOrder)
{
    struct Case
    {
        int sortIndex;
        bool ascending;
        QStringList ids;
    };
    // Index 0 sorts by id, 1 by date and 5 by amount. An index outside the list still keeps the
    // direction asked for: 99 descending gives the newest order, 10, first.
    const Case cases[] = {
        {0, true, {S(u"10"), S(u"20"), S(u"30")}},
        {0, false, {S(u"30"), S(u"20"), S(u"10")}},
        {1, false, {S(u"10"), S(u"20"), S(u"30")}},
        {5, true, {S(u"30"), S(u"20"), S(u"10")}},
        {-1, true, {S(u"30"), S(u"20"), S(u"10")}}, // outside the list: by date
        {99, false, {S(u"10"), S(u"20"), S(u"30")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sortIndex << (c.ascending ? " asc" : " desc"));
        EXPECT_EQ(ids(S(u"EXMO"), c.sortIndex, c.ascending), c.ids);
    }
    EXPECT_EQ(ids(S(u"KUNA"), 1, false), QStringList{S(u"40")});
    // The quotes belong to the exchange's name here; taken as part of the condition, the text
    // would have matched all four orders.
    EXPECT_TRUE(ids(S(u"X' OR '1'='1"), 1, false).isEmpty());

    const QList<og::Row> rows = og::readOpenOrders(dm(), S(u"EXMO"), 0, true);
    ASSERT_EQ(rows.size(), 3);
    // The stored 03.02.2026 is shown with a two-digit year.
    EXPECT_EQ(rows[0][og::DateTime], S(u"03.02.26 09:30:05"));
    EXPECT_EQ(rows[0][og::TypeOrder], S(u"sell"));
    EXPECT_FALSE(rows[0][og::IdNumber].isEmpty());
}

TEST_F(OpenOrdersGrid, AReadThatKeepsFailingThrowsAndTheNextOneWorksAgain)
{
    // Without AMOUNT the sort by index 5 fails. The column stays away, so the next read works
    // because it sorts by id, and it shows that the failure left the connection usable.
    database().execute(S(u"alter table OPENORDERS drop AMOUNT"));
    EXPECT_ANY_THROW(og::readOpenOrders(dm(), S(u"EXMO"), 5, true));
    EXPECT_EQ(ids(S(u"EXMO"), 0, true), (QStringList{S(u"10"), S(u"20"), S(u"30")}));
}

TEST_F(OpenOrdersGrid, SortEntryAtStart)
{
    struct Case
    {
        const char16_t* saveRazmer;
        const char16_t* stored;
        int index;
    };
    // The stored column counts only when the first text is exactly "true"; "True" does not do.
    // ORDERID then gives 0 and AMOUNT 5, while the other texts here give 1, the date.
    const Case cases[] = {
        {u"true", u"ORDERID", 0},  {u"true", u"AMOUNT", 5},     {u"false", u"ORDERID", 1},
        {u"True", u"ORDERID", 1},  {u"true", u"PRICE", 1},      {u"true", u"DATETIME; drop table X", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.saveRazmer).toStdString() + " " + S(c.stored).toStdString());
        EXPECT_EQ(og::initialSortIndex(c.saveRazmer, c.stored), c.index);
    }
}

TEST_F(OpenOrdersGrid, RowLooks)
{
    const auto rgb = [](const char16_t* setting) { return colours::colourRgb(setting); };
    SetConfValue(S(u"core"), S(u"LogStyleOrderSellShort"), S(u"ж,к"));
    SetConfValue(S(u"core"), S(u"LogFontOrderSellShort"), S(u"Arial"));
    SetConfValue(S(u"core"), S(u"LogStyleTrailingStopPlus"), S(u"0"));
    // Order 123 is a piece of the entry 51234 but no entry itself, so it must keep the plain sell
    // colour: ids are compared whole.
    HomeForm.SLOrderActiveShort.set({S(u"51234"), S(u"77")});

    struct Case
    {
        const char16_t* what;
        const char16_t* id;
        const char16_t* type;
        const char16_t* stopLoss;
        unsigned rgb;
        std::optional<colours::FontStyle> style;
        const char16_t* face;
    };
    const colours::FontStyle boldItalic{.bold = true, .italic = true};
    // The looks have a rank: a plus in the stop-loss text wins over the ladder list, and the list
    // over the colour of the side. FontStyle{} is the stored code "0", all styles off; nullopt
    // means that the look names no style.
    const Case cases[] = {
        {u"buy", u"1", u"buy", u"---", rgb(u"6994790"), std::nullopt, u""},
        {u"sell", u"1", u"sell", u"---", rgb(u"8286463"), std::nullopt, u""},
        {u"ladder sell", u"77", u"sell", u"---", rgb(u"622839"), boldItalic, u"Arial"},
        {u"part of an entry", u"123", u"sell", u"---", rgb(u"8286463"), std::nullopt, u""},
        {u"ladder sell in profit", u"77", u"sell", u"0.1 (+2%)", rgb(u"2601756"), colours::FontStyle{},
         u"Times New Roman"},
        {u"buy in profit", u"1", u"buy", u"+", rgb(u"2601756"), colours::FontStyle{}, u"Times New Roman"},
    };
    const og::LookSettings settings = og::LookSettings::read(S(u"EXMO"));
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.what).toStdString());
        og::Row row;
        row[og::OrderId] = S(c.id);
        row[og::TypeOrder] = S(c.type);
        row[og::StopLoss] = S(c.stopLoss);
        const og::RowLook look = og::rowLook(row, settings);
        EXPECT_EQ(look.rgb, c.rgb);
        EXPECT_EQ(look.style, c.style);
        EXPECT_EQ(look.face, S(c.face));
    }

    // Switched off, neither own colour applies; a colour that is no number draws in its default.
    SetConfValue(S(u"core"), S(u"OrderSellShortColorEnable"), S(u"false"));
    SetConfValue(S(u"core"), S(u"TrailingStopPlusColorEnable"), S(u"false"));
    SetConfValue(S(u"core"), S(u"LogColorSellEXMO"), S(u"red"));
    // Order 77 with a plus would qualify for both switched-off colours. What is left is the sell
    // colour of EXMO, whose stored "red" cannot be read, so 8286463 is used.
    og::Row row;
    row[og::OrderId] = S(u"77");
    row[og::TypeOrder] = S(u"sell");
    row[og::StopLoss] = S(u"+");
    EXPECT_EQ(og::rowLook(row, og::LookSettings::read(S(u"EXMO"))).rgb, rgb(u"8286463"));
    HomeForm.SLOrderActiveShort.set({});
}

TEST_F(OpenOrdersGrid, WorkGridHeaderAndColumnWidths)
{
    // Three old rows, so that a count of 2 proves they gave way to the header and one blank row.
    HomeForm.SG.setRows({{S(u"a")}, {S(u"b")}, {S(u"c")}});
    for (const char16_t* view : {u"true", u"false"}) {
        SetConfValue(S(u"core"), S(u"KomissiyaBirzaStopLossViewEnabled"), S(view));
        og::OpenOrdersGridHeader();
        ASSERT_EQ(HomeForm.SG.rowCount(), 2);
        const OpenOrdersWorkTable::Row header = HomeForm.SG.row(0);
        EXPECT_EQ(QStringList(header.begin(), header.end()).join(u'|'),
                  S(u"Ордер ID|Дата/Время|Пара|Операция|Цена|Количество|Сумма|%1|TrailingStop")
                      .arg(S(view) == u"true" ? S(u"StopLoss + профит") : S(u"StopLoss")));
        EXPECT_EQ(HomeForm.SG.row(1), OpenOrdersWorkTable::Row{});
    }
    HomeForm.SG.setRows({});

    // Widths are cut down to whole pixels, not stretched to fill the grid: these nine add up to
    // 991 of 999.
    EXPECT_EQ(og::columnWidths(999, og::HomeFormGridPercents), (QList<int>{89, 119, 89, 69, 109, 109, 129, 159, 119}));
    const QList<int> history = og::columnWidths(1000, og::FormBuyOrderGridPercents);
    EXPECT_EQ(history, (QList<int>{56, 56, 64, 87, 87, 65, 61, 73, 51, 48, 51, 57, 93, 63, 46}));
}

TEST(Colours, StoredColoursAndStyleCodes)
{
    // The stored number keeps red in its lowest byte, the result in its highest: 255 becomes
    // 0xFF0000, and 43122, which is 0x00A872, becomes 72A800.
    EXPECT_EQ(colours::colourRgb(u"255"), 0xFF0000u);
    EXPECT_EQ(colours::colourRgb(u"16711680"), 0x0000FFu);
    // As 32 bits this is 0x80000005, a system colour number and not three colour bytes; swapped
    // like the others it would give 0x050000.
    EXPECT_EQ(colours::colourRgb(u"-2147483643"), 0xFFFFFFu); // the window colour
    EXPECT_EQ(colours::colourHex(u"43122"), S(u"72A800"));
    EXPECT_ANY_THROW(colours::colourRgb(u"red"));
    EXPECT_EQ(colours::exchangeColourDefault(u"KUNA", colours::Side::Buy), u"15757614");
    EXPECT_EQ(colours::exchangeColourDefault(u"OTHER", colours::Side::Sell), u"3495415");
    // Codes are separated by commas, ж for bold and ч for underline; run together as "жк" they are
    // not recognised and give no style.
    EXPECT_EQ(colours::fontStyleOfCode(u"ж,ч"), (colours::FontStyle{.bold = true, .underline = true}));
    EXPECT_EQ(colours::fontStyleOfCode(u"0"), colours::FontStyle{});
    EXPECT_EQ(colours::fontStyleOfCode(u"жк"), std::nullopt);
}

} // namespace
