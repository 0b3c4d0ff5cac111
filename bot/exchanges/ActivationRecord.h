#pragma once
// What the exchange activation asks of the windows, computed on the engine side and handed over whole through
// UiBridge::applyActivationRecord: each window that exists applies its part when it gets the record, and a window
// made later asks for the last one (lastActivationRecord). The record carries the API secret for the settings
// window's masked edit: it is never logged or recorded as text.
// Any thread: plain values; the last record sits behind one mutex.

#include <QtCore/qlist.h>
#include <QtCore/qpair.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>

struct ActivationRecord
{
    // ActiveBirzaSettingsView.
    struct SettingsView
    {
        // TSettingUnit: the tabs of PageControlTypeBirza and PageControlVisibleBalanse whose caption is this are
        // shown, every other one hidden.
        QString shownTabCaption;
        // The radio buttons "RBMyBalance_" + exchange + "_" + currency of the exchange's currencies, and the one
        // selected (empty: none; every other of them is cleared).
        QStringList balanceRadioNames;
        QString checkedBalanceRadio;
        // The spin edit "SPEditBalanceComma_" + exchange and its value.
        QString balanceCommaSpinName;
        int balanceCommaSpinValue = 8;
        // TFormSeveralPair, only while the bot is stopped: the tab of PageTypeBirza left visible, the exchange the pair
        // grid FIBDSValPairSetting lists (bound as a parameter of pairGridSql), and the caption of lblAllCountValPair.
        bool pairWindowUpdate = false;
        QString pairPageTab;
        QString pairGridExchange;
        QString lblAllCountValPair;
        // THomeForm.GlobalPage: every tab whose component name contains this is hidden.
        QString hiddenMainTabsContaining;
        // The active exchange's name for the main window's caption (mainCaptionFor).
        QString mainCaptionExchange;
    };

    // The adaptation of the windows to the exchange at each activation.
    struct Adaptation
    {
        // TFormSeveralPair.
        bool EditValpar = false;
        qint64 lblNotBuyColour = 0; // also TFormEditValPairFly.lblNotBuy
        QString btnADDCaption;
        QString btnDelCaption;
        bool btnDelEnabled = false;
        qint64 lastPriceOrderBuyFillingColour = 0; // STLastPriceOrderBuyFilling here and on TFormEditValPairFly
        bool chkboxStopLossEnabled = true;
        bool STPodderzkaBirziVisible = false;
        qint64 STPodderzkaBirziColour = 0;
        QString STPodderzkaBirziCaption;
        QString chekboxFirstSellRinokCaption;
        QString feeEditName; // "edtFee_" + exchange
        QString feeText;
        // Window class name and its caption: TFormBuyOrder, TFormOrdersMinimal, TFormShortOrdersNotBuy,
        // TFormPumpSettingsBlackList, TFormPumpOrder, TFormTechAnaliz.
        QList<QPair<QString, QString>> windowCaptions;
        // TSettingUnit.
        qint64 buyColour = 0;   // lblBuyColor, lblBuyOrderPlay
        qint64 sellColour = 0;  // lblSellColor, lblSellOrderPlay
        qint64 freezColour = 0; // lblFreezOrderPlay
        QStringList limitPeriodItems; // comboxLimitPeriodTimeLog and comboxLimitPeriodTimeBackup, refilled
        QString chkboxProxyEnableBirzaCaption;
        // THomeForm.
        bool chkboxAutoScrollEnabled = true;
        bool chkboxAutoScrollPumpEnabled = true;
        QString pumpLogTabCaption; // the GlobalPage tab with this caption …
        bool pumpLogTabVisible = false; // … is shown or hidden
    };

    // LoadAPIKeysBirza: the settings window's edits "edtAPIKey_" / "edtAPISecret_" + exchange (a text is put in only
    // when not empty; the secret edit shows it masked), whether both are enabled, and STBlockApiInfo.
    struct ApiKeys
    {
        QString keyEditName;
        QString secretEditName;
        QString key;
        QString secret;
        bool editsEnabled = true;
        bool blockInfoVisible = false;
    };

    QString exchange;
    std::optional<SettingsView> settingsView;
    std::optional<Adaptation> adaptation;
    std::optional<ApiKeys> apiKeys;
};

// The caption the record's adaptation gives the window of this class name; none without one.
std::optional<QString> windowCaptionOf(const ActivationRecord& record, QStringView window);

// The pair grid's statement; the exchange is its parameter :BIRZA.
inline constexpr QStringView pairGridSql = u"select * from VALUTNAYAPARA where BIRZA=:BIRZA order by VALPAIR";

// The main window's caption for the active exchange: the first exchange name of the exchange list (index order)
// that occurs in `caption` is replaced everywhere by `exchange`; a caption naming none stays as it is.
QString mainCaptionFor(const QString& caption, const QString& exchange);

// The parts of the last records handed to the windows, merged (a later part replaces an earlier one of its kind).
ActivationRecord lastActivationRecord();
// Hands the record to the windows through the bridge and keeps its parts for lastActivationRecord.
void applyActivationRecord(const ActivationRecord& record);
