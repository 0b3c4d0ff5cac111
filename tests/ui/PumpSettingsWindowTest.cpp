// The pump settings window and the pump ignore-list window offscreen: a configuration set up as a new user would,
// saved and shown again; deposits refused; the scalping notice; a value that is no number; the quick adds; the
// pump status after closing while the bot is stopped; the ignore list stored on close and merged from the server.
// Screenshots of both windows and of the notice.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "Screenshot.h"
#include "TempDatabase.h"
#include "TempDir.h"
#include "TextLiteral.h"
#include "database/DataModule.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "ui/main/CheckBoxMessageDialog.h"
#include "ui/pump/FormPumpSettings.h"
#include "ui/pump/FormPumpSettingsBlackList.h"
#include "ui/pump/PumpGroupPage.h"

namespace {

using testsupport::queryRows;
using testsupport::S;

// Returns the row texts in view order, so the comparisons below check the order of the rows as
// well as their content. Check states are not part of it.
QStringList texts(const QListWidget* list)
{
    QStringList all;
    for (int i = 0; i < list->count(); ++i)
        all << list->item(i)->text();
    return all;
}

// BINANCE with pairs in two tick groups: */BTC at 0.001 (and G/BTC at 0.0001), */USDT and */USD at 0.01.
class PumpSettingsWindow : public DatabaseTest
{
protected:
    // The two windows are members, so they are already built when this body runs. What is set here
    // reaches them through a later FormShow or show, not through their constructors.
    PumpSettingsWindow()
    {
        ActiveBirzaName.set(S(u"BINANCE"));
        BotRunning = false;
        PumpSettingsEdit = false;
        const QStringList pairs = {S(u"A/BTC"), S(u"B/BTC"), S(u"G/BTC"), S(u"C/USDT"), S(u"D/USD"), S(u"E/USDT")};
        // This order is not alphabetical: G/BTC stands before C/USDT. That lets a test tell a
        // sorted list from a copied one.
        ArrayValutnayaPara.set(pairs);
        SLPumpBalance.set({S(u"BTC"), S(u"USD"), S(u"USDT")});
        for (const QString& pair : pairs) {
            // The tick decides which group page a pair belongs to. G/BTC has to be tested first,
            // because it also ends in BTC and would otherwise land in the 0.001 group.
            const QString tick = pair == u"G/BTC"        ? S(u"0.00010000")
                                 : pair.endsWith(u"BTC") ? S(u"0.00100000")
                                                         : S(u"0.01000000");
            database().execute(S(u"insert into BINANCE_LIMITS (VALUTNAYAPARA, STEPSIZE, TICKSIZE) values ('%1', "
                                 u"'0.001', '%2')")
                                   .arg(pair, tick));
        }
        // Deposits are checked against these free amounts: with 5 BTC free, a deposit of 5 is
        // accepted and one of 10 is refused.
        ViewBalanceStore.set(S(u"BTC"), S(u"5.00000000"), S(u"0"));
        ViewBalanceStore.set(S(u"USDT"), S(u"100.00000000"), S(u"0"));
        ViewBalanceStore.set(S(u"USD"), S(u"100.00000000"), S(u"0"));
        // Gives the settings window the ignore-list window to fill and to count. The other
        // companion stays null, so the tests here run without it.
        window.setCompanions(nullptr, &blackList);
    }
    // These values are global to the process and would otherwise carry over into the next test.
    // The body runs before the member windows are destroyed, so they go away with the globals
    // already emptied.
    ~PumpSettingsWindow() override
    {
        ViewBalanceStore.clear();
        ArrayValutnayaPara.set({});
        SLPumpBalance.set({});
        ActiveBirzaName.set({});
        PumpSettingsEdit = false;
    }

    // A group is named by its tick without trailing zeros: the pairs stored with 0.00100000 are
    // found under "0.001".
    PumpGroupPage* page(const QString& group) { return window.pageOfGroup(group); }
    void activate(const QString& group) { window.PCSettingsDepo->setCurrentWidget(page(group)); }
    // AddDepo takes no page as an argument, so the group's tab is made current before the currency
    // and the amount are entered.
    void addDepo(const QString& group, const QString& amount, const QString& currency)
    {
        activate(group);
        page(group)->comboxDepo->setCurrentText(currency);
        page(group)->edtDepo->setText(amount);
        window.AddDepo();
    }
    // Fills the four values of a group that is not on automatic setting. Stop loss 2 and trailing
    // stop 1 are fixed, so a test varies the rise and, if needed, the delta. It does not change
    // the current tab.
    void fill(const QString& group, const QString& rost, const QString& delta = S(u"0.5"))
    {
        page(group)->edtRost->setText(rost);
        page(group)->edtDelta->setText(delta);
        page(group)->edtStopLoss->setText(S(u"2"));
        page(group)->edtTrailingStop->setText(S(u"1"));
    }
    // A pair added this way leaves the combo box, so a test that needs it there again has to open
    // the window anew or remove the pair first.
    void addByHand(const QString& pair)
    {
        window.comboxValPara->setCurrentText(pair);
        window.btnAddValPairManualClick();
    }
    // Two groups chosen by hand, as a new user sets them up.
    void setUpByHand()
    {
        // FormShow loads the stored configuration and picks the tab. With nothing stored it opens
        // the automatic one, so the manual tab has to be chosen after it.
        window.FormShow();
        window.PageControlSettingPump->setCurrentWidget(window.TabManual);
        addByHand(S(u"A/BTC"));
        addByHand(S(u"C/USDT"));
        // Typed with a decimal comma on purpose: the list shows the deposit as "0.5 BTC" after the
        // save.
        addDepo(S(u"0.001"), S(u"0,5"), S(u"BTC"));
        fill(S(u"0.001"), S(u"4"));
        page(S(u"0.001"))->chkboxMultiPump->setChecked(true);
        page(S(u"0.001"))->SPMultiDepo->setValue(3);
        // This group is left on automatic setting, so its rise, delta and stops need no values.
        // Its tab is also the one left current when the set-up ends.
        addDepo(S(u"0.01"), S(u"20"), S(u"USDT"));
        page(S(u"0.01"))->chkboxAutoSetting->setChecked(true);
    }
    // Keeps the recorded calls that start with one of these three box kinds, in the order they
    // were made. Calls such as refreshPumpStatus and buttonBox are dropped; tests that need those
    // filter m_ui.calls() themselves.
    QStringList boxes()
    {
        return m_ui.calls().filter(QRegularExpression(S(u"^(messageBox|askYesNo|checkBoxButtonBox)")));
    }

    // Declared before the settings window, which is given its address, so that it is destroyed
    // after it. Swapping the two members would leave that pointer dangling during destruction.
    TFormPumpSettingsBlackList blackList;
    TFormPumpSettings window;
};

// Saves through one window and reads through a second one, so the values checked at the end come
// from what the save stored and not from widgets that still hold the typed text.
TEST_F(PumpSettingsWindow, ConfigurationByHandIsShownAgainAfterTheSave)
{
    setUpByHand();
    EXPECT_TRUE(window.groupTabShown(page(S(u"0.001"))));
    EXPECT_TRUE(window.groupTabShown(page(S(u"0.01"))));
    // G/BTC is the sole pair with tick 0.0001 and was not chosen, so the tab of its group stays
    // hidden.
    EXPECT_FALSE(window.groupTabShown(page(S(u"0.0001"))));
    EXPECT_EQ(window.lblValPairViewDelAllManual->text(), S(u"удалить все (2)"));
    EXPECT_EQ(window.comboxValPara->findText(S(u"A/BTC")), -1);
    // A refused save explains itself in a message box, so the recorded boxes are printed when the
    // assertion fails.
    ASSERT_TRUE(window.btnSaveClick()) << boxes().join(u'\n').toStdString();
    EXPECT_TRUE(PumpSettingsEdit.load());
    // Closed while the bot is stopped: the pump block reads the stored switch, configured.
    EXPECT_EQ(m_ui.calls().filter(S(u"refreshPumpStatus")), QStringList({S(u"refreshPumpStatus|1|1|0")}));

    // This window gets no companions, so FormShow also has to work without an ignore-list window.
    TFormPumpSettings again;
    again.FormShow();
    EXPECT_EQ(again.PageControlSettingPump->currentWidget(), again.TabManual);
    EXPECT_EQ(texts(again.chklistboxViewValPairManual), QStringList({S(u"A/BTC"), S(u"C/USDT")}));
    PumpGroupPage* btc = again.pageOfGroup(S(u"0.001"));
    PumpGroupPage* usdt = again.pageOfGroup(S(u"0.01"));
    EXPECT_TRUE(again.groupTabShown(btc));
    EXPECT_TRUE(again.groupTabShown(usdt));
    EXPECT_FALSE(again.groupTabShown(again.pageOfGroup(S(u"0.0001"))));
    EXPECT_EQ(texts(btc->chklistboxDepoBalance), QStringList({S(u"0.5 BTC")}));
    EXPECT_EQ(QStringList({btc->edtRost->text(), btc->edtDelta->text(), btc->edtStopLoss->text(),
                           btc->edtTrailingStop->text()}),
              QStringList({S(u"4"), S(u"0.5"), S(u"2"), S(u"1")}));
    EXPECT_TRUE(btc->chkboxMultiPump->isChecked());
    EXPECT_TRUE(btc->SPMultiDepo->isEnabled());
    EXPECT_EQ(btc->SPMultiDepo->value(), 3);
    EXPECT_FALSE(btc->chkboxAutoSetting->isChecked());
    EXPECT_EQ(texts(usdt->chklistboxDepoBalance), QStringList({S(u"20 USDT")}));
    EXPECT_TRUE(usdt->chkboxAutoSetting->isChecked());
    // Automatic setting greys out the values entered by hand together with their labels, and that
    // state has to come back from storage along with the tick.
    EXPECT_FALSE(usdt->edtRost->isEnabled());
    EXPECT_FALSE(usdt->lblStopLoss->isEnabled());
    EXPECT_FALSE(usdt->chkboxMultiPump->isChecked());
    EXPECT_EQ(usdt->lblDelAll->text(), S(u"удалить все (1)"));
}

// In automatic mode no pairs are picked by hand: the groups that have a deposit decide which pairs
// are stored.
TEST_F(PumpSettingsWindow, AutomaticChoiceShowsStoredGroupsAsAutomatic)
{
    window.FormShow();
    EXPECT_EQ(window.PageControlSettingPump->currentWidget(), window.TabAuto);
    EXPECT_TRUE(window.groupTabShown(page(S(u"0.01"))));
    // None of the fixture's pairs has this tick, so the group has nothing to show and its tab is
    // hidden.
    EXPECT_FALSE(window.groupTabShown(page(S(u"0.00000001"))));
    addDepo(S(u"0.001"), S(u"1"), S(u"BTC"));
    page(S(u"0.001"))->chkboxAutoSetting->setChecked(true);
    // Five groups without deposit: each skipped.
    for (int i = 0; i < 5; ++i)
        m_ui.queueAnswer(true);
    ASSERT_TRUE(window.btnSaveClick()) << boxes().join(u'\n').toStdString();
    // One question per skipped group, each answered by one queued yes. The count fails if a
    // question is added or lost.
    EXPECT_EQ(m_ui.count(S(u"askYesNo")), 5);
    // The 0.001 group alone got a deposit, so its two pairs are stored. G/BTC is also traded
    // against BTC, but it belongs to the 0.0001 group and is left out.
    EXPECT_EQ(queryRows(database().admin(), S(u"select VALPAIR from PUMP_SETTINGS_VALPAIR order by VALPAIR")),
              QStringList({S(u"A/BTC"), S(u"B/BTC")}));

    TFormPumpSettings again;
    again.FormShow();
    EXPECT_EQ(again.PageControlSettingPump->currentWidget(), again.TabAuto);
    PumpGroupPage* btc = again.pageOfGroup(S(u"0.001"));
    EXPECT_TRUE(btc->chkboxAutoSetting->isChecked());
    EXPECT_FALSE(btc->edtDelta->isEnabled());
    EXPECT_EQ(texts(btc->chklistboxDepoBalance), QStringList({S(u"1 BTC")}));
    EXPECT_TRUE(texts(again.pageOfGroup(S(u"0.01"))->chklistboxDepoBalance).isEmpty());
}

// Refusals are checked by the message and by the list, because a refused deposit must leave the
// page as it was.
TEST_F(PumpSettingsWindow, DepositsBeyondTheFreeBalanceOrTwiceAreRefused)
{
    window.FormShow();
    const QString low = S(u"messageBox|Ошибка|На балансе недостаточно свободных средств BTC");
    // 10 is more than the 5 BTC that are free, and 0 is refused with the same text.
    for (const QString& amount : {S(u"10"), S(u"0")}) {
        SCOPED_TRACE(amount.toStdString());
        m_ui.clear();
        addDepo(S(u"0.001"), amount, S(u"BTC"));
        EXPECT_EQ(boxes(), QStringList({low}));
        EXPECT_EQ(page(S(u"0.001"))->chklistboxDepoBalance->count(), 0);
    }
    EXPECT_EQ(page(S(u"0.001"))->lblDepoView->text(), S(u"Свободное депо: 5.00000000 BTC"));
    m_ui.clear();
    addDepo(S(u"0.001"), S(u"5"), S(u"BTC"));
    // The currency already has a deposit in this group, so this one is reported as a duplicate and
    // not as a lack of balance.
    addDepo(S(u"0.001"), S(u"1"), S(u"BTC"));
    // USD has a balance of its own and no deposit here yet, so it is accepted, although the pairs
    // of this group are all traded against BTC. The single message expected below therefore
    // belongs to the second BTC deposit.
    addDepo(S(u"0.001"), S(u"1"), S(u"USD"));
    EXPECT_EQ(boxes(), QStringList({S(u"messageBox|Ошибка|В настройке уже имеется депо для BTC")}));
    EXPECT_EQ(texts(page(S(u"0.001"))->chklistboxDepoBalance), QStringList({S(u"5 BTC"), S(u"1 USD")}));
    EXPECT_EQ(page(S(u"0.001"))->lblDelAll->text(), S(u"удалить все (2)"));
}

// The threshold is a rise of 3.5%. The notice informs without blocking: the save succeeds whether
// or not it appears.
TEST_F(PumpSettingsWindow, LowRiseNoticeAtEverySaveUntilDeclined)
{
    setUpByHand();
    ASSERT_TRUE(window.btnSaveClick());
    // Each save opens the stored configuration again and changes the rise only.
    const auto saveWithRise = [this](const QString& rise) {
        // Reopening loads the stored values, so the rise is the one value that differs between
        // saves. The recorded calls are cleared just before the save, so the returned list holds
        // the notices of that save alone.
        window.FormShow();
        fill(S(u"0.001"), rise);
        m_ui.clear();
        EXPECT_TRUE(window.btnSaveClick()) << boxes().join(u'\n').toStdString();
        return m_ui.calls().filter(S(u"checkBoxButtonBox"));
    };
    const QString notice = S(u"checkBoxButtonBox|Информация|Стратегия \"Памп\" не предназначена для скальпинга.\r\n"
                             u"Указание % роста ниже 3,5% может привести к убыткам|OK|Не показывать больше это "
                             u"сообщение");
    EXPECT_EQ(saveWithRise(S(u"3")), QStringList({notice}));
    // The box was not ticked the first time, so the same notice comes again.
    EXPECT_EQ(saveWithRise(S(u"3")), QStringList({notice}));
    // The second member is the state of the tick box. Ticking it still shows the notice this time
    // and switches it off from the next save on.
    m_ui.queueCheckedAnswer({UiBridge::Answer::Ok, true});
    EXPECT_EQ(saveWithRise(S(u"3")), QStringList({notice}));
    // The fallback passed here is "true", so "false" can only have been written by the save.
    EXPECT_EQ(GetConfValue(conf::section::core, conf::key::PUMPInfo, u"true"), S(u"false"));
    EXPECT_TRUE(saveWithRise(S(u"3")).isEmpty());
    // The notice is switched on again first. Otherwise the empty result for 3.5 would prove
    // nothing about the limit, which itself does not count as too low.
    SetConfValue(conf::section::core, conf::key::PUMPInfo, u"true");
    EXPECT_TRUE(saveWithRise(S(u"3.5")).isEmpty());
}

// A value that cannot be read must stop the whole save: nothing stored, the window still open and
// the faulty page in front.
TEST_F(PumpSettingsWindow, ValueThatIsNoNumberKeepsTheWindow)
{
    // The window is really shown here, so that isVisible after the refused save tells whether the
    // save closed it.
    window.show();
    setUpByHand();
    fill(S(u"0.001"), S(u"abc"));
    m_ui.clear();
    EXPECT_FALSE(window.btnSaveClick());
    EXPECT_EQ(boxes(), QStringList({S(u"messageBox|Ошибка|Значение \"abc\" не является числом")}));
    EXPECT_TRUE(window.isVisible());
    // The set-up left the 0.01 tab current and fill does not switch tabs, so it is the refused
    // save that brought the faulty page forward.
    EXPECT_EQ(window.PCSettingsDepo->currentWidget(), page(S(u"0.001")));
    // The 0.01 group was valid, yet it is not stored either: a save writes all groups or none.
    EXPECT_TRUE(queryRows(database().admin(), S(u"select * from PUMP_SETTINGS0")).isEmpty());
    window.hide();
}

TEST_F(PumpSettingsWindow, PairsWithoutDepositCanBeDropped)
{
    setUpByHand();
    // D/USD shares tick group 0.01 with C/USDT, but the deposit there is in USDT. That leaves one
    // pair without a deposit, the (1) in the label below.
    addByHand(S(u"D/USD"));
    EXPECT_FALSE(window.btnSaveClick());
    PumpGroupPage* usd = page(S(u"0.01"));
    EXPECT_TRUE(usd->lblDelPairNoDepo->isEnabled());
    EXPECT_EQ(usd->lblDelPairNoDepo->text(), S(u"удалить пары если не настроено депо (1)"));
    window.DelPairNoDepo();
    // C/USDT stays because the 20 USDT cover it. Pairs are judged by their own currency, not by
    // whether the group has some deposit.
    EXPECT_EQ(texts(window.chklistboxViewValPairManual), QStringList({S(u"A/BTC"), S(u"C/USDT")}));
    EXPECT_FALSE(usd->lblDelPairNoDepo->isEnabled());
    EXPECT_TRUE(window.btnSaveClick()) << boxes().join(u'\n').toStdString();
}

TEST_F(PumpSettingsWindow, QuickAddsTakeTheTickGroupOrTheWholeCurrency)
{
    window.FormShow();
    window.PageControlSettingPump->setCurrentWidget(window.TabManual);
    window.comboxManualRazryadnost->setCurrentText(S(u"0.001"));
    window.btnAddValPairRazryadnostManualClick();
    // G/BTC is not taken although it is a BTC pair, because its tick is 0.0001.
    EXPECT_EQ(texts(window.chklistboxViewValPairManual), QStringList({S(u"A/BTC"), S(u"B/BTC")}));
    EXPECT_TRUE(window.groupTabShown(page(S(u"0.001"))));
    window.comboxManualDepo->setCurrentText(S(u"USD"));
    window.btnAddValPairDepoManualClick();
    // The currency has to match as a whole: USD adds D/USD and leaves the USDT pairs, whose names
    // merely contain it.
    EXPECT_EQ(texts(window.chklistboxViewValPairManual), QStringList({S(u"A/BTC"), S(u"B/BTC"), S(u"D/USD")}));
    // Three of the six pairs are chosen and the other three remain, sorted by name: G/BTC comes
    // last here but stood before C/USDT in the fixture.
    EXPECT_EQ(window.SLAllValPair, QStringList({S(u"C/USDT"), S(u"E/USDT"), S(u"G/BTC")}));
    EXPECT_EQ(window.lblValPairViewDelAllManual->text(), S(u"удалить все (3)"));
}

TEST_F(PumpSettingsWindow, ScreenshotsOfTheWindowsAndTheNotice)
{
    window.show();
    setUpByHand();
    // The set-up ends on the 0.01 tab, where the values are greyed out, so the group with typed
    // values is brought forward for the picture.
    activate(S(u"0.001"));
    EXPECT_TRUE(uitest::screenshot(window, S(u"TFormPumpSettings")));
    window.hide();

    blackList.show();
    blackList.comboxValPara->setCurrentText(S(u"B/BTC"));
    blackList.btnAddValPairManualClick();
    EXPECT_TRUE(uitest::screenshot(blackList, S(u"TFormPumpSettingsBlackList")));
    blackList.hide();

    // Built directly and opened with show, which returns at once. Running it as a modal dialog
    // would block the test before the screenshot.
    CheckBoxMessageDialog notice(
        S(u"Стратегия \"Памп\" не предназначена для скальпинга.\r\nУказание % роста ниже 3,5% может привести к "
          u"убыткам"),
        S(u"Информация"), QMessageBox::Information, {S(u"OK")}, S(u"Не показывать больше это сообщение"),
        {.height = 160, .checkTop = 110, .checked = false, .buttons = UiBridge::Buttons::Ok});
    notice.show();
    EXPECT_TRUE(uitest::screenshot(notice, S(u"PumpScalpingNotice")));
}

// ------------------------------------------------------------------ ignore list

class PumpBlackListWindow : public PumpSettingsWindow
{
protected:
    // The second database stands in for the server. It starts without tables, so the one the
    // ignore list reads is created here before the settings point to the file.
    PumpBlackListWindow()
        : m_remote(QString::fromStdString(m_remoteDir.path().string()), testsupport::TempDatabase::Layout::Empty)
    {
        m_remote.execute(S(u"create table BLACKLISTPUMP (VALPAIR varchar(50), BIRZA varchar(50), DATETIMEADD "
                           u"varchar(30), DRENNICK varchar(100))"));
        SetConfValue(conf::section::core, conf::key::RemoteBDPrimary, m_remote.fileName());
        SetConfValue(conf::section::core, conf::key::RemoteBDUser, u"SYSDBA");
    }
    // Runs before the members are destroyed, so the connection is closed while the remote database
    // file still exists.
    ~PumpBlackListWindow() override { dm().DBASERemote_BD.disconnect(); }

    void stored(const QString& birza, const QStringList& pairs)
    {
        for (const QString& pair : pairs)
            database().execute(
                S(u"insert into PUMP_BLACKLIST (VALUTNAYAPARA, BIRZA) values ('%1', '%2')").arg(pair, birza));
    }
    // Sorted by pair, so the expected lists do not depend on the order in which the window wrote
    // the rows.
    QStringList storedRows(const QString& birza)
    {
        return queryRows(database().admin(),
                         S(u"select VALUTNAYAPARA from PUMP_BLACKLIST where BIRZA=:p order by VALUTNAYAPARA"), birza);
    }

    // Has to stay above m_remote, whose initializer uses its path. In the reverse order of
    // destruction the database then goes before its folder.
    testsupport::TempDir m_remoteDir;
    testsupport::TempDatabase m_remote;
};

TEST_F(PumpBlackListWindow, ClosingStoresTheViewAndCountsIt)
{
    stored(S(u"BINANCE"), {S(u"A/BTC"), S(u"B/BTC")});
    // Opening the settings window is enough to fill the ignore-list view, before that window has
    // had a FormShow of its own.
    window.FormShow();
    EXPECT_EQ(window.btnBlackList->text(), S(u"Игнор лист (2)"));
    EXPECT_EQ(texts(blackList.chklistboxViewValPairManual), QStringList({S(u"A/BTC"), S(u"B/BTC")}));
    blackList.FormShow();
    // Pairs already on the list are not offered again in the combo box.
    EXPECT_EQ(blackList.comboxValPara->findText(S(u"A/BTC")), -1);
    blackList.chklistboxViewValPairManual->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(blackList.lblValPairViewDelManual->text(), S(u"удалить выбранные (1)"));
    blackList.lblValPairViewDelManualClick();
    blackList.FormClose();
    // Closing makes the table match the view, so the row of the removed pair is deleted. The
    // settings window's button is updated by the same step.
    EXPECT_EQ(storedRows(S(u"BINANCE")), QStringList({S(u"B/BTC")}));
    EXPECT_EQ(window.btnBlackList->text(), S(u"Игнор лист (1)"));

    blackList.chklistboxViewValPairManual->clear();
    blackList.FormClose();
    // Closing with an empty view deletes the remaining rows, and the button then shows its text
    // without a count instead of (0).
    EXPECT_TRUE(storedRows(S(u"BINANCE")).isEmpty());
    EXPECT_EQ(window.btnBlackList->text(), S(u"Игнор лист"));

    // Another exchange with an empty list shows it empty after this one's.
    stored(S(u"BINANCE"), {S(u"A/BTC")});
    window.FormShow();
    EXPECT_EQ(blackList.chklistboxViewValPairManual->count(), 1);
    ActiveBirzaName.set(S(u"EXMO"));
    // The list still shows the pair of BINANCE at this point, so FormShow has to empty the view
    // even when it finds no rows for the new exchange.
    window.FormShow();
    EXPECT_EQ(blackList.chklistboxViewValPairManual->count(), 0);
    EXPECT_EQ(window.btnBlackList->text(), S(u"Игнор лист"));
}

TEST_F(PumpBlackListWindow, ServerPairsAreMergedReplacedOrLeft)
{
    // S1/BTC to S12/BTC do not overlap with the three pairs in the view, so the expected counts
    // are plain sums.
    for (int i = 1; i <= 12; ++i)
        m_remote.execute(S(u"insert into BLACKLISTPUMP (VALPAIR, BIRZA) values ('S%1/BTC', 'BINANCE')").arg(i));
    struct Case
    {
        UiBridge::Answer answer;
        int count;
    };
    // With 3 pairs in the view and 12 on the server, yes keeps both (3 + 12 = 15) and no replaces
    // the view (12). Cancelling and closing the box leave the 3.
    for (const Case c : {Case{UiBridge::Answer::Yes, 15}, Case{UiBridge::Answer::No, 12},
                         Case{UiBridge::Answer::Abort, 3}, Case{UiBridge::Answer::Closed, 3}}) {
        SCOPED_TRACE(c.count);
        blackList.chklistboxViewValPairManual->clear();
        for (const QString& pair : {S(u"A/BTC"), S(u"B/BTC"), S(u"C/USDT")})
            blackList.chklistboxViewValPairManual->addItem(pair);
        m_ui.clear();
        m_ui.queueButtonAnswer(c.answer);
        blackList.btnAddValPairServerClick();
        EXPECT_EQ(m_ui.calls().filter(S(u"buttonBox")),
                  QStringList({S(u"buttonBox|Уточнение|С сервера будет загружено валютных пар: 12\r\r\nОставить "
                                 u"добавленные ранее валютные пары?|Да;Нет;Отмена")}));
        EXPECT_EQ(blackList.chklistboxViewValPairManual->count(), c.count);
    }
    // Into an empty view directly; a pair given by hand goes to the server once.
    blackList.chklistboxViewValPairManual->clear();
    m_ui.clear();
    blackList.btnAddValPairServerClick();
    EXPECT_EQ(blackList.chklistboxViewValPairManual->count(), 12);
    EXPECT_EQ(m_ui.count(S(u"buttonBox")), 0);
    // Fills the combo box, from which the next line picks the pair.
    blackList.FormShow();
    blackList.comboxValPara->setCurrentText(S(u"A/BTC"));
    blackList.chkboxAddServer->setChecked(true);
    blackList.btnAddValPairManualClick();
    // The tick is taken back after one pair, so the next pair is not sent to the server unless it
    // is ticked again.
    EXPECT_FALSE(blackList.chkboxAddServer->isChecked());
    EXPECT_EQ(m_remote.scalar(S(u"select count(*) from BLACKLISTPUMP where VALPAIR='A/BTC'")), S(u"1"));
}

TEST_F(PumpBlackListWindow, UnreachableOrEmptyServerLeavesTheView)
{
    blackList.chklistboxViewValPairManual->addItem(S(u"A/BTC"));
    // The server answers here but its table is empty, which gives a different message from the
    // missing database file below.
    blackList.btnAddValPairServerClick();
    EXPECT_EQ(boxes(), QStringList({S(u"messageBox|Отсутствуют пары|На сервере отсутствуют валютные пары")}));
    SetConfValue(conf::section::core, conf::key::RemoteBDPrimary, folder() + S(u"missing/REMOTE.FDB"));
    m_ui.clear();
    blackList.btnAddValPairServerClick();
    EXPECT_EQ(boxes(),
              QStringList({S(u"messageBox|Ошибка|Ошибка получения данных с сервера\r\nserver is not responding")}));
    // Checked after both failures: neither an empty answer nor a failed connection clears the
    // pairs already in the view.
    EXPECT_EQ(texts(blackList.chklistboxViewValPairManual), QStringList({S(u"A/BTC")}));
}

} // namespace
