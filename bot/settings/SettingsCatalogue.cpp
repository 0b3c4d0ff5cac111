/*
 * Lists the settings with their section, key, default, form and window control, and reads them
 * with those defaults. A read of a fixed key finds its row in a compile-time table, then asks the
 * configuration with the row's default as fallback; a pair the table lacks throws. Settings whose
 * key ends in an exchange name take a parallel path, composing key, default and control from a
 * smaller table and switches. For whole numbers the strict read throws on bad text, while the
 * shown reads log it once per key and use the default. The set of keys already logged is the only
 * mutable state here.
 */
#include "settings/SettingsCatalogue.h"

#include "core/Core.h"
#include "exchanges/Activation.h"
#include "exchanges/Endpoints.h"
#include "services/Guarded.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/Colours.h"

#include <QtCore/qset.h>

#include <initializer_list>
#include <stdexcept>

namespace settingscatalogue {

namespace {

namespace k = conf::key;
namespace s = conf::section;
using colours::LogKind;
using colours::logKind;

// isOn compares with exactly this lower-case text, so a switch's default has to be spelled this
// way to count as on.
constexpr QStringView True = u"true";
constexpr QStringView False = u"false";

// Leaves defaultIsFreeSpaceConst to its initial value; only a row that sets the flag has its
// written default replaced by defaultText.
constexpr Entry sw(QStringView section, QStringView key, QStringView defaultValue, QStringView control)
{
    return {section, key, defaultValue, Form::Switch, control};
}

constexpr Entry core(QStringView key, QStringView defaultValue, Form form, QStringView control)
{
    return {s::core, key, defaultValue, form, control};
}

constexpr Entry coreSwitch(QStringView key, QStringView defaultValue, QStringView control)
{
    return sw(s::core, key, defaultValue, control);
}

// The colour, font and style keys of one log kind; the buy and sell colours are per exchange and not here.
constexpr Entry kindColour(LogKind kind, QStringView control)
{
    // Key and default come from the log kind's own record, so a change there reaches this table by
    // itself. logKind has to stay usable in constant expressions, because Entries is constexpr.
    return core(logKind(kind).colourKey, logKind(kind).colourDefault, Form::Colour, control);
}
constexpr Entry kindFont(LogKind kind, QStringView control)
{
    return core(logKind(kind).fontKey, colours::LogFontDefault, Form::Text, control);
}
// The style row names the same label as the colour row, as with lblHightColor. A control name
// therefore does not identify a row; section and key do.
constexpr Entry kindStyle(LogKind kind, QStringView control)
{
    return core(logKind(kind).styleKey, colours::LogStyleDefault, Form::Text, control);
}

// Section and key together must be unique without regard to case: find returns the first match,
// and a later duplicate would never be reached. A whole-number default should itself parse, since
// the fallback in numberOrDefault turns an unparsable one into 0. An empty control marks a row
// that names no control, as for the proxy server and port. The trailing true of
// FreeSpaceCheckValue replaces its empty default by a figure fetched at run time.
constexpr Entry Entries[] = {
    // core: exchange connection and run control
    coreSwitch(k::EXMOZeroFeeUSDT, False, u"chkboxEXMOZeroFeeUSDT"),
    core(k::API_YOBIT, exchanges::DefaultAPIYOBIT, Form::Text, u"comboxApiServerYOBIT"),
    core(k::RecvWindowBinance, u"60000", Form::Whole, u"SPRecvWindow_BINANCE"),
    core(k::BirzaConnectTimeout, u"30", Form::Whole, u"SPConnectTimeout"),
    core(k::BirzaReadTimeout, u"10", Form::Whole, u"SPReadTimeout"),
    core(k::Speed, u"100", Form::Whole, u"TrackBarSpeedBot"),
    coreSwitch(k::MultiBirza, False, u"chkboxMultiBirza"),
    coreSwitch(k::autorun, False, u"chkboxAutorun"),
    core(k::monitoring, u"10", Form::Whole, u"SPMonitoringBot"),
    coreSwitch(k::DirectProcessPolling, True, u"chkboxDirectProcessPolling"),
    coreSwitch(k::Emul, False, u"chkboxEmulyator"),
    coreSwitch(k::checkinternet, False, u"chkboxCheckInternet"),
    core(k::checkinternetTime, u"200", Form::Whole, u"edtCheckInternetTime"),
    coreSwitch(k::NoFindOpenOrderStartBotYOBIT, True, u"chkboxNoFindOpenOrderStartBotYOBIT"),

    // core: log colours, fonts and styles
    kindColour(LogKind::Hight, u"lblHightColor"),
    kindColour(LogKind::Error, u"lblErrorColor"),
    kindColour(LogKind::Freez, u"lblFreezColor"),
    kindColour(LogKind::StopLoss, u"lblStopLossColor"),
    kindColour(LogKind::TrailingStop, u"lblTrailingStopColor"),
    core(k::LogColorPrifitPlus, u"2663980", Form::Colour, u"lblProfitPlus"),
    core(k::LogColorPrifitMinus, u"255", Form::Colour, u"lblProfitMinus"),
    coreSwitch(k::TrailingStopPlusColorEnable, True, u"chkboxTrailingStopPlusColor"),
    kindColour(LogKind::TrailingStopPlus, u"lblTrailingStopPlusColor"),
    coreSwitch(k::OrderSellShortColorEnable, True, u"chkboxOrderSellShortColor"),
    kindColour(LogKind::OrderSellShort, u"lblOrderSellShortColor"),
    kindFont(LogKind::Buy, u"comboxBuyColorFont"),
    kindFont(LogKind::Sell, u"comboxSellColorFont"),
    kindFont(LogKind::Hight, u"comboxHightColorFont"),
    kindFont(LogKind::Error, u"comboxErrorColorFont"),
    kindFont(LogKind::Freez, u"comboxFreezColorFont"),
    kindFont(LogKind::StopLoss, u"comboxStopLossColorFont"),
    kindFont(LogKind::TrailingStop, u"comboxTrailingStopColorFont"),
    kindFont(LogKind::TrailingStopPlus, u"comboxTrailingStopPlusColorFont"),
    kindFont(LogKind::OrderSellShort, u"comboxOrderSellShortColorFont"),
    kindStyle(LogKind::Buy, u"lblBuyColor"),
    kindStyle(LogKind::Sell, u"lblSellColor"),
    kindStyle(LogKind::Hight, u"lblHightColor"),
    kindStyle(LogKind::Error, u"lblErrorColor"),
    kindStyle(LogKind::Freez, u"lblFreezColor"),
    kindStyle(LogKind::StopLoss, u"lblStopLossColor"),
    kindStyle(LogKind::TrailingStop, u"lblTrailingStopColor"),
    kindStyle(LogKind::TrailingStopPlus, u"lblTrailingStopPlusColor"),
    kindStyle(LogKind::OrderSellShort, u"lblOrderSellShortColor"),
    core(k::LogSize, u"3", Form::Whole, u"comboxSizeLog"),

    // core: log views
    coreSwitch(k::Log, True, u"chkboxRELogEnable"),
    coreSwitch(k::LogErrorApi, True, u"chkboxLogErrorApi"),

    // log: whether each kind of optional line is written
    sw(s::log, k::LogCurrentPriceUpdate, True, u"chkboxLogCurrentPriceUpdate"),
    sw(s::log, k::LogCurrentOpenOrders, True, u"chkboxLogCurrentOpenOrders"),
    sw(s::log, k::LogCheckLimit, True, u"chkboxLogCheckLimit"),
    sw(s::log, k::LogCheckCurrentRealisedDepo, True, u"chkboxLogCheckCurrentRealisedDepo"),
    sw(s::log, k::LogCheckHistoryOrders, True, u"chkboxLogCheckHistoryOrders"),
    sw(s::log, k::LogLimitFiksDepo, True, u"chkboxLogLimitFiksDepo"),
    sw(s::log, k::LogHousekeeping, True, u"chkboxLogCheckHousekeeping"),
    sw(s::log, k::LogOrderBuyMinimal, True, u"chkboxLogOrderBuyMinimal"),
    sw(s::log, k::LogViewCompledBackup, True, u"chkboxLogViewCompledBackup"),

    // core: trading checks and rules
    coreSwitch(k::SummOrdersBuy, True, u"chkboxSummOrders"),
    coreSwitch(k::StopLossFreez, False, u"chkboxStopLossFreez"),
    coreSwitch(k::StopLossFreezAll, False, u"chkboxStopLossFreezAll"),
    coreSwitch(k::StopLossMinusProfit, True, u"chkboxStopLossMinusProfit"),
    coreSwitch(k::CheckKomissiyaBirzaAddValPair, True, u"chkboxCheckKomissiyaBirzaAddValPair"),
    coreSwitch(k::BalanceCheck, True, u"chkboxBalanceCheck"),
    coreSwitch(k::BalanceShortCheck, True, u"chkboxBalanceShortCheck"),
    coreSwitch(k::CheckDepoShortActive, True, u"chkboxCheckDepoShortActive"),
    coreSwitch(k::EnableProcentAllDownShort, True, u"chkboxEnableProcentAllDownShort"),
    coreSwitch(k::MinProcentDownShort, False, u"chkboxMinProcentDownShort"),
    // Empty, as the settings window shows it; the pair window's check applies its own "0.5".
    core(k::MinProcentDownShortValue, u"", Form::Fraction, u"edtMinProcentDownShort"),
    coreSwitch(k::EnableShortFirstSell, False, u"chkboxEnableShortFirstSell"),
    coreSwitch(k::AutoCancelOrderBuyLong, False, u"chkboxAutoCancelOrderBuyLong"),
    coreSwitch(k::AutoDisableOrdersBuyFreez, True, u"chkboxAutoDisableOrdersBuyFreez"),
    coreSwitch(k::AutoCancelOrderBuyDelValPair, True, u"chkboxAutoCancelOrderBuyDelValPair"),
    coreSwitch(k::CheckPriceOrder, False, u"chkboxCheckPriceOrder"),
    coreSwitch(k::CheckLimitsOrders, True, u"chkboxCheckLimitsOrders"),
    coreSwitch(k::CheckCountQuantityOrderSell, False, u"chkboxCheckCountQuantityOrderSell"),
    coreSwitch(k::AllowLowBalance, False, u"chkboxAllowLowBalance"),
    coreSwitch(k::AutoSellOldOrdersHistory, False, u"chkboxAutoSellOldOrdersHistory"),
    coreSwitch(k::ResetTradingCycle, True, u"chkboxResetTradingCycle"),
    coreSwitch(k::ChangeProcentProfit, False, u"chkboxChangeProcentProfit"),
    core(k::ChangeProcentProfitValue, u"", Form::Fraction, u"edtChangeProfitProcent"),
    coreSwitch(k::KorrectProcentProfit, False, u"chkboxKorrectProcentProfit"),
    // "0.2" at every reader, as the activation reads it; a stored "0,2" reads as 0.2 too.
    core(k::ProcentFirstTrailingStop, u"0.2", Form::Fraction, u"edtProcentFirstTrailingStop"),
    core(k::OrdersDelay, u"0", Form::Whole, u"edtDelay"),
    core(k::BuyOrderParts, u"20", Form::Whole, u"SPOrderBuy"),
    core(k::FreezEnableDIsableValue, u"30", Form::Whole, u"SPFreezEnableDIsableValue"),
    core(k::ProcentDepoType, u"Fiks", Form::Text, u"chkboxProcentDepoFiks"),
    coreSwitch(k::ProcentDepoAutoFiks, True, u"chkboxProcentDepoFiksAuto"),
    coreSwitch(k::IgnorFIksDepoAddBuyLongOrder, True, u"chkboxIgnorFIksDepoAddBuyLongOrder"),
    coreSwitch(k::AutoSellOrderMinimal, False, u"chkboxAutoSellOrderMinimal"),
    core(k::OrderMinimalSellType, u"накопление", Form::Text, u"chkboxOrderMinimalTypeSellAccumulation"),
    core(k::OrderMinimalType, u"макс", Form::Text, u"RBTypeOrderMinimalMAX"),

    // core: interface
    coreSwitch(k::ConfirmExit, True, u"chkboxExit"),
    coreSwitch(k::ConfirmValPairDel, True, u"chkboxConfirmValPairDel"),
    coreSwitch(k::VisibleOnlineBots, False, u"chkboxVisibleOnlineBots"),
    coreSwitch(k::ViewBalanceInSeveralPair, True, u"chkboxViewBalanceInSeveralPair"),
    coreSwitch(k::VisibleCurrentPriceValPair, True, u"chkboxVisibleCurrentPriceValPair"),
    coreSwitch(k::OverAllWindows, False, u"chkboxOverAllWindows"),
    coreSwitch(k::HystoryBalanceWithOpenOrders, True, u"chkboxHystoryBalanceWithOpenOrders"),
    coreSwitch(k::EnabledManualResizeSeveralPairForm, False, u"chkboxEnabledManualResizeSeveralPairForm"),
    coreSwitch(k::VisibleFreezValPairCurrentPriceValPair, True, u"chkboxVisibleFreezValPairCurrentPriceValPair"),
    coreSwitch(k::ViewScrollCurrentPriceForm, False, u"chkboxViewScrollCurrentPriceForm"),
    core(k::ViewScrollCurrentPriceFormValue, u"10", Form::Whole, u"SPViewScrollCurrentPriceFormValue"),
    coreSwitch(k::KomissiyaBirzaStopLossViewEnabled, True, u"chkboxKomissiyaBirzaStopLossViewEnabled"),
    coreSwitch(k::KomissiyaBirzaStopLossView, True, u"chkboxKomissiyaBirzaStopLossView"),
    core(k::KomissiyaBirzaStopLossViewEnabledValue, u"8", Form::Whole, u"SPKomissiyaBirzaStopLossViewEnabledValue"),
    core(k::KomissiyaBirzaTrailingStopViewEnabledValue, u"8", Form::Whole,
         u"SPKomissiyaBirzaTrailingStopViewEnabledValue"),
    coreSwitch(k::HomeFormSaveRazmer, True, u"chkboxSaveRazmerAndTypeSortOpenOrdersHomeForm"),
    coreSwitch(k::NoVisibleNullBalance, False, u"chkboxNoVisibleNullBalance"),
    coreSwitch(k::IconEnable, True, u"chkboxIconEnable"),

    // core: maintenance, update and web server
    coreSwitch(k::Housekeeping, True, u"chkboxHousekeeping"),
    coreSwitch(k::CompressedBD, True, u"chkboxCompressBD"),
    core(k::CompressedBDValue, u"25600", Form::Whole, u"SPCompressBD"),
    coreSwitch(k::AutoClearLog, True, u"chkboxAutoClearLog"),
    core(k::AutoClearLogValue, u"500", Form::Whole, u"SpEditAutoClearLog"),
    coreSwitch(k::AutoClearLogPump, True, u"chkboxAutoClearLogPump"),
    core(k::AutoClearLogValuePump, u"1000", Form::Whole, u"SpEditAutoClearLogPump"),
    coreSwitch(k::TimePeriodLogEnable, False, u"chkboxLimitPeriodTimeLog"),
    core(k::TimePeriodLogValue, u"7", Form::Whole, u"SPLimitPeriodTimeLog"),
    core(k::TimePeriodLogDate, u"день", Form::Text, u"comboxLimitPeriodTimeLog"),
    coreSwitch(k::TimePeriodBackupEnable, False, u"chkboxLimitPeriodTimeBackup"),
    core(k::TimePeriodBackupValue, u"7", Form::Whole, u"SPLimitPeriodTimeBackup"),
    core(k::TimePeriodBackupDate, u"день", Form::Text, u"comboxLimitPeriodTimeBackup"),
    coreSwitch(k::InfoNewVersion, True, u"chkboxInfoNewVersion"),
    coreSwitch(k::AutoUpdate, True, u"chkboxAutoUpdate"),
    coreSwitch(k::AutoUpdateSaveOldVersion, False, u"chkboxAutoUpdateSaveOldVersion"),
    coreSwitch(k::WebServer, False, u"chkboxWebServer"),
    core(k::WebServerPort, u"8888", Form::Whole, u"edtWebServerPort"),
    coreSwitch(k::WebLogCount, False, u"chkboxWebLogCount"),
    core(k::WebLogCountValue, u"5000", Form::Whole, u"SPWebLogCount"),

    // core: pump strategy
    coreSwitch(k::LastGroupRazryadnostPumpEnabled, False, u"chkboxLastGroupRazryadnostPumpEnabled"),
    coreSwitch(k::NextPump, False, u"chkboxNextPump"),
    core(k::NextPumpValue, u"30", Form::Whole, u"SPNextPumpValue"),
    coreSwitch(k::SellOrderPumpNow, False, u"chkboxSellOrderPumpNow"),
    core(k::SellOrderPumpNowValue, u"60", Form::Whole, u"SPSellOrderPumpNowValue"),
    core(k::TimeClinePump, u"1мин", Form::Text, u"comboxTimeClinePump"),
    core(k::ProcentPumpFirstTrailingStop, u"0.2", Form::Fraction, u"edtProcentPumpFirstTrailingStop"),

    // other sections
    sw(s::autobuyBNB, k::Enable, False, u"chkboxBinanceAutoBuyBNB"),
    {s::proxy, k::Server, u"", Form::Text, {}},
    {s::proxy, k::Port, u"", Form::Text, {}},
    sw(s::proxy, k::ProxyList, False, {}),
    {s::proxy, k::TypeProxy, u"везде", Form::Text, u"chkboxProxyEnableBirza"},
    sw(s::backup, k::backup, False, u"chkboxBackup"),
    sw(s::backup, k::backup_type0, False, u"chkboxBackupOpen"),
    sw(s::backup, k::backup_type1, False, u"chkboxBackupClose"),
    {s::backup, k::backup_type2, u"0", Form::Whole, u"SPBackupValue"},
    {s::audio_notification, k::NotificationBuyOrder, u"", Form::Text, u"edtBuyOrderPlay"},
    {s::audio_notification, k::NotificationSellOrder, u"", Form::Text, u"edtSellOrderPlay"},
    {s::audio_notification, k::NotificationStopLossOrder, u"", Form::Text, u"edtStopLossOrderPlay"},
    {s::audio_notification, k::NotificationTrailingStopOrder, u"", Form::Text, u"edtTrailingStopOrderPlay"},
    {s::sms_notification, k::API_ID, u"", Form::Text, u"edtSMSAPIID"},
    {s::sms_notification, k::Phone, u"", Form::Text, u"edtMyNumberPhone"},
    {s::vk_notification, k::VK_ID, u"", Form::Text, u"edtVKID"},
    {s::telegram_notification, k::username, u"", Form::Text, u"edtTelegramUserName"},
    {s::HouseKeeping, k::DaysHouseKeeping, u"7", Form::Whole, u"SPDaysHouseKeeping"},
    {s::HouseKeeping, k::DaysHouseKeepingLog, u"30", Form::Whole, u"SPDaysHouseKeepingLog"},
    sw(s::FreeSpaceDrive, k::Enabled, True, u"chkCheckFreeSpaceDrive"),
    {s::FreeSpaceDrive, k::FreeSpaceCheckValue, u"", Form::Whole, u"SPCheckFreeSpaceDrive", true},
    sw(s::deb, k::enabled, False, u"chkboxDeb"),

    // The keys guarding the remembered boxes of the pair windows: no control of the settings window shows them.
    coreSwitch(k::AutoFreezInfo, True, {}),
    coreSwitch(k::AutoFreezStopLossInfo, True, {}),
    coreSwitch(k::AutoFreezingOFFCheckInfo, True, {}),
    coreSwitch(k::AutoFreezingOFFCheck, True, {}),
    coreSwitch(k::InfoTrailingPlusShort, True, {}),
    coreSwitch(k::InfoTrailingPlusShortStopLossProcent, True, {}),
    coreSwitch(k::InfoShortReissued, True, {}),
    sw(s::info, k::EmulationShort, True, {}),
};

// The first is the host the exchange addresses normally; the other two are the mirrors its API documentation names.
constexpr QStringView YobitApiHosts[] = {exchanges::DefaultAPIYOBIT, u"yobit.io", u"yobitex.net"};

// For lookups that must succeed. Throwing makes a mistyped or unlisted key show itself at its
// first read instead of passing for an empty or switched-off setting. The reference stays valid
// for the whole run, as the table is static.
const Entry& catalogued(QStringView section, QStringView key)
{
    if (const Entry* entry = find(section, key))
        return *entry;
    throw std::invalid_argument("not a catalogued setting: [" + section.toString().toStdString() + "] " +
                                key.toString().toStdString());
}

// The part of a per-exchange setting that is the same for every exchange: the beginning of its key
// and the form of its value. Defaults and control names may depend on the exchange, so
// exchangeDefault and exchangeControl work them out instead.
struct ExchangeKeyDef
{
    ExchangeKey key;
    QStringView prefix;
    Form form;
};

// The rows must stand in the numeric order of ExchangeKey, starting at 0, because exchangeKeyDef
// uses the enum value as the index: Fee is in row 2 and so must have the value 2. A new enumerator
// needs its row at the same position, or the keys after it would get a neighbour's prefix and
// form.
constexpr ExchangeKeyDef ExchangeKeys[] = {
    {ExchangeKey::LogColorBuy, k::LogColorBuy, Form::Colour},
    {ExchangeKey::LogColorSell, k::LogColorSell, Form::Colour},
    {ExchangeKey::Fee, k::Fee_, Form::Fraction},
    {ExchangeKey::MyBalanceView, k::MyBalanceView_, Form::Text},
    {ExchangeKey::MyBalanceViewComma, k::MyBalanceViewComma_, Form::Whole},
};

// Copies the parts into a new string, so they need to live only until the call returns. No
// separator is added; callers pass "_" themselves where they want one.
QString joined(std::initializer_list<QStringView> parts)
{
    QString text;
    for (QStringView part : parts)
        text.append(part);
    return text;
}

const ExchangeKeyDef& exchangeKeyDef(ExchangeKey key)
{
    return ExchangeKeys[static_cast<int>(key)];
}

// Keys whose text that is no whole number was logged in this run.
Guarded<QSet<QString>> g_badNumberKeys;

// Reads the text as a decimal integer and falls back to the default when that fails: " 42 " gives
// 42, while "7.5", an empty text or a number too large for 64 bits gives the default. No range is
// applied, so a negative number is returned as it stands. Section and key serve only to name the
// setting in the log.
qint64 numberOrDefault(QStringView section, QStringView key, const QString& text, const QString& defaultValue)
{
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok);
    if (ok)
        return number;
    const QString name = QStringLiteral("[%1] %2").arg(section, key);
    bool firstTime = false;
    // The test and the insertion share one guarded call, so two threads meeting the same bad key
    // cannot both find it new.
    g_badNumberKeys.with([&](QSet<QString>& keys) {
        firstTime = !keys.contains(name.toLower()); // the file matches names without regard to case
        keys.insert(name.toLower());
    });
    // Logged after the guarded call has ended, so the set is not held while the line is written.
    // The set remembers the key and not its text: another bad value of the same key later in the
    // run gives the default without a new line.
    if (firstTime)
        AddLog(QStringLiteral("ОШИБКА! Значение %1 не является целым числом, используется значение по умолчанию %2"),
               {name + QStringLiteral(" = ") + text, defaultValue});
    return defaultValue.trimmed().toLongLong();
}

} // namespace

std::span<const Entry> entries()
{
    return Entries;
}

// Scans from the top and returns null for a pair that is not listed; catalogued is the variant for
// callers to whom absence is an error. The pointer leads into the static table, so it stays valid
// and must not be deleted.
const Entry* find(QStringView section, QStringView key)
{
    for (const Entry& entry : Entries) {
        if (entry.key.compare(key, Qt::CaseInsensitive) == 0 &&
            entry.section.compare(section, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

// A constexpr table cannot hold a figure obtained at run time, so the free-space row carries only
// a flag and its number is fetched here on each call. Code that took defaultValue directly would
// see an empty text for that row.
QString defaultText(const Entry& entry)
{
    if (entry.defaultIsFreeSpaceConst)
        return QString::number(core::GetFreeSpaceConst());
    return entry.defaultValue.toString();
}

// The first host is the same constant that API_YOBIT has as its default, so the default is always
// among the hosts offered.
std::span<const QStringView> yobitApiHosts()
{
    return YobitApiHosts;
}

// The default is looked up before the read, so an unlisted pair throws even if the file holds a
// value for it. For RecvWindowBinance the fallback handed over is "60000". Trimming and parsing
// are left to the callers.
QString value(QStringView section, QStringView key)
{
    return GetConfValue(section, key, defaultText(catalogued(section, key)));
}

// Compares exactly, without trimming or folding case: "true" is on, while "True", "1" or an empty
// text is off. A choice stored as a word, such as ProcentDepoType with "Fiks", also answers off
// and has to be read through value.
bool isOn(QStringView section, QStringView key)
{
    return value(section, key) == u"true";
}

// The strict read: "60000" gives 60000, while "60 s" throws NumberFormatError, and the default is
// not tried in place of the bad text. Where bad text should give the default instead,
// shownWholeNumber does that.
qint64 wholeNumber(QStringView section, QStringView key)
{
    const QString text = value(section, key);
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw numbers::NumberFormatError("'" + text.toStdString() + "' is not a valid integer value");
    return number;
}

// numbers::parse decides what counts as a number. MinProcentDownShortValue and
// ChangeProcentProfitValue have empty defaults, so with those two an empty text can reach the
// parser.
double fraction(QStringView section, QStringView key)
{
    return numbers::parse(value(section, key));
}

qint64 shownWholeNumber(QStringView section, QStringView key)
{
    return shownWholeNumber(section, key, value(section, key));
}

// For a caller that already has the text: nothing is read from the file, yet the pair must be
// catalogued, because the default is fetched before the text is parsed. The text "abc" for
// AutoClearLogValue gives 500.
qint64 shownWholeNumber(QStringView section, QStringView key, const QString& text)
{
    return numberOrDefault(section, key, text, defaultText(catalogued(section, key)));
}

// Only for colours that all exchanges share. The buy and sell colours have no row in the table and
// are read through shownExchangeNumber. The row's default is passed on as written, not through
// defaultText, so the run-time default flag has no effect on a colour.
qint64 colour(QStringView key)
{
    const Entry& entry = catalogued(conf::section::core, key);
    return colours::colourSetting(key.toString(), entry.defaultValue);
}

QString exchangeKey(ExchangeKey key, QStringView exchange)
{
    return joined({exchangeKeyDef(key).prefix, exchange});
}

// Colours and fee differ by exchange; the other two start as "BTC" and "8" on each of them. The
// switch has no default label, so a compiler that warns of unhandled enumerators points here when
// ExchangeKey grows. Until its case is added, a new key gets an empty default.
QString exchangeDefault(ExchangeKey key, const QString& exchange)
{
    switch (key) {
    case ExchangeKey::LogColorBuy:
        return colours::exchangeColourDefault(exchange, colours::Side::Buy).toString();
    case ExchangeKey::LogColorSell:
        return colours::exchangeColourDefault(exchange, colours::Side::Sell).toString();
    case ExchangeKey::Fee:
        return activation::FeeDefault(exchange);
    case ExchangeKey::MyBalanceView:
        return QStringLiteral("BTC");
    case ExchangeKey::MyBalanceViewComma:
        return QStringLiteral("8");
    }
    return {};
}

Form exchangeForm(ExchangeKey key)
{
    return exchangeKeyDef(key).form;
}

// All exchanges share one label for the buy colour and one for the sell colour, so each can show a
// single exchange's colour at a time. For MyBalanceView the result is only the beginning of the
// radio button names, which balanceRadioName completes with a currency.
QString exchangeControl(ExchangeKey key, QStringView exchange)
{
    switch (key) {
    case ExchangeKey::LogColorBuy:
        return QStringLiteral("lblBuyColor");
    case ExchangeKey::LogColorSell:
        return QStringLiteral("lblSellColor");
    case ExchangeKey::Fee:
        return joined({u"edtFee_", exchange});
    case ExchangeKey::MyBalanceView:
        return joined({u"RBMyBalance_", exchange});
    case ExchangeKey::MyBalanceViewComma:
        return joined({u"SPEditBalanceComma_", exchange});
    }
    return {};
}

// Bypasses the table of entries, which has no rows for per-exchange keys, so value would throw for
// them. Key and default must be built from the same exchange name, or one exchange would fall back
// to another's fee.
QString exchangeValue(ExchangeKey key, const QString& exchange)
{
    return GetConfValue(conf::section::core, exchangeKey(key, exchange), exchangeDefault(key, exchange));
}

// For keys of the Colour and Whole forms. A colour is read by colourSetting from its key name and
// default; MyBalanceViewComma takes the integer path, where a stored "x" gives 8. A text key does
// not fit here: "BTC" fails to parse, and the default "BTC" then yields 0.
qint64 shownExchangeNumber(ExchangeKey key, const QString& exchange)
{
    const QString name = exchangeKey(key, exchange);
    if (exchangeForm(key) == Form::Colour)
        return colours::colourSetting(name, exchangeDefault(key, exchange));
    return numberOrDefault(conf::section::core, name, exchangeValue(key, exchange), exchangeDefault(key, exchange));
}

QStringList balanceCurrencies(const QString& exchange)
{
    return activation::MyBalanceViewList(exchange);
}

// Adds the currency to the name exchangeControl gives for MyBalanceView: "EXMO" and "BTC" make
// "RBMyBalance_EXMO_BTC". Both functions spell out the common beginning, so a change to it has to
// be made in both.
QString balanceRadioName(QStringView exchange, QStringView currency)
{
    return joined({u"RBMyBalance_", exchange, u"_", currency});
}

} // namespace settingscatalogue
