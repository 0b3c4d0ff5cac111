#include "ui/main/WindowRegistry.h"

#include <QDesktopServices>

#include "exchanges/PairTables.h"
#include "services/DataModule.h"
#include "services/UrlOpener.h"
#include "ui/main/AboutForm.h"
#include "ui/main/CoinIcons.h"
#include "ui/main/CriticalErrorForm.h"
#include "ui/main/CurrentPriceForm.h"
#include "ui/main/FAQStatusForm.h"
#include "ui/main/FormExcel.h"
#include "ui/main/FormOrderBuyChart.h"
#include "ui/main/HomeForm.h"
#include "ui/main/ManualStopLossAddForm.h"
#include "ui/main/OpenOrdersCommands.h"
#include "ui/main/ProgressBarForm.h"
#include "ui/main/ViewBalanceForm.h"
#include "ui/main/WebFAQForm.h"
#include "ui/main/WindowBridge.h"

WindowRegistry::WindowRegistry()
{
    // The order: THomeForm, TSettingUnit, TDM, TFormBuyOrder, TFormSeveralPair, TFormFAQStatus, TFormProgressBar,
    // TFormMyBalance, ... (each window takes its place here when it exists).
    m_home = std::make_unique<THomeForm>();
    m_order << QStringLiteral("THomeForm");
    m_dataModule = std::make_unique<TDM>();
    setDataModule(m_dataModule.get());
    m_order << QStringLiteral("TDM");
    m_faqStatus = std::make_unique<TFormFAQStatus>(m_home.get());
    m_order << QStringLiteral("TFormFAQStatus");
    m_progressBar = std::make_unique<TFormProgressBar>(m_home.get());
    m_order << QStringLiteral("TFormProgressBar");
    m_viewBalance = std::make_unique<TFormViewBalance>(m_home.get());
    m_order << QStringLiteral("TFormViewBalance");
    m_about = std::make_unique<TFormAbout>(m_home.get());
    m_order << QStringLiteral("TFormAbout");
    m_webFAQ = std::make_unique<TFormWebFAQ>(m_home.get());
    m_order << QStringLiteral("TFormWebFAQ");
    m_currentPrice = std::make_unique<TFormCurrentPriceValPair>(m_home.get());
    m_currentPrice->setCurrentPriceButton(m_home->btnCurrentPrice);
    m_order << QStringLiteral("TFormCurrentPriceValPair");
    m_manualStopLossAdd = std::make_unique<TFormManualStopLossAdd>(m_home.get());
    m_manualStopLossAdd->setRefresh([home = m_home.get()] { home->openOrdersCommands->UpdateOpenOrdersClick(); });
    m_home->openOrdersCommands->setStopLossAddDialog(m_manualStopLossAdd.get());
    m_order << QStringLiteral("TFormManualStopLossAdd");
    m_criticalError = std::make_unique<TFormCriticalError>();
    m_order << QStringLiteral("TFormCriticalError");
    // The history export and the profit chart; the export window's second button shows the chart.
    m_orderBuyChart = std::make_unique<TFormOrderBuyChart>(m_home.get());
    m_order << QStringLiteral("TFormOrderBuyChart");
    m_formExcel = std::make_unique<TFormExcel>(m_home.get());
    m_formExcel->setChartWindow(m_orderBuyChart.get());
    m_order << QStringLiteral("TFormExcel");

    CoinIcons::instance().setBalanceIconLabel(m_home->ImgBalanceIco);
    installCoinIconHook();
    m_bridge = std::make_unique<WindowBridge>(*m_home);
    m_bridge->registerProgressWindow(m_progressBar.get());
    m_bridge->registerBalanceWindow(m_viewBalance.get());
    m_bridge->registerCriticalErrorWindow([window = m_criticalError.get()] { window->FormShow(); });
    m_bridge->registerStartupWindow(m_faqStatus.get());
    m_bridge->registerPumpStatusView([home = m_home.get()](const UiBridge::PumpStatus& status) {
        home->applyPumpStatus(status.pumpExchange, status.enabled);
    });
    m_faqStatus->setVisibilityListener(
        [bridge = m_bridge.get()](bool visible) { bridge->setStartupWindowVisible(visible); });
    setUiBridge(m_bridge.get());
    setUrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
}

WindowRegistry::~WindowRegistry()
{
    setUrlOpener({});
    setUiBridge(nullptr);
    setLoadImageListIconHook({});
    setDataModule(nullptr);
    m_faqStatus->setVisibilityListener({});
    m_bridge.reset();
    m_formExcel.reset();
    m_orderBuyChart.reset();
    m_webFAQ.reset();
    m_about.reset();
    m_faqStatus.reset();
    m_home->openOrdersCommands->setStopLossAddDialog(nullptr);
    m_manualStopLossAdd.reset();
    m_currentPrice.reset();
    m_criticalError.reset();
    m_viewBalance.reset();
    m_progressBar.reset();
    m_dataModule.reset();
    m_home.reset();
}
