// What follows the placed sell of a bought row: the bought-order notification by VK, Telegram and sound, and the
// part of the bought quantity that the fee and the cut to the step leave over, stored as an unsold MINIMAL row.

#include <gtest/gtest.h>

#include "BuyMessages.h"
#include "FailureLines.h"
#include "LogAssert.h"
#include "OrderCreateFixture.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "trading/ordercreate/OrderCreate.h"

namespace {

using testsupport::ExchangeDialect;
using testsupport::S;

// The notice of the bought row B1 of that quantity.
QString notice(const QString& quantity = S(u"0.0123456"))
{
    return S(u"Куплен ордер B1 (%1 LTC по цене 0.02 BTC на сумму 0.00024691 BTC по позиции long)").arg(quantity);
}
const QString RemainderLine = S(u"В БД (ордер меньше лимита) добавлен ордер на покупку ");

class SoldBoughtRow : public OrderCreateTest
{
protected:
    ~SoldBoughtRow() override
    {
        SellBoughtOrder = false;
        OrderCreateOK = false;
    }

    // The bought row B1 on `birza` and the sell of it placed at 0.03.
    void sellBoughtRow(const QString& quantity, const QString& birza = S(u"EXMO"))
    {
        sql(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, QUANTITY, PRICE, TYPEORDER, ORDERSELLS, SELL, "
              u"TYPERECORDS, TYPEPOSITION, BIRZA, PUMP) values ('B1', 'LTC/BTC', '%1', '0.02', 'buy', '0.00024691', "
              u"'Нет', 'ботом', 'long', '%2', 'Нет')")
                .arg(quantity, birza));
        SellBoughtOrder = true;
        ordercreate::Inputs in = order(S(u"sell"), S(u"0.012"), S(u"0.03"));
        in.InNameBirza = birza;
        in.InOrderIDBuy = S(u"B1");
        m_before = logLines().size();
        place(in);
    }
    QStringList lines() const { return logLines().mid(m_before); }
    // Every column of MINIMAL, the times as texts.
    QStringList minimalRows()
    {
        return column(S(u"select ORDERID, cast(DATETIME as varchar(30)), VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, "
                        u"SUMMASELL, cast(DATETIMELOCAL as varchar(30)), SELL, BIRZA from MINIMAL"));
    }

    tradingtest::BuyMessages m_messages;
    qsizetype m_before = 0;
};

TEST_F(SoldBoughtRow, TheNoticeAndTheFeeRemainderFollowTheSell)
{
    struct Case
    {
        const char* what;
        ExchangeDialect dialect;
        const char16_t* quantity; // of the bought row
        const char16_t* fee;
        bool vk; // the pair's switches
        bool telegram;
        QString sound; // [audio_notification] NotificationBuyOrder
        QStringList rows;
        QString remainderText; // "" when no remainder row
        int stepDigits{4};     // of the pair's quantity
    };
    const QString stored = S(u"|2021-02-18 15:51:58.0000|LTC/BTC|");
    const QString now = S(u"|2026-03-05 07:08:09.0000|Нет|");
    const QString remainder = S(u"B1 (0.00003325 LTC по цене 0.02000000 BTC на сумму 0.00000067 BTC по позиции long)");
    const Case cases[] = {
        // 0.0123456 less 0.1 % is 0.0123332544: 0.0123 goes with the sale, 0.0000332544 stays at the buy price.
        {"a remainder",
         ExchangeDialect::Exmo,
         u"0.0123456",
         u"0.1",
         true,
         true,
         tradingtest::BuyMessages::Sound,
         {S(u"B1") + stored + S(u"0.00003325|0.02000000|0.00000067|0,00000067") + now + S(u"EXMO")},
         remainder},
        {"the switches and the sound file decide",
         ExchangeDialect::Exmo,
         u"0.0123456",
         u"0.1",
         false,
         true,
         {},
         {S(u"B1") + stored + S(u"0.00003325|0.02000000|0.00000067|0,00000067") + now + S(u"EXMO")},
         remainder},
        {"exactly nothing left",
         ExchangeDialect::Exmo,
         u"0.0123",
         u"0",
         true,
         true,
         tradingtest::BuyMessages::Sound,
         {},
         {}},
        // 50.20080321 less 0.3 % is 50.05020080037: the sale at eight decimals carries all the row can hold.
        {"less than the eighth decimal left",
         ExchangeDialect::Exmo,
         u"50.20080321",
         u"0.3",
         true,
         true,
         tradingtest::BuyMessages::Sound,
         {},
         {},
         8},
        // YoBit takes the quantity uncut: no remainder whatever the fee.
        {"YoBit", ExchangeDialect::Yobit, u"0.0123456", u"0.1", true, true, tradingtest::BuyMessages::Sound, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.dialect != m_fake->dialect()) {
            switchExchange(c.dialect);
            pairRows(exchangeName(c.dialect));
        }
        const QString birza = exchangeName(c.dialect);
        sql(S(u"delete from ORDERBUY"));
        sql(S(u"delete from MINIMAL"));
        if (c.dialect == ExchangeDialect::Exmo)
            digits(6, c.stepDigits);
        const auto yesNo = [](bool on) { return on ? S(u"да") : S(u"нет"); };
        sql(S(u"update VALUTNAYAPARA set VKORDERBUY = '%1', TELORDERBUY = '%2'").arg(yesNo(c.vk), yesNo(c.telegram)));
        conf(conf::section::audio_notification, conf::key::NotificationBuyOrder, c.sound);
        KomissiyaBirza = numbers::parse(c.fee);
        m_messages.clear();

        sellBoughtRow(QString::fromUtf16(c.quantity), birza);

        ASSERT_TRUE(OrderCreateOK) << lines().join(u'\n').toStdString();
        EXPECT_EQ(minimalRows(), c.rows);
        QStringList messages{notice(QString::fromUtf16(c.quantity))};
        if (!c.remainderText.isEmpty()) {
            messages << RemainderLine + c.remainderText;
            EXPECT_EQ(lines().filter(RemainderLine), QStringList{RemainderLine + c.remainderText});
        } else {
            EXPECT_TRUE(lines().filter(RemainderLine).isEmpty());
        }
        EXPECT_EQ(m_messages.vk, c.vk ? messages : QStringList{}) << m_messages.vk.join(u'\n').toStdString();
        EXPECT_EQ(m_messages.telegram, c.telegram ? messages : QStringList{});
        EXPECT_EQ(m_messages.sounds(), tradingtest::BuyMessages::played(c.sound.isEmpty() ? 0 : int(messages.size())));
    }
}

TEST_F(SoldBoughtRow, AFailingRemainderInsertIsReportedAndStoresNothing)
{
    digits(6, 4);
    KomissiyaBirza = 0.1;
    sql(S(u"update VALUTNAYAPARA set VKORDERBUY = 'да', TELORDERBUY = 'да'"));
    sql(S(u"create exception REFUSED 'refused'"));
    sql(S(u"create trigger REFUSE for MINIMAL before insert as begin exception REFUSED; end"));
    OrderCreateOK = true;

    sellBoughtRow(S(u"0.0123456"));

    const QStringList failure = lines().filter(S(u"ОШИБКА"));
    testsupport::expectFailureLines(
        failure, {S(u"ОШИБКА! Не удалось добавить запись в БД (ордер меньше лимита) о покупке B1 (0.00003325 LTC по "
                    u"цене 0.02000000 BTC на сумму 0.00000067 BTC по позиции long)"),
                  tradingtest::summaryLine({}), tradingtest::detailLine({}, S(u"процедура: OrderCreate"))});
    EXPECT_TRUE(minimalRows().isEmpty());
    // The sell itself stays booked; only the notice went out, and the call ends there unfinished.
    EXPECT_EQ(database().scalar(S(u"select SELL from ORDERBUY where ORDERID = 'B1'")), S(u"Да"));
    EXPECT_EQ(m_messages.vk, QStringList{notice()});
    EXPECT_FALSE(OrderCreateOK);
}

TEST_F(SoldBoughtRow, AFailingMessengerIsLoggedAndTheBookingGoesOn)
{
    digits(6, 4);
    KomissiyaBirza = 0.1;
    sql(S(u"update VALUTNAYAPARA set VKORDERBUY = 'да', TELORDERBUY = 'да'"));
    m_messages.vkRaises = true;
    m_messages.telegramReply = S(u"ОШИБКА Telegram! chat not found");

    sellBoughtRow(S(u"0.0123456"));

    // Both messages, the notice and the remainder, meet the same failures.
    EXPECT_EQ(lines().filter(S(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе")).size(), 2)
        << lines().join(u'\n').toStdString();
    EXPECT_EQ(lines().filter(S(u"ВНУТРЕННЯЯ ОШИБКА: процедура: OrderCreate")).size(), 2);
    EXPECT_EQ(lines().filter(m_messages.telegramReply).size(), 2);
    EXPECT_EQ(m_messages.telegram.size(), 2);
    EXPECT_EQ(minimalRows().size(), 1);
    EXPECT_TRUE(OrderCreateOK);
}

} // namespace
