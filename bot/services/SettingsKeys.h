#pragma once
// Names of the sections and keys of conf.conf, as compile-time views: no construction cost at a call site.
// Defaults are not here: each caller passes its own, and the same key has different defaults at different places.
// Keys built per exchange append the exchange name to the key's text.

#include <QtCore/qstringview.h>

namespace conf {

namespace section {
inline constexpr QStringView core = u"core";
inline constexpr QStringView log = u"log";
inline constexpr QStringView proxy = u"proxy";
inline constexpr QStringView backup = u"backup";
inline constexpr QStringView HouseKeeping = u"HouseKeeping";
inline constexpr QStringView FreeSpaceDrive = u"FreeSpaceDrive";
inline constexpr QStringView monitoring = u"monitoring";
inline constexpr QStringView vk_notification = u"vk_notification";
inline constexpr QStringView telegram_notification = u"telegram_notification";
inline constexpr QStringView sms_notification = u"sms_notification";
inline constexpr QStringView audio_notification = u"audio_notification";
inline constexpr QStringView autobuyBNB = u"autobuyBNB";
inline constexpr QStringView CurrentPriceForm = u"CurrentPriceForm";
inline constexpr QStringView deb = u"deb";
inline constexpr QStringView info = u"info";
// Exchange hosts for tests and trial runs; absent in a user's file (keys: the endpoint table's host names).
inline constexpr QStringView ExchangeHosts = u"ExchangeHosts";
} // namespace section

namespace key {
// core: logs
inline constexpr QStringView LogSize = u"LogSize";
inline constexpr QStringView LogColor = u"LogColor"; // followed by a log style's suffix
inline constexpr QStringView LogFont = u"LogFont";   // followed by a log style's suffix
inline constexpr QStringView LogStyle = u"LogStyle"; // followed by a log style's suffix
inline constexpr QStringView Log = u"Log";
inline constexpr QStringView LogErrorApi = u"LogErrorApi";
inline constexpr QStringView AutoClearLog = u"AutoClearLog";
inline constexpr QStringView AutoClearLogValue = u"AutoClearLogValue";
inline constexpr QStringView AutoClearLogPump = u"AutoClearLogPump";
inline constexpr QStringView AutoClearLogValuePump = u"AutoClearLogValuePump";
// core: colour, font and text style of each log style; the buy and sell colours append the exchange name
inline constexpr QStringView LogColorBuy = u"LogColorBuy";
inline constexpr QStringView LogColorSell = u"LogColorSell";
inline constexpr QStringView LogColorBuyHight = u"LogColorBuyHight";
inline constexpr QStringView LogColorError = u"LogColorError";
inline constexpr QStringView LogColorFreez = u"LogColorFreez";
inline constexpr QStringView LogColorStopLoss = u"LogColorStopLoss";
inline constexpr QStringView LogColorTrailingStop = u"LogColorTrailingStop";
inline constexpr QStringView LogFontBuy = u"LogFontBuy";
inline constexpr QStringView LogFontSell = u"LogFontSell";
inline constexpr QStringView LogFontBuyHight = u"LogFontBuyHight";
inline constexpr QStringView LogFontError = u"LogFontError";
inline constexpr QStringView LogFontFreez = u"LogFontFreez";
inline constexpr QStringView LogFontStopLoss = u"LogFontStopLoss";
inline constexpr QStringView LogFontTrailingStop = u"LogFontTrailingStop";
inline constexpr QStringView LogStyleBuy = u"LogStyleBuy";
inline constexpr QStringView LogStyleSell = u"LogStyleSell";
inline constexpr QStringView LogStyleHight = u"LogStyleHight";
inline constexpr QStringView LogStyleError = u"LogStyleError";
inline constexpr QStringView LogStyleFreez = u"LogStyleFreez";
inline constexpr QStringView LogStyleStopLoss = u"LogStyleStopLoss";
inline constexpr QStringView LogStyleTrailingStop = u"LogStyleTrailingStop";
// core: local database. The administrator password of the local connection (default below; never logged,
// never on a command line) and the folder of the Firebird tools gfix, gbak, fbstat (empty: the PATH).
inline constexpr QStringView FirebirdPassword = u"FirebirdPassword";
inline constexpr QStringView FirebirdPasswordDefault = u"quillborn";
inline constexpr QStringView FirebirdToolsFolder = u"FirebirdToolsFolder";
// core: network, modes, updates
inline constexpr QStringView BirzaReadTimeout = u"BirzaReadTimeout";
inline constexpr QStringView BirzaConnectTimeout = u"BirzaConnectTimeout";
inline constexpr QStringView MultiBirza = u"MultiBirza";
inline constexpr QStringView checkinternet = u"checkinternet";
inline constexpr QStringView checkinternetTime = u"checkinternetTime";
inline constexpr QStringView checkinternetHost = u"checkinternetHost"; // echo target of the Internet check
inline constexpr QStringView KomissiyaBirzaStopLossViewEnabledValue = u"KomissiyaBirzaStopLossViewEnabledValue";
inline constexpr QStringView KomissiyaBirzaTrailingStopViewEnabledValue = u"KomissiyaBirzaTrailingStopViewEnabledValue";
inline constexpr QStringView AutoUpdate = u"AutoUpdate";
inline constexpr QStringView AutoUpdateNotification = u"AutoUpdateNotification";
inline constexpr QStringView LastGroupRazryadnostPumpEnabled = u"LastGroupRazryadnostPumpEnabled";

// log: switches of optional log lines
inline constexpr QStringView LogCheckCurrentRealisedDepo = u"LogCheckCurrentRealisedDepo";
inline constexpr QStringView LogCheckHistoryOrders = u"LogCheckHistoryOrders";
inline constexpr QStringView LogCheckLimit = u"LogCheckLimit";
inline constexpr QStringView LogCurrentOpenOrders = u"LogCurrentOpenOrders";
inline constexpr QStringView LogCurrentPriceUpdate = u"LogCurrentPriceUpdate";
inline constexpr QStringView LogHousekeeping = u"LogHousekeeping";
inline constexpr QStringView LogLimitFiksDepo = u"LogLimitFiksDepo";
inline constexpr QStringView LogOrderBuyMinimal = u"LogOrderBuyMinimal";
inline constexpr QStringView LogViewCompledBackup = u"LogViewCompledBackup";

// proxy
inline constexpr QStringView Server = u"Server";
inline constexpr QStringView Port = u"Port";
inline constexpr QStringView Socks = u"Socks";
inline constexpr QStringView Auth = u"Auth";
inline constexpr QStringView AuthLogin = u"AuthLogin";
inline constexpr QStringView AuthPwd = u"AuthPwd";
inline constexpr QStringView ProxyList = u"ProxyList";
inline constexpr QStringView TypeProxy = u"TypeProxy";

// backup
inline constexpr QStringView backup = u"backup";
inline constexpr QStringView backup_type0 = u"backup_type0";
inline constexpr QStringView backup_type1 = u"backup_type1";
inline constexpr QStringView backup_type2 = u"backup_type2";

// HouseKeeping
inline constexpr QStringView DaysHouseKeeping = u"DaysHouseKeeping";
inline constexpr QStringView DaysHouseKeepingLog = u"DaysHouseKeepingLog";

// FreeSpaceDrive
inline constexpr QStringView FreeSpaceCheckValue = u"FreeSpaceCheckValue";
inline constexpr QStringView LastDateTimeSendNotification = u"LastDateTimeSendNotification";

// monitoring: alone, or followed by the exchange name in multi-exchange mode
inline constexpr QStringView LastCheck = u"LastCheck";

// notifications
inline constexpr QStringView VK_ID = u"VK_ID";
inline constexpr QStringView chat_id = u"chat_id";
inline constexpr QStringView username = u"username";
inline constexpr QStringView API_ID = u"API_ID";
inline constexpr QStringView Phone = u"Phone";
inline constexpr QStringView NotificationBuyOrder = u"NotificationBuyOrder";
inline constexpr QStringView NotificationSellOrder = u"NotificationSellOrder";
inline constexpr QStringView NotificationStopLossOrder = u"NotificationStopLossOrder";
inline constexpr QStringView NotificationTrailingStopOrder = u"NotificationTrailingStopOrder";

// deb, info
inline constexpr QStringView enabled = u"enabled";
inline constexpr QStringView EmulationShort = u"EmulationShort";

// core: exchange access
inline constexpr QStringView API_YOBIT = u"API_YOBIT";
inline constexpr QStringView autorun = u"autorun";
inline constexpr QStringView RecvWindowBinance = u"RecvWindowBinance";

// messengers: hosts (bare host[:port], over https) and access data of the three services; the defaults are the
// public API hosts, the gateway and every secret are empty
inline constexpr QStringView VKApiHost = u"VKApiHost";
inline constexpr QStringView VKApiHostDefault = u"api.vk.com";
inline constexpr QStringView VKAccessToken = u"VKAccessToken";
inline constexpr QStringView TelegramApiHost = u"TelegramApiHost";
inline constexpr QStringView TelegramApiHostDefault = u"api.telegram.org";
inline constexpr QStringView TelegramBotToken = u"TelegramBotToken";
inline constexpr QStringView SMSGatewayHost = u"SMSGatewayHost";
inline constexpr QStringView SMSPartnerId = u"SMSPartnerId";
// core: the hosts (bare host[:port], over https, fixed paths) of the public BTC ticker and of the central bank's
// daily rate list, and whether the balance history counts the amounts in orders
inline constexpr QStringView BTCTickerHost = u"BTCTickerHost";
inline constexpr QStringView BTCTickerHostDefault = u"blockchain.info";
inline constexpr QStringView RateListHost = u"RateListHost";
inline constexpr QStringView RateListHostDefault = u"www.cbr.ru";
inline constexpr QStringView HystoryBalanceWithOpenOrders = u"HystoryBalanceWithOpenOrders";

// core: the remote service database (host:path or a local path), its credentials and the support address named
// when it cannot be reached; the version-history page of the post-update notice. All empty by default.
inline constexpr QStringView RemoteBDPrimary = u"RemoteBDPrimary";
inline constexpr QStringView RemoteBDFallback = u"RemoteBDFallback";
inline constexpr QStringView RemoteBDUser = u"RemoteBDUser";
inline constexpr QStringView RemoteBDPassword = u"RemoteBDPassword";
inline constexpr QStringView SupportAddress = u"SupportAddress";
inline constexpr QStringView VersionHistoryPage = u"VersionHistoryPage";
// core: how a pair's percent deposit is taken ("All" or "Fiks") and whether the fixed one follows a grown balance
inline constexpr QStringView ProcentDepoType = u"ProcentDepoType";
inline constexpr QStringView ProcentDepoAutoFiks = u"ProcentDepoAutoFiks";
// core: the price of the one sell of the fills below the exchange minimum: "макс" (the highest) or "средняя" (the mean)
inline constexpr QStringView OrderMinimalType = u"OrderMinimalType";
// core: the highlight of a pair with an active short on the current-price board (a colour number as text), and
// whether the deposit check of short activation is asked before the board shows the activation price
inline constexpr QStringView LogColorOrderSellShort = u"LogColorOrderSellShort";
inline constexpr QStringView CheckDepoShortActive = u"CheckDepoShortActive";
// core: coin icons on or off ("true" by default)
inline constexpr QStringView IconEnable = u"IconEnable";

// core: whether the stop-loss text of an open sell order shows the profit at the stop, and whether that profit
// counts the exchange fee
inline constexpr QStringView KomissiyaBirzaStopLossViewEnabled = u"KomissiyaBirzaStopLossViewEnabled";
inline constexpr QStringView KomissiyaBirzaStopLossView = u"KomissiyaBirzaStopLossView";
// core: whether the automatic update keeps the replaced version (set with AutoUpdate from the download-source dialog)
inline constexpr QStringView AutoUpdateSaveOldVersion = u"AutoUpdateSaveOldVersion";
// core: the PEM public key (RSA or Ed25519) whose detached signature an update archive must carry; empty: none, and
// nothing is downloaded (a path of its own or a file name in the program folder)
inline constexpr QStringView AutoUpdateKeyFile = u"AutoUpdateKeyFile";
inline constexpr QStringView SummOrdersBuy = u"SummOrdersBuy";
// core: whether the balance window hides the currencies without funds ("false" by default)
inline constexpr QStringView NoVisibleNullBalance = u"NoVisibleNullBalance";
} // namespace key

} // namespace conf

namespace conf::key {
// core: order placement: the fee added to a sell price, the loss guard of sells and its percent, the limit checks
// of orders and of their prices, and a sell cut to the free balance
inline constexpr QStringView KorrectProcentProfit = u"KorrectProcentProfit";
inline constexpr QStringView ChangeProcentProfit = u"ChangeProcentProfit";
inline constexpr QStringView ChangeProcentProfitValue = u"ChangeProcentProfitValue";
inline constexpr QStringView CheckLimitsOrders = u"CheckLimitsOrders";
inline constexpr QStringView CheckPriceOrder = u"CheckPriceOrder";
inline constexpr QStringView AllowLowBalance = u"AllowLowBalance";
} // namespace conf::key

namespace conf::key {
// core: the Binance fee percents when fees are paid in BNB, Fee_ + exchange + "_Taker" and "_Maker"; "0" means off
inline constexpr QStringView FeeTakerSuffix = u"_Taker";
inline constexpr QStringView FeeMakerSuffix = u"_Maker";
// autobuyBNB: the automatic BNB purchase on or off, the BNB rest that starts it, the quote amount spent per purchase
// and the pair it buys with
inline constexpr QStringView Enable = u"Enable";
inline constexpr QStringView OstatokBNB = u"OstatokBNB";
inline constexpr QStringView CountValuta = u"CountValuta";
inline constexpr QStringView ValPair = u"ValPair";
// core: a sell refused for want of coins is resent once with a quantity one step smaller ("false" by default)
inline constexpr QStringView CheckCountQuantityOrderSell = u"CheckCountQuantityOrderSell";
// core: the exchange activation: the fee per exchange ("Fee_" + exchange), the currency and decimals of the total
// balance per exchange, the break-even percent of the first trailing-stop raise, and the short price-fall hint
inline constexpr QStringView Fee_ = u"Fee_";
inline constexpr QStringView MyBalanceView_ = u"MyBalanceView_";
inline constexpr QStringView MyBalanceViewComma_ = u"MyBalanceViewComma_";
inline constexpr QStringView ProcentFirstTrailingStop = u"ProcentFirstTrailingStop";
inline constexpr QStringView MinProcentDownShort = u"MinProcentDownShort";
inline constexpr QStringView MinProcentDownShortValue = u"MinProcentDownShortValue";
} // namespace conf::key

namespace conf::key {
// core: after a stop-loss market sale the pair is frozen always ("false" by default), or when the sale made a loss
// ("true" by default); the font colour of the pair's profit cell after it ("255")
inline constexpr QStringView StopLossFreezAll = u"StopLossFreezAll";
inline constexpr QStringView StopLossMinusProfit = u"StopLossMinusProfit";
inline constexpr QStringView LogColorPrifitMinus = u"LogColorPrifitMinus";
// autobuyBNB: the notice of a bought BNB order by SMS, VK and Telegram ("false" by default)
inline constexpr QStringView NotificationSMS = u"NotificationSMS";
inline constexpr QStringView NotificationVK = u"NotificationVK";
inline constexpr QStringView NotificationTel = u"NotificationTel";
} // namespace conf::key

namespace conf::key {
// core: the trailing-stop raise colours the pair's board row (on by default) with the gain colour; a sale of a pair
// that may run a short colours its profit cell with the loss colour
inline constexpr QStringView TrailingStopPlusColorEnable = u"TrailingStopPlusColorEnable";
inline constexpr QStringView LogColorTrailingStopPlus = u"LogColorTrailingStopPlus";
} // namespace conf::key
namespace conf::key {
// CurrentPriceForm: the columns of the current-price window, each shown only while its value is exactly "true"
inline constexpr QStringView Buy = u"Buy";
inline constexpr QStringView Sell = u"Sell";
inline constexpr QStringView Freez = u"Freez";
inline constexpr QStringView FreezOff = u"FreezOff";
inline constexpr QStringView Short = u"Short";
inline constexpr QStringView ShortToLong = u"ShortToLong";
inline constexpr QStringView TrailingStop = u"TrailingStop";
inline constexpr QStringView Profit = u"Profit";
// core: the current-price window: the gain colour of the profit cell, whether frozen pairs show, whether the list
// scrolls after a number of rows, and the charting site a pair name's right click opens (address without a path)
inline constexpr QStringView LogColorPrifitPlus = u"LogColorPrifitPlus";
inline constexpr QStringView VisibleFreezValPairCurrentPriceValPair = u"VisibleFreezValPairCurrentPriceValPair";
inline constexpr QStringView ViewScrollCurrentPriceForm = u"ViewScrollCurrentPriceForm";
inline constexpr QStringView ViewScrollCurrentPriceFormValue = u"ViewScrollCurrentPriceFormValue";
inline constexpr QStringView ChartSiteAddress = u"ChartSiteAddress";
inline constexpr QStringView ChartSiteAddressDefault = u"https://www.tradingview.com";
} // namespace conf::key

namespace conf::key {
// core: blink the new-version label ("true"); the database clean-up of the housekeeping ("true"); the retention of
// day logs and backup archives: on ("false"), age limit ("7") and unit ("час", "день" or "месяц"; "день")
inline constexpr QStringView InfoNewVersion = u"InfoNewVersion";
inline constexpr QStringView Housekeeping = u"Housekeeping";
inline constexpr QStringView TimePeriodLogEnable = u"TimePeriodLogEnable";
inline constexpr QStringView TimePeriodLogValue = u"TimePeriodLogValue";
inline constexpr QStringView TimePeriodLogDate = u"TimePeriodLogDate";
inline constexpr QStringView TimePeriodBackupEnable = u"TimePeriodBackupEnable";
inline constexpr QStringView TimePeriodBackupValue = u"TimePeriodBackupValue";
inline constexpr QStringView TimePeriodBackupDate = u"TimePeriodBackupDate";
// FreeSpaceDrive: the free-space check of the housekeeping ("true")
inline constexpr QStringView Enabled = u"Enabled";
} // namespace conf::key

namespace conf::key {
// core: short activation: a long whose sell is the pair's first-sell order may be taken into a short; the pair
// window tests both deposits against the free balance before it saves a pair with shorts
inline constexpr QStringView EnableShortFirstSell = u"EnableShortFirstSell";
inline constexpr QStringView BalanceShortCheck = u"BalanceShortCheck";
} // namespace conf::key

namespace conf::key {
// core: the automatic freeze pass: seconds between passes, and whether a pair it freezes loses its open long buys
inline constexpr QStringView FreezEnableDIsableValue = u"FreezEnableDIsableValue";
inline constexpr QStringView AutoDisableOrdersBuyFreez = u"AutoDisableOrdersBuyFreez";
// core: the stop-loss check also runs on frozen pairs ("false" by default)
inline constexpr QStringView StopLossFreez = u"StopLossFreez";
} // namespace conf::key

namespace conf::key {
// core: the follow-up of partly filled buys: the history window in minutes ("5"), booking a fill over the fixed
// deposit after cancelling the pair's other buys ("true"), examining open buy rows of any age ("false"), selling
// the gathered below-minimum quantities ("false")
inline constexpr QStringView BuyOrderParts = u"BuyOrderParts";
inline constexpr QStringView IgnorFIksDepoAddBuyLongOrder = u"IgnorFIksDepoAddBuyLongOrder";
inline constexpr QStringView AutoSellOldOrdersHistory = u"AutoSellOldOrdersHistory";
inline constexpr QStringView AutoSellOrderMinimal = u"AutoSellOrderMinimal";
} // namespace conf::key

namespace conf::key {
// core: the web status page: whether the log page shows only the newest lines and how many ("false", "5000"), the
// address the server binds ("127.0.0.1") and the password every request must give (32 random hex characters,
// made when the server is switched on without one)
inline constexpr QStringView WebLogCount = u"WebLogCount";
inline constexpr QStringView WebLogCountValue = u"WebLogCountValue";
inline constexpr QStringView WebServerAddress = u"WebServerAddress";
inline constexpr QStringView WebServerPassword = u"WebServerPassword";
} // namespace conf::key

namespace conf::key {
// core: the help site (bare host[:port], fetched over https) whose pages the help window opens, and the community page
// (http or https) of the contact window; both empty by default, so nothing opens. The contact e-mail is SupportAddress.
inline constexpr QStringView HelpSiteHost = u"HelpSiteHost";
inline constexpr QStringView CommunityPage = u"CommunityPage";
} // namespace conf::key
namespace conf::key {
// core: the pause before an API resend, in ms ("100" by default), read once at start-up
inline constexpr QStringView Speed = u"Speed";
} // namespace conf::key
namespace conf::key {
// core: Start and the exit of the main window
inline constexpr QStringView Emul = u"Emul";
inline constexpr QStringView HomeFormSaveRazmer = u"HomeFormSaveRazmer";
inline constexpr QStringView HomeFormWidth = u"HomeFormWidth";
inline constexpr QStringView HomeFormHeight = u"HomeFormHeight";
inline constexpr QStringView HomeFormTypeSortOpenOrders = u"HomeFormTypeSortOpenOrders";
inline constexpr QStringView ConfirmExit = u"ConfirmExit";
inline constexpr QStringView OverAllWindows = u"OverAllWindows";
inline constexpr QStringView AutoCancelOrderBuyLong = u"AutoCancelOrderBuyLong";
} // namespace conf::key
namespace conf::key {
// core: the trading run. "true" (default): every run starts with the first pair, else a new working period continues
// at the stored start pair; "true" shows "Онлайн: " + the online count (default "false"); the address of the update
// guide that the new-version line links to (empty by default: the line has no link).
inline constexpr QStringView ResetTradingCycle = u"ResetTradingCycle";
inline constexpr QStringView VisibleOnlineBots = u"VisibleOnlineBots";
inline constexpr QStringView UpdateGuideAddress = u"UpdateGuideAddress";
} // namespace conf::key
namespace conf::key {
// core: the start-up: the compression of the database ("true") from a size in MB ("25600"), the emulation mark
// ("false"), the main window's saved size ("983" x "685"), the web status page on start ("false") and its port
// ("8888"), the main window over all others ("false"), the current-price window in the corner ("true"), and YoBit's
// open-order search at start ("true": no search)
inline constexpr QStringView CompressedBD = u"CompressedBD";
inline constexpr QStringView CompressedBDValue = u"CompressedBDValue";
inline constexpr QStringView WebServer = u"WebServer";
inline constexpr QStringView WebServerPort = u"WebServerPort";
inline constexpr QStringView VisibleCurrentPriceValPair = u"VisibleCurrentPriceValPair";
inline constexpr QStringView NoFindOpenOrderStartBotYOBIT = u"NoFindOpenOrderStartBotYOBIT";
} // namespace conf::key
namespace conf::section {
// The proxy tool's own settings: the hosts of the proxy-list sites it reads and opens.
inline constexpr QStringView Velmora = u"Velmora";
} // namespace conf::section
namespace conf::key {
// core: the last label of the EXMO host that the proxy tool's test asks ("me" by default)
inline constexpr QStringView API = u"API";
// Velmora: hosts (bare host[:port], over https, fixed paths) of the proxy-list sites: the page opened by the first
// link, the site whose SOCKS list is harvested (and opened by the second link), and the server list's site (none
// by default: the list stays empty until one is set)
inline constexpr QStringView ProxyListPageHost = u"ProxyListPageHost";
inline constexpr QStringView ProxyListPageHostDefault = u"hidemy.name";
inline constexpr QStringView ProxySiteHost = u"ProxySiteHost";
inline constexpr QStringView ProxySiteHostDefault = u"free-proxy.cz";
inline constexpr QStringView ServerListHost = u"ServerListHost";
// The settings window's keys that nothing above names yet (their defaults are in the settings catalogue), and the
// keys guarding the remembered boxes of the pair windows.
// core: exchange connection and run control; "monitoring" is the outside monitor's hang time in minutes
inline constexpr QStringView EXMOZeroFeeUSDT = u"EXMOZeroFeeUSDT";
inline constexpr QStringView monitoring = u"monitoring";
inline constexpr QStringView DirectProcessPolling = u"DirectProcessPolling";
// core: the fonts and styles of the two coloured kinds of open orders
inline constexpr QStringView LogFontTrailingStopPlus = u"LogFontTrailingStopPlus";
inline constexpr QStringView LogFontOrderSellShort = u"LogFontOrderSellShort";
inline constexpr QStringView LogStyleTrailingStopPlus = u"LogStyleTrailingStopPlus";
inline constexpr QStringView LogStyleOrderSellShort = u"LogStyleOrderSellShort";
inline constexpr QStringView OrderSellShortColorEnable = u"OrderSellShortColorEnable";
// core: trading checks and rules
inline constexpr QStringView CheckKomissiyaBirzaAddValPair = u"CheckKomissiyaBirzaAddValPair";
inline constexpr QStringView BalanceCheck = u"BalanceCheck";
inline constexpr QStringView EnableProcentAllDownShort = u"EnableProcentAllDownShort";
inline constexpr QStringView AutoCancelOrderBuyDelValPair = u"AutoCancelOrderBuyDelValPair";
inline constexpr QStringView OrdersDelay = u"OrdersDelay";
inline constexpr QStringView OrderMinimalSellType = u"OrderMinimalSellType";
// core: interface
inline constexpr QStringView ConfirmValPairDel = u"ConfirmValPairDel";
inline constexpr QStringView ViewBalanceInSeveralPair = u"ViewBalanceInSeveralPair";
inline constexpr QStringView EnabledManualResizeSeveralPairForm = u"EnabledManualResizeSeveralPairForm";
// core: pump strategy
inline constexpr QStringView NextPump = u"NextPump";
inline constexpr QStringView NextPumpValue = u"NextPumpValue";
inline constexpr QStringView SellOrderPumpNow = u"SellOrderPumpNow";
inline constexpr QStringView SellOrderPumpNowValue = u"SellOrderPumpNowValue";
inline constexpr QStringView TimeClinePump = u"TimeClinePump";
inline constexpr QStringView ProcentPumpFirstTrailingStop = u"ProcentPumpFirstTrailingStop";
// core: the interpreter that runs the pump recorders, and the market-stream host (host[:port]) they connect to
inline constexpr QStringView PumpPython = u"PumpPython";
inline constexpr QStringView PumpPythonDefault = u"/usr/bin/python3";
inline constexpr QStringView PumpStreamHost = u"PumpStreamHost";
inline constexpr QStringView PumpStreamHostDefault = u"stream.binance.com";
// core: "false" once the user ticked "Не показывать больше это сообщение" in the box the key guards
inline constexpr QStringView AutoFreezInfo = u"AutoFreezInfo";
inline constexpr QStringView AutoFreezStopLossInfo = u"AutoFreezStopLossInfo";
inline constexpr QStringView AutoFreezingOFFCheckInfo = u"AutoFreezingOFFCheckInfo";
inline constexpr QStringView AutoFreezingOFFCheck = u"AutoFreezingOFFCheck";
inline constexpr QStringView InfoTrailingPlusShort = u"InfoTrailingPlusShort";
inline constexpr QStringView InfoTrailingPlusShortStopLossProcent = u"InfoTrailingPlusShortStopLossProcent";
inline constexpr QStringView InfoShortReissued = u"InfoShortReissued";
} // namespace conf::key
// core: the web addresses of the settings window's links and support menu (http or https), all empty by default,
// so nothing opens; its current community page is CommunityPage.
namespace conf::key {
inline constexpr QStringView LinkSupportSite = u"LinkSupportSite";
inline constexpr QStringView LinkTelegramChannel = u"LinkTelegramChannel";
inline constexpr QStringView LinkVKOldCommunity = u"LinkVKOldCommunity";
inline constexpr QStringView LinkForum1 = u"LinkForum1";
inline constexpr QStringView LinkForum2 = u"LinkForum2";
inline constexpr QStringView LinkForum3 = u"LinkForum3";
inline constexpr QStringView LinkForum4 = u"LinkForum4";
inline constexpr QStringView LinkForum5 = u"LinkForum5";
inline constexpr QStringView LinkVKIdArticle = u"LinkVKIdArticle";
inline constexpr QStringView LinkTelegramArticle = u"LinkTelegramArticle";
inline constexpr QStringView LinkTelegramBot = u"LinkTelegramBot";
inline constexpr QStringView LinkSmsGateway = u"LinkSmsGateway";
// The public trading page of a pair on EXMO and on Binance (https; the pair is appended with "_"), empty by default.
inline constexpr QStringView LinkTradePageEXMO = u"LinkTradePageEXMO";
inline constexpr QStringView LinkTradePageBINANCE = u"LinkTradePageBINANCE";
// core: this installation's key in the remote service database, a random id made on first use.
inline constexpr QStringView InstallationKey = u"InstallationKey";
// core: whether the pump settings window warns of a rise below its automatic value ("true" until declined).
inline constexpr QStringView PUMPInfo = u"PUMPInfo";
} // namespace conf::key
