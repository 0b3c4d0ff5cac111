// The exchange activation tried as a new user would meet it: the real windows that exist (main window, balance
// window, the small initialisation window) offscreen, against the fake exchange and a temp database, with
// screenshots of what the user sees kept under the test's working folder ("screenshots/").

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "HeldRequest.h"
#include "Screenshot.h"

#include "../exchanges/ReferenceTestFixture.h"
#include "app/ExchangeActivation.h"
#include "database/accessors/PriceAccessors.h"
#include "exchanges/Activation.h"
#include "exchanges/ActivationHooks.h"
#include "exchanges/ActivationRecord.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/views/MainStatus.h"
#include "trading/prices/TickerStatistics.h"
#include "ui/history/ViewBalanceForm.h"
#include "ui/main/HomeForm.h"
#include "settings/SettingUnitState.h"
#include "ui/main/WindowBridge.h"
#include "ui/settings/SettingUnit.h"
#include "ui/startup/InitializationWindow.h"

namespace {

QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

using uitest::screenshot;

class ActivationWindows : public ReferenceTest
{
protected:
    ActivationWindows() : m_bridge(m_home)
    {
        m_bridge.registerBalanceWindow(&m_balance);
        setUiBridge(&m_bridge);
        installTickerStatistics();
    }
    ~ActivationWindows() override
    {
        setUiBridge(nullptr);
        setParsingStatValParHook({});
        setGenerateCurrentPriceValPairHook({});
        MainStatus.write([](MainStatusTexts& t) { t = MainStatusTexts(); });
        KomissiyaBirza = 0;
        ProcentFirstTrailingStopValue = 0;
        SLValutnayaParaTrade.set({});
    }

    THomeForm m_home;
    TFormViewBalance m_balance;
    WindowBridge m_bridge;
};

TEST_F(ActivationWindows, AnExchangeSwitchShowsItsWaitWindowThenTheBalanceAndTheTotal)
{
    startFake(testsupport::ExchangeDialect::Exmo).edit([](testsupport::FakeState& s) {
        static const char* const Coins[] = {"ETH", "XRP", "DOGE", "ADA", "DOT", "TRX", "XLM", "EOS", "ZEC"};
        for (const char* coin : Coins) {
            s.pairs.push_back({coin, "BTC"});
            s.currencies.push_back(coin);
            s.tickers[std::string(coin) + "/BTC"] = {"0.001", "0.0011", "0.00105"};
        }
    });
    SetConfValue(u"core", u"autorun", u"true");
    m_home.show();
    m_balance.show();

    // While the activation runs (at the price window's step) its small window is up.
    bool waitWindowSeen = false;
    setGenerateCurrentPriceValPairHook([&](const QString&) {
        InitializationWindow* window = m_bridge.initializationWindow();
        ASSERT_NE(window, nullptr);
        waitWindowSeen = true;
        EXPECT_EQ(window->windowTitle(), S(u"Инициализация биржи EXMO"));
        EXPECT_EQ(window->size(), QSize(250, 35));
        EXPECT_EQ(window->label->text(), S(u"Подождите ..."));
        EXPECT_EQ(window->label->font().family(), S(u"Times New Roman"));
        EXPECT_EQ(window->label->font().pointSize(), 12);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_TRUE(screenshot(*window, S(u"ActivationWaitWindow")));
    });

    InitializationActiveBirza(S(u"EXMO"));
    m_balance.showAmounts();
    QCoreApplication::processEvents();

    EXPECT_TRUE(waitWindowSeen);
    EXPECT_EQ(m_bridge.initializationWindow(), nullptr) << "freed at the end";

    // The balance window lists the exchange's currencies with their amounts.
    const QList<QLabel*> balances = m_balance.findChildren<QLabel*>(S(u"LTC_balance"));
    ASSERT_FALSE(balances.isEmpty());
    EXPECT_EQ(balances.back()->text(), S(u"3.00000000"));
    EXPECT_TRUE(screenshot(m_balance, S(u"ActivationBalanceWindow")));

    // The main window: the total label in BTC with its hint, the log boxes, no pump log tab.
    // The total valued in BTC (0.5 free and 0.01 in orders, 3 LTC at the fake's LTC/BTC price).
    const QStringList total = m_home.lblMyBalanceAll->text().split(u' ');
    ASSERT_EQ(total.size(), 2) << m_home.lblMyBalanceAll->text().toStdString();
    EXPECT_GT(numbers::tryParse(total.front()).value_or(0.0), 0.5) << m_home.lblMyBalanceAll->text().toStdString();
    EXPECT_EQ(total.back(), S(u"BTC")) << "the total names its currency";
    EXPECT_EQ(m_home.lblMyBalanceAll->toolTip(), S(u"Показать окно с балансом"));
    EXPECT_TRUE(m_home.chkboxAutoScroll->isEnabled());
    for (int i = 0; i < m_home.GlobalPage->count(); ++i)
        if (m_home.GlobalPage->tabText(i) == u"Лог (Pump)") {
            EXPECT_FALSE(m_home.GlobalPage->isTabVisible(i));
        }
    EXPECT_TRUE(screenshot(m_home, S(u"ActivationMainWindow")));
}

// The settings window's initialisation of a newly chosen exchange, against an exchange that holds the first request
// until the window's own timer lets it go: only a loop that turns while the request is out ends it; the settings
// window is greyed meanwhile.
TEST_F(ActivationWindows, TheSettingsWindowsExchangeSwitchKeepsTheLoopTurning)
{
    testsupport::FakeExchange& fake = startFake(testsupport::ExchangeDialect::Exmo);
    fake.edit([](testsupport::FakeState& s) {
        static const char* const Coins[] = {"ETH", "XRP", "DOGE", "ADA", "DOT", "TRX", "XLM", "EOS", "ZEC"};
        for (const char* coin : Coins) {
            s.pairs.push_back({coin, "BTC"});
            s.currencies.push_back(coin);
            s.tickers[std::string(coin) + "/BTC"] = {"0.001", "0.0011", "0.00105"};
        }
    });
    TSettingUnit settings(&m_home);
    settings.show();
    SettingUnitState.SelectedBirza = true;
    BirzaChangeRequested = true;
    const uitest::HeldRequestRun run =
        uitest::runWithHeldRequest(fake, *settings.btnSave, [&] { settings.FormClose(); });
    SettingUnitState.SelectedBirza = false;
    BirzaChangeRequested = false;
    settings.hide();

    EXPECT_TRUE(run.released) << "the event loop stood still while the exchange was asked";
    EXPECT_TRUE(run.busyMeanwhile) << "the window showed no sign of being busy";
    EXPECT_TRUE(settings.btnSave->isEnabled());
    EXPECT_EQ(m_bridge.initializationWindow(), nullptr) << "the wait window is freed at the end";
}

TEST_F(ActivationWindows, TheMainWindowAppliesItsPartOfTheRecord)
{
    ActivationRecord record;
    record.exchange = S(u"KUNA");
    ActivationRecord::Adaptation a;
    a.chkboxAutoScrollEnabled = false;
    a.chkboxAutoScrollPumpEnabled = false;
    a.pumpLogTabCaption = S(u"Лог (Pump)");
    a.pumpLogTabVisible = true;
    record.adaptation = a;
    ActivationRecord::SettingsView v;
    v.hiddenMainTabsContaining = S(u"SheetLog");
    v.mainCaptionExchange = S(u"KUNA");
    record.settingsView = v;
    m_home.setWindowTitle(S(u"Korvex (EXMO)"));

    m_bridge.applyActivationRecord(record);

    EXPECT_FALSE(m_home.chkboxAutoScroll->isEnabled());
    EXPECT_FALSE(m_home.chkboxAutoScrollPump->isEnabled());
    EXPECT_EQ(m_home.windowTitle(), S(u"Korvex (KUNA)"));
    for (int i = 0; i < m_home.GlobalPage->count(); ++i) {
        SCOPED_TRACE(m_home.GlobalPage->tabText(i).toStdString());
        EXPECT_EQ(m_home.GlobalPage->isTabVisible(i), !m_home.GlobalPage->widget(i)->objectName().contains(u"SheetLog"));
    }

    // Another window registered for the record gets it whole.
    QString seen;
    m_bridge.registerActivationView([&](const ActivationRecord& r) { seen = r.exchange; });
    bool closed = false;
    m_bridge.registerPairWindowCloser([&] { closed = true; });
    m_bridge.applyActivationRecord(record);
    m_bridge.closeFormSeveralPair();
    EXPECT_EQ(seen, S(u"KUNA"));
    EXPECT_TRUE(closed);
}

} // namespace
