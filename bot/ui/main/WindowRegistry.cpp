#include "ui/main/WindowRegistry.h"

#include <QDesktopServices>

#include "exchanges/PairTables.h"
#include "services/DataModule.h"
#include "services/UrlOpener.h"
#include "ui/main/CoinIcons.h"
#include "ui/main/HomeForm.h"
#include "ui/main/ProgressBarForm.h"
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
    m_progressBar = std::make_unique<TFormProgressBar>(m_home.get());
    m_order << QStringLiteral("TFormProgressBar");

    CoinIcons::instance().setBalanceIconLabel(m_home->ImgBalanceIco);
    installCoinIconHook();
    m_bridge = std::make_unique<WindowBridge>(*m_home);
    m_bridge->registerProgressWindow(m_progressBar.get());
    setUiBridge(m_bridge.get());
    setUrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
}

WindowRegistry::~WindowRegistry()
{
    setUrlOpener({});
    setUiBridge(nullptr);
    setLoadImageListIconHook({});
    setDataModule(nullptr);
    m_bridge.reset();
    m_progressBar.reset();
    m_dataModule.reset();
    m_home.reset();
}
