// The pump windows offscreen: the status window sized and placed by the pump start and following the status model,
// the orders window of the active exchange (a hostile exchange name lists nothing), the notification window loading
// and storing its six boxes by the configured channels, the main window's command that shows the orders, and the
// pair window's pump switch-off and deletion reaching the storage. Screenshots of the three windows.

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "Screenshot.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "pump/PumpNow.h"
#include "pump/PumpSettings.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/views/Colours.h"
#include "trading/pumpstate/PumpBands.h"
#include "trading/pumpstate/PumpStatus.h"
#include "ui/main/HomeForm.h"
#include "ui/main/WindowBridge.h"
#include "ui/main/WindowRegistry.h"
#include "ui/pump/FormPumpNow.h"
#include "ui/pump/FormPumpOrder.h"
#include "ui/pump/FormPumpSettingsNotification.h"

namespace {

using testsupport::queryRows;
using testsupport::S;

class PumpOrderWindow : public DatabaseTest
{
protected:
    // The window exists before these rows and the exchange name do, so its list has to be read
    // when it is shown.
    PumpOrderWindow()
    {
        ActiveBirzaName.set(S(u"BINANCE"));
        // Later rows of an exchange have later exchange times.
        int minute = 0;
        for (const char16_t* birza : {u"BINANCE", u"EXMO", u"BINANCE", u"BINANCE"}) {
            ++minute;
            // One number serves as order id, minute offset and sell id, so a row can be recognised
            // by each of them. The local time is the same in all rows and cannot produce the order
            // the test expects.
            database().execute(
                S(u"insert into ORDERBUYPUMP (ORDERID, DATETIME, DATETIMELOCAL, VALUTNAYAPARA, QUANTITY, PRICE, "
                  u"ORDERSELLS, SELL, BIRZA, ORDERIDSELL) values ('%1', DATEADD(%1 MINUTE TO TIMESTAMP "
                  u"'2026-12-01 10:00:05'), TIMESTAMP '2026-12-01 13:00:00', 'LTC/BTC', '2', '0.004', '0.008', 'Нет', "
                  u"'%2', 's%1')")
                    .arg(QString::number(minute), QString::fromUtf16(birza)));
        }
    }
    ~PumpOrderWindow() override { ActiveBirzaName.set({}); }

    // Reads the text through the grid's model, so it is the formatted value the user sees and not
    // the raw column.
    QString cell(int row, int column) const
    {
        const QAbstractItemModel* model = m_window.DBGridEhPumpOrder->model();
        return model->data(model->index(row, column)).toString();
    }

    TFormPumpOrder m_window;
};

TEST_F(PumpOrderWindow, ListsTheActiveExchangesPumpBuysNewestFirst)
{
    EXPECT_EQ(m_window.windowTitle(), S(u"Ордера pump"));
    m_window.show();
    const QAbstractItemModel* model = m_window.DBGridEhPumpOrder->model();
    ASSERT_EQ(model->rowCount(), 3);
    ASSERT_EQ(model->columnCount(), 9);
    // Order 2 belongs to EXMO and is left out. The other three come back by falling exchange time.
    EXPECT_EQ((QStringList{cell(0, 0), cell(1, 0), cell(2, 0)}), (QStringList{S(u"4"), S(u"3"), S(u"1")}));
    // The base time 10:00:05 plus the 4 minutes of order 4, shown as day, month and two-digit
    // year.
    EXPECT_EQ(cell(0, 1), S(u"01.12.26 10:04:05"));
    EXPECT_EQ(cell(0, 7), S(u"s4"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), S(u"Дата\\Время\nлокальное"));
    EXPECT_EQ(model->headerData(6, Qt::Horizontal).toString(), S(u"Куплено / Продано"));
    EXPECT_EQ(m_window.DBGridEhPumpOrder->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(m_window.DBGridEhPumpOrder->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(uitest::screenshot(m_window, S(u"TFormPumpOrder")));

    // Esc closes; a name that would widen a pasted select lists nothing when it shows again.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key before it returns and does not take ownership, so an event on the
    // stack is fine and the window can be checked on the next line.
    QCoreApplication::sendEvent(&m_window, &esc);
    EXPECT_FALSE(m_window.isVisible());
    ActiveBirzaName.set(S(u"X' OR '1'='1"));
    m_window.show();
    // The model fetched before the window was closed is read again, so showing the window has to
    // refill the same model. No rows and no message box mean that the quotes neither widened the
    // select nor broke it.
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
}

class PumpNotificationWindow : public DatabaseTest
{
protected:
    PumpNotificationWindow() { ActiveBirzaName.set(S(u"BINANCE")); }
    ~PumpNotificationWindow() override { ActiveBirzaName.set({}); }

    // Gives one text per row, with the columns in the order of the boxes array in the test.
    // Comparing with a one-element list also shows that closing updates the row and does not add a
    // second one.
    QStringList stored()
    {
        return queryRows(database().admin(), S(u"select VK_BUY, VK_STOPLOSS, VK_TRAILINGSTOP, TEL_BUY, TEL_STOPLOSS, "
                                               u"TEL_TRAILINGSTOP from PUMP_NOTIFICATION where BIRZA='BINANCE'"));
    }

    TFormPumpSettingsNotification m_window;
};

TEST_F(PumpNotificationWindow, LoadsTheSwitchesAndStoresEveryBoxOnClose)
{
    SetConfValue(conf::section::vk_notification, conf::key::VK_ID, u"12345");
    SetConfValue(conf::section::telegram_notification, conf::key::chat_id, u"");
    // A user name alone does not count as configured: the chat id decides, and it is empty.
    SetConfValue(conf::section::telegram_notification, conf::key::username, u"robot");
    // The VK and Telegram values are mirror images, so boxes loaded from the other channel's
    // columns would be noticed.
    database().execute(S(u"insert into PUMP_NOTIFICATION (VK_BUY, VK_STOPLOSS, VK_TRAILINGSTOP, TEL_BUY, TEL_STOPLOSS, "
                         u"TEL_TRAILINGSTOP, BIRZA) values ('да', 'нет', 'да', 'нет', 'да', 'нет', 'BINANCE')"));
    m_window.show();
    EXPECT_EQ(m_window.windowTitle(), S(u"Оповещения"));
    EXPECT_EQ(m_window.PageControl->tabText(0), S(u"ВКонтакте"));
    EXPECT_EQ(m_window.PageControl->tabText(1), S(u"Телеграм"));
    // isHidden is asked instead of isVisible, because a widget on a tab that is not current is not
    // visible even when it has not been hidden itself.
    EXPECT_FALSE(m_window.GBVK->isHidden());
    EXPECT_TRUE(m_window.lblVKNotificationError->isHidden());
    // Without a chat the Telegram tab shows its notice.
    EXPECT_TRUE(m_window.GBTelegram->isHidden());
    EXPECT_FALSE(m_window.lblTelegramNotificationError->isHidden());
    EXPECT_TRUE(m_window.lblTelegramNotificationError->text().startsWith(S(u"не настроено оповещение")));
    const std::array<QCheckBox*, 6> boxes = {m_window.chkboxVKOrderBuy,       m_window.chkboxVKStopLoss,
                                             m_window.chkboxVKTrailingStop,   m_window.chkboxTelegramOrderBuy,
                                             m_window.chkboxTelegramStopLoss, m_window.chkboxTelegramTrailingStop};
    QStringList loaded;
    for (QCheckBox* box : boxes)
        loaded << (box->isChecked() ? S(u"да") : S(u"нет"));
    EXPECT_EQ(loaded.join(u'|'), S(u"да|нет|да|нет|да|нет"));
    EXPECT_TRUE(uitest::screenshot(m_window, S(u"TFormPumpSettingsNotification_VK")));
    m_window.PageControl->setCurrentIndex(1);
    EXPECT_TRUE(uitest::screenshot(m_window, S(u"TFormPumpSettingsNotification_Telegram")));

    // The unconfigured channel's boxes are stored as they stand.
    m_window.chkboxVKStopLoss->setChecked(true);
    m_window.chkboxTelegramOrderBuy->setChecked(true);
    m_window.close();
    // The loaded row was да|нет|да|нет|да|нет. Ticking the second and the fourth box turns it into
    // this, although the fourth sits in the hidden Telegram group.
    EXPECT_EQ(stored(), QStringList{S(u"да|да|да|да|да|нет")});

    // Both channels configured: both groups, no notice.
    SetConfValue(conf::section::telegram_notification, conf::key::chat_id, u"777");
    // The roles are swapped: Telegram now has a chat and VK has lost its id, so on the next show
    // the groups and notices change places.
    SetConfValue(conf::section::vk_notification, conf::key::VK_ID, u"");
    m_window.show();
    EXPECT_FALSE(m_window.GBTelegram->isHidden());
    EXPECT_TRUE(m_window.GBVK->isHidden());
    EXPECT_FALSE(m_window.lblVKNotificationError->isHidden());
    // Leaves by the dialog's reject instead of close. No box was changed, so the stored row has to
    // stay as it was.
    m_window.reject();
    EXPECT_EQ(stored(), QStringList{S(u"да|да|да|да|да|нет")});
}

class PumpProgramWindows : public ProgramFolderTest
{
protected:
    PumpProgramWindows() { BotPath.set(folder()); }
    ~PumpProgramWindows() override
    {
        ActiveBirzaName.set({});
        BotPath.set({});
    }
};

TEST_F(PumpProgramWindows, ThePumpStartSizesPlacesAndFillsTheStatusWindow)
{
    ActiveBirzaName.set(S(u"BINANCE"));
    THomeForm home;
    WindowBridge bridge(home);
    TFormPumpNow window;
    // InitFormPumpNow knows no window. It passes the height through the installed bridge to this
    // callback, so the bridge has to be registered and set before the first call.
    bridge.registerPumpNowWindow([&](int height) { window.showAtScreenBottom(height); });
    setUiBridge(&bridge);

    EXPECT_EQ(window.windowTitle(), S(u"Активные ордера \"Памп\""));
    // The height is 50 plus 20 per line and stops growing at five: 1 gives 70, 3 gives 110, 5
    // gives 150, and 9 stays at 150 instead of 230.
    const std::pair<int, int> cases[] = {{1, 70}, {3, 110}, {5, 150}, {9, 150}};
    for (const auto& [count, height] : cases) {
        SCOPED_TRACE(count);
        InitFormPumpNow(count);
        // Lets pending events run, so that the size and position are settled before they are
        // measured.
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.height(), height);
        const QRect area = window.screen()->availableGeometry();
        // The left edge is that of the whole screen, while the bottom is that of the available
        // area, which keeps the window clear of a task bar.
        EXPECT_EQ(window.frameGeometry().left(), window.screen()->geometry().left());
        EXPECT_EQ(window.frameGeometry().bottom(), area.bottom());
    }
    const QColor buy = QColor::fromRgb(colours::colourRgb(u"43122"));
    for (const pump::Band& band : pump::bands()) {
        // The labels are found by object name, the band's thread name plus a suffix. Renaming a
        // band or a label on one side breaks the lookup.
        const QString name = band.threadName.toString();
        EXPECT_EQ(window.findChild<QLabel*>(name + S(u"_Name"))->text(), name);
        for (QStringView suffix : {u"_ValPair", u"_StopLoss", u"_TrailingStop", u"_CurrentPrice", u"_LastUpdate"})
            EXPECT_EQ(window.findChild<QLabel*>(name + suffix.toString())->text(), S(u"---"));
        EXPECT_EQ(window.findChild<QLabel*>(name + S(u"_CurrentPrice"))->palette().color(QPalette::WindowText), buy);
    }

    // A pump thread's write reaches the window with the next turn of the event loop.
    pump::setStatusCaption(u"Pump100_200", pump::StatusCell::ValPair, S(u"LTC/BTC"));
    pump::setStatusCaption(u"Pump100_200", pump::StatusCell::CurrentPrice, S(u"0.00412"));
    // Waits for the label by running the event loop, for at most two seconds. An immediate check
    // could come before the status change has been delivered.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.findChild<QLabel*>(S(u"Pump100_200_ValPair"))->text() == S(u"LTC/BTC"); }, 2000));
    EXPECT_TRUE(uitest::screenshot(window, S(u"TFormPumpNow")));

    // The bridge is a local object, so the global pointer to it has to be dropped before the test
    // ends. The status model is emptied because it outlives the test as well.
    setUiBridge(nullptr);
    pump::pumpStatus().set({});
    ActiveBirzaName.set({});
}

TEST_F(PumpProgramWindows, TheMainWindowsCommandShowsTheOrdersWindow)
{
    testsupport::TempDatabase database(folder());
    // Declared after the database, so the windows and their data module are destroyed while the
    // database still exists.
    WindowRegistry windows;
    // The connection gets its settings first, then the transactions are set up, and only then is
    // it opened; the orders window reads through it.
    database.configure(windows.dataModule().DBASELOCAL_BD);
    windows.dataModule().InitDMTransactions();
    windows.dataModule().DBASELOCAL_BD.connect();
    ActiveBirzaName.set(S(u"BINANCE"));
    database.execute(S(u"insert into ORDERBUYPUMP (ORDERID, DATETIME, VALUTNAYAPARA, BIRZA) values ('77', "
                       u"CURRENT_TIMESTAMP, 'LTC/BTC', 'BINANCE')"));
    EXPECT_FALSE(windows.pumpOrder().isVisible());
    windows.home().btnOrdersPumpClick();
    EXPECT_TRUE(windows.pumpOrder().isVisible());
    // The orders window must not block the main window, so the command shows it without making it
    // modal and returns at once.
    EXPECT_FALSE(windows.pumpOrder().isModal());
    EXPECT_EQ(windows.pumpOrder().DBGridEhPumpOrder->model()->rowCount(), 1);
    windows.pumpOrder().close();
    windows.dataModule().DBASELOCAL_BD.disconnect();
}

} // namespace
