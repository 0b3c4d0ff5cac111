#pragma once
// TSettingUnit ("Настройка"): the program-wide settings of conf.conf on six pages chosen from a tree, with the
// active exchange's API key and secret, the support links, and the companion windows it opens. Created once at start
// and only shown (modal or not) and hidden; whatever hides it runs its closing steps. Its fields that other parts
// read live in SettingUnitState (settings/SettingUnitState.h). GUI thread only.

#include <QDialog>

#include <array>
#include <functional>

struct ActivationRecord;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class TFormAbout;
class TFormAutoBuyBNB;
class TFormBinanceKomissiyaBNB;
class TFormCurrentPriceFormEdit;
class TFormMyBalanceSettings;
class TFormWebFAQ;
class WebServerSwitch;
namespace settingunit {
struct LoadStep;
}

class TSettingUnit final : public QDialog
{
public:
    explicit TSettingUnit(QWidget* parent = nullptr);
    ~TSettingUnit() override;
    // Esc's way out, which bypasses closeEvent: kept shut while the save waits for the exchange, as closeEvent is.
    void reject() override;

    // The windows it opens and closes; each may stay unset (its control then logs that it is not connected).
    struct Companions
    {
        TFormCurrentPriceFormEdit* columns = nullptr;
        TFormMyBalanceSettings* balanceSettings = nullptr;
        TFormWebFAQ* webFAQ = nullptr;
        TFormAbout* about = nullptr;
        TFormBinanceKomissiyaBNB* bnbFee = nullptr;
        TFormAutoBuyBNB* autoBuyBNB = nullptr;
    };
    // Also installs the BNB windows' reports to this window; setCompanions({}) removes them.
    void setCompanions(const Companions& companions);
    // The exchange initialisation the closing runs after an exchange switch (InitializationActiveBirza until set).
    void setExchangeInitialiser(std::function<void(const QString& exchange)> initialise);
    // The exchange view the loading applies first (ActiveBirzaSettingsView until set).
    void setSettingsView(std::function<void(const QString& exchange)> view);
    // The web server the switch starts and stops; nullptr: the program's.
    void setWebServer(WebServerSwitch* server);

    // Shows the window, modal (returns when it hides) or not.
    void open(bool modal);

    // The total balance the save and the exchange switch recompute (GetMyBalanceAll until set).
    // Runs off the window's thread; returns why the balance could not be read, or empty.
    void setBalanceTotal(std::function<QString(const QString& currency, const QString& exchange)> total);
    // The active-exchange dialog the exchange switch shows modally (logged as not connected until set).
    void setExchangeDialog(std::function<void()> showModal);
    // "Сохранить и закрыть": stores every setting (settings/SettingsSave.h) and applies the outcome to the windows.
    void btnSaveClick();
    // The exchange switch ("Сменить"): the dialog, then the chosen exchange's views, keys and initialisation.
    void BitBtn1Click();
    void btnOstrelleClick() { BitBtn1Click(); }

    // The window's part of the exchange activation record.
    void applyActivationRecord(const ActivationRecord& record);

    // The pages in tree order: caption and panel.
    static constexpr int PageCount = 6;
    static QString pageCaption(int page);

    // Loads every control from conf.conf; runs at each showing.
    void FormShow();
    void TreeViewMenuClick();
    void FormClose();
    // The web status server switch and its port, address and log-limit controls.
    void chkboxWebServerClick();
    void edtWebServerPortChange();
    void lblWebInfoClick();
    // Starts the proxy tool from the program folder.
    void btnOpenProxyEXEClick();
    // The retention of the backups as the page shows it.
    QString GetLimitPeriodTimeBackupText() const;
    void lblPopMenuSupportClick();
    void btnCurrentPriceSettingClick();
    void Button3Click();
    void lblMultiBirzaClick();
    void lblOldVersionBotLinkClick();
    // The labels and menu items of the link table: opens the control's address.
    void openLink(const QString& control);

    QTreeWidget* TreeViewMenu;
    QLabel* PanelNameMenu;
    std::array<QWidget*, PageCount> panels{};
    QCheckBox* chkboxAutorun;
    QCheckBox* chkboxEmulyator;
    QCheckBox* chkboxDeb;
    QLabel* lblDeb;
    QLabel* lblPopMenuSupport;
    QMenu* PopupMenuSupport;
    QPushButton* btnSave;
    // Page 1.
    QTabWidget* PageControlTypeBirza;
    QCheckBox* chkboxBINANCEFeeBNB;
    QCheckBox* chkboxBinanceAutoBuyBNB;
    QCheckBox* chkboxProxyEnableBirza;
    QLabel* STBlockApiInfo;
    // Page 2.
    QTabWidget* PageControlVisibleBalanse;
    QPushButton* btnCurrentPriceSetting;
    QPushButton* Button3;
    // Page 3.
    QLabel* lblMultiBirza;
    QLabel* lblOldVersionBotLink;
    QLineEdit* edtWebServerPassword;
    QCheckBox* chkboxWebServer;
    QLineEdit* edtWebServerPort;
    QLabel* lblWebInfo;
    // Page 6.
    QLineEdit* edtVKID;
    QLineEdit* edtTelegramUserName;
    QLineEdit* edtSMSAPIID;
    QLineEdit* edtMyNumberPhone;

    // The log styles: the reset link asks, then puts back the default colours, fonts, styles and size; the link
    // shows on the tab "Цвет и стиль" only.
    void STLogDefaultClick();
    void PageControlLogAndStyleChange();
    // The sound previews of the four events (0 buy, 1 sell, 2 stop loss, 3 trailing stop) and their end test.
    void btnBrowseAudioClick(int event);
    void btnPlayAudioClick(int event);
    void btnStopAudioClick(int event);
    void TimerProverkaAudioTimer();
    // The sound panel or its error label, as the audio layer found the device.
    void refreshAudioPanel();
    QTimer* TimerProverkaAudio = nullptr;
    // The messenger tests and the remote Telegram command permission.
    void edtTelegramUserNameChange();
    void btnTelegramTestClick();
    void btnVKTestClick();
    void chkboxAllowTelegramCommandClick();
    bool GetAllowTelegramCommand(const QString& operation, const QString& userName);
    // The BNB fee and purchase switches and the fee window's link.
    void chkboxBINANCEFeeBNBClick();
    void chkboxBinanceAutoBuyBNBClick();
    void lblKomissiyaBNBShowClick();

    // The fields that hold a secret: the five API secrets and the web server's password.
    const QList<QLineEdit*>& secretEdits() const { return m_secrets; }

    // The content position of the shown page.
    static constexpr int ContentLeft = 175;
    static constexpr int ContentTop = 42;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override; // FormKeyDown
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFrame();
    void buildConnectPage(QWidget* page);
    void buildInterfacePage(QWidget* page);
    void buildBotPage(QWidget* page);
    void buildBackupPage(QWidget* page);
    void buildLogPage(QWidget* page);
    void buildNotificationPage(QWidget* page);
    void buildSupportMenu();
    void wireFrame();
    // The handlers of the option switches and of their dependent controls.
    void wireRules();
    void wireWebServer();
    // The rule of a box of the option table, on its current state.
    void runRule(const QString& box);
    // The mouse on the break-even controls, the debug label and the web address; true when it took the event.
    bool ruleEvent(QObject* watched, QEvent* event);
    WebServerSwitch& webServer() const;
    // The web server's switch acts at once; a refused save puts the server and its keys back as this showing found
    // them.
    void rememberWebServer();
    void restoreWebServer();
    void applyLoadStep(const settingunit::LoadStep& step);
    // A control the loading leaves to the window: the web address, the speed caption, the retention text.
    void refreshControl(const QString& name);
    void maskSecrets();
    // Enables each link control whose address is set; the old-version link shows only with an address.
    void refreshLinks();
    void showCompanionAtMouse(QWidget* window);
    // The handlers of the log-style, sound, messenger and BNB controls.
    void wireLive();
    void wireLogStyles();
    void wireAudio();
    void wireMessengers();
    void wireBNB();
    static void notConnected(const char* window);
    // The default initialiser of a newly active exchange.
    void initialiseOffGui(const QString& exchange);
    // Shows a plain window modally over this one and returns once it hides.
    void showModally(QWidget* window);

    Companions m_companions;
    std::function<void(const QString&)> m_initialise;
    std::function<void(const QString&)> m_settingsView;
    WebServerSwitch* m_webServer = nullptr;
    struct WebServerState
    {
        bool active = false;
        QString address;
        int port = 0;
        QString on;       // [core] WebServer
        QString portKey;  // [core] WebServerPort
        QString password; // [core] WebServerPassword
    };
    WebServerState m_webServerAtShow;
    std::function<void()> m_exchangeDialog;
    std::function<QString(const QString&, const QString&)> m_balanceTotal;
    bool m_saving = false;
    QList<QLineEdit*> m_secrets;
    QList<QWidget*> m_linkLabels;
};
