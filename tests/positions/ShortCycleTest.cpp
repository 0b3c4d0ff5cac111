// The cycle of an active short against the fake exchange: the step code, the ladder walk with its requests and
// lines, the booking of filled levels, the cancel of the take-profit sell and of the ladder, and the switch into a
// long.

#include "ShortFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "LogAssert.h"
#include "TextLiteral.h"

#include "positions/Announcement.h"
#include "positions/shorts/ShortCycle.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/Echo.h"
#include "services/http/InternetCheck.h"
#include "services/http/Waits.h"
#include "services/views/PriceBoard.h"

namespace {

using testsupport::ExchangeDialect;
using testsupport::S;
using namespace positions;

// Base of the tests here: the constructor writes the active short's row, so a test body starts
// with a short in place and adds its own ladder rows and exchange orders. The row exists before a
// body can call useExchange, which is why one test afterwards corrects BIRZA by hand and another
// deletes the row and writes it again.
class ShortCycle : public ShortFixture
{
protected:
    ShortCycle() { shortRow(); }
};

// ------------------------------------------------------------------ the take-profit sell's cancel

TEST_F(ShortCycle, ReexaminationCancelsTheSellAndInRecalculationModeDeletesItsRow)
{
    // Both modes run on the same id 401. The first pass leaves the order cancelled on the
    // exchange, so the ladder table and the fake's orders are emptied before each pass and the
    // second one again finds an open order.
    for (const bool switchToLong : {false, true}) {
        SCOPED_TRACE(switchToLong);
        sql(S(u"delete from ORDERBUYSHORT"));
        m_fake->edit([](testsupport::FakeState& state) { state.orders.clear(); });
        ladder(S(u"401"), S(u"sell"), S(u"110"), S(u"01.03.2026 11:00:00"));
        fakeOrder("401", "sell", "open", "1", "110");
        // Read before the call, because recalculation mode deletes the row that these figures
        // describe.
        const QString figures = shortFigures(S(u"401"), S(u"sell"));
        ASSERT_FALSE(figures.isEmpty());
        mark();
        m_fake->clearRequests();
        EXPECT_TRUE(ShortOrderSellReexamination(S(u"401"), Pair, m_birza, switchToLong));
        EXPECT_EQ(cancelRequests(), 1u);
        // An accepted cancel is final: the order's state is not asked afterwards. The next test
        // shows the request that a refused cancel costs.
        EXPECT_EQ(statusRequests(), 0u);
        EXPECT_EQ(ladderRows(), switchToLong ? 1 : 0);
        const QString line =
            switchToLong
                ? S(u"Ордер на продажу 401") + figures + S(u" отменен, переключение ордера short в ордер long")
                : S(u"Ордер на продажу 401") + figures +
                      S(u" отменен, будет выполнен пересчет цены продажи с учетом нового уровня (ордера)");
        // Comparing the whole list also proves that the cancel logs nothing besides this line.
        EXPECT_EQ(newLines(), QStringList{line});
    }
}

TEST_F(ShortCycle, ReexaminationOfAnOrderAlreadyCancelledCountsItCancelled)
{
    ladder(S(u"402"), S(u"sell"), S(u"110"), S(u"01.03.2026 11:00:00"));
    // The exchange already holds the order as cancelled, so the cancel request is refused and the
    // result depends on the state asked for next.
    fakeOrder("402", "sell", "cancelled", "1", "110");
    EXPECT_TRUE(ShortOrderSellReexamination(S(u"402"), Pair, m_birza, false));
    EXPECT_EQ(statusRequests(), 1u) << "the refused cancel is checked by the order's state";
    // From there the path is the same as after an accepted cancel: true is returned and
    // recalculation mode deletes the row.
    EXPECT_EQ(ladderRows(), 0);
}

TEST_F(ShortCycle, ReexaminationThatCannotCancelKeepsTheRowAndLogsTheAnswer)
{
    // On EXMO an open order without trades answers its state like a cancelled one; Binance tells them apart.
    useExchange(ExchangeDialect::Binance);
    // The fixture wrote the short's row before the exchange was changed, so its BIRZA is brought
    // in line with the dialect in use.
    sql(S(u"update ORDERSSHORTCURRENT set BIRZA='BINANCE'"));
    ladder(S(u"403"), S(u"sell"), S(u"110"), S(u"01.03.2026 11:00:00"));
    fakeOrder("403", "sell", "open", "1", "110");
    // The order stays open while its cancel is refused, so the state check cannot rescue it as it
    // did for 402.
    refuseCancel("403");
    mark();
    EXPECT_FALSE(ShortOrderSellReexamination(S(u"403"), Pair, m_birza, false));
    // The sell is still live on the exchange, so its row has to survive the false answer.
    EXPECT_EQ(ladderRows(), 1);
    // Other lines may accompany the error, so just the matching ones are counted. The ASSERT below
    // keeps first() from being called on an empty list.
    const QStringList lines = newLines().filter(S(u"не удалось отменить"));
    ASSERT_EQ(lines.size(), 1) << newLines().join(u'\n').toStdString();
    EXPECT_TRUE(lines.first().startsWith(S(u"ОШИБКА! не удалось отменить ордер 403")));
    EXPECT_TRUE(lines.first().contains(u"ОШИБКА", Qt::CaseSensitive)) << lines.first().toStdString();
}

TEST_F(ShortCycle, ReexaminationGivesWayToAStopOrAManualAction)
{
    ladder(S(u"404"), S(u"sell"), S(u"110"), S(u"01.03.2026 11:00:00"));
    fakeOrder("404", "sell", "open", "1", "110");
    // Each pass isolates one reason. With manual false the bot is stopped and no manual sell is
    // on; with manual true the bot runs and MarketSellEnabled alone makes the function give way.
    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual);
        BotRunning = manual;
        HomeForm.MarketSellEnabled = manual;
        EXPECT_FALSE(ShortOrderSellReexamination(S(u"404"), Pair, m_birza, false));
    }
    EXPECT_EQ(cancelRequests(), 0u);
    EXPECT_EQ(ladderRows(), 1);
}

// An echo that fails with an error; the bot is stopped at the given failure (0: never), and from `answerAt` on it
// is answered.
class FailingEcho final : public http::Echo
{
public:
    // The counter is a reference to the test's variable, so it goes on counting even if the
    // factory builds a new echo for each attempt. A count kept in the object would then start over
    // and might not reach a limit of 3.
    FailingEcho(int& sends, int stopAt, int answerAt) : m_sends(sends), m_stopAt(stopAt), m_answerAt(answerAt) {}
    http::EchoResult send(std::chrono::milliseconds) override
    {
        ++m_sends;
        // With answerAt 3, sends 1 and 2 fail and send 3 and later ones are answered. A value of 0
        // switches answering off.
        if (m_answerAt > 0 && m_sends >= m_answerAt)
            return {http::EchoReply::Answered, http::FailureKind::None, {}};
        // The send that stops the bot still reports a failure, so the waiting code has to notice
        // BotRunning itself. The counter is at least 1 here, so a stopAt of 0 matches no send.
        if (m_sends == m_stopAt)
            BotRunning = false;
        return {http::EchoReply::Failed, http::FailureKind::Other, S(u"сеть недоступна")};
    }

private:
    int& m_sends;
    int m_stopAt;
    int m_answerAt;
};

TEST_F(ShortCycle, ReexaminationWaitsForTheInternetUntilTheBotStops)
{
    ladder(S(u"405"), S(u"sell"), S(u"110"), S(u"01.03.2026 11:00:00"));
    fakeOrder("405", "sell", "open", "1", "110");
    conf(u"core", u"checkinternet", u"true");
    const struct Case
    {
        const char* what;
        int stopAt;
        int answerAt;
        bool cancelled;
    } cases[] = {
        {"offline until Stop: false, nothing sent", 3, 0, false},
        {"online again: the cancel goes out", 0, 3, true},
    };
    // The order of the cases matters: the offline one sends nothing and leaves 405 open, then the
    // online one cancels it. Turned round, the offline case would start with one cancel already
    // counted, since the requests are not cleared in between.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The offline case ends with the bot stopped, so it is started again for the next one.
        BotRunning = true;
        int sends = 0;
        // The factory holds sends and c by reference, and both live for one pass. It is therefore
        // removed at the end of the pass, before they go out of scope.
        http::setEchoFactory([&](const QString&) { return std::make_unique<FailingEcho>(sends, c.stopAt, c.answerAt); });
        mark();
        EXPECT_EQ(ShortOrderSellReexamination(S(u"405"), Pair, m_birza, true), c.cancelled);
        EXPECT_EQ(cancelRequests(), c.cancelled ? 1u : 0u);
        EXPECT_FALSE(newLines().filter(S(u"ОШИБКА! Отправка повторного запроса. Ответ сервера: ")).isEmpty());
        http::setEchoFactory({});
    }
}

// ------------------------------------------------------------------ the ladder's cancel

TEST_F(ShortCycle, DisableCancelsEveryOpenLadderBuyAndDeletesItsRow)
{
    // The walk has to tell 502, still open, from 503, already cancelled. On EXMO the states of
    // these two would look alike, as neither has trades.
    useExchange(ExchangeDialect::Binance);
    ladder(S(u"501"), S(u"buy"), S(u"90"), S(u"01.03.2026 11:00:00"));
    ladder(S(u"502"), S(u"buy"), S(u"80"), S(u"01.03.2026 12:00:00"));
    ladder(S(u"503"), S(u"buy"), S(u"70"), S(u"01.03.2026 13:00:00"));
    // The last argument books the level, giving it SELL "Да". The walk must pass it over although
    // it is the oldest buy.
    ladder(S(u"500"), S(u"buy"), S(u"95"), S(u"01.03.2026 10:30:00"), true);
    fakeOrder("501", "buy", "open", "1", "90");
    fakeOrder("502", "buy", "open", "1", "80");
    fakeOrder("503", "buy", "cancelled", "1", "70");
    // With this the walk meets three outcomes: 501 is cancelled, 502 is refused and still open,
    // 503 is refused but found cancelled.
    refuseCancel("502");
    // Taken while the rows exist. 502 needs no figures, as a refused cancel logs no such line.
    const QString figures501 = shortFigures(S(u"501"), S(u"buy"));
    const QString figures503 = shortFigures(S(u"503"), S(u"buy"));
    mark();
    http::clearRecordedWaits();
    DisableOrderBuyShort(Pair, IdShort, m_birza);

    EXPECT_EQ(cancelRequests(), 3u) << "the refused cancel goes out once, not resent; the filled level is not touched";
    EXPECT_EQ(ladderRows(S(u"ORDERID='501'")), 0);
    EXPECT_EQ(ladderValue(S(u"SELL"), S(u"502")), S(u"Нет")) << "a refused cancel keeps its row";
    EXPECT_EQ(ladderRows(S(u"ORDERID='503'")), 0) << "an order found cancelled is rescued";
    EXPECT_EQ(ladderValue(S(u"SELL"), S(u"500")), S(u"Да"));
    EXPECT_EQ(newLines().filter(S(u" отменен")), (QStringList{S(u"Ордер 501") + figures501 + S(u" отменен"),
                                       S(u"Ордер 503") + figures503 + S(u" отменен")}));
    int pauses = 0;
    // Other kinds of wait may be recorded too, so PauseApi is picked out. The 3 stands for 501,
    // 502 and 503: the refused cancel pauses as well.
    for (const http::RecordedWait& w : http::recordedWaits())
        pauses += w.kind == http::Wait::PauseApi ? 1 : 0;
    EXPECT_EQ(pauses, 3) << "PauseAPI after each id";
}

TEST_F(ShortCycle, DisableWithoutOpenLadderBuysSaysSo)
{
    // The one level is booked, so nothing is left to cancel, and the function reports that in a
    // single line.
    ladder(S(u"500"), S(u"buy"), S(u"95"), S(u"01.03.2026 10:30:00"), true);
    mark();
    DisableOrderBuyShort(Pair, IdShort, m_birza);
    EXPECT_EQ(cancelRequests(), 0u);
    EXPECT_EQ(newLines(), QStringList{S(u"По валютной паре LTC/BTC в БД отсутствуют ордера \"buy\" по позиции "
                                        u"short(InShortID - 7) для последующей отмены")});
}

TEST_F(ShortCycle, DisableCancelsEvenAfterStopButEndsBeforeAStatusCheck)
{
    ladder(S(u"501"), S(u"buy"), S(u"90"), S(u"01.03.2026 11:00:00"));
    ladder(S(u"502"), S(u"buy"), S(u"80"), S(u"01.03.2026 12:00:00"));
    fakeOrder("501", "buy", "open", "1", "90");
    fakeOrder("502", "buy", "open", "1", "80");
    refuseCancel("501");
    // The stop comes before the call, so the first cancel is sent by a bot already stopped. Its
    // refusal would need a status request, and there the walk ends: 502 gets no cancel although it
    // is open.
    BotRunning = false;
    DisableOrderBuyShort(Pair, IdShort, m_birza);
    EXPECT_EQ(cancelRequests(), 1u) << "the cancel goes out, the refused one is not checked and the walk ends";
    EXPECT_EQ(statusRequests(), 0u);
    EXPECT_EQ(ladderRows(), 2);
}

// ------------------------------------------------------------------ the step code

TEST_F(ShortCycle, StepCodeFollowsTheSellAndTheLadder)
{
    // The codes in these cases: 1 right after activation or for an open sell without buys, 3 for a
    // filled sell, 2 for a missing sell, 0 when a sell and a level are both still open. Activation
    // wins over a filled sell, which is then not even asked about.
    const struct Case
    {
        const char* what;
        bool justActivated;
        const char* sell;           // the take-profit sell's fake status; "" none; "booked" a row with SELL "Да"
        std::vector<const char*> buys; // fake statuses of the open ladder buys, oldest first
        const char16_t* progress;      // LogCurrentOpenOrders
        int code;
        // Counts the sell's request and those for the levels. For three open buys the sell costs
        // one and the first level a second, unless the list read for the progress already shows
        // that level open. The walk ends there, so later levels cost nothing.
        std::size_t statusRequests;
        QStringList progressLines; // the percents logged
    } cases[] = {
        {"just activated: 1 even with a filled sell", true, "filled", {}, u"true", 1, 0, {}},
        {"a filled sell: 3", false, "filled", {"open"}, u"true", 3, 1, {}},
        {"a sell booked filled by an unfinished close: 3 without asking", false, "booked", {"open"}, u"true", 3, 0,
         {}},
        {"no sell and no buys: 2", false, "", {}, u"true", 2, 0, {S(u"100")}},
        {"sell open and no buys: 1, the last line whatever the setting", false, "open", {}, u"false", 1, 1,
         {S(u"100")}},
        // The walk's progress reads the open orders at 0 %: a level they list is open, without a request.
        {"three buys, the first unfilled: only the sell asked", false, "open", {"open", "open", "open"}, u"true", 0,
         1, {S(u"0"), S(u"100")}},
        {"three buys, the first unfilled, progress off: still the closing line", false, "open",
         {"open", "open", "open"}, u"false", 0, 2, {S(u"100")}},
        {"one buy: percent 11, so only the last line", false, "open", {"open"}, u"true", 0, 2, {S(u"100")}},
        {"no sell and an unfilled buy: 2", false, "", {"open"}, u"true", 2, 1, {S(u"100")}},
        {"a partly filled buy still listed is open: the walk ends there", false, "open", {"partly", "open", "open"},
         u"true", 0, 1, {S(u"0"), S(u"100")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUYSHORT"));
        m_fake->edit([](testsupport::FakeState& state) { state.orders.clear(); });
        conf(u"log", u"LogCurrentOpenOrders", c.progress);
        ShortJustActivated = c.justActivated;
        // As a std::string the status is compared by its text below; two const char* would be
        // compared by address.
        const std::string sell = c.sell;
        if (!sell.empty()) {
            // "booked" writes the row as filled and gives the exchange no order, so the 3 has to
            // come from the table alone.
            ladder(S(u"700"), S(u"sell"), S(u"110"), S(u"01.03.2026 10:30:00"), sell == "booked");
            if (sell != "booked")
                fakeOrder("700", "sell", sell, "1", "110");
        }
        int i = 0;
        for (const char* status : c.buys) {
            // Ids, prices and dates follow the index: i = 0 gives 701 at 90 dated 11:00, i = 2
            // gives 703 at 70 dated 13:00. The rising dates keep the levels in the order of the
            // list, oldest first.
            const std::string id = std::to_string(701 + i);
            ladder(QString::fromStdString(id), S(u"buy"), QString::number(90 - i * 10),
                   S(u"01.03.2026 1%1:00:00").arg(i + 1));
            // 0.5 of 1.5 is no fill (a whole 1 would take half a coin as the whole).
            const std::string quantity = std::string(status) == "partly" ? "1.5" : "1";
            sql(S(u"update ORDERBUYSHORT set QUANTITY='%1' where ORDERID='%2'")
                    .arg(QString::fromStdString(quantity), QString::fromStdString(id)));
            fakeOrder(id, "buy", status, quantity, std::to_string(90 - i * 10));
            ++i;
        }
        // The pass's open-order list as the walk finds it: empty until the walk's own progress reads it.
        HomeForm.SG.setRows({});
        // Requests and lines left by the setup or by an earlier case must not enter the counts.
        m_fake->clearRequests();
        mark();
        EXPECT_EQ(ShortOrderBuyOrSell(Pair, IdShort, m_birza), c.code);
        EXPECT_EQ(statusRequests(), c.statusRequests);
        QStringList percents;
        // Cuts the number out of a progress line: section takes what follows the first "| " and
        // chopped drops the last character, so an ending "| 100%" would give 100.
        for (const QString& line : newLines().filter(S(u"Проверка открытых ордеров по позиции short | ")))
            percents << line.section(S(u"| "), 1).chopped(1);
        EXPECT_EQ(percents, c.progressLines);
        // The step code also writes: a sell it finds filled becomes "Да". Right after activation
        // the sell is not asked about and stays "Нет". A case without a sell has no row, and its
        // value reads as an empty string.
        EXPECT_EQ(ladderValue(S(u"SELL"), S(u"700")), sell.empty() ? QString()
                                                      : sell == "filled" && !c.justActivated ? S(u"Да")
                                                      : sell == "booked"                     ? S(u"Да")
                                                                                             : S(u"Нет"));
        EXPECT_TRUE(newLines().filter(S(u"Куплен ордер")).isEmpty());
    }
}

// Rows that are booked or lack an id: the sell and the ladder are each read once, and must count as before.
TEST_F(ShortCycle, BookedSellsAndRowsWithoutAnIdInTheStepCode)
{
    // A row without an id is made in two steps: it is inserted under a temporary id, which is then
    // set to NULL.
    const auto withoutId = [this](const char16_t* id) {
        sql(S(u"update ORDERBUYSHORT set ORDERID=NULL where ORDERID='%1'").arg(QString::fromUtf16(id)));
    };
    const struct Case
    {
        const char* what;
        // Kept as a function because the rows must be written inside the loop, after those of the
        // previous case are deleted.
        std::function<void()> rows;
        int code;
        std::size_t statusRequests;
        QStringList filledIds; // the rows with SELL "Да" afterwards
    } cases[] = {
        {"a booked sell beside an open one: 3 without asking",
         [&] {
             ladder(S(u"699"), S(u"sell"), S(u"110"), S(u"01.03.2026 10:00:00"), true);
             ladder(S(u"700"), S(u"sell"), S(u"110"), S(u"01.03.2026 10:30:00"));
             // This sell is filled on the exchange too, but the booked 699 already decides the
             // code. 700 is not asked about and keeps "Нет", so it is absent from the expected
             // ids.
             fakeOrder("700", "sell", "filled", "1", "110");
         },
         3,
         0,
         {S(u"699")}},
        {"an open sell without an id is no sell: 2 without asking",
         [&] {
             ladder(S(u"700"), S(u"sell"), S(u"110"), S(u"01.03.2026 10:30:00"));
             withoutId(u"700");
         },
         2,
         0,
         {}},
        {"a ladder row without an id shortens the walk to as many rows as have one",
         [&] {
             ladder(S(u"700"), S(u"sell"), S(u"110"), S(u"01.03.2026 10:30:00"));
             fakeOrder("700", "sell", "open", "1", "110");
             // By date the ladder holds this row without an id, then 701, then 702. Two rows have
             // an id, so the walk takes two steps: one is spent on this row, the other books 701.
             // 702 is not reached although it is filled. The two requests are the sell's and
             // 701's.
             ladder(S(u"700x"), S(u"buy"), S(u"95"), S(u"01.03.2026 11:00:00"));
             withoutId(u"700x");
             ladder(S(u"701"), S(u"buy"), S(u"90"), S(u"01.03.2026 12:00:00"));
             fakeOrder("701", "buy", "filled", "1", "90");
             ladder(S(u"702"), S(u"buy"), S(u"80"), S(u"01.03.2026 13:00:00"));
             fakeOrder("702", "buy", "filled", "1", "80");
         },
         2,
         2,
         {S(u"701")}},
    };
    conf(u"log", u"LogCurrentOpenOrders", u"false");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"delete from ORDERBUYSHORT"));
        m_fake->edit([](testsupport::FakeState& state) { state.orders.clear(); });
        c.rows();
        HomeForm.SG.setRows({});
        m_fake->clearRequests();
        EXPECT_EQ(ShortOrderBuyOrSell(Pair, IdShort, m_birza), c.code);
        EXPECT_EQ(statusRequests(), c.statusRequests);
        QStringList filled;
        // An id that the case did not write reads as an empty string and so does not count as
        // filled.
        for (const QString& id : {S(u"699"), S(u"700"), S(u"701"), S(u"702")}) {
            if (ladderValue(S(u"SELL"), id) == S(u"Да"))
                filled << id;
        }
        EXPECT_EQ(filled, c.filledIds);
    }
}

TEST_F(ShortCycle, FilledLevelsAreBookedAndAnnouncedOnceInWalkOrder)
{
    QStringList telegram;
    // The sender keeps the text and answers with an error, which shows both what is sent and what
    // a failed send does: the booking goes on and the reply ends up in the log.
    setAnnouncementSenders({.vk = {}, .telegram = [&](const QString& text) {
                                telegram << text;
                                return S(u"ОШИБКА! telegram недоступен");
                            }});
    sql(S(u"update VALUTNAYAPARA set TELORDERBUY='да'"));
    conf(u"log", u"LogCurrentOpenOrders", u"true");
    ladder(S(u"700"), S(u"sell"), S(u"110"), S(u"01.03.2026 10:30:00"));
    fakeOrder("700", "sell", "open", "1", "110");
    ladder(S(u"701"), S(u"buy"), S(u"95"), S(u"01.03.2026 11:00:00"));
    ladder(S(u"702"), S(u"buy"), S(u"90"), S(u"01.03.2026 12:00:00"));
    ladder(S(u"703"), S(u"buy"), S(u"80"), S(u"01.03.2026 13:00:00"));
    fakeOrder("701", "buy", "filled", "1", "95");
    fakeOrder("702", "buy", "filled", "1", "90");
    fakeOrder("703", "buy", "open", "1", "80");
    const QString f701 = shortFigures(S(u"701"), S(u"buy"));
    const QString f702 = shortFigures(S(u"702"), S(u"buy"));
    mark();
    // Two newly booked levels make the code 2 although the sell is still open; the walk stops at
    // the unfilled 703.
    EXPECT_EQ(ShortOrderBuyOrSell(Pair, IdShort, m_birza), 2);
    EXPECT_EQ(ladderValue(S(u"SELL"), S(u"701")), S(u"Да"));
    EXPECT_EQ(ladderValue(S(u"SELL"), S(u"702")), S(u"Да"));
    EXPECT_EQ(ladderValue(S(u"SELL"), S(u"703")), S(u"Нет"));
    EXPECT_EQ(ladderValue(S(u"SELL"), S(u"700")), S(u"Нет"));
    // Three levels are open at the start, so 2 and then 1 remain. The drop is counted from 100:
    // (100 - 95) / 100 = 5% and (100 - 90) / 100 = 10%.
    EXPECT_EQ(newLines().filter(S(u"Куплен ордер ")),
              (QStringList{S(u"Куплен ордер 701") + f701 +
                               S(u". Осталось уровней(ордеров): 2. С момента активации short цена снизилась на 5%"),
                           S(u"Куплен ордер 702") + f702 +
                               S(u". Осталось уровней(ордеров): 1. С момента активации short цена снизилась на 10%")}));
    ASSERT_EQ(telegram.size(), 2);
    // The message has line breaks where the log line has full stops.
    EXPECT_EQ(telegram.first(), S(u"Куплен ордер 701") + f701 +
                                    S(u"\nОсталось уровней(ордеров): 2\nС момента активации short цена снизилась на 5%"));
    EXPECT_EQ(newLines().filter(S(u"ОШИБКА! telegram недоступен")).size(), 2);
    EXPECT_TRUE(NotificationReply.get().isEmpty()) << "the replies stay with the cycle";
    // The sender refers to the local list, so it has to be removed before the test returns.
    setAnnouncementSenders({});

    mark();
    // 701 and 702 are now "Да" and 703 is still open, so a filled level yields the code 2 for one
    // pass and not again.
    EXPECT_EQ(ShortOrderBuyOrSell(Pair, IdShort, m_birza), 0) << "the next pass finds nothing new";
    EXPECT_TRUE(newLines().filter(S(u"Куплен ордер ")).isEmpty());
}

TEST_F(ShortCycle, FillMarkersOfEachDialect)
{
    for (const ExchangeDialect dialect : {ExchangeDialect::Binance, ExchangeDialect::Yobit}) {
        SCOPED_TRACE(exchangeName(dialect).toStdString());
        useExchange(dialect);
        // The constructor's short was written before this change of exchange, so the short and its
        // ladder are written anew for each dialect.
        sql(S(u"delete from ORDERSSHORTCURRENT"));
        sql(S(u"delete from ORDERBUYSHORT"));
        shortRow();
        ladder(S(u"700"), S(u"sell"), S(u"110"), S(u"01.03.2026 10:30:00"));
        fakeOrder("700", "sell", "open", "1", "110");
        ladder(S(u"701"), S(u"buy"), S(u"95"), S(u"01.03.2026 11:00:00"));
        ladder(S(u"702"), S(u"buy"), S(u"90"), S(u"01.03.2026 12:00:00"));
        // One filled and one open level per dialect: a marker read too loosely would book 702, one
        // read too strictly would miss 701.
        fakeOrder("701", "buy", "filled", "1", "95");
        fakeOrder("702", "buy", "open", "1", "90");
        EXPECT_EQ(ShortOrderBuyOrSell(Pair, IdShort, m_birza), 2);
        EXPECT_EQ(ladderValue(S(u"SELL"), S(u"701")), S(u"Да"));
        EXPECT_EQ(ladderValue(S(u"SELL"), S(u"702")), S(u"Нет"));
        EXPECT_EQ(ladderValue(S(u"SELL"), S(u"700")), S(u"Нет"));
    }
}

TEST_F(ShortCycle, StepCodeIsZeroWhileStoppedOrParked)
{
    ladder(S(u"700"), S(u"sell"), S(u"110"), S(u"01.03.2026 10:30:00"));
    // A filled sell would give 3 in a running cycle, so the 0 below shows that the stop and the
    // manual action are checked before the orders are looked at.
    fakeOrder("700", "sell", "filled", "1", "110");
    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual);
        BotRunning = manual;
        HomeForm.MarketSellEnabled = manual;
        EXPECT_EQ(ShortOrderBuyOrSell(Pair, IdShort, m_birza), 0);
    }
    EXPECT_EQ(statusRequests(), 0u);
    EXPECT_EQ(ladderValue(S(u"SELL"), S(u"700")), S(u"Нет"));
}

// ------------------------------------------------------------------ the switch into a long

class ShortSwitch : public ShortCycle
{
protected:
    // Prepares a short that can switch: trailing on, a first step of 10%, and an open sell at 110
    // known to the ladder, the exchange and OPENORDERS. Without the OPENORDERS row
    // GetShortToLongSwitch refuses, as the last test of this class shows.
    ShortSwitch()
    {
        sql(S(u"update VALUTNAYAPARA set TRAILINGACTIVESHORT='да', TRAILINGSTOPFIRSTPROCENT='10'"));
        ladder(S(u"700"), S(u"sell"), S(u"110"), S(u"01.03.2026 10:30:00"));
        fakeOrder("700", "sell", "open", "1", "110");
        sql(S(u"insert into OPENORDERS (ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER) values ('700', 'LTC/BTC', 'EXMO', "
              u"'sell')"));
    }
    QString label() const { return priceBoard().caption(S(u"lblLTC_BTCshorttolong")); }
    // The switch price is fixed text: 110 less 10% is 99. Changing the sell or the step in the
    // constructor means changing it here too.
    static QString switchLine(const QString& current)
    {
        return S(u"Сработало переключение из short в long по валютной паре LTC/BTC. Цена продажи по бирже %1 BTC, "
                 u"цена переключения 99.00000000 BTC")
            .arg(current);
    }
};

TEST_F(ShortSwitch, SwitchPriceSpreadAndLabel)
{
    // The sell at 110 and a first step of 10%: the switch price is 99.
    const struct Case
    {
        const char* what;
        const char16_t* active;
        const char16_t* buy;
        const char16_t* sell;
        bool answer;
        const char16_t* label;
    } cases[] = {
        {"no trailing for shorts", u"нет", u"99", u"100", false, u"---"},
        {"spread 1.6: too wide", u"да", u"98.4", u"100", false, u"more 1.5%"},
        {"spread 1.5 passes above the switch price", u"да", u"98.5", u"100", true, u"99.000000(100%)"},
        {"below the switch price", u"да", u"94", u"95", false, u"99.000000(96%)"},
    };
    // The spread fits a share of the sell price: (100 - 98.4) / 100 = 1.6% is refused, (100 -
    // 98.5) / 100 = 1.5% is on the limit and passes. The label sets the sell price against 99: 95
    // / 99 = 95.96% shows as 96%, while 100 / 99 shows as 100%, not 101%.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sql(S(u"update VALUTNAYAPARA set TRAILINGACTIVESHORT='%1'").arg(QString::fromUtf16(c.active)));
        prices(QString::fromUtf16(c.buy), QString::fromUtf16(c.sell));
        mark();
        EXPECT_EQ(GetShortToLongSwitch(Pair, m_birza, IdShort), c.answer);
        EXPECT_EQ(label(), QString::fromUtf16(c.label));
        // A refusal shows in the label alone; the log stays empty.
        EXPECT_EQ(newLines(), c.answer ? QStringList{switchLine(S(u"100.00000000"))} : QStringList{});
    }
}

TEST_F(ShortSwitch, ManualMarkSwitchesBelowThePriceAndTheViewKeepsItsState)
{
    // The previous test refuses these same prices, since 95 is below 99, so the switch here comes
    // from the manual mark.
    prices(S(u"94"), S(u"95"));
    sql(S(u"update ORDERSSHORTCURRENT set MANUALSHORTTOLONG='TRUE'"));
    // The mark is set once and both passes switch, so the function leaves it in the table. The
    // view flag has to come back unchanged from either state.
    for (const bool viewOn : {false, true}) {
        SCOPED_TRACE(viewOn);
        LogViewOn = viewOn;
        mark();
        EXPECT_TRUE(GetShortToLongSwitch(Pair, m_birza, IdShort));
        EXPECT_EQ(newLines(), (QStringList{S(u"Ручное обновление. Переключение из short в long по валютной паре LTC/BTC"),
                                           switchLine(S(u"95.00000000"))}));
        EXPECT_EQ(LogViewOn.load(), viewOn);
    }
}

TEST_F(ShortSwitch, StepCodeFourOnlyWhileTheSellIsOpen)
{
    prices(S(u"98.5"), S(u"100"));
    // An open sell without buys gives 1 by itself; the reached switch price turns that into 4.
    EXPECT_EQ(ShortOrderBuyOrSell(Pair, IdShort, m_birza), 4);
    // The exchange's order is replaced by a filled one while the ladder row still says "Нет", so
    // the 3 has to come from the order's state.
    m_fake->edit([](testsupport::FakeState& state) { state.orders.clear(); });
    fakeOrder("700", "sell", "filled", "1", "110");
    EXPECT_EQ(ShortOrderBuyOrSell(Pair, IdShort, m_birza), 3) << "a filled sell wins over the switch";
}

TEST_F(ShortSwitch, NoSwitchWhileTheSellIsNotAmongTheOpenOrders)
{
    prices(S(u"98.5"), S(u"100"));
    // These prices do switch while the row is there, so its absence is the one cause of the
    // refusal.
    sql(S(u"delete from OPENORDERS"));
    EXPECT_FALSE(GetShortToLongSwitch(Pair, m_birza, IdShort));
}

} // namespace
