// The balance-history window and its settings window on a real database, offscreen: the rows built for the tracked
// coins (BTC when none is), the figures and their colours, a period without rows, the icons, the hooks of the exchange
// activation and of the clearing, the coin list's deletions and check counts, and screenshots.

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "Screenshot.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/accessors/BalanceHistory.h"
#include "exchanges/ActivationHooks.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "ui/history/FormMyBalance.h"
#include "ui/history/FormMyBalanceSettings.h"

namespace {

using testsupport::S;

// Checks the balance-history window and its settings window together, from the database rows to
// the text and colour of single labels. Tracked coins are stored in MYBALANCE2_SETTINGS; building
// the window loads them into a shared global list and creates labels named after each coin, and a
// later update fills those labels from MYBALANCE2. A test therefore tracks coins first, then
// builds, then updates. Changes made in the settings window go to the same table and make the
// history window rebuild its rows. Handlers are mostly called directly, and dialogs are answered
// and recorded by m_ui.
const QString Ex = QStringLiteral("EXMO");
// The run's start as the window's date list shows it, with the hour unpadded; the rows inserted by
// the tests write the same moment as 07:08:09.
const QString RunStart = QStringLiteral("05.03.2026 7:08:09");

class FormMyBalance : public DatabaseTest
{
protected:
    FormMyBalance()
    {
        ActiveBirzaName.set(Ex);
        // Fixes the start of the run, so rows stamped with this moment count as the current run's.
        BotStartTime.set(QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9)));
        // The balance store answers for the exchange's currencies only.
        ArrayCriptovaluta.set({S(u"BTC"), S(u"LTC")});
        // The windows refer to each other, so they are linked only once both members exist.
        m_window.setWindows(&m_settings, nullptr, nullptr);
        m_settings.setHistoryWindow(&m_window);
    }
    ~FormMyBalance() override
    {
        // The hooks are global and may still point to this window; they are cleared first so that
        // no later call reaches a destroyed object.
        installMyBalanceHooks(nullptr);
        m_settings.close();
        m_window.close();
        // Everything below is shared between tests: coins, balances or a start time left behind
        // would change the next test's rows.
        SLTypeCriptovalutaMyBalance.set({});
        ArrayCriptovaluta.set({});
        ViewBalanceStore.clear();
        BotStartTime.set({});
        ActiveBirzaName.set({});
    }

    void track(const QStringList& coins)
    {
        // Writes to the settings table only; the labels appear with the next build of the window.
        for (const QString& coin : coins)
            TypeMyBalanceCriptaAddOrDel(coin, Ex, S(u"add"));
    }
    QStringList trackedRows()
    {
        // Sorted by the query, so the result does not depend on the order in which coins were
        // added.
        return testsupport::queryRows(database().admin(),
                                      S(u"select TYPECRIPTOVALUTA from MYBALANCE2_SETTINGS where BIRZA='EXMO' "
                                        u"order by TYPECRIPTOVALUTA"));
    }
    // Looks the label up by object name inside the rows area and returns null if the row was not
    // built.
    QLabel* label(const QString& name) const { return m_window.rowsArea->findChild<QLabel*>(name); }
    QString text(const QString& name) const
    {
        const QLabel* l = label(name);
        return l ? l->text() : S(u"<none>");
    }
    // Needs an existing label, since the pointer is not checked; the tests compare the text first.
    QColor colour(const QString& name) const { return label(name)->palette().color(QPalette::WindowText); }

    TFormMyBalance m_window;
    TFormMyBalanceSettings m_settings;
};

TEST_F(FormMyBalance, AnExchangeWithoutTrackedCoinsGetsBtc)
{
    // Nothing is tracked yet, so the build itself must store BTC as the default, in the table as
    // well as in the global list.
    m_window.GenerateFormMyBalance(Ex);

    EXPECT_EQ(trackedRows(), QStringList{S(u"BTC")});
    EXPECT_EQ(SLTypeCriptovalutaMyBalance.get(), QStringList{S(u"BTC")});
    // The empty suffix stands for the coin's name label; the other four are its figures.
    for (const char16_t* suffix : {u"", u"_balance", u"_balance_now", u"_profit", u"_procent"})
        EXPECT_NE(label(S(u"lblBTC") + S(suffix)), nullptr) << S(suffix).toStdString();
    EXPECT_EQ(text(S(u"lblBTC_procent")), u"0%");
    EXPECT_EQ(label(S(u"lblBTC_balance"))->geometry(), QRect(76, 2, 125, 17));
    // A single row takes 17 pixels: the group box becomes 47 high and the window 172.
    EXPECT_EQ(m_window.GBProfit->height(), 17 + 30);
    EXPECT_EQ(m_window.height(), 17 + 30 + 125);

    // A second build keeps the one row: BTC is tracked now.
    m_window.GenerateFormMyBalance(Ex);
    EXPECT_EQ(trackedRows(), QStringList{S(u"BTC")});
    // The rebuild must remove the previous labels before it returns, as no events are processed in
    // between. Leftovers would share the name, and findChild could return a stale one.
    EXPECT_EQ(m_window.rowsArea->findChildren<QLabel*>(S(u"lblBTC")).size(), 1);
}

TEST_F(FormMyBalance, FiguresOfTheCurrentRunAndOfAPeriodWithoutRows)
{
    // Tracked in reverse order on purpose, to show that the list comes out sorted.
    track({S(u"LTC"), S(u"BTC")});
    // BTC grows from nothing, while LTC holds the same amount written in two ways. The first tests
    // a percentage with a zero base, the second that amounts are compared as numbers and not as
    // text.
    database().execute(S(u"insert into MYBALANCE2 (DATETIMELOCAL, BIRZA, BTC_OLD, BTC_NEW, LTC_OLD, LTC_NEW) values "
                         u"('05.03.2026 07:08:09', 'EXMO', '0', '5', '1.5', '1.50000000')"));
    m_window.GenerateFormMyBalance(Ex);
    EXPECT_EQ(SLTypeCriptovalutaMyBalance.get(), (QStringList{S(u"BTC"), S(u"LTC")})) << "sorted";
    // LTC is the second row, so it starts one row height of 17 below the first row's offset of 2.
    EXPECT_EQ(label(S(u"lblLTC"))->y(), 17 + 2);

    m_window.UpdateMyBalanceLabels(S(u"NOW"));
    const QColor green(0, 128, 0);
    const QColor black(0, 0, 0);
    const struct
    {
        const char16_t* label;
        const char16_t* text;
        QColor colour;
    } expected[] = {
        {u"lblBTC_balance", u"0", black},       {u"lblBTC_balance_now", u"5", black},
        {u"lblBTC_profit", u"↑+5", green},      {u"lblBTC_procent", u"↑+100.00%", green},
        {u"lblLTC_balance", u"1.5", black},     {u"lblLTC_balance_now", u"1.50000000", black},
        {u"lblLTC_profit", u"0", black},        {u"lblLTC_procent", u"0%", black},
    };
    // From 0 to 5 the gain is shown as 100 %, since no ratio to zero exists. 1.5 and 1.50000000
    // keep their stored spelling but give a profit of 0 in black, without an arrow.
    for (const auto& e : expected) {
        SCOPED_TRACE(S(e.label).toStdString());
        EXPECT_EQ(text(S(e.label)), S(e.text));
        EXPECT_EQ(colour(S(e.label)), e.colour);
    }

    // A period without rows: both amounts "0".
    m_window.chkboxManualDate->setChecked(true);
    // setChecked() does not emit clicked, so the handler is called by hand.
    m_window.chkboxManualDateClick();
    EXPECT_TRUE(m_window.chkboxAutoTimeStart->isHidden());
    // The only stored row dates from 5 March, outside this period.
    m_window.DateTimeStart->setDateTime(QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
    m_window.DateTimeStop->setDateTime(QDateTime(QDate(2026, 4, 30), QTime(23, 59, 59)));
    m_window.btnPeriodClick();
    for (const char16_t* name : {u"lblBTC_balance", u"lblBTC_balance_now", u"lblLTC_balance", u"lblLTC_balance_now"})
        EXPECT_EQ(text(S(name)), u"0") << S(name).toStdString();
    EXPECT_EQ(text(S(u"lblBTC_procent")), u"0%");
    // From 1 April 00:00:00 to 30 April 23:59:59 is one second short of 30 days.
    EXPECT_EQ(m_window.windowTitle(), S(u"Изменение баланса за 29 дн 23 час 59 мин 59 сек"));
}

TEST_F(FormMyBalance, RowsShowTheCoinIconOrNoIconWhileIconsAreShown)
{
    QDir().mkpath(folder() + S(u"icons"));
    // Only LTC gets a picture, so BTC has to fall back. The pixels do not matter, because the path
    // alone is compared.
    QImage(16, 16, QImage::Format_RGB32).save(folder() + S(u"icons/LTC.png"));
    track({S(u"BTC"), S(u"LTC")});

    m_window.GenerateFormMyBalance(Ex);
    // Icons are off until the setting is switched on, and then no picture label is created at all.
    EXPECT_EQ(m_window.rowsArea->findChild<QLabel*>(S(u"imgBTC")), nullptr) << "icons hidden: no pictures";

    m_ui.setBalanceIconShown(true);
    m_window.GenerateFormMyBalance(Ex);
    const QLabel* btc = m_window.rowsArea->findChild<QLabel*>(S(u"imgBTC"));
    const QLabel* ltc = m_window.rowsArea->findChild<QLabel*>(S(u"imgLTC"));
    ASSERT_NE(btc, nullptr);
    ASSERT_NE(ltc, nullptr);
    // The path is read from the label's "picture" property. NO_ICON.png was never created in this
    // folder, so the check covers which file is chosen, not whether it loads.
    EXPECT_EQ(btc->property("picture").toString(), folder() + S(u"icons/NO_ICON.png"));
    EXPECT_EQ(ltc->property("picture").toString(), folder() + S(u"icons/LTC.png"));
    EXPECT_EQ(btc->geometry(), QRect(3, 2, 16, 16));
}

TEST_F(FormMyBalance, TheActivationsHooksBuildTheRowsAndReadItsStartRow)
{
    // From here the free functions called below reach this window, the way an exchange activation
    // does.
    installMyBalanceHooks(&m_window);
    track({S(u"BTC")});
    // The two amounts of a coin are added up: 0.5 and 0.25 make the 0.75 expected as the starting
    // balance.
    ViewBalanceStore.set(S(u"BTC"), S(u"0.5"), S(u"0.25"));
    // The activation's order: the rows (which load the tracked coins), the run's start row, the figures.
    GenerateFormMyBalance(Ex);
    EXPECT_EQ(GetTypeCriptovalutaMyBalance(Ex), QStringList{S(u"BTC")});
    // Records the starting balance of the run. It has to follow the build, which loads the coins
    // to be recorded, and come before the balance changes.
    MyBalanceActive(S(u"add"), Ex);
    ViewBalanceStore.set(S(u"BTC"), S(u"1"), S(u"0.25"));
    // Changes the current amount only: 1 plus 0.25 gives 1.25, while the start stays 0.75. The
    // profit is 0.5, and 0.5 / 0.75 is 66.67 %.
    MyBalanceActive(S(u"update"), Ex);
    UpdateMyBalanceLabels(S(u"NOW"));

    EXPECT_EQ(text(S(u"lblBTC_balance")), u"0.75000000");
    EXPECT_EQ(text(S(u"lblBTC_balance_now")), u"1.25000000");
    EXPECT_EQ(text(S(u"lblBTC_profit")), u"↑+0.5");
    EXPECT_EQ(text(S(u"lblBTC_procent")), u"↑+66.67%");
}

TEST_F(FormMyBalance, ClearingTheHistoryResetsTheWindow)
{
    installMyBalanceHooks(&m_window);
    track({S(u"BTC")});
    database().execute(S(u"insert into MYBALANCE2 (DATETIMELOCAL, BIRZA, BTC_OLD, BTC_NEW) values "
                         u"('05.03.2026 07:08:09', 'EXMO', '1', '2')"));
    // Equal to the row's new amount, because showing the window writes the current balance into
    // the run's row; another value would change the expected profit of 1.
    ViewBalanceStore.set(S(u"BTC"), S(u"2"), S(u"0"));
    m_window.GenerateFormMyBalance(Ex);
    m_window.FormShow();
    EXPECT_EQ(m_window.chkboxAutoTimeStart->currentText(), RunStart);
    EXPECT_EQ(text(S(u"lblBTC_profit")), u"↑+1");

    // The answer must be queued before the click, as the handler asks for confirmation while it
    // runs.
    m_ui.queueAnswer(true);
    m_window.btnDelClick();

    EXPECT_EQ(database().scalar(S(u"select count(*) from MYBALANCE2")), u"0");
    EXPECT_EQ(m_window.chkboxAutoTimeStart->count(), 0);
    EXPECT_EQ(m_window.chkboxAutoTimeStop->count(), 0);
    EXPECT_FALSE(m_window.btnPeriod->isEnabled());
    // With its row gone, the coin falls back to a profit of 0 instead of keeping the old figure.
    EXPECT_EQ(text(S(u"lblBTC_profit")), u"0");
    // Other interface calls may be recorded too, so only the dialogs are compared: first the
    // question, then the success message.
    EXPECT_EQ(m_ui.calls().filter(QRegularExpression(S(u"^(askYesNo|messageBox)"))),
              (QStringList{S(u"askYesNo|Уточнение удаления из БД|Все данные о изменении баланса будут стерты\r\rВы "
                             u"точно хотите стереть все данные?"),
                           S(u"messageBox|Успех|Данные стерты")}));

    // Empty lists hold no dates to show.
    m_ui.clear();
    // Calling the handler directly gets past the disabled button, so the handler itself must cope
    // with empty date lists.
    m_window.btnPeriodClick();
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"messageBox|Ошибка|Отсутствуют даты")});
}

TEST_F(FormMyBalance, ClearingAndSettingsAreRefusedWhileTheBotRuns)
{
    BotRunning = true;
    m_window.btnDelClick();
    m_window.Button1Click();
    // Reset at once, because the flag is global and would make later tests be refused as well.
    BotRunning = false;
    // Two refusals and nothing else: the deletion is turned down before its confirmation is even
    // asked.
    EXPECT_EQ(m_ui.calls(), (QStringList{S(u"messageBox|Ошибка|Для данного действия остановите бот"),
                                         S(u"messageBox|Ошибка|Для данного действия остановите бот")}));
    EXPECT_FALSE(m_settings.isVisible());
}

// Adds an opened settings window with five tracked coins to the base fixture. USDT is the one
// known currency left untracked, so it is the only one on offer at the start.
class FormMyBalanceSettings : public FormMyBalance
{
protected:
    FormMyBalanceSettings()
    {
        // Replaces the two currencies set by the base constructor, which has already run; this
        // order is also the one in which untracked coins are first offered.
        ArrayCriptovaluta.set({S(u"BTC"), S(u"LTC"), S(u"ETH"), S(u"XRP"), S(u"DOGE"), S(u"USDT")});
        track({S(u"BTC"), S(u"LTC"), S(u"ETH"), S(u"XRP"), S(u"DOGE")});
        m_window.GenerateFormMyBalance(Ex);
        m_settings.FormShow();
    }
    void check(const QString& coin)
    {
        // The coin must be in the list, since first() may not be called on an empty result.
        // Changing the state is enough to update the counter; no handler call is needed.
        m_settings.chklistboxMyBalanceType->findItems(coin, Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    }
    QStringList listed() const
    {
        QStringList coins;
        for (int i = 0; i < m_settings.chklistboxMyBalanceType->count(); ++i)
            coins.append(m_settings.chklistboxMyBalanceType->item(i)->text());
        return coins;
    }
    // What the combo box offers, in its own order, which the tests compare too.
    QStringList offered() const
    {
        QStringList coins;
        for (int i = 0; i < m_settings.comboxTypeValuta->count(); ++i)
            coins.append(m_settings.comboxTypeValuta->itemText(i));
        return coins;
    }
};

TEST_F(FormMyBalanceSettings, CheckAllCountsEveryCoin)
{
    EXPECT_EQ(offered(), QStringList{S(u"USDT")});
    EXPECT_TRUE(m_settings.lblDeleteChecked->isHidden());
    check(S(u"LTC"));
    check(S(u"XRP"));
    // The delete link appears with the first checked coin and carries the count.
    EXPECT_EQ(m_settings.lblDeleteChecked->text(), u"удалить выбранные (2)");
    EXPECT_FALSE(m_settings.lblDeleteChecked->isHidden());

    m_settings.chkboxCheckAll->setChecked(true);
    m_settings.chkboxCheckAllClick();
    // Two coins were checked already; they must not be counted twice, so the total is 5 and not 7.
    EXPECT_EQ(m_settings.lblDeleteChecked->text(), u"удалить выбранные (5)");

    m_settings.chkboxCheckAll->setChecked(false);
    m_settings.chkboxCheckAllClick();
    EXPECT_EQ(m_settings.lblDeleteChecked->text(), u"удалить выбранные");
    // With nothing checked, the link loses its number and hides again.
    EXPECT_TRUE(m_settings.lblDeleteChecked->isHidden());
}

TEST_F(FormMyBalanceSettings, DeletingEveryCoinLeavesBtcAndSaysSo)
{
    m_settings.chkboxCheckAll->setChecked(true);
    m_settings.chkboxCheckAllClick();
    m_settings.lblDeleteCheckedClick();

    // The list may never become empty: once all five are gone, BTC is put back as the default, and
    // the user is told in the same message.
    EXPECT_EQ(trackedRows(), QStringList{S(u"BTC")});
    EXPECT_EQ(listed(), QStringList{S(u"BTC")});
    EXPECT_EQ(SLTypeCriptovalutaMyBalance.get(), QStringList{S(u"BTC")});
    EXPECT_EQ(offered(), (QStringList{S(u"DOGE"), S(u"ETH"), S(u"LTC"), S(u"USDT"), S(u"XRP")})) << "sorted";
    EXPECT_EQ(m_ui.calls(),
              QStringList{S(u"messageBox|Успех|Все валюты были удалены\rБыла добавлена валюта по умолчанию: BTC")});
    EXPECT_FALSE(m_settings.chkboxCheckAll->isChecked());
    EXPECT_TRUE(m_settings.lblDeleteChecked->isHidden());
    // The settings window must have rebuilt the history window itself, as the test does not call
    // the build again.
    EXPECT_NE(label(S(u"lblBTC")), nullptr);
    EXPECT_EQ(label(S(u"lblLTC")), nullptr) << "the history window was rebuilt";

    // The single coin left cannot go.
    m_ui.clear();
    // BTC is now the only coin, and this time the deletion is refused outright instead of deleting
    // and adding it back.
    check(S(u"BTC"));
    m_settings.lblDeleteCheckedClick();
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"messageBox|Ошибка|Нельзя удалить единственную валюту")});
    EXPECT_EQ(trackedRows(), QStringList{S(u"BTC")});
}

TEST_F(FormMyBalanceSettings, AddingACoinFoundBySearch)
{
    // Closed and shown again around the change, so that the settings window reads the reduced set
    // of tracked coins.
    m_settings.FormClose();
    TypeMyBalanceCriptaAddOrDel(S(u"DOGE"), Ex, S(u"del"));
    TypeMyBalanceCriptaAddOrDel(S(u"ETH"), Ex, S(u"del"));
    m_window.GenerateFormMyBalance(Ex);
    m_settings.FormShow();
    // The currencies run BTC, LTC, ETH, XRP, DOGE, USDT; leaving out the tracked BTC, LTC and XRP
    // gives this order.
    EXPECT_EQ(offered(), (QStringList{S(u"ETH"), S(u"DOGE"), S(u"USDT")})) << "in the currencies' order";

    // The search is turned to upper case and narrows the offer to DOGE, which the add button then
    // takes without a further choice.
    m_settings.edtFind->setText(S(u"do"));
    EXPECT_EQ(m_settings.edtFind->text(), u"DO");
    EXPECT_EQ(offered(), QStringList{S(u"DOGE")});
    m_settings.btnAddClick();

    EXPECT_EQ(trackedRows(), (QStringList{S(u"BTC"), S(u"DOGE"), S(u"LTC"), S(u"XRP")}));
    // A successful add clears the search, so the whole remaining offer is back.
    EXPECT_TRUE(m_settings.edtFind->text().isEmpty());
    EXPECT_EQ(offered(), (QStringList{S(u"ETH"), S(u"USDT")})) << "the added coin is offered no more";
    EXPECT_NE(label(S(u"lblDOGE")), nullptr);

    // Nothing chosen, and a coin tracked already.
    m_settings.comboxTypeValuta->clear();
    m_settings.btnAddClick();
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"messageBox|Ошибка|Не выбрана валюта")});
    m_ui.clear();
    // A tracked coin is normally not on offer, so it is put into the box by hand to reach the
    // duplicate check.
    m_settings.comboxTypeValuta->addItem(S(u"LTC"));
    m_settings.btnAddClick();
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"messageBox|Ошибка|LTC уже есть в списке")});
}

TEST_F(FormMyBalanceSettings, Screenshots)
{
    m_settings.FormClose();
    // Leaves BTC, LTC and DOGE, which makes three rows in the picture.
    for (const char16_t* coin : {u"ETH", u"XRP"})
        TypeMyBalanceCriptaAddOrDel(S(coin), Ex, S(u"del"));
    // BTC falls from 0.5 to 0.25 and LTC rises from 2 to 3, so the picture holds both a loss and a
    // gain.
    database().execute(S(u"insert into MYBALANCE2 (DATETIMELOCAL, BIRZA, BTC_OLD, BTC_NEW, LTC_OLD, LTC_NEW) values "
                         u"('05.03.2026 07:08:09', 'EXMO', '0.5', '0.25', '2', '3')"));
    // The show writes the current balances into the run's row.
    ViewBalanceStore.set(S(u"BTC"), S(u"0.25"), S(u"0"));
    ViewBalanceStore.set(S(u"LTC"), S(u"3"), S(u"0"));
    m_window.GenerateFormMyBalance(Ex);
    m_window.show();
    // The pattern allows capitals only after "lbl", so it matches a name label such as lblBTC but
    // not lblBTC_profit, and counts each row once.
    EXPECT_EQ(m_window.rowsArea->findChildren<QLabel*>(QRegularExpression(S(u"^lbl[A-Z]+$"))).size(), 3);
    EXPECT_TRUE(uitest::screenshot(m_window, S(u"FormMyBalance")));
    m_settings.show();
    // Checked so that the delete link with its count is visible in the picture.
    check(S(u"LTC"));
    EXPECT_TRUE(uitest::screenshot(m_settings, S(u"FormMyBalanceSettings")));
}

} // namespace
