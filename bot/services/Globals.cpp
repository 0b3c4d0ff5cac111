/*
 * Holds the storage and starting values of the state that the program's threads and windows share.
 * Each value is protected on its own, by being atomic or by its own mutex, so reading two of them
 * one after the other gives no common snapshot. A Guarded mutex is not recursive: calling get(),
 * set() or with() on a value from inside its own with() blocks the thread.
 */
#include "services/Globals.h"

Guarded<QString> BotPath;
Guarded<QString> BotExeName;
Guarded<QString> MonitorExeName;
Guarded<QDateTime> BotStartTime;

Guarded<QString> ConnectedBirzaText;
Guarded<QString> ActiveBirzaName;
Guarded<QString> BirzaAPIKey;
Guarded<QString> BirzaAPISecret;
Guarded<QStringList> ArrayValutnayaPara;
Guarded<QStringList> ArrayCriptovaluta;
Guarded<QStringList> SLVirtualValPair;
Guarded<QString> TimeBirza;
std::atomic<double> KomissiyaBirza{0.0};
std::atomic<double> ProcentFirstTrailingStopValue{0.0};
Guarded<QString> ValPairProcentBuy;
std::atomic<double> ValPairDepoReleased{0.0};

Guarded<QStringList> SLValutnayaParaTrade;
Guarded<QStringList> SLValutnayaParaTradeTime;
// A reference, not a second list: both names share one mutex, so using one name inside a with() on
// the other deadlocks.
Guarded<QStringList>& SLValutnayaParaStatus = SLValutnayaParaTradeTime;
// Set after the lists and outside their locks, so it can still say 5 when a list already holds 3;
// indexing a list up to this count could run past its end.
std::atomic<int> ValPairTradeCount{0};
std::atomic<int> MinimalOrdersRowCount{0};

std::atomic<bool> BotRunning{false};
// At the program's end this is set after the trading thread was given its chance to park and
// before the enrolled threads are asked to end.
std::atomic<bool> ExitRequested{false};
std::atomic<bool> FreezThreadRunning{false};
std::atomic<bool> BackupThreadRunning{false};
std::atomic<bool> BalanceThreadRunning{false};
std::atomic<bool> AutoUpdateThreadRunning{false};
std::atomic<bool> PumpStrategyRunning{false};
std::atomic<bool> PumpSettingsEdit{false};
std::atomic<bool> HousekeepingThreadRunning{false};
std::atomic<bool> RemoteStartBot{false};
std::atomic<bool> EmulationMode{false};
std::atomic<bool> PumpEmulationMode{false};
std::atomic<bool> OpenOrdersResync{false};
std::atomic<bool> TenMinutesTriggerArmed{false};
std::atomic<bool> TenMinutesFired{false};
std::atomic<bool> TenMinutesDue{false};
Guarded<QString> PairProcessingTimeText;
Guarded<QString> RunProcessingTimeText;
std::atomic<bool> ServiceSettingsAtStart{false};

std::atomic<bool> LogTimersOn{false};
std::atomic<bool> LogViewOn{false};
std::atomic<bool> LogPumpViewOn{false};
Guarded<std::optional<QStringList>> LogViewLines;
Guarded<std::optional<QStringList>> LogPumpViewLines;
std::atomic<bool> LogErrorWriting{false};
std::atomic<bool> LogPumpErrorWriting{false};

namespace {
// A function rather than a pointer to the variable, because each thread has its own copy and the
// call must pick the caller's. If thread A stores true and thread B then false, load() gives false
// in both, yet ownLast() in A stays true.
bool& ownRequestError()
{
    thread_local bool value = false;
    return value;
}
// Separate from ownRequestError(), so that a thread writing both flags keeps two notes instead of
// overwriting one with the other.
bool& ownRequestErrorPump()
{
    thread_local bool value = false;
    return value;
}
} // namespace
RequestErrorFlag RequestError{ownRequestError};
Guarded<QString> RequestErrorText;
Guarded<QString> RequestErrorURL;
RequestErrorFlag RequestErrorPump{ownRequestErrorPump};
Guarded<QString> RequestErrorTextPump;
Guarded<QString> RequestErrorURLPump;
std::atomic<int> CountErrorAPI{0};
std::atomic<int> SpeedDelay{0};
std::atomic<int> CountErrorAPIOrder{0};

HomeFormState HomeForm;

Guarded<QString> RemoteDisabledBirza;
Guarded<QString> RemoteDisabledBirzaComment;
Guarded<QString> RemoteLastVersionUpdate;
Guarded<QString> RemoteVersion;
Guarded<QString> RemoteUpdateLink;
std::atomic<bool> TAServiceEnabled{false};
// TimeBirza is changed while this value's mutex is held, so the lock order is this one first;
// asking for it from inside a TimeBirza.with() can deadlock.
Guarded<TimeBirzaPoint> TimeBirzaClock;
std::atomic<std::int64_t> LastNonce{0};

Guarded<QStringList> SLPumpBalance;
std::atomic<int> LimitsValPairCount{0};
std::atomic<bool> LimitsForceUpdate{false};
std::atomic<bool> FormSeveralPairVisible{false};
std::atomic<int> OrderBuyAbortCount{0};
std::atomic<bool> ManualError{false};
std::atomic<bool> TrashOrderRecancel{false};
std::atomic<bool> OpenOrdersBuyExists{false};
Guarded<QString> CurrentValPair;
std::atomic<bool> PairLoaded{false};
Guarded<QString> SelectedValPair;
std::atomic<bool> BirzaChangeRequested{false};
std::atomic<bool> FormShortEmulationVisible{false};
std::atomic<bool> FormViewBalanceVisible{false};
Guarded<QString> ValPairTypeStrategy;
Guarded<RemoteNewVersionRecord> RemoteNewVersion;
Guarded<QString> RemoteIconArchiveLink;
Guarded<QString> RemoteIconCount;
std::atomic<int> CountErrorAPIPump{0};
Guarded<QString> NotificationReply;
Guarded<QStringList> SLTypeCriptovalutaMyBalance;
Guarded<QString> BTCTickerURL;
std::atomic<int> CountOrderBuyOpen{0};
std::atomic<bool> BuyPriceLimitHit{false};
std::atomic<bool> NewVersionAvailable{false};
std::atomic<int> ValPairHoldOrderBuy{0};
std::atomic<int> ValPairHoldOrderSell{0};
Guarded<QString> ValPairDepo;
Guarded<QString> ValPairDepoProcent;
Guarded<QString> ValPairDepoProcentFiks;
std::atomic<int> ValPairMaxOrderBuy{0};
std::atomic<double> DepoValPair{0.0};
std::atomic<bool> ShortJustActivated{false};
// The pair's run values are loaded one by one, so another thread may see some of the new pair and
// some of the previous one.
Guarded<QString> ValPairProcentSell;
Guarded<QString> ValPairTrade;
Guarded<QString> ValPairNotBuy;
Guarded<QString> ValPairFreezOFF;
std::atomic<double> ValPairDepoProcentFiksBalance{0.0};
Guarded<QString> ValPairOrderSellBefore;
Guarded<QString> ValPairShortEnable;
Guarded<QString> ValPairShortDepo;
Guarded<QString> ValPairShortKoefficient;
std::atomic<double> ValPairShortProcentDownKurs{0.0};
Guarded<QString> ValPairShortProfit;
Guarded<QString> ValPairShortOrdersCount;
Guarded<QString> ValPairShortOrdersSetka;
Guarded<QString> NewVersionNumber;
Guarded<QString> NewVersionURL;
std::atomic<int> OnlineBotsCount{0};

// True before the first start as well, since BotRunning begins as false. It tests the request to
// park, MarketSellEnabled, not the trading thread's answer in MarketSellEnabledNow, so routines
// leave as soon as a manual action or the program's end asks for it.
bool tradingInterrupted()
{
    return !BotRunning.load() || HomeForm.MarketSellEnabled.load();
}
// The settings window.
Guarded<QString> PreviousVersionURL{QStringLiteral("null")};
std::atomic<bool> TelegramCommandAllowed{false};
