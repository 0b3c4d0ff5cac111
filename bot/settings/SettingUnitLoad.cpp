#include "settings/SettingUnitLoad.h"

#include <QtCore/qdatetime.h>
#include <QtCore/qdir.h>
#include <QtCore/qfileinfo.h>

#include <algorithm>
#include <tuple>

#include "core/Core.h"
#include "core/DateTimeText.h"
#include "database/upkeep/Backup.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/SystemHelpers.h"
#include "services/views/Colours.h"
#include "settings/SettingUnitState.h"
#include "settings/SettingsCatalogue.h"

namespace settingunit {

namespace {

namespace k = conf::key;
namespace s = conf::section;
namespace cat = settingscatalogue;
using Action = LoadStep::Action;
using colours::LogKind;
using colours::logKind;

// The steps in order, with the readers of the keys.
class Plan
{
public:
    QList<LoadStep> steps;

    void add(const QString& control, Action action, qint64 number, const QString& text = {})
    {
        LoadStep step;
        step.control = control;
        step.action = action;
        step.number = number;
        step.text = text;
        steps.append(std::move(step));
    }
    void check(const QString& control, bool on) { add(control, Action::Check, on ? 1 : 0); }
    void enable(const QString& control, bool on) { add(control, Action::Enable, on ? 1 : 0); }
    void show(const QString& control, bool on) { add(control, Action::Show, on ? 1 : 0); }
    void text(const QString& control, const QString& text) { add(control, Action::Text, 0, text); }
    void value(const QString& control, qint64 number) { add(control, Action::Value, number); }
    void selectText(const QString& control, const QString& text) { add(control, Action::SelectText, 0, text); }
    void selectIndex(const QString& control, int index) { add(control, Action::SelectIndex, index); }
    void colour(const QString& control, qint64 stored) { add(control, Action::Colour, stored); }
    void field(const QString& name, qint64 number, const QString& text = {}) { add(name, Action::Field, number, text); }
    void refresh(const QString& control) { add(control, Action::Refresh, 0); }
    void items(const QString& control, const QStringList& items)
    {
        add(control, Action::Items, 0);
        steps.last().items = items;
    }

    // A switch of the catalogue onto its own control.
    void box(QStringView section, QStringView key) { check(control(section, key), cat::isOn(section, key)); }
    void box(QStringView key) { box(s::core, key); }
    // A whole number of the catalogue onto its own spin box.
    void spin(QStringView section, QStringView key)
    {
        value(control(section, key), cat::shownWholeNumber(section, key));
    }
    void spin(QStringView key) { spin(s::core, key); }

    static QString control(QStringView section, QStringView key)
    {
        const cat::Entry* entry = cat::find(section, key);
        return entry ? entry->control.toString() : QString();
    }
};

QString L(const char* text)
{
    return QString::fromLatin1(text);
}

QString kindLabel(const colours::LogKindSettings& kind)
{
    return QStringLiteral("lbl") + kind.name.toString() + QStringLiteral("Color");
}

// Steps 5 to 8: colours, fonts, styles and the size of the log.
void logLooks(Plan& p, const QString& exchange, const QStringList& fonts)
{
    p.colour(QStringLiteral("lblBuyColor"), cat::shownExchangeNumber(cat::ExchangeKey::LogColorBuy, exchange));
    p.colour(QStringLiteral("lblSellColor"), cat::shownExchangeNumber(cat::ExchangeKey::LogColorSell, exchange));
    for (LogKind kind : {LogKind::Hight, LogKind::Error, LogKind::Freez, LogKind::StopLoss, LogKind::TrailingStop})
        p.colour(kindLabel(logKind(kind)), cat::colour(logKind(kind).colourKey));
    p.colour(QStringLiteral("lblProfitPlus"), cat::colour(k::LogColorPrifitPlus));
    p.colour(QStringLiteral("lblProfitMinus"), cat::colour(k::LogColorPrifitMinus));
    p.box(k::TrailingStopPlusColorEnable);
    p.colour(QStringLiteral("lblTrailingStopPlusColor"), cat::colour(k::LogColorTrailingStopPlus));
    p.box(k::OrderSellShortColorEnable);
    p.colour(QStringLiteral("lblOrderSellShortColor"), cat::colour(k::LogColorOrderSellShort));

    for (const colours::LogKindSettings& kind : colours::LogKinds) {
        const QString combo = QStringLiteral("combox") + kind.name.toString() + QStringLiteral("ColorFont");
        p.items(combo, fonts);
        const QString font = cat::value(s::core, kind.fontKey);
        if (fonts.contains(font)) {
            p.selectText(combo, font);
            p.add(kindLabel(kind), Action::FontFamily, 0, font);
        }
    }
    for (const colours::LogKindSettings& kind : colours::LogKinds) {
        const QString code = cat::value(s::core, kind.styleKey);
        const auto* codes = std::begin(colours::FontStyleCodes);
        const auto* found = std::find(codes, std::end(colours::FontStyleCodes), code);
        if (found == std::end(colours::FontStyleCodes))
            continue;
        p.add(kindLabel(kind), Action::FontStyle, found - codes);
        p.field(QStringLiteral("Style") + kind.name.toString(), found - codes);
    }

    p.selectText(QStringLiteral("comboxSizeLog"), cat::value(s::core, k::LogSize));
    const QString size = GetConfValue(s::core, k::LogSize, u"4");
    p.add(QStringLiteral("lblSizeLog"), Action::FontSize,
          size.isEmpty() ? 10 : 8 + cat::shownWholeNumber(s::core, k::LogSize, size));
}

// Step 10: the fee, and on Binance the two BNB boxes.
void fee(Plan& p, const QString& exchange)
{
    const QString text = cat::exchangeValue(cat::ExchangeKey::Fee, exchange);
    p.text(cat::exchangeControl(cat::ExchangeKey::Fee, exchange), text);
    if (exchange != u"BINANCE")
        return;
    if (text == u"0") {
        p.check(QStringLiteral("chkboxBINANCEFeeBNB"), true);
        p.enable(QStringLiteral("chkboxBinanceAutoBuyBNB"), true);
        p.check(QStringLiteral("chkboxBinanceAutoBuyBNB"), cat::isOn(s::autobuyBNB, k::Enable));
    } else {
        p.check(QStringLiteral("chkboxBINANCEFeeBNB"), false);
        p.check(QStringLiteral("chkboxBinanceAutoBuyBNB"), false);
        p.enable(QStringLiteral("chkboxBinanceAutoBuyBNB"), false);
    }
}

// Steps 12 and 13: the backup switches tick only; the archives of the backup folder, newest listed first.
void backups(Plan& p)
{
    for (QStringView key : {k::backup, k::backup_type0, k::backup_type1})
        if (cat::isOn(s::backup, key))
            p.check(Plan::control(s::backup, key), true);
    if (const qint64 minutes = cat::shownWholeNumber(s::backup, k::backup_type2); minutes != 0) {
        p.check(QStringLiteral("chkboxBackupEvery"), true);
        p.value(QStringLiteral("SPBackupValue"), minutes);
    }

    const QString folder = BotPath.get() + QStringLiteral("backup");
    std::vector<std::string> names;
    if (QFileInfo(folder).isDir())
        names = core::GetFindFiles((folder + QStringLiteral("/*.")).toStdString(), "zip");
    LoadStep rows;
    rows.control = QStringLiteral("ValListMyFileBackups");
    rows.action = Action::Rows;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        const QString file = QString::fromStdString(*name);
        const QDateTime modified = QFileInfo(folder + u'/' + file).lastModified();
        const core::DateTime when{modified.date().year(), modified.date().month(),  modified.date().day(),
                                  modified.time().hour(), modified.time().minute(), modified.time().second()};
        rows.rows.append({QString::fromStdString(core::formatDateTime(when)), file});
    }
    // An emptied folder empties the list too: it never offers archives that are gone.
    p.steps.append(rows);
    if (names.empty()) {
        p.show(QStringLiteral("lblSizeFolderBackup"), false);
    } else {
        p.text(QStringLiteral("lblSizeFolderBackup"), QStringLiteral("Размер папки backup ") + GetSizeBackup());
        p.show(QStringLiteral("lblSizeFolderBackup"), true);
    }
}

// Step 23: a sound's path and file name; an empty key leaves what the window holds.
void sounds(Plan& p)
{
    struct Sound
    {
        QStringView key;
        const char* box;
        const char* edit;
        const char* field;
    };
    const Sound kinds[] = {
        {k::NotificationBuyOrder, "chkboxBuyOrderPlay", "edtBuyOrderPlay", "FolderBuyOrderPlay"},
        {k::NotificationSellOrder, "chkboxSellOrderPlay", "edtSellOrderPlay", "FolderSellOrderPlay"},
        {k::NotificationStopLossOrder, "chkboxFreezOrderPlay", "edtStopLossOrderPlay", "FolderStopLossOrderPlay"},
        {k::NotificationTrailingStopOrder, "chkboxTrailingStopOrderPlay", "edtTrailingStopOrderPlay",
         "FolderTrailingStopOrderPlay"}};
    for (const Sound& sound : kinds) {
        const QString path = cat::value(s::audio_notification, sound.key);
        if (path.isEmpty())
            continue;
        p.field(L(sound.field), 0, path);
        const qsizetype slash = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
        p.text(L(sound.edit), path.mid(slash + 1));
        p.check(L(sound.box), true);
    }
}

// Step 29: the proxy counts as configured with a server and port, or with the proxy list.
void proxy(Plan& p)
{
    const bool configured = (!cat::value(s::proxy, k::Server).isEmpty() && !cat::value(s::proxy, k::Port).isEmpty()) ||
                            cat::isOn(s::proxy, k::ProxyList);
    p.check(QStringLiteral("chkboxProxyEnable"), configured);
    if (!configured)
        return;
    const QString type = cat::value(s::proxy, k::TypeProxy);
    const bool birza = type == u"везде" || type == u"биржа";
    const bool telegram = type == u"везде" || type == u"телеграм";
    if (birza || telegram) {
        p.check(QStringLiteral("chkboxProxyEnableBirza"), birza);
        p.check(QStringLiteral("chkboxProxyEnableTelegram"), telegram);
    }
}

// Step 30: orders below the exchange minimum.
void ordersBelowMinimum(Plan& p)
{
    if (!cat::isOn(s::core, k::AutoSellOrderMinimal)) {
        p.show(QStringLiteral("lblAutoSellOrderMinimal"), true);
        p.show(QStringLiteral("PanelAutoSellOrdreMinimalSettings"), false);
        p.check(QStringLiteral("chkboxAutoSellOrderMinimal"), false);
        return;
    }
    p.check(QStringLiteral("chkboxAutoSellOrderMinimal"), true);
    p.show(QStringLiteral("lblAutoSellOrderMinimal"), false);
    p.show(QStringLiteral("PanelAutoSellOrdreMinimalSettings"), true);
    const QString type = cat::value(s::core, k::OrderMinimalSellType);
    if (type == u"продажа") {
        p.check(QStringLiteral("chkboxOrderMinimalTypeSellNow"), true);
    } else if (type == u"накопление") {
        p.check(QStringLiteral("chkboxOrderMinimalTypeSellAccumulation"), true);
        const QString price = cat::value(s::core, k::OrderMinimalType);
        if (price == u"макс")
            p.check(QStringLiteral("RBTypeOrderMinimalMAX"), true);
        else if (price == u"средняя")
            p.check(QStringLiteral("RBTypeOrderMinimalAVG"), true);
    }
}

// Step 32 and the address and password beside the port.
void webServer(Plan& p)
{
    p.text(QStringLiteral("edtWebServerAddress"), GetConfValue(s::core, k::WebServerAddress, u"127.0.0.1"));
    p.text(QStringLiteral("edtWebServerPassword"), GetConfValue(s::core, k::WebServerPassword, u""));
    if (cat::isOn(s::core, k::WebServer)) {
        // The port goes in before the box: the box's handler stores the field's port, which must be the stored one.
        p.text(QStringLiteral("edtWebServerPort"), cat::value(s::core, k::WebServerPort));
        p.check(QStringLiteral("chkboxWebServer"), true);
        p.enable(QStringLiteral("edtWebServerPort"), true);
        p.refresh(QStringLiteral("lblWebInfo"));
        p.show(QStringLiteral("lblWebInfo"), true);
        const bool limited = cat::isOn(s::core, k::WebLogCount);
        p.enable(QStringLiteral("chkboxWebLogCount"), true);
        p.check(QStringLiteral("chkboxWebLogCount"), limited);
        p.enable(QStringLiteral("SPWebLogCount"), limited);
        p.value(QStringLiteral("SPWebLogCount"), limited ? cat::shownWholeNumber(s::core, k::WebLogCountValue) : 5000);
        return;
    }
    p.check(QStringLiteral("chkboxWebServer"), false);
    p.text(QStringLiteral("edtWebServerPort"), QStringLiteral("8888"));
    p.show(QStringLiteral("lblWebInfo"), false);
    p.enable(QStringLiteral("chkboxWebLogCount"), false);
    p.check(QStringLiteral("chkboxWebLogCount"), false);
    p.enable(QStringLiteral("SPWebLogCount"), false);
    p.value(QStringLiteral("SPWebLogCount"), 5000);
}

// Steps 39 and 40: the retention of the logs and of the backups.
void retention(Plan& p)
{
    const auto unit = [&](QStringView key, const QString& combo) {
        const QString text = cat::value(s::core, key);
        if (text.isEmpty())
            p.selectIndex(combo, 1);
        else
            p.selectText(combo, text);
    };
    const QString logCombo = QStringLiteral("comboxLimitPeriodTimeLog");
    const bool log = cat::isOn(s::core, k::TimePeriodLogEnable);
    p.check(QStringLiteral("chkboxLimitPeriodTimeLog"), log);
    p.spin(k::TimePeriodLogValue);
    if (log)
        unit(k::TimePeriodLogDate, logCombo);
    else
        p.selectText(logCombo, QStringLiteral("день"));

    const QString backupBox = QStringLiteral("chkboxLimitPeriodTimeBackup");
    const QString backupCombo = QStringLiteral("comboxLimitPeriodTimeBackup");
    const bool backup = cat::isOn(s::core, k::TimePeriodBackupEnable);
    p.check(backupBox, backup);
    p.text(backupBox, backup ? QStringLiteral("Ограниченный срок хранения бэкапа")
                             : QStringLiteral("Ограниченный срок хранения бэкапа (не настроено!)"));
    p.spin(k::TimePeriodBackupValue);
    if (backup)
        unit(k::TimePeriodBackupDate, backupCombo);
    else
        p.selectText(backupCombo, QStringLiteral("день"));
    p.refresh(QStringLiteral("lblTimePeriodBackup"));
}

// Steps 41 to 44: pump, shorts and the common break-even percent.
void pumpAndBreakEven(Plan& p)
{
    p.box(k::LastGroupRazryadnostPumpEnabled);
    const bool next = cat::isOn(s::core, k::NextPump);
    p.check(QStringLiteral("chkboxNextPump"), next);
    if (next)
        p.spin(k::NextPumpValue);
    p.text(QStringLiteral("edtProcentPumpFirstTrailingStop"), cat::value(s::core, k::ProcentPumpFirstTrailingStop));
    const bool sellNow = cat::isOn(s::core, k::SellOrderPumpNow);
    p.check(QStringLiteral("chkboxSellOrderPumpNow"), sellNow);
    if (sellNow)
        p.spin(k::SellOrderPumpNowValue);
    p.selectIndex(QStringLiteral("comboxTimeClinePump"), cat::value(s::core, k::TimeClinePump) == u"1мин" ? 0 : 1);

    for (QStringView key :
         {k::KorrectProcentProfit, k::NoFindOpenOrderStartBotYOBIT, k::EnableProcentAllDownShort, k::CheckLimitsOrders})
        p.box(key);

    const bool minDown = cat::isOn(s::core, k::MinProcentDownShort);
    p.check(QStringLiteral("chkboxMinProcentDownShort"), minDown);
    p.text(QStringLiteral("edtMinProcentDownShort"),
           minDown ? cat::value(s::core, k::MinProcentDownShortValue) : QString());
    p.enable(QStringLiteral("edtMinProcentDownShort"), minDown);

    const QString breakEven = cat::value(s::core, k::ProcentFirstTrailingStop);
    const bool common = breakEven != u"0";
    p.enable(QStringLiteral("edtProcentFirstTrailingStop"), common);
    p.text(QStringLiteral("edtProcentFirstTrailingStop"), common ? breakEven : QString());
    p.check(QStringLiteral("chkboxProcentFirstTrailingStop"), common);
}

} // namespace

QList<LoadStep> loadSteps(const QString& exchange, const QStringList& fontFamilies)
{
    Plan p;
    p.box(k::autorun);
    logLooks(p, exchange, fontFamilies);

    if (exchange == u"YOBIT") {
        QStringList hosts;
        for (QStringView host : cat::yobitApiHosts())
            hosts.append(host.toString());
        p.items(QStringLiteral("comboxApiServerYOBIT"), hosts);
        const QString host = cat::value(s::core, k::API_YOBIT);
        if (host.isEmpty())
            p.selectIndex(QStringLiteral("comboxApiServerYOBIT"), 0);
        else
            p.selectText(QStringLiteral("comboxApiServerYOBIT"), host);
    }
    fee(p, exchange);
    p.box(k::EXMOZeroFeeUSDT);
    for (QStringView key : {k::RecvWindowBinance, k::BirzaConnectTimeout, k::BirzaReadTimeout})
        p.spin(key);

    backups(p);

    p.spin(k::BuyOrderParts);
    p.box(k::SummOrdersBuy);
    p.box(k::Log);
    p.spin(k::monitoring);
    p.box(k::DirectProcessPolling);
    for (const cat::Entry& entry : cat::entries())
        if (entry.section == s::log)
            p.box(s::log, entry.key);

    const bool internet = cat::isOn(s::core, k::checkinternet);
    p.check(QStringLiteral("chkboxCheckInternet"), internet);
    p.text(QStringLiteral("edtCheckInternetTime"), internet ? cat::value(s::core, k::checkinternetTime) : QString());
    p.enable(QStringLiteral("edtCheckInternetTime"), internet);
    p.enable(QStringLiteral("lblCheckInternet"), internet);

    for (QStringView key :
         {k::LogErrorApi, k::ConfirmExit, k::ConfirmValPairDel, k::VisibleOnlineBots, k::ViewBalanceInSeveralPair,
          k::VisibleCurrentPriceValPair, k::OverAllWindows, k::HystoryBalanceWithOpenOrders,
          k::EnabledManualResizeSeveralPairForm, k::VisibleFreezValPairCurrentPriceValPair})
        p.box(key);

    const bool scroll = cat::isOn(s::core, k::ViewScrollCurrentPriceForm);
    p.check(QStringLiteral("chkboxViewScrollCurrentPriceForm"), scroll);
    if (scroll)
        p.spin(k::ViewScrollCurrentPriceFormValue);

    const bool stopLossView = cat::isOn(s::core, k::KomissiyaBirzaStopLossViewEnabled);
    p.check(QStringLiteral("chkboxKomissiyaBirzaStopLossViewEnabled"), stopLossView);
    p.enable(QStringLiteral("chkboxKomissiyaBirzaStopLossView"), stopLossView);
    p.check(QStringLiteral("chkboxKomissiyaBirzaStopLossView"),
            stopLossView && cat::isOn(s::core, k::KomissiyaBirzaStopLossView));
    p.spin(k::KomissiyaBirzaStopLossViewEnabledValue);
    p.spin(k::KomissiyaBirzaTrailingStopViewEnabledValue);

    p.check(QStringLiteral("chkboxAutorunBot"), AutorunBot(QStringLiteral("exist")));

    const QString shown = cat::exchangeValue(cat::ExchangeKey::MyBalanceView, exchange);
    for (const QString& currency : cat::balanceCurrencies(exchange))
        p.check(cat::balanceRadioName(exchange, currency), currency == shown);
    p.value(cat::exchangeControl(cat::ExchangeKey::MyBalanceViewComma, exchange),
            cat::shownExchangeNumber(cat::ExchangeKey::MyBalanceViewComma, exchange));

    p.value(QStringLiteral("TrackBarSpeedBot"), 1001 - cat::shownWholeNumber(s::core, k::Speed));
    p.refresh(QStringLiteral("lblSpeedAPI"));

    p.box(k::HomeFormSaveRazmer);
    p.box(k::NoVisibleNullBalance);

    sounds(p);
    p.colour(QStringLiteral("lblBuyOrderPlay"), cat::shownExchangeNumber(cat::ExchangeKey::LogColorBuy, exchange));
    p.colour(QStringLiteral("lblSellOrderPlay"), cat::shownExchangeNumber(cat::ExchangeKey::LogColorSell, exchange));
    p.colour(QStringLiteral("lblFreezOrderPlay"), cat::colour(k::LogColorStopLoss));
    p.colour(QStringLiteral("lblTrailingStopOrderPlay"), cat::colour(k::LogColorTrailingStop));

    for (const auto& [section, key] :
         {std::pair{s::sms_notification, k::API_ID}, std::pair{s::sms_notification, k::Phone},
          std::pair{s::vk_notification, k::VK_ID}, std::pair{s::telegram_notification, k::username}})
        if (const QString text = cat::value(section, key); !text.isEmpty())
            p.text(Plan::control(section, key), text);
    p.check(QStringLiteral("chkboxAllowTelegramCommand"), TelegramCommandAllowed.load());

    for (QStringView key :
         {k::StopLossFreez, k::StopLossFreezAll, k::StopLossMinusProfit, k::CheckKomissiyaBirzaAddValPair})
        p.box(key);

    const QString delay = cat::value(s::core, k::OrdersDelay);
    p.text(QStringLiteral("edtDelay"), delay == u"0" ? QString() : delay);
    p.check(QStringLiteral("chkboxDelay"), delay != u"0");

    for (QStringView key : {k::BalanceShortCheck, k::CheckDepoShortActive, k::BalanceCheck, k::AutoCancelOrderBuyLong,
                            k::AutoDisableOrdersBuyFreez, k::CheckPriceOrder})
        p.box(key);

    proxy(p);
    ordersBelowMinimum(p);

    p.spin(k::FreezEnableDIsableValue);
    p.box(k::AutoCancelOrderBuyDelValPair);

    webServer(p);

    const QString depo = cat::value(s::core, k::ProcentDepoType);
    if (depo == u"All") {
        p.check(QStringLiteral("chkboxProcentDepoAll"), true);
        p.check(QStringLiteral("chkboxIgnorFIksDepoAddBuyLongOrder"), false);
        p.enable(QStringLiteral("chkboxIgnorFIksDepoAddBuyLongOrder"), false);
    } else if (depo == u"Fiks") {
        p.check(QStringLiteral("chkboxProcentDepoFiks"), true);
        p.box(k::ProcentDepoAutoFiks);
        p.box(k::IgnorFIksDepoAddBuyLongOrder);
    }

    p.box(k::InfoNewVersion);
    const bool autoUpdate = cat::isOn(s::core, k::AutoUpdate);
    p.check(QStringLiteral("chkboxAutoUpdate"), autoUpdate);
    if (autoUpdate)
        p.box(k::AutoUpdateSaveOldVersion);

    const QString previous = PreviousVersionURL.get();
    p.show(QStringLiteral("lblOldVersionBotLink"), previous != u"null");
    if (previous != u"null")
        p.text(QStringLiteral("lblOldVersionBotLink"), previousVersionCaption(previous));

    p.box(k::ChangeProcentProfit);
    p.text(QStringLiteral("edtChangeProfitProcent"), cat::value(s::core, k::ChangeProcentProfitValue));
    p.box(k::MultiBirza);

    const bool housekeeping = cat::isOn(s::core, k::Housekeeping);
    p.check(QStringLiteral("chkboxHousekeeping"), housekeeping);
    if (housekeeping) {
        const bool compress = cat::isOn(s::core, k::CompressedBD);
        p.check(QStringLiteral("chkboxCompressBD"), compress);
        p.enable(QStringLiteral("SPCompressBD"), compress);
        p.spin(k::CompressedBDValue);
    }
    p.spin(s::HouseKeeping, k::DaysHouseKeeping);
    p.spin(s::HouseKeeping, k::DaysHouseKeepingLog);

    for (const auto& [key, valueKey, spin, off] :
         {std::tuple{k::AutoClearLog, k::AutoClearLogValue, "SpEditAutoClearLog", 500},
          std::tuple{k::AutoClearLogPump, k::AutoClearLogValuePump, "SpEditAutoClearLogPump", 1000}}) {
        const bool on = cat::isOn(s::core, key);
        p.check(Plan::control(s::core, key), on);
        p.value(L(spin), on ? cat::shownWholeNumber(s::core, valueKey) : off);
    }

    retention(p);
    pumpAndBreakEven(p);

    for (QStringView key : {k::AutoSellOldOrdersHistory, k::CheckCountQuantityOrderSell, k::EnableShortFirstSell,
                            k::IconEnable, k::ResetTradingCycle, k::AllowLowBalance})
        p.box(key);

    const bool freeSpace = cat::isOn(s::FreeSpaceDrive, k::Enabled);
    p.check(QStringLiteral("chkCheckFreeSpaceDrive"), freeSpace);
    p.enable(QStringLiteral("SPCheckFreeSpaceDrive"), freeSpace);
    p.spin(s::FreeSpaceDrive, k::FreeSpaceCheckValue);

    p.box(k::Emul);
    p.box(s::deb, k::enabled);
    return p.steps;
}

void applyField(const LoadStep& step)
{
    for (const colours::LogKindSettings& kind : colours::LogKinds)
        if (step.control == QStringLiteral("Style") + kind.name.toString()) {
            SettingUnitState.style(kind.kind) = quint32(step.number);
            return;
        }
    const std::pair<const char*, Guarded<QString>*> folders[] = {
        {"FolderBuyOrderPlay", &SettingUnitState.FolderBuyOrderPlay},
        {"FolderSellOrderPlay", &SettingUnitState.FolderSellOrderPlay},
        {"FolderStopLossOrderPlay", &SettingUnitState.FolderStopLossOrderPlay},
        {"FolderTrailingStopOrderPlay", &SettingUnitState.FolderTrailingStopOrderPlay}};
    for (const auto& [name, field] : folders)
        if (step.control == QLatin1String(name)) {
            field->set(step.text);
            return;
        }
}

QString previousVersionCaption(const QString& url)
{
    const qsizetype start = url.indexOf(u'_') + 1;
    qsizetype end = url.indexOf(QStringLiteral(".zip"), start);
    if (end < 0)
        end = url.size();
    return QStringLiteral("Предыдущая версия ") + url.mid(start, end - start);
}

QString limitPeriodTimeBackupText(bool ticked, int value, const QString& unit)
{
    return ticked ? QString::number(value) + u' ' + unit : QStringLiteral("не настроено");
}

QString webInfoAddress(const QString& host, const QString& portText, const QString& localIp)
{
    QString shown = host.trimmed();
    if (shown == u"0.0.0.0" || shown == u"::" || shown.isEmpty())
        shown = localIp;
    else if (shown.contains(u':'))
        shown = u'[' + shown + u']';
    return QStringLiteral("http://") + shown + u':' + portText;
}

} // namespace settingunit
