#pragma once
// The program's windows, created once each in the program's order (the main window first, the data module at its
// place) and living for the whole run; later windows take their place in create() as they land. Installs the data
// module and the window bridge, and removes both when it goes. GUI thread only.

#include <QStringList>
#include <memory>

class TDM;
class THomeForm;
class TFormProgressBar;
class TFormViewBalance;
class TFormCurrentPriceValPair;
class TFormFAQStatus;
class TFormAbout;
class TFormWebFAQ;
class WindowBridge;
class TFormCriticalError;
class TFormExcel;
class TFormOrderBuyChart;
class TFormManualStopLossAdd;

class WindowRegistry
{
public:
    WindowRegistry();
    ~WindowRegistry();
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    // The class names of what was created, in creation order.
    const QStringList& createdOrder() const { return m_order; }

    THomeForm& home() const { return *m_home; }
    TDM& dataModule() const { return *m_dataModule; }
    TFormProgressBar& progressBar() const { return *m_progressBar; }
    TFormViewBalance& viewBalance() const { return *m_viewBalance; }
    TFormCurrentPriceValPair& currentPrice() const { return *m_currentPrice; }
    WindowBridge& bridge() const { return *m_bridge; }
    TFormCriticalError& criticalError() const { return *m_criticalError; }
    TFormFAQStatus& faqStatus() const { return *m_faqStatus; }
    TFormAbout& about() const { return *m_about; }
    TFormWebFAQ& webFAQ() const { return *m_webFAQ; }
    TFormExcel& formExcel() const { return *m_formExcel; }
    TFormOrderBuyChart& orderBuyChart() const { return *m_orderBuyChart; }
    TFormManualStopLossAdd& manualStopLossAdd() const { return *m_manualStopLossAdd; }

private:
    QStringList m_order;
    std::unique_ptr<THomeForm> m_home;
    std::unique_ptr<TDM> m_dataModule;
    std::unique_ptr<TFormProgressBar> m_progressBar;
    std::unique_ptr<TFormViewBalance> m_viewBalance;
    std::unique_ptr<TFormCurrentPriceValPair> m_currentPrice;
    std::unique_ptr<TFormCriticalError> m_criticalError;
    std::unique_ptr<WindowBridge> m_bridge;
    std::unique_ptr<TFormFAQStatus> m_faqStatus;
    std::unique_ptr<TFormAbout> m_about;
    std::unique_ptr<TFormWebFAQ> m_webFAQ;
    std::unique_ptr<TFormOrderBuyChart> m_orderBuyChart;
    std::unique_ptr<TFormExcel> m_formExcel;
    std::unique_ptr<TFormManualStopLossAdd> m_manualStopLossAdd;
};
