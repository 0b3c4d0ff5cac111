// The two Binance BNB windows on a real database and conf.conf, offscreen: the fee percents shown and saved, the
// clearing and the recalculation's refusals, the fee page, the currencies offered for the automatic purchase, its
// save checks, the notices, what the closings report to the settings window, and screenshots.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <gtest/gtest.h>

#include "Screenshot.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UrlOpener.h"
#include "services/notifications/Messengers.h"
#include "ui/history/FormBuyOrder.h"
#include "ui/main/FormAutoBuyBNB.h"
#include "ui/main/FormBinanceKomissiyaBNB.h"

namespace {

using testsupport::S;

// The exchange name these tests run under; it also forms part of the conf.conf keys and of the
// table name they use.
const QString Ex = QStringLiteral("BINANCE");

// Fixture that holds both windows, backed by the test database. The windows read process-wide
// globals (active exchange, currencies, pairs, balances, messenger settings), so a test fills
// those first and then shows the window. What the closings report lands in m_reports, and the
// dialogs asked or shown are read back from m_ui.
class BnbWindows : public DatabaseTest
{
protected:
    // The windows are members, so they are already built when this body runs. The exchange name
    // therefore takes effect only in what they do afterwards, such as FormShow or a save.
    BnbWindows()
    {
        ActiveBirzaName.set(Ex);
        // Both windows append to one list, "fee:1" for a report of true and "fee:0" for false, so
        // the number of reports is checked along with their order.
        m_fees.setSettingsReport([this](bool saved) { m_reports.append(S(u"fee:") + (saved ? u'1' : u'0')); });
        m_autoBuy.setSettingsReport([this](bool saved) { m_reports.append(S(u"auto:") + (saved ? u'1' : u'0')); });
    }
    ~BnbWindows() override
    {
        // The reports are unhooked before the windows close, so the clean-up closings record
        // nothing. It also matters for destruction: m_reports is declared last and dies first, and
        // the lambdas must not reach it after that.
        m_fees.setSettingsReport({});
        m_autoBuy.setSettingsReport({});
        m_fees.close();
        m_autoBuy.close();
        // Drops an opener left by a test; such a lambda may hold a reference to a local variable
        // of a test body that has already ended.
        setUrlOpener({});
        SettingUnitMessengerFields.edtVKID.set({});
        SettingUnitMessengerFields.edtTelegramUserName.set({});
        ViewBalanceStore.clear();
        ArrayCriptovaluta.set({});
        ArrayValutnayaPara.set({});
        BotRunning = false;
        ActiveBirzaName.set({});
    }

    // Gives each fee row as "id=fee", sorted by order id. Joining text with NULL yields NULL in
    // SQL, so coalesce turns a cleared fee into the word null; a cleared row then reads "1=null"
    // and differs from a deleted one, which would be absent.
    QStringList feeRows()
    {
        return testsupport::queryRows(database().admin(),
                                      S(u"select ORDERID||'='||coalesce(BNBKOMISSIYA,'null') from "
                                        u"BINANCE_KOMISSIYA_BNB order by ORDERID"));
    }
    // Reads the texts out of the list widget itself, in their order there, so the tests check what
    // the user can pick.
    QStringList offered() const
    {
        QStringList coins;
        for (int i = 0; i < m_autoBuy.comboxAutoBuyBNB->count(); ++i)
            coins.append(m_autoBuy.comboxAutoBuyBNB->itemText(i));
        return coins;
    }
    static QString autoBuy(QStringView key) { return GetConfValue(conf::section::autobuyBNB, key, u"<none>"); }

    // Must stay above m_fees, which takes it by reference: members are built in this order and
    // destroyed in reverse.
    TFormBuyOrder m_history;
    TFormBinanceKomissiyaBNB m_fees{m_history};
    TFormAutoBuyBNB m_autoBuy;
    QStringList m_reports;
};

// One missing or zero percent blanks both fields: taker 0.075 with maker 0 shows two empty fields,
// not the taker alone.
TEST_F(BnbWindows, FeePercentsShowOnlyWhenBothAreSet)
{
    const struct Case
    {
        const char* what;
        const char16_t* taker; // nullptr: no key
        const char16_t* maker;
        const char16_t* shownTaker;
        const char16_t* shownMaker;
    } cases[] = {
        {"both set", u"0.075", u"0.1", u"0.075", u"0.1"},
        {"taker 0", u"0", u"0.1", u"", u""},
        {"maker 0", u"0.075", u"0", u"", u""},
        {"maker missing", u"0.075", nullptr, u"", u""},
        {"both missing", nullptr, nullptr, u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an emptied conf.conf, otherwise the keys of the case before would
        // stand in for the ones it leaves out.
        writeConf({});
        if (c.taker)
            SetConfValue(conf::section::core, S(u"Fee_BINANCE_Taker"), S(c.taker));
        if (c.maker)
            SetConfValue(conf::section::core, S(u"Fee_BINANCE_Maker"), S(c.maker));
        // A leftover value is put in first, so an empty field afterwards proves that FormShow
        // cleared it and did not merely leave it untouched.
        m_fees.edtTaker->setText(S(u"9"));
        m_fees.FormShow();
        EXPECT_EQ(m_fees.edtTaker->text(), S(c.shownTaker));
        EXPECT_EQ(m_fees.edtMaker->text(), S(c.shownMaker));
    }
}

// Follows one window through a plain closing, two refusals, a save and one more closing. The
// window object is the same throughout, because the last report depends on the save made earlier
// in the run.
TEST_F(BnbWindows, FeeSaveStoresDecimalPointsAndTheClosingsReportIt)
{
    m_fees.show();
    m_fees.close();
    EXPECT_EQ(m_reports, QStringList{S(u"fee:0")}) << "closed without a save: the option is unticked";

    m_fees.show();
    // Both fields are empty here, yet only Taker is named: a click reports the first missing field
    // and stops. The second click, with Taker filled, gets as far as Maker.
    m_fees.btnSaveClick();
    m_fees.edtTaker->setText(S(u"0,1"));
    m_fees.btnSaveClick();
    EXPECT_EQ(m_ui.calls(), (QStringList{S(u"messageBox|Ошибка записи|Не заполнено поле Taker"),
                                         S(u"messageBox|Ошибка записи|Не заполнено поле Maker")}));
    EXPECT_TRUE(m_fees.isVisible()) << "a refusal keeps the window open";

    m_fees.edtMaker->setText(S(u"0.075"));
    m_fees.btnSaveClick();
    EXPECT_FALSE(m_fees.isVisible());
    // The field held "0,1" with a comma; the stored text has a point.
    EXPECT_EQ(GetConfValue(conf::section::core, u"Fee_BINANCE_Taker", u""), u"0.1");
    EXPECT_EQ(GetConfValue(conf::section::core, u"Fee_BINANCE_Maker", u""), u"0.075");

    // Once saved in the run, a later closing without a save ticks the option again.
    m_fees.show();
    m_fees.close();
    // One report for each closing: before any save, by the successful save itself, and after it.
    // The two refused clicks add none, since the window stayed open.
    EXPECT_EQ(m_reports, (QStringList{S(u"fee:0"), S(u"fee:1"), S(u"fee:1")}));
}

TEST_F(BnbWindows, ClearAsksFirst)
{
    database().execute(S(u"insert into BINANCE_KOMISSIYA_BNB (ORDERID, VALUTNAYAPARA, BIRZA, BNBKOMISSIYA) values "
                         u"('1', 'LTC/BTC', 'BINANCE', '0.5')"));
    // No answer is queued for this question, and the unchanged row shows that it counts as No.
    m_fees.Button1Click();
    EXPECT_EQ(feeRows(), QStringList{S(u"1=0.5")}) << "No keeps the fees";
    // Queues a Yes for the next question, so only the second click clears.
    m_ui.queueAnswer(true);
    m_fees.Button1Click();
    // Clearing empties the fee column but keeps the row, which is why the result is "1=null" and
    // not an empty list.
    EXPECT_EQ(feeRows(), QStringList{S(u"1=null")});
    EXPECT_EQ(m_ui.calls(), (QStringList{S(u"askYesNo|Уточнение удаления из БД|Точно очистить комиссию в БД?"),
                                         S(u"askYesNo|Уточнение удаления из БД|Точно очистить комиссию в БД?"),
                                         S(u"messageBox|Успех|БД очищена")}));
}

// The stored fee acts as a witness: a recalculation that began by clearing the table would turn
// "1=0.5" into "1=null" even if it then found nothing to compute.
TEST_F(BnbWindows, RecalculationIsRefusedWhileRunningAndDoesNothingWithoutHistoryPairs)
{
    database().execute(S(u"insert into BINANCE_KOMISSIYA_BNB (ORDERID, VALUTNAYAPARA, BIRZA, BNBKOMISSIYA) values "
                         u"('1', 'LTC/BTC', 'BINANCE', '0.5')"));
    BotRunning = true;
    m_fees.Button2Click();
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"messageBox|Ошибка|Для данного действия остановите бот")});

    BotRunning = false;
    // Forgets the refusal recorded above, so the check for no calls covers the second click alone.
    m_ui.clear();
    // The order history holds no rows here. The LTC/BTC row in the fee table does not count as a
    // history pair, so there is nothing to recalculate and the click ends without a message.
    m_fees.Button2Click();
    EXPECT_EQ(feeRows(), QStringList{S(u"1=0.5")}) << "not even cleared";
    EXPECT_TRUE(m_ui.calls().isEmpty()) << m_ui.calls().join(u'\n').toStdString();
}

TEST_F(BnbWindows, FeePageOpensInTheBrowser)
{
    QList<QUrl> opened;
    // Takes the place of the real opener, so no browser starts; returning true reports the page as
    // opened.
    setUrlOpener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    m_fees.lblLevelKomissiyaClick();
    // An assertion that ends the test, because first() below must not be called on an empty list.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().scheme(), u"https");
    EXPECT_EQ(opened.first().host(), u"www.binance.com");
}

// Each currency but USDT fails for a different reason, so dropping any one of the conditions would
// add an extra entry to the list.
TEST_F(BnbWindows, PurchaseOffersCurrenciesWithABalanceAndAnExactBnbPair)
{
    ArrayCriptovaluta.set({S(u"BTC"), S(u"BNB"), S(u"USD"), S(u"USDT"), S(u"ETH")});
    ArrayValutnayaPara.set({S(u"BNB/BTC"), S(u"BNB/USDT"), S(u"ETH/BTC")});
    // The arguments are the currency, its free amount and the amount tied up: BTC has 1 in total
    // but 0 free, and is left out.
    ViewBalanceStore.set(S(u"BTC"), S(u"0"), S(u"1"));    // nothing free
    ViewBalanceStore.set(S(u"BNB"), S(u"0.3"), S(u"0"));  // BNB itself
    ViewBalanceStore.set(S(u"USD"), S(u"5"), S(u"0"));    // BNB/USDT is no pair of USD
    ViewBalanceStore.set(S(u"USDT"), S(u"12.5"), S(u"0")); // offered
    ViewBalanceStore.set(S(u"ETH"), S(u"2"), S(u"0"));    // no pair with BNB

    m_autoBuy.show();
    EXPECT_EQ(offered(), QStringList{S(u"USDT")});
    // The window keeps the free amounts as "currency;amount" beside the list; the balance label
    // shown after a choice has the same 12.5.
    EXPECT_EQ(m_autoBuy.SLBalance, QStringList{S(u"USDT;12.5")});
    // Even a single offer is not chosen beforehand, so the balance label stays hidden until the
    // user picks something.
    EXPECT_EQ(m_autoBuy.comboxAutoBuyBNB->currentIndex(), -1);
    EXPECT_TRUE(m_autoBuy.lblFreeBalance->isHidden());
    // The tooltip takes the free BNB balance, 0.3, although BNB itself is not among the offers.
    EXPECT_EQ(m_autoBuy.edtLimitBNB->toolTip(), u"Остаток на балансе 0.3 BNB");

    // Changing the index in code is enough to trigger the window's reaction, which fills every
    // label naming the currency.
    m_autoBuy.comboxAutoBuyBNB->setCurrentIndex(0);
    EXPECT_FALSE(m_autoBuy.lblFreeBalance->isHidden());
    EXPECT_EQ(m_autoBuy.lblFreeBalance->text(), u"12.5 USDT");
    EXPECT_EQ(m_autoBuy.lblInfo->text(), u"Депо USDT на которое покупать BNB");
    EXPECT_EQ(m_autoBuy.STVal->text(), u"USDT");
}

// BNB/BTC exists but BTC has nothing free, so the list is empty. Both amounts are filled in, which
// leaves the missing currency as the sole cause of the refusal.
TEST_F(BnbWindows, PurchaseWithoutACurrencyIsRefused)
{
    ArrayCriptovaluta.set({S(u"BTC"), S(u"BNB")});
    ArrayValutnayaPara.set({S(u"BNB/BTC")});
    ViewBalanceStore.set(S(u"BTC"), S(u"0"), S(u"0"));
    m_autoBuy.show();
    EXPECT_TRUE(offered().isEmpty());
    m_autoBuy.edtFreeValuta->setText(S(u"1"));
    m_autoBuy.edtLimitBNB->setText(S(u"0.1"));
    m_autoBuy.Button1Click();
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"messageBox|Ошибка записи|Не выбрана доступная валюта")});
    EXPECT_TRUE(m_autoBuy.isVisible());
    EXPECT_EQ(autoBuy(conf::key::Enable), u"<none>");
}

// The price row sets the limits: buying at 2, at least 6 BNB and at least 10 USDT. A deposit of
// 9.99 fails the amount, 10 gives 10 / 2 = 5 BNB and fails the quantity, and 12.5 gives 6.25 BNB
// and is saved.
TEST_F(BnbWindows, PurchaseSaveChecksTheMinimumsAndReportsTheSave)
{
    ArrayCriptovaluta.set({S(u"USDT"), S(u"BNB")});
    ArrayValutnayaPara.set({S(u"BNB/USDT")});
    ViewBalanceStore.set(S(u"USDT"), S(u"100"), S(u"0"));
    database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL, MIN_QUANTITY, "
                         u"MIN_AMOUNT) values ('BNB/USDT', 'BINANCE', '2', '2.1', '6', '10')"));
    m_autoBuy.show();
    // A closing before any save, which gives the first report, "auto:0".
    m_autoBuy.close();
    m_autoBuy.show();
    m_autoBuy.comboxAutoBuyBNB->setCurrentIndex(0);
    m_autoBuy.edtLimitBNB->setText(S(u"0,05"));
    SCOPED_TRACE(m_ui.calls().join(u'\n').toStdString());

    m_autoBuy.edtFreeValuta->setText(S(u"9.99"));
    m_autoBuy.Button1Click();
    // A deposit equal to the minimum amount passes that check; 10 buys 5 BNB, below the minimum quantity.
    m_autoBuy.edtFreeValuta->setText(S(u"10"));
    m_autoBuy.Button1Click();
    const QStringList refusals = m_ui.calls();
    // Ends the test if a message is missing, since at(0) and at(1) need both entries.
    ASSERT_EQ(refusals.size(), 2);
    EXPECT_EQ(refusals.at(0), u"messageBox|Ошибка записи|Минимальное депо 10 USDT");
    // Checked by its start and its end, so the number of decimals printed after the 5 is left
    // open.
    EXPECT_TRUE(refusals.at(1).startsWith(
        S(u"messageBox|Ошибка записи|Минимальная покупка 6 BNB, а с текущим депо можно купить только 5")))
        << refusals.at(1).toStdString();
    EXPECT_TRUE(refusals.at(1).endsWith(S(u" BNB. Увеличивайте депо")));
    EXPECT_EQ(autoBuy(conf::key::Enable), u"<none>");

    m_autoBuy.edtFreeValuta->setText(S(u"12,5"));
    m_autoBuy.Button1Click();
    EXPECT_FALSE(m_autoBuy.isVisible());
    EXPECT_EQ(autoBuy(conf::key::Enable), u"true");
    EXPECT_EQ(autoBuy(conf::key::ValPair), u"BNB/USDT");
    EXPECT_EQ(autoBuy(conf::key::CountValuta), u"12.5");
    EXPECT_EQ(autoBuy(conf::key::OstatokBNB), u"0.05");
    // Unticked notices are written out as "false" rather than left without a key.
    EXPECT_EQ(autoBuy(conf::key::NotificationVK), u"false");
    EXPECT_EQ(autoBuy(conf::key::NotificationTel), u"false");

    // Opening again loads the saved deposit with its decimal point, and this closing without a
    // save still reports true, as one was made earlier in the run.
    m_autoBuy.show();
    EXPECT_EQ(m_autoBuy.edtFreeValuta->text(), u"12.5");
    m_autoBuy.close();
    EXPECT_EQ(m_reports, (QStringList{S(u"auto:0"), S(u"auto:1"), S(u"auto:1")}));
}

// Both notices are switched on in conf.conf, but only the VK id is filled in. The Telegram box
// must then be disabled, unticked and labelled as not configured, whatever the stored setting
// says.
TEST_F(BnbWindows, NoticesNeedTheirMessenger)
{
    SetConfValue(conf::section::autobuyBNB, conf::key::NotificationVK, u"true");
    SetConfValue(conf::section::autobuyBNB, conf::key::NotificationTel, u"true");
    SettingUnitMessengerFields.edtVKID.set(S(u"12345"));
    m_autoBuy.FormShow();
    EXPECT_TRUE(m_autoBuy.chkboxNotificationVK->isEnabled());
    EXPECT_TRUE(m_autoBuy.chkboxNotificationVK->isChecked());
    EXPECT_EQ(m_autoBuy.chkboxNotificationVK->text(), u"ВКонтакте");
    EXPECT_FALSE(m_autoBuy.chkboxNotificationTelegram->isEnabled());
    EXPECT_FALSE(m_autoBuy.chkboxNotificationTelegram->isChecked());
    EXPECT_EQ(m_autoBuy.chkboxNotificationTelegram->text(), u"Telegram (не настроено)");
}

// Both windows are filled with valid data first, and a currency is chosen so that the labels
// hidden without a choice appear in the picture.
TEST_F(BnbWindows, Screenshots)
{
    SetConfValue(conf::section::core, S(u"Fee_BINANCE_Taker"), S(u"0.075"));
    SetConfValue(conf::section::core, S(u"Fee_BINANCE_Maker"), S(u"0.075"));
    m_fees.show();
    EXPECT_TRUE(uitest::screenshot(m_fees, S(u"FormBinanceKomissiyaBNB")));
    ArrayCriptovaluta.set({S(u"USDT"), S(u"BNB")});
    ArrayValutnayaPara.set({S(u"BNB/USDT")});
    ViewBalanceStore.set(S(u"USDT"), S(u"100"), S(u"0"));
    m_autoBuy.show();
    m_autoBuy.comboxAutoBuyBNB->setCurrentIndex(0);
    EXPECT_TRUE(uitest::screenshot(m_autoBuy, S(u"FormAutoBuyBNB")));
}

} // namespace
