// A new user's first hour, through the windows alone: a bare program folder, the first start's questions answered in
// the active-exchange dialog and the settings window, one pair set up in the pair window, emulation switched on in
// the settings window, Start, a virtual buy placed and filled, Stop, and a second start that asks nothing; and, with
// BINANCE active, the pump set up from the pair window's pump page.
// Each window is driven through its visible controls, found by their names; a screenshot of each is kept under screenshots/ (not compared).

#include "../ui/Screenshot.h"
#include "ExchangeCases.h"
#include "QtWarningCounter.h"

#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "ui/main/HomeForm.h"
#include "ui/main/WindowRegistry.h"
#include "ui/settings/FormActiveBirza.h"
#include "ui/settings/SettingUnit.h"
#include "ui/settings/pairs/FormSeveralPair.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using namespace std::chrono_literals;
using e2e::waitWithEvents;
using testsupport::S;

const QString Exchange = S(u"EXMO");
const QString Pair = S(u"ETH/BTC");
// Keys of the shape the exchange gives them, as the settings window checks them.
const std::string Key = "K-e2eFirstHourKey7Q";
const std::string Secret = "S-e2eFirstHourSecret4M";

// Answers each window as it opens, from inside its own event loop (the start-up's questions and dialogs are modal):
// a window with a step of its own gets that step; a message box is noted and answered "Да", or "OK" when it has
// no "Да".
class WindowDriver : public QObject
{
public:
    using Step = std::function<void(QWidget&)>;

    WindowDriver() { qApp->installEventFilter(this); }
    ~WindowDriver() override { qApp->removeEventFilter(this); }

    void on(const QString& objectName, Step step) { m_steps[objectName] = std::move(step); }
    // The windows shown, in order, by object name ("box: <text>" for a message box).
    const QStringList& shown() const { return m_shown; }
    int timesShown(const QString& name) const { return int(m_shown.count(name)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() || qobject_cast<QMenu*>(widget))
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            m_shown << S(u"box: ") + box->text();
            QTimer::singleShot(0, box, [box = QPointer<QMessageBox>(box)] {
                if (!box || !box->isVisible())
                    return;
                static int boxes = 0;
                uitest::screenshot(*box, S(u"first-hour-box-%1").arg(++boxes));
                QAbstractButton* button = box->button(QMessageBox::Yes);
                if (!button)
                    button = box->button(QMessageBox::Ok);
                if (button)
                    button->click();
                else
                    box->reject();
            });
            return false;
        }
        m_shown << widget->objectName();
        const auto step = m_steps.find(widget->objectName());
        if (step != m_steps.end()) {
            Step run = step->second;
            QTimer::singleShot(0, widget, [run, window = QPointer<QWidget>(widget)] {
                if (window && window->isVisible())
                    run(*window);
            });
        }
        return false;
    }

private:
    std::map<QString, Step> m_steps;
    QStringList m_shown;
};

template <typename T> T& control(QWidget& window, const QString& name)
{
    T* found = window.findChild<T*>(name);
    if (!found)
        throw std::runtime_error("no control " + name.toStdString() + " in " + window.objectName().toStdString());
    return *found;
}

class FirstHour : public e2e::ProgramRoad
{
protected:
    QStringList virtualOrders(const QString& side)
    {
        return rows(S(u"select ORDERID, PRICE, STATE from VIRTUALORDERS where VALUTNAYAPARA = '%1' and TYPEORDER = "
                      u"'%2' order by ORDERID")
                        .arg(Pair, side));
    }
};

TEST_F(FirstHour, FromABareFolderToAVirtualTradeThroughTheWindows)
{
    testsupport::QtWarningCounter warnings;
    WindowDriver driver;
    e2e::ExchangeSetup setup{testsupport::ExchangeDialect::Exmo, Exchange, {}, {}};
    setUpFirstStart(setup);
    fake().setCredentials(Key, Secret);
    ASSERT_FALSE(QFile::exists(folder() + S(u"log"))) << "no day log before the first start";

    // The first start: the active-exchange dialog, then the question for the keys, answered "Да", opens the
    // settings window, where the keys go in and are saved.
    driver.on(S(u"TFormActiveBirza"), [](QWidget& dialog) {
        auto& exchanges = control<QComboBox>(dialog, S(u"comboxBirza"));
        exchanges.setCurrentIndex(exchanges.findText(Exchange));
        uitest::screenshot(dialog, S(u"first-hour-1-active-exchange"));
        control<QPushButton>(dialog, S(u"btnSave")).click();
    });
    driver.on(S(u"TSettingUnit"), [this, &driver](QWidget& settings) {
        control<QLineEdit>(settings, S(u"edtAPIKey_") + Exchange).setText(QString::fromStdString(Key));
        control<QLineEdit>(settings, S(u"edtAPISecret_") + Exchange).setText(QString::fromStdString(Secret));
        uitest::screenshot(settings, S(u"first-hour-2-settings-keys"));
        control<QPushButton>(settings, S(u"btnSave")).click();
        if (settings.isVisible()) {
            ADD_FAILURE() << "the settings window stayed open after the save\n"
                          << bridge().shown().join(u'\n').toStdString() << "\n"
                          << driver.shown().join(u'\n').toStdString();
            settings.close();
        }
    });
    ASSERT_NO_FATAL_FAILURE(startProgram(false));
    EXPECT_EQ(driver.timesShown(S(u"TFormActiveBirza")), 1) << driver.shown().join(u'\n').toStdString();
    EXPECT_EQ(driver.timesShown(S(u"TSettingUnit")), 1) << driver.shown().join(u'\n').toStdString();
    EXPECT_EQ(bridge().shown(), QStringList{S(u"Уточнение|Нет данных API\r\rХотите ввести их сейчас?")});
    EXPECT_EQ(scalar(S(u"select NAMEBIRZA from BIRZA where ENABLEDBIRZA = 'Да'")), Exchange);
    // The keys are kept sealed: neither stands in the database in the clear.
    const QString stored = scalar(S(u"select K || '|' || S from API where BIRZA = '%1'").arg(Exchange));
    EXPECT_FALSE(stored.isEmpty());
    for (const std::string& secret : {Key, Secret})
        EXPECT_FALSE(stored.contains(QString::fromStdString(secret)));
    EXPECT_EQ(logCount(S(u"Выбранная биржа - ") + Exchange), 1);

    // Before Start, the main window shows what the start-up wrote, and today's log is in the log files' menu.
    THomeForm& home = windows().home();
    EXPECT_TRUE(
        waitWithEvents([&] { return home.WBLog->toPlainText().contains(S(u"Выбранная биржа - ") + Exchange); }, 10s))
        << home.WBLog->toPlainText().toStdString();
    home.GeneratePopMenuLog();
    QStringList logCaptions;
    for (const QAction* entry : home.N8->actions())
        logCaptions << entry->text();
    EXPECT_TRUE(logCaptions.contains(QDate::currentDate().toString(S(u"dd.MM.yyyy"))))
        << logCaptions.join(u' ').toStdString();
    uitest::screenshot(home, S(u"first-hour-3-main-window-after-start-up"));

    // The pair window: its "Памп" strategy tab is shown; then one pair with a fixed deposit on
    // the first strategy, saved with its button.
    driver.on(S(u"TFormSeveralPair"), [](QWidget& window) {
        auto& strategies = control<QTabWidget>(window, S(u"PageControlStrategy"));
        const int pumpTab = [&] {
            for (int i = 0; i < strategies.count(); ++i)
                if (strategies.tabText(i) == u"Памп" && strategies.isTabVisible(i))
                    return i;
            return -1;
        }();
        ASSERT_GE(pumpTab, 0) << "no visible tab \"Памп\"";
        QTest::mouseClick(strategies.tabBar(), Qt::LeftButton, {}, strategies.tabBar()->tabRect(pumpTab).center());
        ASSERT_EQ(strategies.currentIndex(), pumpTab);
        // The pump trades on BINANCE only: on this exchange its page shows its state in place of its settings.
        auto& pumpInfo = control<QLabel>(window, S(u"lblPumpInfo0"));
        EXPECT_TRUE(pumpInfo.isVisible());
        EXPECT_FALSE(control<QPushButton>(window, S(u"btnPumpSettings")).isVisible());
        uitest::screenshot(window, S(u"first-hour-4a-pair-window-pump-page"));
        QTest::mouseClick(strategies.tabBar(), Qt::LeftButton, {}, strategies.tabBar()->tabRect(0).center());
        ASSERT_EQ(strategies.currentIndex(), 0);
        // The quote currency's button on the exchange's tab lists its pairs.
        for (QRadioButton* quote : window.findChildren<QRadioButton*>(S(u"RB_BTC_valpar")))
            if (quote->isVisible())
                quote->click();
        auto& pairs = control<QComboBox>(window, S(u"comboxValPara"));
        const int index = pairs.findText(Pair);
        ASSERT_GE(index, 0) << pairs.count();
        pairs.setCurrentIndex(index);
        Q_EMIT pairs.activated(index);
        control<QLineEdit>(window, S(u"edtDepo")).setText(S(u"0,002"));
        control<QLineEdit>(window, S(u"edtRaznicaCeni")).setText(S(u"1"));
        control<QLineEdit>(window, S(u"edtProcentBuy")).setText(S(u"0.35"));
        uitest::screenshot(window, S(u"first-hour-4-pair-window"));
        control<QPushButton>(window, S(u"btnADD")).click();
        window.close();
    });
    home.BitBtnSeveralPair->click();
    ASSERT_TRUE(waitWithEvents(
        [&] { return scalar(S(u"select count(*) from VALUTNAYAPARA where VALPAIR = '%1'").arg(Pair)) == u"1"; }, 60s))
        << driver.shown().join(u'\n').toStdString();
    EXPECT_TRUE(waitWithEvents([&] { return !windows().formSeveralPair().isVisible(); }, 10s));

    // Emulation on through its box on the settings window's page "Настройка бота", stored by the save.
    driver.on(S(u"TSettingUnit"), [](QWidget& settings) {
        auto& menu = control<QTreeWidget>(settings, S(u"TreeViewMenu"));
        const QList<QTreeWidgetItem*> botPage = menu.findItems(S(u"Настройка бота"), Qt::MatchExactly);
        ASSERT_EQ(botPage.size(), 1);
        const QRect item = menu.visualItemRect(botPage[0]);
        QTest::mouseClick(menu.viewport(), Qt::LeftButton, {}, item.center());
        auto& emulation = control<QCheckBox>(settings, S(u"chkboxEmulyator"));
        ASSERT_TRUE(emulation.isVisible());
        EXPECT_EQ(emulation.text(), S(u"Эмуляция торгов (виртуальные ордера)"));
        QTest::mouseClick(&emulation, Qt::LeftButton, {}, QPoint(8, emulation.height() / 2));
        EXPECT_TRUE(emulation.isChecked());
        uitest::screenshot(settings, S(u"first-hour-5-settings-emulation"));
        control<QPushButton>(settings, S(u"btnSave")).click();
        if (settings.isVisible())
            settings.close();
    });
    home.btnSettings->click();
    ASSERT_TRUE(waitWithEvents([&] { return !windows().settingUnit().isVisible(); }, 30s));
    EXPECT_EQ(GetConfValue(conf::section::core, conf::key::Emul, u"false"), S(u"true"));
    EXPECT_TRUE(home.windowTitle().contains(S(u"Эмуляция"))) << home.windowTitle().toStdString();

    // Start: the first run places a virtual buy; the exchange is only read.
    home.btnStart->click();
    ASSERT_NO_FATAL_FAILURE(waitTradingHeld());
    EXPECT_TRUE(EmulationMode.load());
    ASSERT_NO_FATAL_FAILURE(oneRun());
    const QStringList buys = virtualOrders(S(u"buy"));
    ASSERT_EQ(buys.size(), 1) << logLines().join(u'\n').toStdString();
    const QString buyId = buys[0].section(u'|', 0, 0);
    EXPECT_EQ(buys[0].section(u'|', 2), S(u"open"));
    EXPECT_EQ(logCount(S(u"Создан ордер на покупку ") + buyId + S(u" (")), 1);
    uitest::screenshot(home, S(u"first-hour-6-main-window-virtual-buy"));

    // The ask comes down to the buy's price: the next run books the fill and places the virtual sell.
    const std::string buyPrice = buys[0].section(u'|', 1, 1).toStdString();
    fake().edit([&](testsupport::FakeState& s) { s.tickers[Pair.toStdString()].ask = buyPrice; });
    ASSERT_NO_FATAL_FAILURE(oneRun());
    EXPECT_EQ(virtualOrders(S(u"buy")).value(0).section(u'|', 2), S(u"filled"));
    const QStringList sells = virtualOrders(S(u"sell"));
    ASSERT_EQ(sells.size(), 1) << logLines().join(u'\n').toStdString();
    EXPECT_EQ(scalar(S(u"select ORDERIDSELL from ORDERBUY where ORDERID = '%1'").arg(buyId)),
              sells[0].section(u'|', 0, 0));
    EXPECT_EQ(logCount(S(u"Создан ордер на продажу ранее купленного ордера ") + sells[0].section(u'|', 0, 0)), 1);
    EXPECT_TRUE(placedOrders().empty()) << "emulation places nothing at the exchange";
    uitest::screenshot(home, S(u"first-hour-7-main-window-virtual-sell"));

    // Stop with its button.
    const int stopped = logCount(S(u"Бот остановлен"));
    home.btnStop->click();
    ASSERT_TRUE(waitWithEvents([&] { return logCount(S(u"Бот остановлен")) > stopped; }, 120s));

    // The second start asks nothing and comes up with the exchange, the keys and the pair of the first.
    const qsizetype shownBefore = driver.shown().size();
    ASSERT_NO_FATAL_FAILURE(restartProgram());
    EXPECT_EQ(driver.shown().mid(shownBefore).filter(S(u"box: ")), QStringList{});
    EXPECT_EQ(driver.timesShown(S(u"TFormActiveBirza")), 1);
    EXPECT_EQ(driver.timesShown(S(u"TSettingUnit")), 2);
    EXPECT_TRUE(bridge().shown().isEmpty()) << bridge().shown().join(u'\n').toStdString();
    EXPECT_EQ(logCount(S(u"Выбранная биржа - ") + Exchange), 2);
    uitest::screenshot(windows().home(), S(u"first-hour-8-main-window-second-start"));

    // Along the whole hour: only the lines every start here writes (no service server configured), and Qt warned of
    // nothing.
    // Once the fill was sold, what is left of the pair's small deposit is below the exchange's least buy: the pair's
    // own reaction, the one line beside them.
    const QString depositSpent = S(u"ОШИБКА! не удалось создать ордер на покупку. Сумма покупки ");
    for (const QString& line : errorLines())
        EXPECT_TRUE(e2e::StartUpErrors.contains(line) || line.startsWith(depositSpent)) << line.toStdString();
    for (const QString& line : logLines())
        for (const std::string& secret : {Key, Secret})
            EXPECT_FALSE(line.contains(QString::fromStdString(secret)));
    QStringList programWarnings = warnings.warnings();
    // The offscreen test platform's own notes on top-level windows ("This plugin does not support raise()"), not the
    // program's.
    programWarnings.removeIf([](const QString& text) { return text.startsWith(u"This plugin does not support "); });
    EXPECT_TRUE(programWarnings.isEmpty()) << programWarnings.join(u'\n').toStdString();
}

// The pump is set up from the pair window: with BINANCE active, its "Памп" tab shows the "Настройка" button, and a
// click on it opens the pump settings window over the pair window, active and taking input.
TEST_F(FirstHour, OnBinanceThePairWindowsPumpTabOpensThePumpSettings)
{
    WindowDriver driver;
    e2e::ExchangeSetup setup = e2e::Exchanges[0].setup;
    ASSERT_EQ(setup.name, S(u"BINANCE"));
    setUp(setup);
    ASSERT_NO_FATAL_FAILURE(startProgram());
    // The pair window takes changes only while trading is stopped.
    THomeForm& home = windows().home();
    const int stopped = logCount(S(u"Бот остановлен"));
    home.btnStop->click();
    ASSERT_TRUE(waitWithEvents([&] { return logCount(S(u"Бот остановлен")) > stopped; }, 120s));

    bool settingsShown = false;
    bool settingsActive = false;
    driver.on(S(u"TFormPumpSettings"), [&](QWidget& settings) {
        settingsShown = settings.isVisible();
        settingsActive = waitWithEvents([&] { return QApplication::activeWindow() == &settings; }, 10s);
        uitest::screenshot(settings, S(u"first-hour-pump-settings"));
        settings.close();
    });
    bool pairWindowDone = false;
    driver.on(S(u"TFormSeveralPair"), [&](QWidget& window) {
        auto& strategies = control<QTabWidget>(window, S(u"PageControlStrategy"));
        int pumpTab = -1;
        for (int i = 0; i < strategies.count() && pumpTab < 0; ++i)
            if (strategies.tabText(i) == u"Памп" && strategies.isTabVisible(i))
                pumpTab = i;
        if (pumpTab < 0) {
            ADD_FAILURE() << "no visible tab \"Памп\"";
        } else {
            QTest::mouseClick(strategies.tabBar(), Qt::LeftButton, {}, strategies.tabBar()->tabRect(pumpTab).center());
            EXPECT_EQ(strategies.currentIndex(), pumpTab);
            auto& open = control<QPushButton>(window, S(u"btnPumpSettings"));
            EXPECT_TRUE(waitWithEvents([&] { return open.isVisible(); }, 10s));
            EXPECT_EQ(open.text(), S(u"Настройка"));
            uitest::screenshot(window, S(u"first-hour-pair-window-pump-page-binance"));
            // The settings window is modal: the click returns once it is closed.
            if (open.isVisible())
                QTest::mouseClick(&open, Qt::LeftButton);
        }
        window.close();
        pairWindowDone = true;
    });
    home.BitBtnSeveralPair->click();
    ASSERT_TRUE(waitWithEvents([&] { return pairWindowDone; }, 60s)) << driver.shown().join(u'\n').toStdString();
    EXPECT_EQ(driver.timesShown(S(u"TFormPumpSettings")), 1) << driver.shown().join(u'\n').toStdString();
    EXPECT_TRUE(settingsShown);
    EXPECT_TRUE(settingsActive) << "the pump settings window is not the active window";
}

} // namespace
