// The order history window on a real database, offscreen: the controls of an empty history, the row colours and
// the legend, the right button's row selection, the pair filter, a view kept across the timer refresh, the caption
// of an activation, the statistics of the whole history in every view, and a screenshot with coloured rows.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "Screenshot.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "exchanges/ActivationRecord.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "trading/history/HistoryStatistics.h"
#include "ui/history/FormBuyOrder.h"
#include "ui/history/OrderHistoryModel.h"

namespace {

using testsupport::S;

// Drives the order history window against a real database and compares what its widgets show with
// figures worked out by hand. The fixture puts the active exchange into shared globals, and the
// tests insert ORDERBUY rows, then show the window, which loads them into its model. Grid content
// is read back through the model, while messages are read from the recorder m_ui. Rows inserted
// after the show reach the grid only with a refresh, so the tests call the timer's handler
// directly instead of waiting. Closing and showing again starts from the unfiltered history.
const QString Ex = QStringLiteral("EXMO");

class FormBuyOrder : public DatabaseTest
{
protected:
    // The window is a member, so it is already built when this body sets the globals; they only
    // have to be in place before a test shows it.
    FormBuyOrder()
    {
        ActiveBirzaName.set(Ex);
        SLPumpBalance.set({S(u"BTC"), S(u"USDT")});
    }
    ~FormBuyOrder() override
    {
        // Closed while the exchange name is still set, and before the globals are emptied so that
        // the next test does not inherit them.
        m_window.close();
        SLPumpBalance.set({});
        ActiveBirzaName.set({});
    }

    // One history row; later rows are newer, so they come first in the grid.
    void row(const QString& pair, const QString& sellYes, const QString& bought, const QString& sold,
             const QString& orderIdSell = {}, const QString& pump = S(u"Нет"))
    {
        // Numbering starts at 1 and also gives the time: row 1 is stamped 10:01 and row 2 10:02.
        // With four rows, the first one inserted therefore ends up at grid index 3.
        ++m_rows;
        // The placeholders for the sold sum and the sell order id stand without quotes, because
        // their values bring their own quotes or are the bare word NULL. An empty argument thus
        // becomes a real NULL, not an empty string. The multi-argument arg() fills all places in
        // one pass, so a value containing a percent sign is not expanded again.
        database().execute(S(u"insert into ORDERBUY (IDNUMBER, ORDERID, VALUTNAYAPARA, ORDERSELLS, SUMM, SELL, SELLYES, "
                             u"ORDERIDSELL, PUMP, TYPERECORDS, BIRZA, DATETIME, DATETIMELOCAL) values (%1, 'B%1', '%2', "
                             u"'%3', %4, 'Да', '%5', %6, '%7', 'ботом', '%8', DATEADD(%1 MINUTE TO TIMESTAMP "
                             u"'2026-12-01 10:00:00'), DATEADD(%1 MINUTE TO TIMESTAMP '2026-12-01 10:00:00'))")
                               .arg(QString::number(m_rows), pair, bought,
                                    sold.isEmpty() ? S(u"NULL") : u'\'' + sold + u'\'', sellYes,
                                    orderIdSell.isEmpty() ? S(u"NULL") : u'\'' + orderIdSell + u'\'', pump, Ex));
    }
    void trailing(const QString& orderIdSell)
    {
        // Finds the row by its sell order id, so it changes nothing unless row() was given that
        // id.
        database().execute(S(u"update ORDERBUY set TRAILINGPRICE='105' where ORDERIDSELL='%1'").arg(orderIdSell));
    }
    QColor colour(int row) const
    {
        // Column 0 stands for the whole row here; the tests do not compare the other cells'
        // colours.
        return m_window.model->data(m_window.model->index(row, 0), Qt::ForegroundRole).value<QColor>();
    }
    QStringList shownPairs() const
    {
        // Pairs come from column 5 in grid order, newest first, so comparing the list checks both
        // the filter and the sorting.
        QStringList pairs;
        for (int r = 0; r < m_window.model->rowCount(); ++r)
            pairs.append(m_window.model->data(m_window.model->index(r, 5), Qt::DisplayRole).toString());
        return pairs;
    }

    int m_rows = 0;
    TFormBuyOrder m_window;
};

TEST_F(FormBuyOrder, EmptyHistoryDisablesTheSearchAndClearingDoesNothing)
{
    m_window.show();
    EXPECT_EQ(m_window.OrdersCount, 0);
    EXPECT_FALSE(m_window.edtValPairFind->isEnabled());
    EXPECT_FALSE(m_window.comboxValParaFind->isEnabled());
    EXPECT_FALSE(m_window.btnValPairFind->isEnabled());
    // Forgets whatever the show recorded, so that the empty list below speaks for the clearing
    // action alone: no question and no message when there is nothing to delete.
    m_ui.clear();
    m_window.N4->trigger();
    EXPECT_TRUE(m_ui.calls().isEmpty());
}

TEST_F(FormBuyOrder, RowsAreColouredByOutcomeAndTheLegendFollowsTheTrailingSwitch)
{
    // The sell order id is what lets trailing() find this row afterwards.
    row(S(u"LTC/BTC"), S(u"Нет"), S(u"1"), {}, S(u"S1"));   // row 3: an active trailing stop
    row(S(u"LTC/BTC"), S(u"Да"), S(u"1"), S(u"0.9"));       // row 2: loss
    row(S(u"ETH/BTC"), S(u"Да"), S(u"1.5"), S(u"1.5"));     // row 1: even, counted as profit
    row(S(u"ETH/BTC"), S(u"Нет"), S(u"1"), {});             // row 0: not filled
    trailing(S(u"S1"));

    // The same four rows are shown twice. With the switch off, the trailing row falls back to the
    // black of an unfilled order and its legend entry disappears.
    const struct
    {
        const char* switchValue;
        QColor trailingRow;
        bool trailingLegend;
    } cases[] = {
        {"true", QColor::fromRgb(0x1C, 0xB3, 0x27), true},
        {"false", QColor(Qt::black), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switchValue);
        // Has to be written before the show, since the colours and the legend are expected to
        // follow the value found at that moment.
        SetConfValue(conf::section::core, conf::key::TrailingStopPlusColorEnable, QString::fromLatin1(c.switchValue));
        m_window.show();
        ASSERT_EQ(m_window.model->rowCount(), 4);
        // Expected outcomes: nothing sold gives black, 1.5 against 1.5 gives green because
        // breaking even counts as profit, and 0.9 against 1 gives red.
        EXPECT_EQ(colour(0), QColor(Qt::black));
        EXPECT_EQ(colour(1), QColor(0x00, 0x80, 0x00));
        EXPECT_EQ(colour(2), QColor(0xFF, 0x00, 0x00));
        EXPECT_EQ(colour(3), c.trailingRow);
        // Index 3 is the trailing entry in both legend lists; swatch and label must be hidden or
        // shown together.
        EXPECT_EQ(!m_window.legendSwatches.at(3)->isHidden(), c.trailingLegend);
        EXPECT_EQ(!m_window.legendLabels.at(3)->isHidden(), c.trailingLegend);
        if (c.trailingLegend) {
            EXPECT_EQ(m_window.legendLabels.at(3)->text(), S(u"ордер c активным TrailingStop (1 ордер)"));
        }
        m_window.close();
        // The count in brackets belongs to one showing. Closing must strip it, or the next show
        // could start from a text that already carries a count.
        EXPECT_EQ(m_window.legendLabels.at(3)->text(), S(u"ордер c активным TrailingStop"));
    }
}

TEST_F(FormBuyOrder, ScreenshotWithColouredRowsIsNotBlank)
{
    // One row for each of three colours: a loss, a profit and an unfilled order.
    row(S(u"LTC/BTC"), S(u"Да"), S(u"1"), S(u"0.9"));
    row(S(u"ETH/BTC"), S(u"Да"), S(u"1.5"), S(u"1.6"));
    row(S(u"ETH/BTC"), S(u"Нет"), S(u"1"), {});
    m_window.show();
    EXPECT_TRUE(uitest::screenshot(m_window, S(u"TFormBuyOrder")));
}

TEST_F(FormBuyOrder, AnUnreadableSoldRowClosesTheWindowWhichThenReadsNothingMore)
{
    // "1,2,3" cannot be read as a number, so the sum of this filled order cannot be worked out.
    row(S(u"LTC/BTC"), S(u"Да"), S(u"1"), S(u"1,2,3"));
    // Switched on beforehand; otherwise the inactive timer below could simply mean that
    // auto-update was off.
    m_window.chkboxAutoUpdate->setChecked(true);
    m_window.show();
    // Lets anything the show has queued run before the window's state is judged.
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_FALSE(m_window.TimerUpdateOrders->isActive()) << "a closed window must not reload the history";
    // The whole list is compared, so the error must be reported exactly once; the number at its
    // end is the row's IDNUMBER.
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"messageBox|Ошибка данных|ВНУТРЕННЯЯ ОШИБКА! Не удается вычислить сумму "
                                          u"исполненного ордера 1")});
    // The bad row is still in the table, so a second attempt must end without a running timer as
    // well.
    m_window.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_window.TimerUpdateOrders->isActive());
}

TEST_F(FormBuyOrder, RightButtonSelectsTheRowBeforeThePopup)
{
    row(S(u"LTC/BTC"), S(u"Нет"), S(u"1"), {});
    row(S(u"ETH/BTC"), S(u"Нет"), S(u"1"), {});
    m_window.show();
    QTableView* grid = m_window.DBGridOrderBuyEh;
    // visualRect() answers in viewport coordinates, which is why the click goes to the viewport
    // and not to the grid itself. Grid row 1 is the older LTC/BTC order.
    const QPoint point = grid->visualRect(m_window.model->index(1, 5)).center();
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, point);

    EXPECT_EQ(grid->currentIndex().row(), 1);
    // The menu texts must already name the clicked row when the popup opens. The 1 here fits both
    // the row's IDNUMBER and its grid index.
    EXPECT_EQ(m_window.N1->text(), S(u"Удалить строку 1"));
    EXPECT_EQ(m_window.N3->text(), S(u"Удалить все ордера валютной пары LTC/BTC"));
    EXPECT_TRUE(m_window.popmenuOrders->isVisible());
    // The click returned with the menu still open, so it has to be closed by hand before the
    // window goes away.
    m_window.popmenuOrders->close();
}

TEST_F(FormBuyOrder, PairSearchFiltersAndAnEmptyListChangesNothing)
{
    row(S(u"LTC/BTC"), S(u"Нет"), S(u"1"), {});
    row(S(u"ETH/USDT"), S(u"Нет"), S(u"1"), {});
    m_window.show();
    // With no pair to choose, the search must leave both rows in place.
    m_window.comboxValParaFind->clear();
    m_window.btnValPairFind->click();
    EXPECT_EQ(shownPairs(), (QStringList{S(u"ETH/USDT"), S(u"LTC/BTC")}));

    // Typed key by key, as a user would. The text turns to upper case, and the list emptied above
    // is filled again with the matching pair.
    QTest::keyClicks(m_window.edtValPairFind, S(u"ltc"));
    EXPECT_EQ(m_window.edtValPairFind->text(), S(u"LTC"));
    EXPECT_EQ(m_window.comboxValParaFind->currentText(), S(u"LTC/BTC"));
    m_window.btnValPairFind->click();
    EXPECT_EQ(shownPairs(), QStringList{S(u"LTC/BTC")});
}

TEST_F(FormBuyOrder, PumpViewSurvivesTheTimerRefresh)
{
    row(S(u"LTC/BTC"), S(u"Нет"), S(u"1"), {}, {}, S(u"Да"));
    row(S(u"ETH/BTC"), S(u"Нет"), S(u"1"), {});
    m_window.show();
    // Switches to the view that keeps only rows whose PUMP is "Да".
    m_window.N11->trigger();
    EXPECT_EQ(shownPairs(), QStringList{S(u"LTC/BTC")});
    // One new row fits the view and one does not, so the refresh must both read new data and apply
    // the filter again: XRP/BTC appears, DOGE/BTC stays out.
    row(S(u"XRP/BTC"), S(u"Нет"), S(u"1"), {}, {}, S(u"Да"));
    row(S(u"DOGE/BTC"), S(u"Нет"), S(u"1"), {});
    m_window.TimerUpdateOrdersTimer();
    EXPECT_EQ(shownPairs(), (QStringList{S(u"XRP/BTC"), S(u"LTC/BTC")}));
    // Closing drops the view: the next show lists everything.
    m_window.close();
    m_window.show();
    EXPECT_EQ(m_window.model->rowCount(), 4);
}

// The status bar counts the whole history whatever the grid shows: the unfiltered grid takes the figures from its
// own rows, a filtered one from the statistics' read.
TEST_F(FormBuyOrder, StatusBarShowsTheWholeHistorysStatisticsInEveryView)
{
    // Two profits (1.2 over 1 and 2.5 over 2), one loss (0.9 under 1) and one unfilled order. The
    // efficiency counts filled orders only: 2 of 3 is 66.67 %.
    row(S(u"LTC/BTC"), S(u"Да"), S(u"1"), S(u"1.2"), {}, S(u"Да"));
    row(S(u"LTC/BTC"), S(u"Да"), S(u"1"), S(u"0.9"));
    row(S(u"ETH/USDT"), S(u"Да"), S(u"2"), S(u"2.5"));
    row(S(u"ETH/USDT"), S(u"Нет"), S(u"1"), {});
    m_window.show();
    // Joins the panel texts with the profit breakdown, so one comparison covers everything the
    // statistics supply.
    const auto panels = [&] {
        QStringList texts;
        for (const QLabel* panel : std::as_const(m_window.panels))
            texts << panel->text();
        return texts << m_window.SLProfitRazrez;
    };
    // Recomputed at each call, after the latest insert. The order count is taken from the window
    // itself, so the literal figures in this test are needed to pin that number down. A failed
    // read is reported and yields an empty list instead of dereferencing an empty optional.
    const auto expected = [&] {
        const std::optional<HistoryStatistic> s = OrderBuyHistoryCountStatistic(m_window.OrdersCount, Ex);
        EXPECT_TRUE(s.has_value());
        return s ? QStringList{s->TableName, s->OrderCountPlus, s->OrderCountMinus, s->Effectivnost} << s->SLProfitRazrez
                 : QStringList();
    };
    EXPECT_EQ(panels().mid(0, 4), (QStringList{S(u"4 ордера"), S(u"Положительных: 2"), S(u"Отрицательных: 1"),
                                               S(u"Эффективность: 66.67 %")}));

    const struct
    {
        const char* what;
        QAction* view;
    } cases[] = {{"pump rows", m_window.N11}, {"sold rows", m_window.N7}, {"unsold rows", m_window.N8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.view->trigger();
        // A filled order without the pump mark: the pump and unsold views do not list it, yet the
        // panels must count it. Each pass adds one profit, 3 against 1.
        row(S(u"ETH/USDT"), S(u"Да"), S(u"1"), S(u"3"));
        m_window.TimerUpdateOrdersTimer();
        EXPECT_EQ(panels(), expected());
    }
    // Back to the whole history: it counts the rows added meanwhile.
    m_window.close();
    m_window.show();
    // 4 orders at the start plus one from each of the three passes; the profits grow likewise from
    // 2 to 5.
    EXPECT_EQ(m_window.OrdersCount, 7);
    EXPECT_EQ(panels(), expected());
    EXPECT_EQ(panels().at(1), S(u"Положительных: 5"));
    // This time the refresh runs on the unfiltered grid, and the added loss brings the negative
    // count from 1 to 2.
    row(S(u"LTC/BTC"), S(u"Да"), S(u"1"), S(u"0.5"));
    m_window.TimerUpdateOrdersTimer();
    EXPECT_EQ(m_window.OrdersCount, 8);
    EXPECT_EQ(panels(), expected());
    EXPECT_EQ(panels().at(2), S(u"Отрицательных: 2"));
}

TEST_F(FormBuyOrder, ActivationOfAnotherExchangeRenamesTheWindow)
{
    ActivationRecord record;
    record.exchange = S(u"YOBIT");
    record.adaptation = ActivationRecord::Adaptation{};
    // Captions are keyed by window name. The second entry belongs to another window and must not
    // be picked up here.
    record.adaptation->windowCaptions = {{S(u"TFormBuyOrder"), S(u"История торгов (YOBIT)")},
                                         {S(u"TFormPumpOrder"), S(u"Памп (YOBIT)")}};
    m_window.applyActivationRecord(record);
    EXPECT_EQ(m_window.windowTitle(), S(u"История торгов (YOBIT)"));
}

} // namespace
