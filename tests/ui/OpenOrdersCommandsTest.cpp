// The popup menu of the open-orders grid on a real database: the captions a row click gives, what acts before
// it, a market sale run as a window command, and screenshots of the menu and of the wide stop-loss dialog.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Screenshot.h"
#include "SilentEcho.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/InternetCheck.h"
#include "services/http/Waits.h"
#include "services/views/WindowCommand.h"
#include "trading/commands/GridCommands.h"
#include "trading/commands/ManualPark.h"
#include "ui/OffGuiWork.h"
#include "ui/main/HomeForm.h"
#include "ui/orders/ManualStopLossAddForm.h"
#include "ui/orders/OpenOrdersCommands.h"
#include "ui/orders/OpenOrdersGridView.h"

namespace {

using namespace std::chrono_literals;
using testsupport::S;
namespace gc = gridcommands;

class OpenOrdersMenu : public DatabaseTest
{
protected:
    OpenOrdersMenu()
    {
        http::setInstantWaits(true);
        KomissiyaBirza = 0;
        ActiveBirzaName.set(S(u"EXMO"));
        HomeForm.OpenOrdersSort.set(S(u"ORDERID"));
        HomeForm.OpenOrdersSortType = true;
        add(u"101", u"sell", u"---");
        add(u"102", u"buy", u"---");
        add(u"103", u"sell", u"0.09 (-10%)");
        m_home.resize(900, 600);
        m_home.GlobalPage->setCurrentWidget(m_home.SheetOpenOrders);
        m_home.openOrdersGrid->LoadOpenOrdersGrid(S(u"EXMO"));
    }
    ~OpenOrdersMenu() override
    {
        gc::setMarketSellHook({});
        OpenOrdersCommands::setSaleQuestion({});
        http::setEchoFactory({});
        http::setInstantWaits(false);
        BotRunning = false;
        HomeForm.MarketSellEnabled = false;
        HomeForm.MarketSellEnabledNow = false;
        HomeForm.OpenOrdersSort.set({});
        HomeForm.OpenOrdersSortType = false;
        ActiveBirzaName.set({});
    }

    void add(const char16_t* id, const char16_t* type, const char16_t* stopLoss)
    {
        database().execute(S(u"insert into OPENORDERS (ORDERID, DATETIME, VALUTNAYAPARA, TYPEORDER, PRICE, QUANTITY, "
                             u"AMOUNT, STOPLOSS, TRAILINGSTOP, BIRZA) values ('%1', '01.02.2026 10:00:00', 'LTC/BTC', "
                             u"'%2', '0.1', '1.5', '0.15', '%3', '---', 'EXMO')")
                               .arg(S(id), S(type), S(stopLoss)));
    }
    OpenOrdersCommands& menu() { return *m_home.openOrdersCommands; }
    QStringList captions()
    {
        QStringList texts;
        for (int i = 0; i < gc::PreparedItemCount; ++i)
            texts.append(menu().item(static_cast<gc::Item>(i))->text());
        return texts;
    }
    void offline()
    {
        SetConfValue(S(u"core"), S(u"checkinternet"), S(u"true"));
        http::setEchoFactory([this](const QString&) { return std::make_unique<testsupport::SilentEcho>(m_echoes); });
    }

    THomeForm m_home;
    std::atomic<int> m_echoes{0};
};

TEST_F(OpenOrdersMenu, ARowClickPreparesTheItemsAndTheMenuShowsThem)
{
    ASSERT_EQ(m_home.openOrdersGrid->model().rowCount(), 3);
    const QStringList formCaptions = captions();
    menu().DBGridOpenOrderCellClick(0);
    EXPECT_EQ(captions(), (QStringList{S(u"Установить StopLoss или Short для 101"), S(u"Недоступно (Отмена ордера buy)"),
                                       S(u"Поднятие цены для 101"), S(u"Продажа по рынку для 101"),
                                       S(u"Недоступно (Переключение short в long)"),
                                       S(u"Недоступно (Редактирование StopLoss_TrailingStop)")}));
    EXPECT_FALSE(menu().item(gc::ID1)->isEnabled());
    EXPECT_TRUE(menu().item(gc::N9)->isEnabled());
    EXPECT_EQ(m_home.CurrentBookmarkOpenOrders, QByteArray("101"));
    EXPECT_NE(captions(), formCaptions);

    m_home.show();
    m_home.PopupMenuStopLoss->popup(m_home.mapToGlobal(QPoint(100, 100)));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_home.PopupMenuStopLoss));
    EXPECT_TRUE(uitest::screenshot(*m_home.PopupMenuStopLoss, S(u"open_orders_menu")));
    m_home.PopupMenuStopLoss->hide();

    // A click on an empty grid changes nothing.
    database().execute(S(u"delete from OPENORDERS"));
    m_home.openOrdersGrid->LoadOpenOrdersGrid(S(u"EXMO"));
    const QStringList before = captions();
    menu().DBGridOpenOrderCellClick(0);
    EXPECT_EQ(captions(), before);
    m_home.hide();
}

TEST_F(OpenOrdersMenu, BeforeTheFirstRowClickOnlyTheRefreshActs)
{
    for (int i = 0; i < gc::PreparedItemCount; ++i)
        menu().item(static_cast<gc::Item>(i))->trigger();
    menu().ID1Click();
    menu().N9Click();
    menu().G1Click();
    EXPECT_TRUE(m_ui.calls().isEmpty()) << m_ui.calls().join(u'\n').toStdString();

    // Offline, the refresh ends after its bounded checks; No at the error leaves the grid empty.
    offline();
    menu().updateItem()->trigger();
    EXPECT_EQ(m_ui.count(S(u"askYesNo")), 1);
    EXPECT_EQ(m_home.openOrdersGrid->model().rowCount(), 0);
    EXPECT_TRUE(menu().updateItem()->isEnabled());
    EXPECT_FALSE(menu().running());
    SetConfValue(S(u"core"), S(u"checkinternet"), S(u"false"));
}

TEST_F(OpenOrdersMenu, TheMarketSaleRunsAsOneWindowCommand)
{
    BotRunning = true;
    std::atomic<bool> quit{false};
    std::thread trading([&] {
        while (!quit.load()) {
            if (HomeForm.MarketSellEnabled.load())
                HomeForm.MarketSellEnabledNow = true;
            std::this_thread::yield();
        }
    });
    bool inCommand = false;
    bool stopped = true;
    gc::setMarketSellHook([&](const QString&, const QString&, const QString&, const QString&) {
        inCommand = services::currentWindowCommand() != nullptr;
        stopped = http::stopWhenBotStops(true)();
        // No second command meanwhile; the sale runs off the window's thread, the menu is the window's.
        uiwork::onGuiThread([&] { menu().updateItem()->trigger(); });
        return S(u"OK");
    });
    QString asked;
    OpenOrdersCommands::setSaleQuestion([&](const gc::SaleQuestion& question) {
        asked = question.text;
        return gc::SaleAnswer{true, false};
    });
    menu().DBGridOpenOrderCellClick(0);
    menu().item(gc::N9)->trigger();
    quit = true;
    trading.join();
    EXPECT_EQ(asked, S(u"Точно хотите продать ордер (101) по рынку (моментально)?"));
    EXPECT_TRUE(inCommand);
    EXPECT_FALSE(stopped);
    EXPECT_FALSE(HomeForm.MarketSellEnabled.load());
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 1);
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Успех|Ордер 101 продан"));
}

TEST_F(OpenOrdersMenu, TheWideStopLossDialogShowsThePairsBuys)
{
    database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, STOPLOSSPROCENT, STOPLOSSFIKS, TRAILINGSTOPPOROG, "
                         u"PROCENTSELL) values ('LTC/BTC', 'EXMO', '5', '0', '1', '1.5')"));
    database().execute(S(u"insert into ORDERBUY (ORDERID, DATETIME, VALUTNAYAPARA, TYPEORDER, PRICE, QUANTITY, BIRZA) "
                         u"values ('3', '01.02.2026 10:00:00', 'LTC/BTC', 'buy', '0.1', '1.5', 'EXMO')"));
    TFormManualStopLossAdd dialog(&m_home);
    menu().setStopLossAddDialog(&dialog);
    menu().DBGridOpenOrderCellClick(0);
    EXPECT_EQ(dialog.OrderIDSell, S(u"101"));
    dialog.show();
    // The designed widths are the least: the dialog grows where the system font needs it.
    const int narrow = dialog.width();
    EXPECT_GE(narrow, TFormManualStopLossAdd::NarrowWidth);
    EXPECT_EQ(dialog.lblStopLoss->text(), S(u"5%"));
    EXPECT_EQ(dialog.lblTrailingStop->text(), S(u"1%"));
    dialog.lblFastFindClick();
    EXPECT_GE(dialog.width(), TFormManualStopLossAdd::WideWidth);
    EXPECT_GT(dialog.width(), narrow) << "the search grid opens beside the dialog";
    EXPECT_EQ(dialog.OrderBuyCount, 1);
    // Every column title of the search grid whole.
    const QHeaderView* titles = dialog.DBGridManualStopLossAdd->horizontalHeader();
    for (int section = 0; section < titles->count(); ++section) {
        const QString title = titles->model()->headerData(section, Qt::Horizontal).toString();
        EXPECT_GE(titles->sectionSize(section), titles->fontMetrics().horizontalAdvance(title)) << title.toStdString();
    }
    dialog.DBGridManualStopLossAddCellClick(0);
    EXPECT_EQ(dialog.edtOrderBuy->text(), S(u"3"));
    dialog.lblMaxQuantityClick();
    dialog.edtPrice->setText(S(u"0.1"));
    EXPECT_EQ(dialog.lblAmount->text(), S(u"0.15000000 BTC"));
    EXPECT_TRUE(uitest::screenshot(dialog, S(u"manual_stop_loss_wide")));
    dialog.reject();
    EXPECT_TRUE(dialog.edtQuantity->text().isEmpty());
    menu().setStopLossAddDialog(nullptr);
}

// A pair without a stop-loss or a trailing stop: the dialog shows "---" where the program holds "null".
TEST_F(OpenOrdersMenu, TheStopLossDialogShowsAMissingStopAsTheGridsDo)
{
    struct Case
    {
        const char16_t* pair;
        const char16_t* percent;
        const char16_t* step;
        const char16_t* stopLoss;
        const char16_t* trailingStop;
    };
    TFormManualStopLossAdd dialog(&m_home);
    EXPECT_EQ(dialog.lblValPair->text(), S(u"---")) << "before any row was chosen";
    for (const Case& c : {Case{u"LTC/BTC", u"5", u"1", u"5%", u"1%"}, Case{u"ETH/BTC", u"0", u"0", u"---", u"---"}}) {
        SCOPED_TRACE(S(c.pair).toStdString());
        database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, STOPLOSSPROCENT, STOPLOSSFIKS, "
                             u"TRAILINGSTOPPOROG, PROCENTSELL) values ('%1', 'EXMO', '%2', '0', '%3', '1.5')")
                               .arg(S(c.pair), S(c.percent), S(c.step)));
        dialog.setOpenerFields({.pair = S(c.pair), .base = S(u"BTC"), .quote = S(c.pair).section(u'/', 0, 0)});
        dialog.show();
        EXPECT_EQ(dialog.lblStopLoss->text(), S(c.stopLoss));
        EXPECT_EQ(dialog.lblTrailingStop->text(), S(c.trailingStop));
        for (const QLabel* result : {dialog.lblFirtsTrailingStop, dialog.lblFirtsStopLoss, dialog.lblShortInfo})
            EXPECT_EQ(result->text(), S(u"---")) << result->objectName().toStdString();
        dialog.reject();
    }
}

} // namespace
