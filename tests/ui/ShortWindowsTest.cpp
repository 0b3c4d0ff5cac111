// The short orders window and the dialog that ends an active short, on a real database, offscreen: the controls of
// an empty table, the row colours and menus, the pair filter before a repair, "скрыть исполненные" through its hook,
// the caption of an activation, the dialog's buttons and how it reports a close without a way, and screenshots.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "Screenshot.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "exchanges/ActivationRecord.h"
#include "positions/shorts/ShortManualEnd.h"
#include "positions/shorts/ShortOrderRepairs.h"
#include "services/Globals.h"
#include "ui/main/HomeForm.h"
#include "ui/main/WindowBridge.h"
#include "ui/orders/FormManualDisableActiveShort.h"
#include "ui/orders/FormShortOrdersNotBuy.h"
#include "ui/orders/ShortOrdersModel.h"
#include "ui/startup/InitializationWindow.h"

namespace {

using testsupport::S;

// Must match the 'EXMO' written in the ladder rows, since the window shows the orders of the
// active exchange.
const QString Ex = QStringLiteral("EXMO");

// Gives each test the orders window on a fresh database, with helpers that write ladder rows and
// read the grid back through its model. Rows have to be written before show() for the window to
// load them.
class ShortOrdersWindow : public DatabaseTest
{
protected:
    ShortOrdersWindow()
    {
        BotRunning = false;
        ActiveBirzaName.set(Ex);
    }
    ~ShortOrdersWindow() override
    {
        m_window.close();
        // One test installs a hook that captures its local variables by reference, so the hook
        // must not outlive that test.
        shortorders::setViewFillHook({});
        ActiveBirzaName.set({});
    }
    // The type comes before the sold flag in the parameters but after it in the table, hence the
    // swapped order in arg(). Time, quantity and price are the same in all rows, so tests tell
    // them apart by id, pair, type and flag.
    void ladder(const QString& idShort, const QString& id, const QString& pair, const QString& type,
                const QString& sell)
    {
        database().execute(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, "
                             u"ORDERSELLS, SELL, TYPEORDER, BIRZA) values ('%1', '%2', '14.12.2026 11:00:00', '%3', '1', "
                             u"'90', '90', '%4', '%5', 'EXMO')")
                               .arg(idShort, id, pair, sell, type));
    }
    // Reads one column from top to bottom as displayed, so a comparison checks both the order of
    // the rows and their text.
    QStringList shown(int column) const
    {
        QStringList values;
        for (int r = 0; r < m_window.model->rowCount(); ++r)
            values.append(m_window.model->data(m_window.model->index(r, column), Qt::DisplayRole).toString());
        return values;
    }
    QColor colour(int row) const
    {
        return m_window.model->data(m_window.model->index(row, 0), Qt::ForegroundRole).value<QColor>();
    }
    // Column 1 holds the order id. The result is -1 when the order is not shown, which is no valid
    // row for colour().
    int rowOf(const QString& orderId) const { return int(shown(1).indexOf(orderId)); }

    TFormShortOrdersNotBuy m_window;
};

TEST_F(ShortOrdersWindow, AnEmptyTableDisablesTheFilterAndTheMenu)
{
    m_window.show();
    EXPECT_EQ(m_window.OrdersCount, 0);
    EXPECT_FALSE(m_window.comboxValParaFind->isEnabled());
    EXPECT_FALSE(m_window.edtValPairFind->isEnabled());
    EXPECT_FALSE(m_window.btnValPairFind->isEnabled());
    // A click reported for row 0 of an empty grid must not read an order; it only puts the menu
    // into its unavailable state.
    m_window.DBGridShortOrderNotBuyEhCellClick(0);
    EXPECT_EQ(m_window.N1->text(), S(u"Нет ордеров"));
    EXPECT_EQ(m_window.N3->text(), S(u"Изменение состояния ордера (недоступно)"));
    EXPECT_EQ(m_window.long1->text(), S(u"Информация о ордере long (недоступно)"));
    for (QAction* item : {m_window.N1, m_window.buy1, m_window.N3, m_window.N4, m_window.long1})
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
}

// The colour follows the sold flag, not the order type: "Да" gives red and "Нет" gives green. The
// same rows also serve to check the sort order, the date format, the pair list and the context
// menu.
TEST_F(ShortOrdersWindow, RowsAreRedWhenDoneAndGreenOtherwise)
{
    ladder(S(u"7"), S(u"F1"), S(u"LTC/BTC"), S(u"buy"), S(u"Да"));
    ladder(S(u"7"), S(u"O1"), S(u"LTC/BTC"), S(u"buy"), S(u"Нет"));
    ladder(S(u"9"), S(u"SS"), S(u"ETH/BTC"), S(u"sell"), S(u"Нет"));
    m_window.show();
    ASSERT_EQ(m_window.model->rowCount(), 3);
    EXPECT_EQ(shown(0).first(), S(u"9")); // the newest short first
    // Stored as 14.12.2026, shown with a two-digit year.
    EXPECT_EQ(shown(2).first(), S(u"14.12.26 11:00:00"));
    EXPECT_EQ(colour(rowOf(S(u"F1"))), QColor(Qt::red));
    EXPECT_EQ(colour(rowOf(S(u"O1"))), QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(m_window.model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), S(u"Дата\\Время\nбиржи"));
    EXPECT_TRUE(m_window.comboxValParaFind->isEnabled());
    // LTC/BTC has two rows but appears in the filter list once.
    EXPECT_EQ(m_window.SLValPairFindList, (QStringList{S(u"ETH/BTC"), S(u"LTC/BTC")}));

    // The right button clicks the row under the mouse before the popup opens.
    QTableView* grid = m_window.DBGridShortOrderNotBuyEh;
    // visualRect is in viewport coordinates, so the mouse event has to go to the viewport and not
    // to the grid itself.
    const QPoint point = grid->visualRect(m_window.model->index(rowOf(S(u"O1")), 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, point);
    EXPECT_EQ(m_window.OrderID, S(u"O1"));
    EXPECT_EQ(m_window.buy1->text(), S(u"Удалить все \"НЕ купленные\" ордера \"buy\" (ShortID=7)"));
    EXPECT_TRUE(m_window.buy1->isEnabled());
    // The click has already returned with the menu still open, so the menu is shown without
    // blocking. It is closed before the screenshot is taken.
    EXPECT_TRUE(m_window.popmenuShort->isVisible());
    m_window.popmenuShort->close();

    EXPECT_TRUE(uitest::screenshot(m_window, S(u"TFormShortOrdersNotBuy")));
}

// A repair reloads the whole table: a pair filter before it does not hide the other pairs after it.
TEST_F(ShortOrdersWindow, ARepairAfterAFilterShowsEveryPairAgain)
{
    ladder(S(u"7"), S(u"F1"), S(u"LTC/BTC"), S(u"buy"), S(u"Да"));
    ladder(S(u"9"), S(u"E1"), S(u"ETH/BTC"), S(u"buy"), S(u"Нет"));
    m_window.show();
    m_window.comboxValParaFind->setCurrentText(S(u"LTC/BTC"));
    m_window.btnValPairFind->click();
    // Confirms that the filter took effect; otherwise the two rows expected after the repair would
    // prove nothing.
    ASSERT_EQ(shown(1), QStringList{S(u"F1")});

    // The menu acts on the clicked row, so the click on F1, the one row left by the filter, has to
    // come before the menu item is triggered.
    m_window.DBGridShortOrderNotBuyEhCellClick(0);
    EXPECT_TRUE(m_window.N3->isEnabled());
    // The confirmation is asked from within trigger(), so the answer has to be waiting beforehand.
    m_ui.queueAnswer(true);
    m_window.N3->trigger();

    // The repair turns the flag from "Да" back to "Нет", which is also why the row's colour
    // changes from red to green below.
    EXPECT_EQ(database().scalar(S(u"select SELL from ORDERBUYSHORT where ORDERID='F1'")), S(u"Нет"));
    EXPECT_EQ(m_window.model->rowCount(), 2);
    EXPECT_EQ(colour(rowOf(S(u"F1"))), QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(m_window.OrdersCount, 2);
}

TEST_F(ShortOrdersWindow, HidingTheFilledOrdersAsksItsHook)
{
    ladder(S(u"7"), S(u"F1"), S(u"LTC/BTC"), S(u"buy"), S(u"Да"));
    ladder(S(u"7"), S(u"O1"), S(u"LTC/BTC"), S(u"buy"), S(u"Нет"));
    m_window.show();
    m_window.comboxValParaFind->setCurrentText(S(u"LTC/BTC"));

    // None installed: the user is told, the grid stays.
    m_window.chkboxNoFillingOrders->click();
    EXPECT_EQ(m_window.model->rowCount(), 2);
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 1);
    EXPECT_TRUE(m_window.lblProfitShort->isHidden());

    QStringList asked;
    // Plays the part of the real fill: it notes the pair and exchange it was asked for, reads that
    // pair's orders and drops the filled F1, so the grid must show exactly what the hook returned.
    shortorders::setViewFillHook([&](const QString& pair, const QString& exchange) {
        asked << pair + u'|' + exchange;
        std::optional<shortorders::Rows> rows = shortorders::readShortOrders(exchange, pair);
        rows->values.removeIf([](const QStringList& row) { return row.contains(S(u"F1")); });
        return shortorders::ViewFill{*rows, S(u"Профит(примерный) в случае продажи ордера short\r1 | 2%")};
    });
    // The box is still ticked from the click made without a hook, so this click clears it and the
    // next one sets it again. A single entry in asked shows that only the ticking calls the hook.
    m_window.chkboxNoFillingOrders->click(); // off: nothing asked
    m_window.chkboxNoFillingOrders->click();
    EXPECT_EQ(asked, QStringList{S(u"LTC/BTC|EXMO")});
    EXPECT_EQ(shown(1), QStringList{S(u"O1")});
    EXPECT_FALSE(m_window.lblProfitShort->isHidden());

    // Closing unticks the box and hides the label.
    m_window.close();
    EXPECT_FALSE(m_window.chkboxNoFillingOrders->isChecked());
    EXPECT_TRUE(m_window.lblProfitShort->isHidden());
}

TEST_F(ShortOrdersWindow, ActivationRenamesTheWindowAndEscCloses)
{
    EXPECT_EQ(m_window.windowTitle(), S(u"Ордера Short"));
    ActivationRecord record;
    record.exchange = S(u"YOBIT");
    // The adaptation is optional in the record and has to be created before its captions can be
    // filled.
    record.adaptation = ActivationRecord::Adaptation{};
    // Captions are keyed by window name. The first entry belongs to another window and must be
    // passed over.
    record.adaptation->windowCaptions = {{S(u"TFormBuyOrder"), S(u"История торгов (YOBIT)")},
                                         {S(u"TFormShortOrdersNotBuy"), S(u"Ордера short (YOBIT)")}};
    m_window.applyActivationRecord(record);
    EXPECT_EQ(m_window.windowTitle(), S(u"Ордера short (YOBIT)"));

    m_window.show();
    QTest::keyClick(&m_window, Qt::Key_Escape);
    EXPECT_FALSE(m_window.isVisible());
}

// Holds the dialog that ends an active short and counts the closings it reports as cancelled. The
// pair and its profit are set on the dialog before it is shown, as a caller would do.
class EndShortDialog : public DatabaseTest
{
protected:
    EndShortDialog()
    {
        BotRunning = false;
        ActiveBirzaName.set(Ex);
        // Only the third hook is filled; it increases the counter that the closing test reads.
        shortend::setPairWindowHooks({{}, {}, [this] { ++m_cancelled; }});
        m_dialog.CurrentValPair = S(u"LTC/BTC");
        m_dialog.ProfitShortCurrentValPair = S(u"0.8");
    }
    ~EndShortDialog() override
    {
        // Closing may still call the hook, which captures this fixture, so the dialog is closed
        // first and the hooks are removed while the members still exist.
        m_dialog.close();
        shortend::setPairWindowHooks({});
        ActiveBirzaName.set({});
    }

    TFormManualDisableActiveShort m_dialog;
    int m_cancelled = 0;
};

TEST_F(EndShortDialog, ButtonsCarryTheirWaysAndTheMarketSaleStaysDisabled)
{
    m_dialog.show();
    EXPECT_EQ(m_dialog.btnTransformationShortToLong->text(),
              S(u"Купленный short преобразовать в long и выставить на продажу"));
    EXPECT_TRUE(m_dialog.btnTransformationShortToLong->toolTip().contains(u"\r\nпродажу c профитом"));
    EXPECT_FALSE(m_dialog.btnOrderShortMarket->isEnabled());
    EXPECT_EQ(m_dialog.chkboxDoesNotMatter->text(), S(u"Удалить активный short в случае ошибки"));
    EXPECT_TRUE(uitest::screenshot(m_dialog, S(u"TFormManualDisableActiveShort")));
}

// Closed without a way, the dialog tells the pair window; after a way was chosen (even answered No) it does not.
TEST_F(EndShortDialog, AClosedDialogReportsOnlyWhenNoWayWasChosen)
{
    m_dialog.show();
    m_dialog.close();
    // No button was pressed, so the way is still 0 and the close is reported once.
    EXPECT_EQ(m_cancelled, 1);

    m_dialog.show();
    // The dialog is reused, so showing it has to reset the way; otherwise a choice from an earlier
    // showing would suppress the report.
    EXPECT_EQ(m_dialog.ManualShortDisableParam, 0);
    m_dialog.btnDisableShortNotBD->click(); // answered No
    EXPECT_EQ(m_ui.count(S(u"askYesNo")), 1);
    EXPECT_TRUE(m_ui.calls().last().contains(u"Продолжить?"));
    EXPECT_TRUE(m_dialog.isVisible());
    m_dialog.close();
    // Pressing a button already counts as choosing a way, even when the question after it is
    // answered No, so the counter stays at 1.
    EXPECT_EQ(m_cancelled, 1);
}

TEST_F(EndShortDialog, DeleteOnlyWithoutAShortKeepsTheDialogOpen)
{
    m_dialog.show();
    m_ui.queueAnswer(true);
    m_dialog.btnOnlyDisableShort->click();
    // No short was written to the database, so the lookup of its id fails after the confirmation.
    // The dialog stays open with the chosen way, 3, still set.
    EXPECT_TRUE(m_ui.calls().contains(S(u"messageBox|Ошибка|ОШИБКА! Не удалось найти ShortID валютной пары LTC/BTC")));
    EXPECT_TRUE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.ManualShortDisableParam, 3);
}

// The wait window of the ways shows the label texts the engine sets.
TEST_F(ShortOrdersWindow, TheWaitWindowShowsTheLabelTextsItIsGiven)
{
    // Uses a window bridge of its own instead of the recording one, because the check is on the
    // real wait window.
    THomeForm home;
    WindowBridge bridge(home);
    // The second argument is the label's font size in points, as the check on the label's font
    // below shows.
    bridge.showInitializationWindow(S(u"Отмена активного short"), 10);
    bridge.setInitializationWindowText(S(u"Подождите (отмена ордера 1 из 3) ..."));
    InitializationWindow* window = bridge.initializationWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), S(u"Отмена активного short"));
    EXPECT_EQ(window->label->text(), S(u"Подождите (отмена ордера 1 из 3) ..."));
    EXPECT_EQ(window->label->font().pointSize(), 10);
    EXPECT_TRUE(uitest::screenshot(*window, S(u"ShortWaitWindow")));
    bridge.freeInitializationWindow();
    // Freeing also clears the bridge's pointer, which lets the next text call see that there is no
    // window.
    EXPECT_EQ(bridge.initializationWindow(), nullptr);
    // Without a window, a text changes nothing.
    bridge.setInitializationWindowText(S(u"Подождите ..."));
}

} // namespace
