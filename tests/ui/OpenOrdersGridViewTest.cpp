// The open-orders tab on a real database: reloads only on the active tab, the empty text, the sort list and
// images, the right button, reloads asked for from worker threads, and a screenshot of the tab with rows.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/views/UiBridge.h"
#include "trading/openorders/OpenOrdersGrid.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "ui/main/HomeForm.h"
#include "ui/main/WindowBridge.h"
#include "ui/orders/OpenOrdersGridView.h"

namespace {

using testsupport::S;

class OpenOrdersTab : public DatabaseTest
{
protected:
    OpenOrdersTab() : m_bridge(m_home)
    {
        setUiBridge(&m_bridge);
        ActiveBirzaName.set(S(u"EXMO"));
        HomeForm.OpenOrdersSort.set({});
        HomeForm.OpenOrdersSortType = false;
        add(u"101", u"01.02.2026 10:00:00", u"buy", u"---");
        add(u"102", u"02.02.2026 10:00:00", u"sell", u"0.2 (+1.5%)");
        add(u"103", u"03.02.2026 10:00:00", u"sell", u"---");
        add(u"900", u"04.02.2026 10:00:00", u"buy", u"---", u"KUNA");
        m_home.resize(900, 600);
    }
    ~OpenOrdersTab() override
    {
        setUiBridge(nullptr);
        setOpenOrdersHooks({});
        HomeForm.OpenOrdersSort.set({});
        HomeForm.OpenOrdersSortType = false;
        ActiveBirzaName.set({});
    }

    void add(const char16_t* id, const char16_t* time, const char16_t* type, const char16_t* stopLoss,
             const char16_t* birza = u"EXMO")
    {
        database().execute(S(u"insert into OPENORDERS (ORDERID, DATETIME, VALUTNAYAPARA, TYPEORDER, PRICE, QUANTITY, "
                             u"AMOUNT, STOPLOSS, TRAILINGSTOP, BIRZA) values ('%1', '%2', 'LTC/BTC', '%3', '0.1', "
                             u"'1', '0.1', '%4', '---', '%5')")
                               .arg(S(id), S(time), S(type), S(stopLoss), S(birza)));
    }
    void addSell(const QString& id, const QString& time)
    {
        database().execute(S(u"insert into OPENORDERS (ORDERID, DATETIME, VALUTNAYAPARA, TYPEORDER, PRICE, QUANTITY, "
                             u"AMOUNT, STOPLOSS, TRAILINGSTOP, BIRZA) values ('%1', '%2', 'LTC/BTC', 'sell', '0.1', "
                             u"'1', '0.1', '---', '---', 'EXMO')")
                               .arg(id, time));
    }
    OpenOrdersGrid& grid() { return *m_home.openOrdersGrid; }
    QStringList shownIds()
    {
        QStringList ids;
        for (int r = 0; r < grid().model().rowCount(); ++r)
            ids.append(grid().model().row(r)[openordersgrid::OrderId]);
        return ids;
    }
    void openTab() { m_home.GlobalPage->setCurrentWidget(m_home.SheetOpenOrders); }

    THomeForm m_home;
    WindowBridge m_bridge;
};

TEST_F(OpenOrdersTab, ReloadsOnlyOnTheActiveTabAndShowsOnlyTheActiveExchange)
{
    ASSERT_NE(m_home.GlobalPage->currentWidget(), m_home.SheetOpenOrders);
    grid().LoadOpenOrdersGrid(S(u"EXMO"));
    EXPECT_TRUE(shownIds().isEmpty());

    openTab();
    EXPECT_EQ(shownIds(), (QStringList{S(u"103"), S(u"102"), S(u"101")}));
    EXPECT_FALSE(m_home.STNoOpenOrders->isVisibleTo(&m_home));
    EXPECT_EQ(grid().model().data(grid().model().index(2, openordersgrid::DateTime), Qt::DisplayRole).toString(),
              S(u"01.02.26 10:00:00"));
    EXPECT_EQ(m_home.DBGridOpenOrder->horizontalHeader()->sectionSize(openordersgrid::IdNumber), 1);

    grid().LoadOpenOrdersGrid(S(u"X' OR '1'='1"));
    EXPECT_TRUE(shownIds().isEmpty());
    EXPECT_TRUE(m_home.STNoOpenOrders->isVisibleTo(&m_home));
}

TEST_F(OpenOrdersTab, AnEmptyResultShowsTheTextCentred)
{
    database().execute(S(u"delete from OPENORDERS where BIRZA='EXMO'"));
    m_home.show();
    openTab();
    QApplication::processEvents();
    EXPECT_TRUE(m_home.STNoOpenOrders->isVisible());
    EXPECT_EQ(m_home.STNoOpenOrders->text(), S(u"Ордеров нет :("));
    const QTableView* view = m_home.DBGridOpenOrder;
    EXPECT_EQ(m_home.STNoOpenOrders->pos(),
              QPoint(view->x() + static_cast<int>(std::trunc(view->width() / 2.5)), view->y() + view->height() / 2));
    m_home.hide();
}

TEST_F(OpenOrdersTab, SortListStartsOnDateWithoutSavedSizesAndEachImageSortsAsItsHintSays)
{
    SetConfValue(S(u"core"), S(u"HomeFormSaveRazmer"), S(u"false"));
    SetConfValue(S(u"core"), S(u"HomeFormTypeSortOpenOrders"), S(u"ORDERID"));
    openTab();
    grid().InitOpenOrdersSortCombo();
    ASSERT_EQ(m_home.comboxSortOpenOrders->count(), 6);
    EXPECT_EQ(m_home.comboxSortOpenOrders->currentText(), S(u"Дата/Время"));
    EXPECT_EQ(HomeForm.OpenOrdersSort.get(), S(u"DATETIME"));

    m_home.comboxSortOpenOrders->setCurrentIndex(0);
    EXPECT_EQ(GetConfValue(S(u"core"), S(u"HomeFormTypeSortOpenOrders"), {}), S(u"ORDERID"));
    SetConfValue(S(u"core"), S(u"HomeFormSaveRazmer"), S(u"true"));
    grid().InitOpenOrdersSortCombo();
    EXPECT_EQ(m_home.comboxSortOpenOrders->currentText(), S(u"Ордер ID"));

    ASSERT_EQ(m_home.ImgSortAZ->toolTip(), S(u"упорядочить по возрастанию"));
    QTest::mouseClick(m_home.ImgSortAZ, Qt::LeftButton);
    EXPECT_EQ(shownIds(), (QStringList{S(u"101"), S(u"102"), S(u"103")}));
    ASSERT_EQ(m_home.ImgSortZA->toolTip(), S(u"упорядочить по убыванию"));
    QTest::mouseClick(m_home.ImgSortZA, Qt::LeftButton);
    EXPECT_EQ(shownIds(), (QStringList{S(u"103"), S(u"102"), S(u"101")}));
}

TEST_F(OpenOrdersTab, TheRightButtonMakesTheRowCurrentAndAReloadKeepsIt)
{
    m_home.show();
    openTab();
    QApplication::processEvents();
    QTableView* view = m_home.DBGridOpenOrder;
    const QRect cell = view->visualRect(grid().model().index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, cell.center());
    EXPECT_EQ(view->currentIndex().row(), 1);
    EXPECT_EQ(m_home.CurrentBookmarkOpenOrders, QByteArray("102"));

    HomeForm.OpenOrdersSortType = true;
    add(u"100", u"01.01.2026 10:00:00", u"buy", u"---");
    grid().LoadOpenOrdersGrid(S(u"EXMO"));
    ASSERT_EQ(shownIds(), (QStringList{S(u"100"), S(u"101"), S(u"102"), S(u"103")}));
    ASSERT_FALSE(view->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(view->selectionModel()->selectedRows().front().row(), 2);
    m_home.hide();
}

TEST_F(OpenOrdersTab, ReloadsAskedForByWorkerThreadsAreCoalescedAndTheirFailureIsLogged)
{
    openTab();
    int resets = 0;
    QObject::connect(&grid().model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    add(u"104", u"05.02.2026 10:00:00", u"buy", u"---");
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([] {
            for (int i = 0; i < 25; ++i)
                uiBridge().loadOpenOrdersGrid(S(u"EXMO"));
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(resets, 0); // nothing ran on the workers
    QTRY_COMPARE_WITH_TIMEOUT(resets, 1, 10000);
    QApplication::processEvents();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(shownIds().front(), S(u"104"));

    database().execute(S(u"drop table OPENORDERS"));
    std::thread([] { uiBridge().loadOpenOrdersGrid(S(u"EXMO")); }).join();
    const QString prefix = S(u"ОШИБКА! Не удается обновить открытые ордера. ");
    const auto logged = [&] {
        for (const QString& line : testsupport::dayLogTexts())
            if (line.startsWith(prefix))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(logged(), 10000);
    EXPECT_TRUE(shownIds().isEmpty());
}

TEST_F(OpenOrdersTab, TheTradingRunsRefillOfAnEmptyGridAndAPlainRequestBothReload)
{
    openTab();
    ASSERT_EQ(shownIds().size(), 3);
    database().execute(S(u"delete from OPENORDERS where BIRZA='EXMO'"));
    grid().LoadOpenOrdersGrid(S(u"EXMO"));
    ASSERT_TRUE(shownIds().isEmpty());
    add(u"105", u"06.02.2026 10:00:00", u"buy", u"---");
    std::thread([this] { m_bridge.loadOpenOrdersGridWhenEmpty(S(u"EXMO")); }).join();
    QTRY_COMPARE_WITH_TIMEOUT(shownIds(), QStringList{S(u"105")}, 10000);

    // A plain request that joins a queued refill reloads whatever the grid shows.
    add(u"106", u"07.02.2026 10:00:00", u"buy", u"---");
    std::thread([this] {
        m_bridge.loadOpenOrdersGridWhenEmpty(S(u"EXMO"));
        m_bridge.loadOpenOrdersGrid(S(u"EXMO"));
    }).join();
    QTRY_COMPARE_WITH_TIMEOUT(shownIds().size(), 2, 10000);
}

// The grid follows OPENORDERS by itself, whoever changed it: a cancelled buy leaves, new sells come, and the row the
// user stands on and the scroll stay; a burst of changes costs a reload or two, not one each.
TEST_F(OpenOrdersTab, EveryChangeOfTheOrdersReloadsTheGridKeepingTheRowAndTheScroll)
{
    for (int i = 0; i < 40; ++i)
        addSell(S(u"2%1").arg(i, 2, 10, QChar(u'0')), S(u"01.01.2026 10:%1:00").arg(i, 2, 10, QChar(u'0')));
    m_home.show();
    openTab();
    QApplication::processEvents();
    QTableView* view = m_home.DBGridOpenOrder;
    const int standing = grid().model().rowOfOrder(S(u"220"));
    ASSERT_GE(standing, 0);
    view->setCurrentIndex(grid().model().index(standing, openordersgrid::Pair));
    view->verticalScrollBar()->setValue(std::min(7, view->verticalScrollBar()->maximum()));
    const int scroll = view->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0) << "the fixture must scroll";

    int resets = 0;
    QObject::connect(&grid().model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    database().execute(S(u"delete from OPENORDERS where ORDERID='101'"));
    for (int i = 0; i < 20; ++i)
        addSell(S(u"3%1").arg(i, 2, 10, QChar(u'0')), S(u"09.02.2026 10:%1:00").arg(i, 2, 10, QChar(u'0')));
    QTRY_VERIFY_WITH_TIMEOUT(shownIds().contains(S(u"319")) && !shownIds().contains(S(u"101")), 10000);
    EXPECT_LE(resets, 2) << "one reload per change";

    ASSERT_TRUE(view->currentIndex().isValid());
    EXPECT_EQ(grid().model().row(view->currentIndex().row())[openordersgrid::OrderId], S(u"220"));
    EXPECT_EQ(view->currentIndex().column(), int(openordersgrid::Pair));
    ASSERT_FALSE(view->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(view->selectionModel()->selectedRows().front().row(), view->currentIndex().row());
    EXPECT_EQ(view->verticalScrollBar()->value(), scroll);

    // A change made while another tab shows is read once the tab shows again.
    m_home.GlobalPage->setCurrentIndex(m_home.GlobalPage->indexOf(m_home.SheetOpenOrders) == 0 ? 1 : 0);
    database().execute(S(u"delete from OPENORDERS where ORDERID='102'"));
    openTab();
    EXPECT_FALSE(shownIds().contains(S(u"102")));
    m_home.hide();
}

TEST_F(OpenOrdersTab, ScreenshotOfTheTabWithRowsIsNotBlank)
{
    HomeForm.SLOrderActiveShort.set({S(u"103")});
    m_home.show();
    openTab();
    QApplication::processEvents();
    const QImage image = m_home.SheetOpenOrders->grab().toImage();
    const QString folder = QDir::currentPath() + S(u"/screenshots/");
    QDir().mkpath(folder);
    ASSERT_TRUE(image.save(folder + S(u"OpenOrdersTab.png"), "PNG"));
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 3);
    HomeForm.SLOrderActiveShort.set({});
    m_home.hide();
}

} // namespace
