// Every window command that asks the exchange: against an exchange that does not answer, the failure reads as plain
// Russian; against one that holds the request, a timer keeps firing every 100 ms while it is out and the window
// shows that it is busy.

#include <QAction>
#include <QComboBox>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "FakeExchange.h"
#include "HeldRequest.h"
#include "LogAssert.h"
#include "SellOrderFields.h"
#include "SocksPeers.h"
#include "TempDatabase.h"
#include "TestCertificate.h"
#include "TextLiteral.h"
#include "exchanges/Endpoints.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/Client.h"
#include "services/http/Waits.h"
#include "services/views/MainStatus.h"
#include "services/views/WindowCommand.h"
#include "trading/commands/GridCommands.h"
#include "ui/main/HomeForm.h"
#include "ui/orders/ManualOrderSellForm.h"
#include "ui/orders/OpenOrdersCommands.h"
#include "ui/orders/OpenOrdersGridView.h"
#include "ui/positions/ManualEditSellOrderForm.h"

namespace {

using testsupport::S;
namespace gc = gridcommands;

// One window command: what it opens and clicks, the control that must be greyed meanwhile, and the start of the
// text the user reads at its end (a box or a question).
struct Case
{
    const char* name;
    std::function<QWidget*()> open; // returns the control that shows the window busy
    std::function<void()> act;
    QString expectedStart;
};

class OffGuiRequests : public DatabaseTest
{
protected:
    OffGuiRequests()
    {
        database().execute(S(u"insert into OPENORDERS (ORDERID, DATETIME, VALUTNAYAPARA, TYPEORDER, PRICE, QUANTITY, "
                             u"AMOUNT, STOPLOSS, TRAILINGSTOP, BIRZA) values ('102', '01.02.2026 10:00:00', "
                             u"'LTC/BTC', 'buy', '0.1', '1.5', '0.15', '---', '---', 'EXMO')"));
        database().execute(S(u"insert into ORDERBUY (ORDERID, ORDERIDSELL, IDNUMBER, VALUTNAYAPARA, BIRZA, PRICE, "
                             u"SUMMASELL, SELL) values ('B1', 'S1', 1, 'LTC/BTC', 'EXMO', '0.9', '1', 'Да')"));
    }
    ~OffGuiRequests() override
    {
        MainStatus.set({});
        m_sale.reset();
        ArrayCriptovaluta.set({});
        ViewBalanceStore.set(S(u"LTC"), QString(), QString());
    }

    THomeForm& home()
    {
        if (!m_home) {
            m_home = std::make_unique<THomeForm>();
            m_home->resize(900, 600);
            m_home->GlobalPage->setCurrentWidget(m_home->SheetOpenOrders);
            m_home->openOrdersGrid->LoadOpenOrdersGrid(S(u"EXMO"));
            m_home->show();
        }
        return *m_home;
    }
    TFormManualEditSellOrder& raise()
    {
        if (!m_raise) {
            m_raise = std::make_unique<TFormManualEditSellOrder>();
            m_raise->fill(testsupport::sellFields());
            m_raise->show();
        }
        return *m_raise;
    }

    TFormManualOrderSell& sale()
    {
        if (!m_sale) {
            ArrayCriptovaluta.set({S(u"LTC"), S(u"BTC")});
            ViewBalanceStore.set(S(u"LTC"), S(u"5"), S(u"0"));
            m_sale = std::make_unique<TFormManualOrderSell>();
            m_sale->OrderID = S(u"B1");
            m_sale->DateT = S(u"01.12.2026 10:00:00");
            m_sale->ValPair = S(u"LTC/BTC");
            m_sale->Quantity = S(u"2");
            m_sale->Price = S(u"0.9");
            m_sale->Summ = S(u"1.8");
            m_sale->ProcentSell = S(u"0,65");
            m_sale->IDNumber = S(u"1");
            m_sale->show();
        }
        return *m_sale;
    }
    void pointAtNobody()
    {
        SetConfValue(u"ExchangeHosts", u"EXMO", S(u"127.0.0.1:%1").arg(testsupport::unusedLoopbackPort()));
        InitBirzaURL();
    }

    uitest::WindowCommandExchange m_exchange;
    std::unique_ptr<THomeForm> m_home;
    std::unique_ptr<TFormManualEditSellOrder> m_raise;
    std::unique_ptr<TFormManualOrderSell> m_sale;
};

TEST_F(OffGuiRequests, TheLoopTurnsTheWindowIsBusyAndTheFailureReadsInRussian)
{
    const Case cases[] = {
        {"cancel of a buy from the open-orders grid",
         [this] {
             home().openOrdersCommands->DBGridOpenOrderCellClick(0);
             m_ui.queueAnswer(true);
             return home().centralWidget();
         },
         [this] { home().openOrdersCommands->item(gc::ID1)->trigger(); },
         S(u"messageBox|Ошибка|Не удалось отменить ордер 102")},
        {"refresh of the open orders",
         [this] { return home().centralWidget(); },
         [this] { home().openOrdersCommands->updateItem()->trigger(); },
         S(u"askYesNo|Уточнение|ОШИБКА API! Ответ сервера: ")},
        {"raise of a sell order's price",
         [this] {
             if (!raise().chkboxProcentUp->isChecked())
                 raise().chkboxProcentUp->click();
             raise().comboxProcent->setCurrentText(S(u"1%"));
             return static_cast<QWidget*>(raise().Button1);
         },
         [this] {
             const services::WindowCommandScope scope(CountRepeatAPI);
             raise().Button1->click();
         },
         S(u"messageBox|Ошибка|ОШИБКА! Не удалось поднять цену ордера S1")},
        {"manual sale of a bought history row",
         [this] {
             if (!sale().chkboxAuto->isChecked())
                 sale().chkboxAuto->click();
             return static_cast<QWidget*>(sale().btnSell);
         },
         [this] { sale().btnSell->click(); },
         S(u"messageBox|Ошибка|ОШИБКА! ManualSellError ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No exchange answers: the failure says in words what failed.
        pointAtNobody();
        m_ui.clear();
        c.open();
        c.act();
        const QStringList calls = m_ui.calls();
        QString failure;
        for (const QString& call : calls)
            if (call.startsWith(c.expectedStart.section(u'|', 0, 0) + u'|') && !call.contains(u"Точно"))
                failure = call;
        EXPECT_TRUE(failure.startsWith(c.expectedStart)) << calls.join(u'\n').toStdString();
        EXPECT_FALSE(failure.contains(u"is not a valid")) << failure.toStdString();
        EXPECT_FALSE(failure.contains(u"ВНУТРЕННЯЯ ОШИБКА")) << testsupport::dayLogTexts().join(u'\n').toStdString();

        // The exchange holds the first request until the window's own timer lets it go: only a loop that turns
        // while the request is out ends the command.
        testsupport::FakeExchange fake(testsupport::ExchangeDialect::Exmo);
        fake.setCredentials("K-mine", "S-mine");
        fake.start();
        QWidget* busyControl = c.open();
        ASSERT_NE(busyControl, nullptr);
        ASSERT_TRUE(busyControl->isEnabled());
        const uitest::HeldRequestRun run = uitest::runWithHeldRequest(fake, *busyControl, c.act);
        EXPECT_TRUE(run.released) << "the event loop stood still while the exchange was asked";
        EXPECT_TRUE(run.busyMeanwhile) << "the window showed no sign of being busy";
        EXPECT_TRUE(busyControl->isEnabled()) << "the window is usable again";
    }
}

} // namespace
