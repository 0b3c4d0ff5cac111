// Adding deposit to the active short "7" of LTC/BTC by hand (EXMO fake exchange, the bot stopped, pauses instant).
// The short came from the long L1 (1 coin at 100); the pair's ladder coefficient is 2, its fall 2 %, its profit 1 %.

#include "../trading/OrderCreateFixture.h"

#include <gtest/gtest.h>

#include "RecordingUiBridge.h"

#include "positions/shorts/AddDepoShort.h"
#include "positions/shorts/FormAddDepoShort.h"
#include "positions/shorts/ShortLadder.h"
#include "services/Globals.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "trading/ordercreate/OrderCreate.h"

namespace {

using testsupport::S;
using namespace adddeposhort;

#define EXPECT_TEXT(actual, expected) EXPECT_EQ(QString(actual).toStdString(), QString(expected).toStdString())
#define EXPECT_TEXTS(actual, expected)                                                                                 \
    EXPECT_EQ(QStringList(actual).join(u'\n').toStdString(), QStringList(expected).join(u'\n').toStdString())

// ------------------------------------------------------------------ figures without the database

TEST(AddDepoShortFigures, StandardLevelsFollowTheCoefficientWhileTheyFit)
{
    const struct Case
    {
        const char* what;
        double last, k, money;
        QStringList amounts;
        const char* sum;
        const char* next;
    } cases[] = {
        {"worked example", 20, 2, 140, {S(u"40.00000000"), S(u"80.00000000")}, "120.00000000", "160.00000000"},
        {"too little for one", 20, 2, 50, {S(u"40.00000000")}, "40.00000000", "80.00000000"},
        {"a level of nothing ends the list", 0.000000001, 2, 100, {}, "0.00000000", "0.00000000"},
        {"no coefficient never hangs", 20, 0, 100, {}, "0.00000000", "0.00000000"},
        {"a negative coefficient never hangs", 20, -1, 100, {}, "0.00000000", "-20.00000000"},
        {"exactly the money",
         10,
         1,
         30,
         {S(u"10.00000000"), S(u"10.00000000"), S(u"10.00000000")},
         "30.00000000",
         "10.00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Levels levels = standardLevels(c.last, c.k, c.money);
        EXPECT_TEXTS(levels.amounts, c.amounts);
        EXPECT_TEXT(levels.sum, QString::fromUtf8(c.sum));
        EXPECT_TEXT(levels.next, QString::fromUtf8(c.next));
    }
}

TEST(AddDepoShortFigures, ModeOfTheOptions)
{
    EXPECT_EQ(modeOf(false, true, true, true), Mode::Standard);
    EXPECT_EQ(modeOf(true, true, false, false), Mode::Standard); // the one-level page without its box
    EXPECT_EQ(modeOf(true, true, true, false), Mode::OneLevel);
    EXPECT_EQ(modeOf(true, true, true, true), Mode::OneLevelPrice);
    EXPECT_EQ(modeOf(true, false, true, true), Mode::Grid);
}

TEST(AddDepoShortFigures, PreviewQuestionWithAndWithoutTheCurrentAndSwitchPrices)
{
    Preview p{.sell = S(u"97.50000000"), .current = 101, .switchPrice = S(u"96.52500000"), .quote = S(u"BTC")};
    EXPECT_TEXT(previewQuestion(p),
                S(u"Новая цена sell ордера по позиции short будет\r97.50000000 BTC\r\rСнижение составит ↓3% от текущей "
                  u"цены (101 BTC)\r\rНовая цена переключения из short в long будет\r96.52500000 BTC\r\rДобавить "
                  u"депо?"));
    p.switchPrice.reset();
    p.current = 0;
    EXPECT_TEXT(previewQuestion(p),
                S(u"Новая цена sell ордера по позиции short будет\r97.50000000 BTC\r\rДобавить депо?"));
    // A half goes to the even neighbour: 97.5 of 100 is 97.5 % → 98, a fall of 2.
    p.current = 100;
    EXPECT_TRUE(previewQuestion(p).contains(u"↓2% от текущей цены (100 BTC)"));
}

TEST(AddDepoShortFigures, GridChecks)
{
    // An empty deposit in row 2 while row 1 lacks its price reports row 1.
    EXPECT_TEXT(gridGap({{S(u"10"), {}}, {{}, S(u"90")}}), S(u"На уровне 1 не заполнена цена"));
    EXPECT_TEXT(gridGap({{S(u"10"), S(u"90")}, {{}, {}}}), S(u"На уровне 2 не заполнено депо"));
    EXPECT_TEXT(gridGap({{S(u"10"), S(u"90")}}), QString());

    // A sum equal to the deposit is saved, even when typed in parts that do not add up exactly as doubles.
    EXPECT_TEXT(gridSaveRefusal({{S(u"0,1"), S(u"1")}, {S(u"0.2"), S(u"1")}}, 0.3, S(u"BTC")), QString());
    EXPECT_TEXT(gridSaveRefusal({{S(u"60"), S(u"1")}, {{}, S(u"1")}, {S(u"40.5"), S(u"1")}}, 100, S(u"BTC")),
                S(u"Сумма депо всех уровней сетки (100.5 BTC) больше максимально возможного значения 100 BTC"));
    EXPECT_TEXTS(gridLines({{S(u"0,5"), S(u"90,25")}, {S(u"1"), S(u"85")}}),
                 (QStringList{S(u"0.5;90.25"), S(u"1;85")}));
}

// ------------------------------------------------------------------ the command

class AddDepoShort : public OrderCreateTest
{
protected:
    AddDepoShort()
    {
        BotRunning = false;
        http::setInstantWaits(true);
        KomissiyaBirza = 0;
        ProcentFirstTrailingStopValue = 0;
        ActiveBirzaName.set(S(u"EXMO"));
        sql(S(u"update VALUTNAYAPARA set PROCENTSELL='1', SHORTKOEFFICIENT='2', SHORTPROCENTDOWNKURS='2', "
              u"SHORTPROFIT='1', SHORTCOUNTORDERS='5', SHORTDEPO='100'"));
        sql(S(u"update PRICEALLVALUTNAYAPARA set BUY='94', SELL='95'"));
        sql(S(
            u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, ORDERID, "
            u"BIRZA) values ('7', '14.12.2026 10:00:00', 'LTC/BTC', '1', '100', '100', 'L1', 'EXMO')"));
        conf(conf::section::core, conf::key::InfoShortReissued, u"true");
        m_steps.progress = [this](const QString& label, int percent) {
            if (!label.isEmpty())
                m_labels << label + u'|' + QString::number(percent);
        };
        m_steps.working = [this](bool working) { m_events << (working ? S(u"working") : S(u"rest")); };
        m_steps.notice = [this] { m_events << S(u"notice"); };
        m_steps.pairView = [this] { m_events << S(u"pairView"); };
        m_steps.refreshed = [this] { m_events << S(u"refreshed"); };
        m_steps.clearDepo = [this] { m_events << S(u"clearDepo"); };
    }
    ~AddDepoShort() override
    {
        http::setInstantWaits(false);
        CountErrorAPI = 0;
        CountErrorAPIOrder = 0;
        OrderBuyAbortCount = 0;
    }
    // A ladder row; an open one ("Нет") also stands open at the exchange.
    void ladder(const QString& id, const QString& amount, const QString& price, const QString& sell,
                const QString& type = S(u"buy"), const QString& time = S(u"14.12.2026 11:00:00"))
    {
        const double quantity = amount.toDouble() / price.toDouble();
        sql(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, DATETIME, DATETIMELOCAL, VALUTNAYAPARA, QUANTITY, PRICE, "
              u"ORDERSELLS, SELL, TYPEORDER, BIRZA) values ('7', '%1', '%6', '%6', 'LTC/BTC', '%2', '%3', '%4', '%5', "
              u"'%7', 'EXMO')")
                .arg(id, QString::number(quantity, 'f', 8), price, amount, sell, time, type));
        if (sell == u"Нет")
            m_fake->edit([&](testsupport::FakeState& state) {
                testsupport::FakeOrder order;
                order.id = id.toStdString();
                order.pair = "LTC/BTC";
                order.side = type.toStdString();
                order.price = price.toStdString();
                order.quantity = QString::number(quantity, 'f', 8).toStdString();
                order.created = state.serverTime - 60;
                state.orders.push_back(order);
            });
    }
    // The worked example's short: the filled level 20 at 95, the open buy O2 of 40, the sell S1.
    void example()
    {
        ladder(S(u"F1"), S(u"20"), S(u"95"), S(u"Да"));
        ladder(S(u"O2"), S(u"40"), S(u"93"), S(u"Нет"));
        ladder(S(u"S1"), S(u"120"), S(u"101"), S(u"Нет"), S(u"sell"));
    }
    Input input(const QString& depo, const QString& exist = S(u"1000")) const
    {
        Input in;
        in.pair = Pair;
        in.birza = S(u"EXMO");
        in.editorPair = Pair;
        in.existDepo = exist;
        in.depo = depo;
        in.currency = S(u"BTC");
        return in;
    }
    int count(const QString& where)
    {
        return database().scalar(S(u"select count(*) from ORDERBUYSHORT where ") + where).toInt();
    }
    std::size_t cancels(const std::string& id) const
    {
        std::size_t n = 0;
        for (const testsupport::RecordedRequest& r : m_fake->requestsTo("/v1/order_cancel"))
            if (r.body.find("order_id=" + id) != std::string::npos)
                ++n;
        return n;
    }
    QStringList callsStarting(const QString& start) const
    {
        QStringList found;
        for (const QString& call : ui.calls())
            if (call.startsWith(start))
                found << call;
        return found;
    }
    QString lastBox() const
    {
        return callsStarting(S(u"messageBox|")).value(callsStarting(S(u"messageBox|")).size() - 1);
    }
    QStringList buys() const
    {
        QStringList found;
        for (const QString& s : sent())
            if (s.contains(u"|buy|"))
                found << s;
        return found;
    }

    RecordingUiBridge ui;
    Steps m_steps;
    QStringList m_labels;
    QStringList m_events;
};

// The worked example: two levels (40 and 80) from the added 100 and the cancelled open buy's 40, placed one fall
// step apart below the newest filled level; the short's sell and the open buy are cancelled and their rows go.
TEST_F(AddDepoShort, WorkedExamplePlacesTheContinuedLadder)
{
    example();
    ui.queueAnswer(true);

    EXPECT_EQ(addDeposit(input(S(u"100")), m_steps), Outcome::Placed) << logLines().join(u'\n').toStdString();

    EXPECT_TEXTS(callsStarting(S(u"askYesNo|")),
                 QStringList{S(u"askYesNo|Уточнение|Будет выставлено\r\rОрдеров: 2\rНа сумму: 120.00000000 BTC\r"
                               u"Отменено ордеров и добавлено их депо: 1\r\rВыставить ордера?")});
    EXPECT_EQ(OrderBuyAbortCount.load(), 1);
    EXPECT_EQ(cancels("O2"), 1u);
    EXPECT_EQ(cancels("S1"), 1u);
    const QStringList placed = buys();
    ASSERT_EQ(placed.size(), 2) << sent().join(u'\n').toStdString();
    EXPECT_TRUE(placed[0].endsWith(u"|93.100000")) << placed[0].toStdString();
    EXPECT_TRUE(placed[1].endsWith(u"|91.238000")) << placed[1].toStdString();
    EXPECT_TEXT(FormAddDepoShort.PriceShortBuy.get(), S(u"91.238000")); // as the placement sent it
    EXPECT_EQ(count(S(u"ORDERID in ('O2', 'S1')")), 0);
    EXPECT_EQ(count(S(u"IDSHORT='7' AND TYPEORDER='buy' AND SELL='Нет'")), 2);
    EXPECT_EQ(count(S(u"ORDERID='F1'")), 1);
    EXPECT_TEXTS(m_labels, (QStringList{S(u"Отмена ордера \"buy\"|100"), S(u"Выставление ордера \"buy\"|0"),
                                        S(u"Выставление ордера \"buy\"|100"), S(u"Обновление открытых ордеров|100"),
                                        S(u"Обновление баланса|100"), S(u"Выполнено|100")}));
    EXPECT_TEXTS(m_events, (QStringList{S(u"notice"), S(u"working"), S(u"pairView"), S(u"refreshed"), S(u"rest"),
                                        S(u"clearDepo")}));
    EXPECT_TEXT(lastBox(),
                S(u"messageBox|Успех|Ордера успешно выставлены.\r\rДля пересчета ордера sell - запустите бот"));
    EXPECT_EQ(linesWith(S(u"Ручное обновление. Добавление ордера short по валютной паре LTC/BTC. Выбран параметр: "
                          u"стандарное добавление (рассчет по формуле с фикс. кол-вом ордеров в зависимости от депо)"))
                  .size(),
              1u);
}

// With 10 the money yields only the level that replaces the open buy: refused, nothing touched.
TEST_F(AddDepoShort, TooLittleDepositNamesTheNextLevel)
{
    example();
    EXPECT_EQ(addDeposit(input(S(u"10")), m_steps), Outcome::Refused);
    EXPECT_TEXT(lastBox(),
                S(u"messageBox|Ошибка|Депо недостаточно для выставления\r\rНеобходимо минимум 80.00000000 BTC"));
    EXPECT_TRUE(m_fake->requestsTo("/v1/order_cancel").empty());
    EXPECT_TRUE(m_events.isEmpty());
}

// The input checks: what is refused and what passes on to the confirmation (answered No here).
TEST_F(AddDepoShort, InputChecks)
{
    example();
    const struct Case
    {
        const char* what;
        QString depo, exist;
        Outcome outcome;
        QString box; // the last box or question
    } cases[] = {
        {"empty deposit: silent", {}, S(u"1000"), Outcome::Refused, {}},
        {"no free deposit", S(u"5"), S(u"0"), Outcome::Refused,
         S(u"messageBox|Ошибка|Отсутствует свободное депо по BTC")},
        {"above the free deposit", S(u"1000.5"), S(u"1000"), Outcome::Refused,
         S(u"messageBox|Ошибка добавления|Максимум можно добавить 1000 BTC")},
        {"equal to the free deposit", S(u"100"), S(u"100"), Outcome::Declined,
         S(u"askYesNo|Уточнение|Будет выставлено\r\rОрдеров: 2\rНа сумму: 120.00000000 BTC\r"
           u"Отменено ордеров и добавлено их депо: 1\r\rВыставить ордера?")},
        {"decimal comma", S(u"100,0"), S(u"100.0"), Outcome::Declined,
         S(u"askYesNo|Уточнение|Будет выставлено\r\rОрдеров: 2\rНа сумму: 120.00000000 BTC\r"
           u"Отменено ордеров и добавлено их депо: 1\r\rВыставить ордера?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        OrderBuyAbortCount = 99;
        EXPECT_EQ(addDeposit(input(c.depo, c.exist), m_steps), c.outcome);
        const QStringList boxes = callsStarting(S(u"messageBox|")) + callsStarting(S(u"askYesNo|"));
        EXPECT_TEXT(boxes.value(boxes.size() - 1), c.box);
        // Refused before anything is read.
        if (c.outcome == Outcome::Refused) {
            EXPECT_EQ(OrderBuyAbortCount.load(), 99);
        }
    }
    EXPECT_TRUE(m_fake->requestsTo("/v1/order_cancel").empty());
    EXPECT_TRUE(buys().isEmpty());
}

// A short without a filled level starts from level 0 of its ladder times K, at the long's price lowered by the fall;
// a short without a sell order sends no cancel at all.
TEST_F(AddDepoShort, WithoutAFilledLevelTheLadderStartsFromLevelZero)
{
    QString level;
    GetShortSetkaOrderValue(0, 5, S(u"2"), S(u"100"), S(u"100"), S(u"100"), S(u"2.000"), S(u"1"), Pair, S(u"7"),
                            S(u"кол-во фиата"), S(u"EXMO"), true, level);
    const double zero = level.section(u'(', 1).section(u')', 0, 0).toDouble();
    ASSERT_GT(zero, 0) << level.toStdString();
    // The market above the new level, so that the buy goes out at its own price.
    sql(S(u"update PRICEALLVALUTNAYAPARA set BUY='99', SELL='100'"));
    ui.queueAnswer(true);

    EXPECT_EQ(addDeposit(input(QString::number(zero * 2, 'f', 8)), m_steps), Outcome::Placed)
        << logLines().join(u'\n').toStdString();

    EXPECT_TRUE(m_fake->requestsTo("/v1/order_cancel").empty());
    const QStringList placed = buys();
    ASSERT_EQ(placed.size(), 1);
    EXPECT_TRUE(placed[0].endsWith(u"|98.000000")) << placed[0].toStdString();
    EXPECT_TEXT(lastBox(), S(u"messageBox|Успех|Ордер упешно выставлен.\r\rДля пересчета ордера sell - запустите бот"));
}

// The custom grid with an open buy: the buy is cancelled, only the grid's levels go out at its prices, and the
// confirmation shows the typed deposit with the cancelled money.
TEST_F(AddDepoShort, GridModeCancelsOpenBuysAndPlacesOnlyItsLevels)
{
    example();
    Input in = input(S(u"50"));
    in.mode = Mode::Grid;
    in.grid = QStringList{S(u"30;90"), S(u"20;85.5")};
    ui.queueAnswer(true);

    EXPECT_EQ(addDeposit(in, m_steps), Outcome::Placed) << logLines().join(u'\n').toStdString();

    EXPECT_TEXTS(callsStarting(S(u"askYesNo|")),
                 QStringList{S(u"askYesNo|Уточнение|Будет выставлено\r\rОрдеров: 2\rНа сумму: 90.00000000 BTC\r"
                               u"Отменено ордеров и добавлено их депо: 1\r\rВыставить ордера?")});
    EXPECT_EQ(cancels("O2"), 1u);
    const QStringList placed = buys();
    ASSERT_EQ(placed.size(), 2);
    EXPECT_TRUE(placed[0].endsWith(u"|90.000000")) << placed[0].toStdString();
    EXPECT_TRUE(placed[1].endsWith(u"|85.5")) << placed[1].toStdString();

    // Without a saved grid the mode refuses.
    ui.clear();
    in.grid.reset();
    EXPECT_EQ(addDeposit(in, m_steps), Outcome::Refused);
    EXPECT_TEXT(lastBox(), S(u"messageBox|Ошибка добавления|Не настроена произвольная сетка"));
}

// One level at the next price with the sell-price preview; No ends the command before anything is sent, Yes places
// the one buy.
TEST_F(AddDepoShort, OneLevelPreviewAsksFirst)
{
    example();
    Input in = input(S(u"100"));
    in.mode = Mode::OneLevel;
    in.showSellPrice = true;
    ui.queueAnswer(false);

    EXPECT_EQ(addDeposit(in, m_steps), Outcome::Declined);

    const QStringList asked = callsStarting(S(u"askYesNo|"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(u"askYesNo|Уточнение|Новая цена sell ордера по позиции short будет\r"));
    EXPECT_TRUE(asked[0].contains(u"% от текущей цены (101 BTC)\r\rДобавить депо?")) << asked[0].toStdString();
    EXPECT_TEXT(FormAddDepoShort.PriceShortBuy.get(), S(u"93.10000000"));
    EXPECT_TRUE(m_fake->requestsTo("/v1/order_cancel").empty());

    // Yes: one buy of the added and the cancelled money at the next price.
    ui.clear();
    ui.queueAnswer(true);
    ui.queueAnswer(true);
    EXPECT_EQ(addDeposit(in, m_steps), Outcome::Placed) << logLines().join(u'\n').toStdString();
    EXPECT_TRUE(callsStarting(S(u"askYesNo|"))
                    .last()
                    .contains(u"На сумму : 140.00000000 BTC\rОтменено ордеров и "
                              u"добавлено их депо: 1\r\rВыставить ордер?"));
    const QStringList placed = buys();
    ASSERT_EQ(placed.size(), 1);
    EXPECT_TRUE(placed[0].endsWith(u"|93.100000")) << placed[0].toStdString();
    EXPECT_TEXT(lastBox(), S(u"messageBox|Успех|Ордер упешно выставлен.\r\rДля пересчета ордера sell - запустите бот"));

    // The own price without a price typed.
    in.mode = Mode::OneLevelPrice;
    ui.clear();
    EXPECT_EQ(addDeposit(in, m_steps), Outcome::Refused);
    EXPECT_TEXT(lastBox(), S(u"messageBox|Ошибка добавления|Не установлена произвольная цена"));
}

// The notice shows only while its setting says "true".
TEST_F(AddDepoShort, NoticeFollowsItsSetting)
{
    example();
    conf(conf::section::core, conf::key::InfoShortReissued, u"false");
    EXPECT_EQ(addDeposit(input(S(u"100")), m_steps), Outcome::Declined);
    EXPECT_FALSE(m_events.contains(S(u"notice")));
}

// The short's sell order cannot be cancelled: nothing is placed, its row stays, the box names it and the answer.
TEST_F(AddDepoShort, SellCancelRefusedPlacesNothing)
{
    example();
    m_fake->edit([](testsupport::FakeState& state) { state.refusedCancels = {"S1"}; });
    ui.queueAnswer(true);

    EXPECT_EQ(addDeposit(input(S(u"100")), m_steps), Outcome::Failed);

    EXPECT_TRUE(buys().isEmpty());
    EXPECT_EQ(count(S(u"ORDERID='S1'")), 1);
    EXPECT_EQ(count(S(u"ORDERID='O2'")), 0); // what was cancelled stays cancelled
    EXPECT_TRUE(lastBox().startsWith(u"messageBox|Ошибка|Не удалось отменить ордер \"sell\" S1 по позиции short.\r"
                                     u"Ордера \"buy\" не выставлены.\r\rОтвет биржи: "))
        << lastBox().toStdString();
    EXPECT_EQ(m_events.last(), S(u"rest"));
}

// A ladder buy whose cancel tries all gave up keeps its row; the command goes on.
TEST_F(AddDepoShort, LadderCancelGivenUpKeepsItsRow)
{
    example();
    m_fake->failNext("/v1/order_cancel", 10, {testsupport::FakeFault::Kind::Status, 502, "bad", {}});
    ui.queueAnswer(true);

    addDeposit(input(S(u"100")), m_steps);

    EXPECT_EQ(count(S(u"ORDERID='O2'")), 1);
    EXPECT_EQ(count(S(u"ORDERID='S1'")), 0);
    EXPECT_EQ(buys().size(), 2);
}

// Two of three placements failing for good: the success text with the count of what was placed; none placed: the
// error box with the exchange's last answer.
TEST_F(AddDepoShort, PlacementsFailingForGoodAreReported)
{
    ladder(S(u"F1"), S(u"20"), S(u"95"), S(u"Да"));
    m_fake->failNext("/v1/order_create", 20, {testsupport::FakeFault::Kind::Status, 502, "bad", {}});
    ui.queueAnswer(true);

    EXPECT_EQ(addDeposit(input(S(u"280")), m_steps), Outcome::PartlyPlaced);

    EXPECT_EQ(buys().size(), 21);
    EXPECT_EQ(
        callsStarting(S(u"messageBox|Ошибка API|ОШИБКА API! Отправка повторного запроса. Ответ сервера: ")).size(), 20);
    EXPECT_TEXT(lastBox(), S(u"messageBox|Успех|Ордера успешно выставлены.\r\rДля пересчета ордера sell - запустите "
                             u"бот\r\rВыставлено ордеров: 1 из 3"));
    EXPECT_EQ(CountErrorAPIOrder.load(), 0);

    ui.clear();
    m_fake->failNext("/v1/order_create", 10, {testsupport::FakeFault::Kind::Status, 502, "bad", {}});
    ui.queueAnswer(true);
    Input one = input(S(u"5"));
    one.mode = Mode::OneLevelPrice;
    one.ownPrice = S(u"80");
    EXPECT_EQ(addDeposit(one, m_steps), Outcome::NonePlaced);
    EXPECT_TRUE(lastBox().startsWith(u"messageBox|Ошибка|Ордера \"buy\" не выставлены.\r\rОшибка API: "))
        << lastBox().toStdString();
}

} // namespace
