// The main window's buttons as a new user tries them on the program's road: each shows its window, the log menu
// opens the day's log, the settings window shows the exchange's keys locked while the bot runs, and the pair button
// passes once the bot has stopped.

#include "ExchangeCases.h"
#include "LogAssert.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "positions/shorts/ShortManualEnd.h"
#include "services/Globals.h"
#include "services/UrlOpener.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "ui/history/FormBuyOrder.h"
#include "ui/history/ViewBalanceForm.h"
#include "ui/main/CurrentPriceForm.h"
#include "ui/main/HomeForm.h"
#include "ui/main/WindowBridge.h"
#include "ui/main/WindowRegistry.h"
#include "ui/orders/FormOrdersMinimal.h"
#include "ui/settings/SettingUnit.h"
#include "ui/settings/pairs/FormSeveralPair.h"
#include "ui/settings/pairs/SeveralPairGridModel.h"
#include "ui/startup/WebFAQForm.h"

namespace {

using testsupport::S;

class MainWindowCommands : public e2e::ProgramRoad
{
};

TEST_F(MainWindowCommands, EachButtonShowsItsWindowAndTheLogMenuOpensTheDayLog)
{
    setUp({testsupport::ExchangeDialect::Exmo, S(u"EXMO"), {{S(u"ETH/BTC"), S(u"умеренная"), true, false}}, {}});
    ASSERT_NO_FATAL_FAILURE(startProgram());
    QStringList opened;
    setUrlOpener([&](const QUrl& url) {
        opened << url.toLocalFile();
        return true;
    });
    THomeForm& home = windows().home();

    const std::pair<QPushButton*, QWidget*> shows[] = {
        {home.BitBtnBuyOrder, &windows().formBuyOrder()},
        {home.BitBtnOrdersMinimalLimits, &windows().ordersMinimal()},
    };
    for (const auto& [button, window] : shows) {
        SCOPED_TRACE(button->objectName().toStdString());
        button->click();
        EXPECT_TRUE(window->isVisible());
        window->close();
    }
    EXPECT_EQ(windows().ordersMinimal().windowTitle(), S(u"Ордера меньше лимита (EXMO)"));
    if (!home.btnCurrentPrice->isHidden()) {
        home.btnCurrentPrice->click();
        EXPECT_TRUE(windows().currentPrice().isVisible());
    }
    windows().viewBalance().hide();
    const QPointF at(2, 2);
    QMouseEvent click(QEvent::MouseButtonRelease, at, home.lblMyBalanceAll->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(home.lblMyBalanceAll, &click);
    EXPECT_TRUE(windows().viewBalance().isVisible());
    // No help site is set: F1 takes the topic and opens no empty window.
    windows().webFAQ().TypeOpenWeb = 3;
    QTest::keyClick(&home, Qt::Key_F1);
    EXPECT_FALSE(windows().webFAQ().isVisible());
    EXPECT_EQ(windows().webFAQ().TypeOpenWeb, 0);

    // The day's log: by "Открыть лог за сегодня" and by its entry in "Открыть лог за".
    home.MenuItem5->trigger();
    home.GeneratePopMenuLog();
    ASSERT_FALSE(home.N8->actions().isEmpty());
    EXPECT_TRUE(home.N8->menuAction()->isEnabled());
    home.N8->actions().constLast()->trigger();
    EXPECT_EQ(opened, (QStringList{testsupport::dayLogPath(), testsupport::dayLogPath()}));
    EXPECT_TRUE(QFile::exists(testsupport::dayLogPath()));

    // The settings window from its button while the bot runs: modal, the exchange's keys in their edits, locked,
    // the secret masked; the user walks its pages and closes it with Esc.
    TSettingUnit& settings = windows().settingUnit();
    bool settingsSeen = false;
    QTimer::singleShot(0, &settings, [&] {
        settingsSeen = settings.isVisible() && QApplication::activeModalWidget() == &settings;
        auto* key = settings.findChild<QLineEdit*>(S(u"edtAPIKey_EXMO"));
        auto* secret = settings.findChild<QLineEdit*>(S(u"edtAPISecret_EXMO"));
        EXPECT_FALSE(key->text().isEmpty());
        EXPECT_FALSE(secret->text().isEmpty());
        EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(secret->isReadOnly());
        EXPECT_FALSE(settings.STBlockApiInfo->isHidden());
        for (int k = 0; k < TSettingUnit::PageCount; ++k) {
            settings.TreeViewMenu->setCurrentItem(settings.TreeViewMenu->topLevelItem(k));
            settings.TreeViewMenuClick();
            EXPECT_FALSE(settings.panels[std::size_t(k)]->isHidden()) << k;
        }
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        QTest::keyClick(&settings, Qt::Key_Escape);
    });
    home.btnSettings->click();
    EXPECT_TRUE(settingsSeen);
    EXPECT_FALSE(settings.isVisible());

    // The pair window once the bot has stopped (its refusal while running is a box, which the road treats as a
    // fault): shown, marked as shown while it is, and closed again.
    ASSERT_NO_FATAL_FAILURE(stopThroughStatusPage());
    EXPECT_TRUE(QTest::qWaitFor([] { return ordersCountLineStopped(); }, 10000));
    const int before = logCount(S(u"Окно TFormSeveralPair не подключено"));
    home.BitBtnSeveralPair->click();
    EXPECT_EQ(logCount(S(u"Окно TFormSeveralPair не подключено")), before);
    TFormSeveralPair& pairs = windows().formSeveralPair();
    EXPECT_TRUE(pairs.isVisible());
    EXPECT_TRUE(FormSeveralPairVisible.load());
    ASSERT_EQ(pairs.model->rowCount(), 1) << "the road's configured pair";
    EXPECT_EQ(pairs.PageTypeBirza->tabText(pairs.PageTypeBirza->currentIndex()), S(u"EXMO"));

    // A new pair by its quote currency and the search, then the configured one from the grid.
    pairs.findChild<QRadioButton*>(S(u"RB_BTC_valpar"))->click();
    ASSERT_GT(pairs.comboxValPara->count(), 0);
    QTest::keyClicks(pairs.edtFindValPair, QStringLiteral("eth"));
    EXPECT_EQ(pairs.edtFindValPair->text(), S(u"ETH"));
    for (int i = 0; i < pairs.comboxValPara->count(); ++i)
        EXPECT_TRUE(pairs.comboxValPara->itemText(i).contains(S(u"ETH")));
    const QRect cell = pairs.DBGridEhSettingsValPair->visualRect(pairs.model->index(0, 3));
    QTest::mouseClick(pairs.DBGridEhSettingsValPair->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(PairLoaded.load());
    EXPECT_EQ(pairs.btnADD->text(), S(u"Редактировать\r\nETH/BTC"));
    EXPECT_EQ(pairs.activeStrategy(), StrategyKind::Umerennaya);

    // The end-of-short dialog's refresh reloads the grid; the closer after a pair refresh closes the window.
    shortend::pairWindowHooks().refreshGrid();
    EXPECT_EQ(pairs.model->rowCount(), 1);
    windows().bridge().closeFormSeveralPair();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pairs.isVisible(); }, 5000));
    EXPECT_FALSE(FormSeveralPairVisible.load());
    EXPECT_FALSE(PairLoaded.load());
    EXPECT_TRUE(bridge().unexpected().isEmpty());
    setUrlOpener({});
}

} // namespace
