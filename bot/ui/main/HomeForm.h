#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QKeySequenceEdit;
class QLabel;
class QAction;
class QMenu;
class QPoint;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QTextBrowser;
class QTextEdit;
class QTimer;
class QWidget;
class ModelFollower;
class OpenOrdersWorkTableModel;
class OpenOrdersGrid;
class OpenOrdersCommands;
class StartStop;
struct ActivationRecord;

// The main window: created first, lives until the process ends, and is only shown and hidden. It shows the
// engine's models (HomeForm.SG, MainStatus, the log views) and holds no trading logic.
// GUI thread only.
class THomeForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit THomeForm(QWidget* parent = nullptr);
    ~THomeForm() override;

    // The status bar panels' least widths in pixels; a text wider than its panel is shown cut.
    static constexpr int StatusPanelWidths[8] = {60, 100, 350, 50, 200, 60, 100, 50};

    // Timer handlers.
    void TimerCheckMonitoringTimer();
    void TimerWBLogTimer();
    void TimerWBLogPumpTimer();
    void WBLogDownloadComplete() {}

    // The main window's part of an exchange activation's record: the auto-scroll boxes, the pump log tab, the
    // manual-trade tabs and the exchange in the caption.
    void applyActivationRecord(const ActivationRecord& record);
    // The pump log tab after the pump settings changed: shown only while the pump strategy is set up on its exchange.
    void applyPumpStatus(bool pumpExchange, bool enabled);
    // The caption says "Эмуляция" while emulation is on: the running mode during a run, else the stored setting
    // that the next Start takes.
    void refreshEmulationCaption();

    // Updates of the shown status texts from MainStatus (one per event-loop turn).
    const ModelFollower& statusFollower() const { return *m_statusFollower; }

    // Start and Stop with the worker threads they drive.
    StartStop& startStop() { return *m_startStop; }

    // The windows the buttons, the balance label and F1 show. Each is installed where its window exists; a command
    // whose window has none logs one line and shows nothing.
    enum class Window { SeveralPair, BuyOrder, ShortOrdersNotBuy, OrdersMinimal, MyBalance, WebFAQ, OrdersPump };
    void setWindowOpener(Window window, std::function<void()> opener);
    // TSettingUnit, shown modal or not.
    void setSettingsOpener(std::function<void(bool modal)> opener);
    // TFormViewBalance, put at the mouse and shown by the balance label.
    void setViewBalanceWindow(QWidget* window) { m_viewBalance = window; }
    // TFormWebFAQ's topic for the next showing (TypeOpenWeb).
    void setHelpTopic(std::function<void(int topic)> setTopic) { m_helpTopic = std::move(setTopic); }

    // Commands.
    void BitBtnSeveralPairClick();
    void btnSettingsClick();
    void BitBtnOrdersPumpClick();
    // The pump orders window, not modal (no button of the window calls it while BitBtnOrdersPump is disabled).
    void btnOrdersPumpClick();
    void lblMyBalanceAllClick(const QPoint& globalPosition);
    void btnLogClick();
    void GeneratePopMenuLog();
    void GeneratePopMenuLogClick(const QString& caption);
    void MenuItem5Click();
    void MenuItem1Click();
    void chkboxAutoScrollClick(bool checked);
    void chkboxAutoScrollPumpClick(bool checked);
    void HotKey1Change();
    // Panel 0 of the status bar: the run's state (ONLINE / OFFLINE while it runs) and, while stopped, whether the
    // exchange answered the last request.
    void StatusBarDrawPanel();

    QPushButton* btnStart = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnSettings = nullptr;
    QPushButton* BitBtnSeveralPair = nullptr;
    QPushButton* BitBtnBuyOrder = nullptr;
    QPushButton* BitBtnShortOrdersNotNuy = nullptr;
    QPushButton* BitBtnOrdersMinimalLimits = nullptr;
    QPushButton* BitBtnHistoryBalance = nullptr;
    QPushButton* btnCurrentPrice = nullptr;
    QPushButton* BitBtnOrdersPump = nullptr;
    QPushButton* Button1 = nullptr;
    QKeySequenceEdit* HotKey1 = nullptr;
    QLabel* lblNewVersion = nullptr;
    QProgressBar* ProgressBarNewVersion = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* lblMyBalanceAll = nullptr;
    QLabel* ImgBalanceIco = nullptr;
    QTabWidget* GlobalPage = nullptr;
    QWidget* SheetOpenOrders = nullptr;
    QWidget* SheetLog = nullptr;
    QWidget* SheetLogPump = nullptr;
    QTableView* DBGridOpenOrder = nullptr;
    QLabel* STNoOpenOrders = nullptr;
    QComboBox* comboxSortOpenOrders = nullptr;
    QLabel* ImgSortAZ = nullptr;
    QLabel* ImgSortZA = nullptr;
    QMenu* PopupMenuStopLoss = nullptr;
    QTableView* SG = nullptr;
    QTextBrowser* WBLog = nullptr;
    QTextBrowser* WBLogPump = nullptr;
    QCheckBox* chkboxAutoScroll = nullptr;
    QCheckBox* chkboxAutoScrollPump = nullptr;
    QPushButton* btnLog = nullptr;
    QMenu* PopMenuLog = nullptr;
    QAction* MenuItem1 = nullptr;
    QAction* MenuItem5 = nullptr;
    QMenu* N8 = nullptr;
    // Empty room above the status lines, as tall as the current-price board docked over it, so that the board hides
    // none of the tabs' controls; no height while the board stands elsewhere.
    QWidget* PriceBoardRoom = nullptr;
    QFrame* Panel3 = nullptr;
    QLabel* lblSpeedValPair = nullptr;
    QLabel* lblSpeedDynamicPrice = nullptr;
    QLabel* lblInCountOrdersLimit = nullptr;
    QTextEdit* RECurrentPriceSellValPair = nullptr;
    QTextEdit* RECurrentOrdersCount = nullptr;
    QLabel* STTimeServer = nullptr;
    QLabel* STTimeHome = nullptr;
    QLabel* StatusPanels[8] = {};
    QTimer* TimerCheckMonitoring = nullptr;
    QTimer* TimerWBLog = nullptr;
    QTimer* TimerWBLogPump = nullptr;
    // Follows HomeForm.OnlineStatus, which other threads set, into panel 0.
    QTimer* TimerOnlineStatus = nullptr;

    // The row of the last click in the open-orders grid (its ORDERID).
    QByteArray CurrentBookmarkOpenOrders;
    // The open-orders tab's grid, sort list and sizing.
    OpenOrdersGrid* openOrdersGrid = nullptr;
    // The popup menu of the open-orders grid.
    OpenOrdersCommands* openOrdersCommands = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // The exit: either closing is cancelled or the program ends here (TerminateBot(0)); asked while a window's work
    // runs, it waits for the work's end.
    void closeEvent(QCloseEvent* event) override;
    // Esc closes the window as its close button does.
    void keyPressEvent(QKeyEvent* event) override;
    // lblNewVersion's click (lblNewVersionClick) and hover look (lblNewVersionMouseMove / lblNewVersionMouseLeave).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildButtons(QWidget* top);
    void buildOpenOrdersSheet();
    void buildLogSheets();
    void buildStatusPanel(QWidget* bottom);
    void buildStatusBar();
    void showStatus();
    void buildCommands();
    void open(Window window, const char* name);

    bool m_centred = false;
    ModelFollower* m_statusFollower = nullptr;
    OpenOrdersWorkTableModel* m_sgModel = nullptr;
    std::unique_ptr<StartStop> m_startStop;
    std::function<void()> m_openers[7];
    std::function<void(bool modal)> m_settingsOpener;
    std::function<void(int topic)> m_helpTopic;
    QWidget* m_viewBalance = nullptr;
    int m_onlineShown = -1; // the run and connection state panel 0 shows: -1 before the first drawing
    bool m_exitWaiting = false; // an exit asked during a window's work waits for its end

    // The order a grid command was prepared for; the grid's menu writes and reads it.
    friend class OpenOrdersCommands;
    QString ManualCancelOrderID;
    QString ManualCancelOrderQuantity;
    QString ManualCancelOrderAmout;
    QString ManualCancelOrderValPair1;
    QString ManualCancelOrderValPair2;
    QString ManualSellMarketOrderID;
    QString ManualSellMarketValPair;
    QString ManualSellMarketQuantity;
    QString ManualValPairShortToLong;
};

// The processor mask of FormCreate: processors 2 and 4 (0x14) when both exist, none (0: no pinning) otherwise.
unsigned long homeFormAffinityMask(int processorCount);
// Pins every thread of the process to that mask for this machine (the program block calls it; tests do not).
void applyHomeFormAffinity();
