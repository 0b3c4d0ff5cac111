// How each form of failure report looks when a real accessor fails: which log, which lines, what goes in front of
// them, whether a box is shown. The tables the accessors read are dropped, so every statement fails.

#include <gtest/gtest.h>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/accessors/ApiKeys.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "database/accessors/LimitAccessors.h"
#include "database/accessors/NotificationSwitchAccessors.h"
#include "database/accessors/OrderAccessors.h"
#include "database/accessors/OrderLookupAccessors.h"
#include "database/accessors/PairAccessors.h"
#include "database/accessors/PriceAccessors.h"
#include "database/accessors/PumpAccessors.h"
#include "database/accessors/PumpTableAccessors.h"
#include "database/accessors/ShortAccessors.h"
#include "services/Globals.h"
#include "services/Numbers.h"

#include <QtCore/qfile.h>

#include <functional>

namespace {

using testsupport::DayLog;
using testsupport::dayLogPath;
using testsupport::dayLogTexts;

using testsupport::S;

// A failure writes either both texts, the summary line first and then the detail line, or the
// detail line alone. The detail text ends right before the error message, which comes from the
// failing statement.
const QString Summary = S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе");
const QString Detail = S(u"ВНУТРЕННЯЯ ОШИБКА: ");

// One accessor call and everything it should leave behind. The last two members have defaults, so
// a case that shows no box and touches no cursor ends with its pump lines.
struct ReportCase
{
    const char* form;
    // Held as a function so that the accessor runs inside run(), after the logs and the recorded
    // window calls have been cleared, and not while the table of cases is being built.
    std::function<QString()> call; // the result as text
    // Numbers and booleans give 0 and an empty list joins to empty text, so one comparison serves
    // all result kinds. A default QString equals an empty one, which is why the cases can write {}
    // here.
    QString empty;                 // the empty result of the kind, as text
    QStringList main;              // expected lines: a summary exactly, a detail line by its beginning and tag
    QStringList pump;
    int boxes = 0;
    bool cursor = false; // the cursor is set back to the arrow just before the box
};

// A detail line: its beginning up to the message, and the tag that follows the message.
QString detailTagged(const QString& prefix, const QString& tag)
{
    // The bar separates the two parts that are compared. The error text between them depends on
    // the database, so it is left out of the expectation.
    return prefix + Detail + u'|' + tag;
}

// For the prefix "Pump0_100. " and the routine GetPumpType this gives "Pump0_100. ВНУТРЕННЯЯ
// ОШИБКА: |функция: GetPumpType". The routine is passed as written in the log, since some
// accessors report under the name of another one.
QString detail(const QString& prefix, const char16_t* routine)
{
    return detailTagged(prefix, S(u"функция: ") + S(routine));
}

void expectLines(const QStringList& actual, const QStringList& expected)
{
    testsupport::expectFailureLines(actual, expected);
}

// Gives each test a database without the tables its accessors read, and run() to work through a
// list of cases. The base class is constructed first, so the database already exists when the
// constructor drops the tables.
class AccessorReports : public DatabaseTest
{
protected:
    AccessorReports()
    {
        // A table read by a case but absent from this list would still exist. Its statement would
        // then succeed, and the case would fail for want of log lines, so a new accessor may need
        // its table added here.
        for (const char* table :
             {"PUMP_SETTINGS", "PUMP_SETTINGS0", "PUMP_SETTINGS_VALPAIR", "BINANCE_LIMITS", "VALUTNAYAPARA", "API",
              "PRICEALLVALUTNAYAPARA", "ORDERBUY", "OPENORDERS", "TRASH_ORDERS", "ORDERID_STRING", "ORDERSSHORTCURRENT",
              "ORDERBUYSHORT", "PUMP", "PUMP_BLACKLIST", "ORDERBUYPUMP", "PUMP_NOTIFICATION"})
            database().execute(QStringLiteral("DROP TABLE ") + QString::fromLatin1(table));
        // The flag is global and outlives the fixture. It is set for the whole test and lowered
        // again in the destructor, so later tests do not start with it raised.
        BotRunning.store(true);
    }
    ~AccessorReports() override { BotRunning.store(false); }

    // Each case starts from empty logs and an empty record of window calls, so the expected lists
    // are complete: an extra line in either log fails the case just as a missing one does.
    void run(const std::vector<ReportCase>& cases)
    {
        for (const ReportCase& c : cases) {
            SCOPED_TRACE(c.form);
            // Both logs are removed even if a case expects lines in one of them, because a report
            // that went to the wrong log must be noticed as well.
            QFile::remove(dayLogPath(DayLog::Main));
            QFile::remove(dayLogPath(DayLog::Pump));
            m_ui.clear();
            // The accessor runs here, once per case. The checks below read what this call left in
            // the logs and in the recorded window calls, so they have to follow it.
            EXPECT_EQ(c.call(), c.empty);
            expectLines(dayLogTexts(DayLog::Main), c.main);
            expectLines(dayLogTexts(DayLog::Pump), c.pump);
            EXPECT_EQ(m_ui.count(QStringLiteral("messageBox")), c.boxes);
            EXPECT_EQ(m_ui.count(QStringLiteral("restoreCursor")), c.cursor ? 1 : 0);
            // The size check guards the two index accesses below. With exactly two calls recorded,
            // the first must restore the cursor and the second must show the box; the other order
            // would leave the busy cursor over an open box.
            if (c.cursor && m_ui.calls().size() == 2) {
                EXPECT_EQ(m_ui.calls()[0], S(u"restoreCursor"));
                EXPECT_TRUE(m_ui.calls()[1].startsWith(S(u"messageBox|Ошибка|")));
            }
        }
    }
};

// These names are constants at namespace scope, so the lambdas in the cases can use them with an
// empty capture list.
const QString Ex = QStringLiteral("BINANCE");
const QString Band = QStringLiteral("Pump0_100");

// The expected lines differ in three ways: which log is used, whether a summary comes before the
// detail, and what separates the band name from the text. GetTrailingStopPump puts a blank after
// the band, as in "Pump0_100 ", while GetRostPumpPotok puts a full stop and a blank, as in
// "Pump0_100. ".
TEST_F(AccessorReports, PumpSettings)
{
    // The same accessor may appear twice, with a band and with an empty one. GetTrailingStopPump
    // then moves its report from the pump log to the main log and drops the prefix, whereas
    // GetLimitsTickSizePump stays in the pump log and keeps the separator even without a name.
    run({
        {"plain frame",
         [] { return QString::number(GetPumpEnabled(Ex)); },
         S(u"0"),
         {Summary, detail({}, u"GetPumpEnabled")},
         {}},
        {"band: pump log, blank",
         [] { return GetTrailingStopPump(Ex, S(u"0.01"), Band); },
         {},
         {},
         {Band + u' ' + Summary, detail(Band + u' ', u"GetTrailingStopPump")}},
        {"band on its plain pair",
         [] { return GetTrailingStopPump(Ex, S(u"0.01"), {}); },
         {},
         {Summary, detail({}, u"GetTrailingStopPump")},
         {}},
        {"band: pump detail, blank",
         [] { return GetPumpType(Ex, Band); },
         {},
         {},
         {detail(Band + u' ', u"GetPumpType")}},
        {"band: pump detail, full stop",
         [] { return GetRostPumpPotok(Ex, S(u"0.01"), Band); },
         {},
         {},
         {detail(Band + S(u". "), u"GetRostPumpPotok")}},
        {"band list",
         [] { return GetDepoPumpPotok(Band, Ex, S(u"0.01")).join(u';'); },
         {},
         {},
         {detail(Band + S(u". "), u"GetDepoPumpPotok")}},
        {"band integer",
         [] { return QString::number(GetPumpRazdelenieDepo(Band, Ex, S(u"0.01"))); },
         S(u"0"),
         {},
         {detail(Band + S(u". "), u"GetPumpRazdelenieDepo")}},
        {"second report: main log, then pump log with the name",
         [] { return GetStopLossPump(Ex, S(u"0.01"), Band); },
         {},
         {Summary, detail({}, u"GetStopLossPump")},
         {Band + S(u". ") + Summary, detail(Band + S(u". "), u"GetStopLossPump")}},
        {"second report on another band",
         [] { return GetDeltaPump(Ex, S(u"0.01"), S(u"Pump400_500")); },
         {},
         {Summary, detail({}, u"GetDeltaPump")},
         {S(u"Pump400_500. ") + Summary, detail(S(u"Pump400_500. "), u"GetDeltaPump")}},
        {"second report without a name: pump detail, then main detail",
         [] { return GetPumpGroupRazradnostValPair({}, Ex, S(u"A/B")); },
         {},
         {detail({}, u"GetPumpGroupRazradnostValPair")},
         {detail({}, u"GetPumpGroupRazradnostValPair")}},
        {"the same on a band pair",
         [] { return GetPumpGroupRazradnostValPair(Band, Ex, S(u"A/B")); },
         {},
         {},
         {detail(Band + S(u". "), u"GetPumpGroupRazradnostValPair")}},
        {"separator without a name",
         [] { return QString::number(GetLimitsTickSizePump(S(u"A/B"), Ex, {})); },
         S(u"0"),
         {},
         {detail(S(u". "), u"GetLimitsTickSizePump")}},
        {"separator on a band pair",
         [] { return QString::number(GetLimitsTickSizePump(S(u"A/B"), Ex, Band)); },
         S(u"0"),
         {},
         {detail(Band + S(u". "), u"GetLimitsTickSizePump")}},
        {"list on the plain pair",
         [] { return GetValPairPump(Ex).join(u';'); },
         {},
         {Summary, detail({}, u"GetValPairPump")},
         {}},
    });
}

const QString Pair = QStringLiteral("BTC/USDT");

// Covers accessors of the pair settings, which report to the main log. A borrowed tag means that
// the detail line names a different routine: a failure in GetStopLossProcent is logged as
// GetProcentSell. Anyone searching the log by function name has to know this, and the cases hold
// the tags as they are.
TEST_F(AccessorReports, PairSettings)
{
    // The cases with a trailing 1 expect one message box. They write the detail line without a
    // summary, as the user is told on the screen instead.
    run({
        {"plain frame", [] { return GetProcentSell(Pair, Ex); }, {}, {Summary, detail({}, u"GetProcentSell")}, {}},
        {"window variant that logs",
         [] { return GetProcentSellForm(Pair, Ex); },
         {},
         {Summary, detail({}, u"GetProcentSellForm")},
         {}},
        {"detail only",
         [] { return QString::number(GetFirstSell(Pair, Ex)); },
         S(u"0"),
         {detail({}, u"GetFirstSell")},
         {}},
        {"detail only, decimal text",
         [] { return GetFirstSellPrice(Pair, Ex); },
         {},
         {detail({}, u"GetFirstSellPrice")},
         {}},
        {"message box", [] { return GetStopLossManual(Pair, Ex); }, {}, {detail({}, u"GetStopLossManual")}, {}, 1},
        {"message box on QuerySelect2",
         [] { return GetTrailingStopManual(Pair, Ex); },
         {},
         {detail({}, u"GetTrailingStopManual")},
         {},
         1},
        {"borrowed tag", [] { return GetStopLossProcent(Pair, Ex); }, {}, {Summary, detail({}, u"GetProcentSell")}, {}},
        {"borrowed tag, message box",
         [] { return GetStopLossFiksManual(Pair, Ex); },
         {},
         {detail({}, u"GetProcentSell")},
         {},
         1},
        {"borrowed tag of a price reader",
         [] { return GetTypeStrategy(Pair, Ex); },
         {},
         {Summary, detail({}, u"GetCurrentSellBirza")},
         {}},
        {"integer",
         [] { return QString::number(GetMaxProfitTime(Pair, Ex)); },
         S(u"0"),
         {Summary, detail({}, u"GetMaxProfitTime")},
         {}},
        {"API key", [] { return GetAPIKey(Ex); }, {}, {Summary, detail({}, u"GetAPIKey")}, {}},
    });

    // The pump path of the threshold: both pump readers report, and their empty text is no number.
    EXPECT_THROW(GetTrailingStopPorog(Pair, Ex, true, Band), numbers::NumberFormatError);
    // No case above leaves lines in the pump log, so the three lines here come from the threshold
    // call alone. The order matters: the detail of the first reader, then the summary and detail
    // of the second. The exception arises after both reports, when the empty text is turned into a
    // number.
    expectLines(dayLogTexts(DayLog::Pump), {detail(Band + S(u". "), u"GetPumpGroupRazradnostValPair"),
                                            Band + u' ' + Summary, detail(Band + u' ', u"GetTrailingStopPump")});
}

// Readers of one family do not agree on their log. On a band pair, GetCurrentBuyBirza writes a
// detail line to the pump log and GetCurrentSellBirza writes a summary as well, while
// GetLimitsStepSize goes to the main log without the band name.
TEST_F(AccessorReports, PricesLimitsAndCounts)
{
    // The last two cases fail before any table is involved: FOO and the lower-case exmo are not
    // accepted as exchange names. The failure still goes through the usual report, with the
    // refused name taking the place of the database message.
    run({
        {"band: pump detail, full stop",
         [] { return GetCurrentBuyBirza(Pair, Ex, Band); },
         {},
         {},
         {detail(Band + S(u". "), u"GetCurrentBuyBirza")}},
        {"plain pair of the same",
         [] { return GetCurrentBuyBirza(Pair, Ex); },
         {},
         {Summary, detail({}, u"GetCurrentBuyBirza")},
         {}},
        {"band: pump log, blank",
         [] { return GetCurrentSellBirza(Pair, Ex, Band); },
         {},
         {},
         {Band + u' ' + Summary, detail(Band + u' ', u"GetCurrentSellBirza")}},
        {"message box",
         [] { return GetCurrentBuyBirzaForm(Pair, Ex); },
         {},
         {detail({}, u"GetCurrentBuyBirzaForm")},
         {},
         1},
        {"borrowed tag",
         [] { return GetCurrentBuyBirzaThreadFreezEnableDisable(Pair, Ex); },
         {},
         {Summary, detail({}, u"GetCurrentBuyBirza")},
         {}},
        {"waiting reader", [] { return GetCurrentBuy(Pair, Ex); }, {}, {Summary, detail({}, u"GetCurrentBuy")}, {}},
        {"band report to the main log without the name",
         [] { return QString::number(GetLimitsStepSize(Pair, Ex, Band)); },
         S(u"0"),
         {Summary, detail({}, u"GetLimitsStepSize")},
         {}},
        {"detail only, several statements",
         [] { return QString::number(GetCountAllPriceValPair(Ex)); },
         S(u"0"),
         {detail({}, u"GetCountAllPriceValPair")},
         {}},
        {"window reader that logs",
         [] { return QString::number(GetMinNotional(Pair, Ex)); },
         S(u"0"),
         {Summary, detail({}, u"GetMinNotional")},
         {}},
        {"refused exchange of a count",
         [] { return QString::number(GetCountValutnayaPara(S(u"FOO"))); },
         S(u"0"),
         {Summary, S(u"ВНУТРЕННЯЯ ОШИБКА: Недопустимое имя биржи: FOO|функция: GetCountValutnayaPara")},
         {}},
        {"refused exchange on a band pair",
         [] { return QString::number(GetLimitsStepSize(Pair, S(u"exmo"), Band)); },
         S(u"0"),
         {Summary, detail({}, u"GetLimitsStepSize")},
         {}},
    });
}

// The silent case expects nothing in either log and no box, so its empty result is the sole sign
// of the failure. The other cases report to the main log, two of them under a borrowed tag.
TEST_F(AccessorReports, FreezeDepositAndShortSettings)
{
    run({
        {"silent", [] { return GetAutoFreezBuyTime(Pair, Ex); }, {}, {}, {}},
        {"freeze thread's pair",
         [] { return GetFreezPairTime(Pair, Ex); },
         {},
         {Summary, detail({}, u"GetFreezPairTime")},
         {}},
        {"borrowed tag, window pair",
         [] { return GetNotBuyAfterSellForm(Pair, Ex); },
         {},
         {Summary, detail({}, u"GetNotBuyAfterSell")},
         {}},
        {"borrowed tag, number",
         [] { return QString::number(GetActiveShortDelta(Pair, Ex)); },
         S(u"0"),
         {Summary, detail({}, u"GetTrailingStopActiveShort")},
         {}},
        {"window boolean that logs",
         [] { return QString::number(GetShortEnableForm(Pair, Ex)); },
         S(u"0"),
         {Summary, detail({}, u"GetShortEnableForm")},
         {}},
        {"count",
         [] { return QString::number(GetFreezOFFEnabled(Pair, Ex)); },
         S(u"0"),
         {Summary, detail({}, u"GetFreezOFFEnabled")},
         {}},
        {"window pair chosen by the caller",
         [] { return QString::number(GetShortProcentDownKurs(Pair, Ex, true)); },
         S(u"0"),
         {Summary, detail({}, u"GetShortProcentDownKurs")},
         {}},
    });
}

// The exchange name is checked before a statement is built, and the refusal is reported with the
// name in it. These calls need a look at the query itself, so they do not go through run() and
// clear the pump log on their own.
TEST_F(AccessorReports, RefusedExchangeNameRunsNothingAndIsNamed)
{
    // The names are an empty one, a known one in the wrong case, a known one followed by more
    // text, and an unknown one. Together they show that the whole name must match, letter case
    // included.
    for (const char16_t* name : {u"", u"binance", u"BINANCE_LIMITS where 1=1 --", u"FOO"}) {
        SCOPED_TRACE(S(name).toStdString());
        QFile::remove(dayLogPath(DayLog::Pump));
        // The query keeps its statement text between calls. Clearing it first means that any text
        // found afterwards was set by this call.
        dm().query(TDM::Q::QueryLimitsStepSize).clearSql();
        EXPECT_EQ(GetLimitsTickSizePump(S(u"A/B"), S(name), {}), 0);
        EXPECT_TRUE(dm().query(TDM::Q::QueryLimitsStepSize).sqlText().isEmpty());
        const QStringList pump = dayLogTexts(DayLog::Pump);
        // This has to be an ASSERT, since the next check reads pump[0].
        ASSERT_EQ(pump.size(), 1);
        // The leading full stop is the separator that this accessor writes even when the band name
        // is empty.
        EXPECT_TRUE(pump[0].startsWith(S(u". ВНУТРЕННЯЯ ОШИБКА: Недопустимое имя биржи: ") + S(name)))
            << pump[0].toStdString();
    }
    // A name that picks no pair runs nothing and reports nothing.
    QFile::remove(dayLogPath(DayLog::Pump));
    // FOO is refused in the loop above but leaves no line here, because the unknown band Pump9
    // ends the call before the exchange name is looked at.
    EXPECT_EQ(GetLimitsTickSizePump(S(u"A/B"), S(u"FOO"), S(u"Pump9")), 0);
    EXPECT_TRUE(dayLogTexts(DayLog::Pump).isEmpty());
}

// Two neighbouring readers of the same row differ on a band pair: the stop-loss one writes a
// detail line after "Pump0_100. ", the trailing-stop one a summary and a detail line, each after
// "Pump0_100 ". Code that filters the pump log by prefix has to accept both forms.
TEST_F(AccessorReports, OrderRows)
{
    run({
        {"plain frame",
         [] { return QString::number(GetStopLossCurrentBuy(S(u"1"), Pair, Ex)); },
         S(u"0"),
         {Summary, detail({}, u"GetStopLossCurrentBuy")},
         {}},
        {"band: pump detail, full stop",
         [] { return QString::number(GetStopLossCurrentBuy(S(u"1"), Pair, Ex, Band)); },
         S(u"0"),
         {},
         {detail(Band + S(u". "), u"GetStopLossCurrentBuy")}},
        {"band: pump log, blank",
         [] { return QString::number(GetTrailingStopCurrentBuy(S(u"1"), Pair, Ex, Band)); },
         S(u"0"),
         {},
         {Band + u' ' + Summary, detail(Band + u' ', u"GetTrailingStopCurrentBuy")}},
        {"buy price on a band pair",
         [] { return GetOrderBuyPrice(Pair, S(u"1"), Ex, 1, S(u"Pump400_500")); },
         {},
         {},
         {S(u"Pump400_500 ") + Summary, detail(S(u"Pump400_500 "), u"GetOrderBuyPrice")}},
        {"buy price on its plain pair",
         [] { return GetOrderBuyPrice(Pair, S(u"1"), Ex, 2); },
         {},
         {Summary, detail({}, u"GetOrderBuyPrice")},
         {}},
    });
}

// A band name alone does not decide the log. GetNumberIDBDOfOrderSell is given one, but its window
// flag sends the report to the main log without a prefix. GetIDNumberOpenOrders does the reverse
// and uses the pump log even when no band is given.
TEST_F(AccessorReports, OrderLookups)
{
    // The eight-attempt case expects a single summary and a single detail line, so a failing
    // statement must not be reported once per attempt.
    run({
        {"plain frame", [] { return GetIDBuy(Pair, S(u"1"), Ex); }, {}, {Summary, detail({}, u"GetIDBuy")}, {}},
        {"band: pump log, blank",
         [] { return GetOrderMinSellPrice(S(u"1"), Pair, S(u"long"), Ex, Band); },
         {},
         {},
         {Band + u' ' + Summary, detail(Band + u' ', u"GetOrderMinSellPrice")}},
        {"separator kept with an empty name",
         [] { return GetIDNumberOpenOrders(Pair, S(u"1"), Ex); },
         {},
         {},
         {detail(S(u". "), u"GetIDNumberOpenOrders")}},
        {"the same on a band pair",
         [] { return GetIDNumberOpenOrders(Pair, S(u"1"), Ex, Band); },
         {},
         {},
         {detail(Band + S(u". "), u"GetIDNumberOpenOrders")}},
        {"pump flag: pump detail, full stop",
         [] { return GetIDNumberBuy(Pair, S(u"1"), S(u"1"), Ex, true, Band); },
         {},
         {},
         {detail(Band + S(u". "), u"GetIDNumberBuy")}},
        {"first of eight attempts",
         [] { return GetIDNumberBuy(Pair, S(u"1"), S(u"1"), Ex, false); },
         {},
         {Summary, detail({}, u"GetIDNumberBuy")},
         {}},
        {"window flag: main log",
         [] { return GetNumberIDBDOfOrderSell(Pair, S(u"1"), S(u"long"), Ex, Band, true); },
         {},
         {Summary, detail({}, u"GetNumberIDBDOfOrderSell")},
         {}},
        {"detail only",
         [] { return GetOpenOrdersType(S(u"1"), Pair, Ex); },
         {},
         {detail({}, u"GetOpenOrdersType")},
         {}},
        {"detail only, integer",
         [] { return QString::number(GetLastOrderBuyID()); },
         S(u"0"),
         {detail({}, u"GetLastOrderBuyID")},
         {}},
        {"message box, count",
         [] { return QString::number(GetOrderSellExistManual(S(u"1"), Pair, Ex)); },
         S(u"0"),
         {detail({}, u"GetOrderSellExistManual")},
         {},
         1},
        {"message box after the detail line",
         [] { return GetOrderProcentSellManual(S(u"1"), Pair, Ex); },
         {},
         {detail({}, u"GetOrderProcentSellManual")},
         {},
         1},
        {"list",
         [] { return GetCurrentBirzaOrderSellOpenOrders(Pair, Ex).join(u';'); },
         {},
         {Summary, detail({}, u"GetCurrentBirzaOrderSellOpenOrders")},
         {}},
        {"window pair by row number: main log",
         [] { return QString::number(GetQuantityBuy(Pair, S(u"1"), Ex, true)); },
         S(u"0"),
         {Summary, detail({}, u"GetQuantityBuy")},
         {}},
    });
    // A failed read must not leave this transaction open. It is checked after all the cases, so a
    // transaction that one of them started and did not end would show up here.
    EXPECT_FALSE(dm().transaction(TDM::Tx::TransactionLocalBDQueryManualEditSellOrder).active());
}

TEST_F(AccessorReports, Shorts)
{
    // The two readers that belong to a window name that form in the tag instead of a function, so
    // their log lines cannot be told apart by the tag.
    const QString formTag = S(u"форма: FormAddDepoShort");
    // In the form cases the 1 is the number of boxes and the true asks run() to check the cursor
    // too. GetIdShort gives the same two main log lines with and without a band, so the log does
    // not tell which pair failed.
    run({
        {"plain frame", [] { return GetIdShort(Pair, Ex); }, {}, {Summary, detail({}, u"GetIdShort")}, {}},
        {"band report to the main log without the name",
         [] { return GetIdShort(Pair, Ex, S(u"Pump300_400")); },
         {},
         {Summary, detail({}, u"GetIdShort")},
         {}},
        {"count",
         [] { return QString::number(GetShortOrdersBuyCount(Pair, S(u"1"), S(u"нет"), Ex)); },
         S(u"0"),
         {Summary, detail({}, u"GetShortOrdersBuyCount")},
         {}},
        {"form tag, cursor and box",
         [] { return QString::number(GetShortLastOrderSellsFilledForm(S(u"1"), Pair, Ex)); },
         S(u"0"),
         {detailTagged({}, formTag)},
         {},
         1,
         true},
        {"form tag, cursor and box, text",
         [] { return GetShortLastPriceFilledForm(S(u"1"), Pair, Ex); },
         {},
         {detailTagged({}, formTag)},
         {},
         1,
         true},
        {"pair of an order id",
         [] { return GetValutnayaparaInOrderID(S(u"1"), Ex, S(u"short")); },
         {},
         {Summary, detail({}, u"GetValutnayaparaInOrderID")},
         {}},
    });
}

// On band pairs these accessors write one detail line to the pump log, after a blank or a full
// stop depending on the accessor. GetTimePumpCheck reports there as GetPricePumpMin.
TEST_F(AccessorReports, PumpTables)
{
    // The last case writes the same detail line to both logs, without a summary or prefix.
    // GetCline4CountPump shows that a failed update is reported like a failed read and gives 0.
    run({
        {"plain frame",
         [] { return GetNamePotokOrderPump(Pair, Ex); },
         {},
         {Summary, detail({}, u"GetNamePotokOrderPump")},
         {}},
        {"plain frame, capitalised boolean",
         [] { return QString::number(GetOrderSellISPump(S(u"1"), Pair, Ex)); },
         S(u"0"),
         {Summary, detail({}, u"GetOrderSellISPump")},
         {}},
        {"detail only, list",
         [] { return GetPumpBlackList(Ex).join(u';'); },
         {},
         {detail({}, u"GetPumpBlackList")},
         {}},
        {"detail only, count",
         [] { return QString::number(GetBlackListPumpExist(Pair, Ex)); },
         S(u"0"),
         {detail({}, u"GetBlackListPumpExist")},
         {}},
        {"band: pump detail, blank",
         [] { return GetFindLostQuantityPump(Pair, S(u"1"), Ex, Band); },
         {},
         {},
         {detail(Band + u' ', u"GetFindLostQuantityPump")}},
        {"band: pump detail, blank, dates",
         [] { return GetLastDateBuyPump(Pair, Ex, Band, S(u"sell")); },
         {},
         {},
         {detail(Band + u' ', u"GetLastDateBuyPump")}},
        {"band: pump detail, full stop, update",
         [] { return QString::number(GetCline4CountPump(Pair, Ex, Band, S(u"update"), 1)); },
         S(u"0"),
         {},
         {detail(Band + S(u". "), u"GetCline4CountPump")}},
        {"band: pump detail, full stop, count",
         [] { return QString::number(GetPumpExistTime(Pair, Ex, Band, S(u"05.03.2024 7:08:09"), 1)); },
         S(u"0"),
         {},
         {detail(Band + S(u". "), u"GetPumpExistTime")}},
        {"band: pump detail, full stop, list",
         [] { return GetPumpValPairActive(Band, Ex).join(u';'); },
         {},
         {},
         {detail(Band + S(u". "), u"GetPumpValPairActive")}},
        {"borrowed tag on a band pair",
         [] { return GetTimePumpCheck(Band, Pair, Ex, 1); },
         {},
         {},
         {detail(Band + S(u". "), u"GetPricePumpMin")}},
        {"pump log without a name",
         [] { return GetNamePotokPumpInOrderIDSell(S(u"1"), Pair, Ex); },
         {},
         {},
         {Summary, detail({}, u"GetNamePotokPumpInOrderIDSell")}},
        {"second report: main detail, then pump detail, no name",
         [] { return QString::number(GetPumpValPairTablePUMPCount(Ex)); },
         S(u"0"),
         {detail({}, u"GetPumpValPairTablePUMPCount")},
         {detail({}, u"GetPumpValPairTablePUMPCount")}},
    });
}

// A switch that cannot be read counts as off: each of these calls returns 0, so a database failure
// suppresses the notification instead of sending it.
TEST_F(AccessorReports, NotificationSwitches)
{
    // The gate case expects one summary and one detail line. Had the accessor gone on to another
    // read after the first failure, that read would fail too and add lines of its own.
    run({
        {"plain frame",
         [] { return QString::number(GetTelegramShortDisabled(Pair, Ex)); },
         S(u"0"),
         {Summary, detail({}, u"GetTelegramShortDisabled")},
         {}},
        {"gate: the first read fails, nothing else runs",
         [] { return QString::number(GetVKPricelimit(Pair, Ex)); },
         S(u"0"),
         {Summary, detail({}, u"GetVKPricelimit")},
         {}},
        {"buy switch on a band pair: pump detail, full stop",
         [] { return QString::number(GetTelegramBuyPump(Band, Ex)); },
         S(u"0"),
         {},
         {detail(Band + S(u". "), u"GetTelegramBuyPump")}},
        {"pump switch on its plain pair: pump log, no prefix",
         [] { return QString::number(GetVKStopLossPump(Ex)); },
         S(u"0"),
         {},
         {Summary, detail({}, u"GetVKStopLossPump")}},
        {"pump switch on a band pair: pump log, blank",
         [] { return QString::number(GetTelegramTrailingStopPump(Ex, Band)); },
         S(u"0"),
         {},
         {Band + u' ' + Summary, detail(Band + u' ', u"GetTelegramTrailingStopPump")}},
    });
    // None of the calls above may have put a statement on the update query, so a switch reader
    // that fails must not go on to write anything.
    EXPECT_TRUE(dm().query(TDM::Q::QueryUpdate).sqlText().isEmpty());
}

} // namespace
