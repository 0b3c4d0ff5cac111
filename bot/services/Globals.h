#pragma once
// The program-wide state of bot, read and written by every thread and window.
// Flags and counters are atomics; texts, lists and date-times sit behind their own mutex (Guarded).
// A value that must change together with another is changed inside one Guarded::with call by its owner.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <optional>

#include "core/DateTimeText.h"
#include "services/Guarded.h"
#include "services/views/OpenOrdersWorkTable.h"

// Program folder with its trailing "/", the file name of the running program and of the outside monitor.
extern Guarded<QString> BotPath;
extern Guarded<QString> BotExeName;
extern Guarded<QString> MonitorExeName;
extern Guarded<QDateTime> BotStartTime;

// The active exchange and what belongs to it.
extern Guarded<QString> ConnectedBirzaText;
extern Guarded<QString> ActiveBirzaName;
extern Guarded<QString> BirzaAPIKey;
extern Guarded<QString> BirzaAPISecret;
extern Guarded<QStringList> ArrayValutnayaPara;
extern Guarded<QStringList> ArrayCriptovaluta; // currencies of the active exchange, alphabetical
extern Guarded<QStringList> SLVirtualValPair;
// The exchange's UTC wall time, "dd.MM.yyyy H:mm:ss" in whole seconds; empty until the first synchronisation.
extern Guarded<QString> TimeBirza;
extern std::atomic<double> KomissiyaBirza;      // fee percent of the active exchange; 0 means no fee
// The break-even percent of the first trailing-stop raise, set at each activation; 0 means off.
extern std::atomic<double> ProcentFirstTrailingStopValue;
// Run values of the pair being traded, loaded by the trading step before the pair's buy: PROCENTBUY as text, and
// DEPOREALISED, which the re-purchase reads again.
extern Guarded<QString> ValPairProcentBuy;
extern std::atomic<double> ValPairDepoReleased;

// Configured pairs of the active exchange, refreshed by UpdateSLValutnayaParaTrade, which sets each list whole with
// one set() and then ValPairTradeCount to the number of entries. Readers walk a get() copy by the copy's own size.
extern Guarded<QStringList> SLValutnayaParaTrade;
// The same entries, which the trading run's status update rewrites to "pair, state and time" inside one with().
// SLValutnayaParaStatus is the same list under its other name.
extern Guarded<QStringList> SLValutnayaParaTradeTime;
extern Guarded<QStringList>& SLValutnayaParaStatus;
extern std::atomic<int> ValPairTradeCount;
extern std::atomic<int> MinimalOrdersRowCount;

// Run state of the bot and its worker threads.
extern std::atomic<bool> BotRunning;
// Set once the program is to end (the exit, SIGTERM): every wait that the bot's stop ends, ends on it too, the
// start-up's waits included, begun before there was a BotRunning to clear.
extern std::atomic<bool> ExitRequested;
extern std::atomic<bool> FreezThreadRunning;
extern std::atomic<bool> BackupThreadRunning;
extern std::atomic<bool> BalanceThreadRunning;
extern std::atomic<bool> AutoUpdateThreadRunning;
extern std::atomic<bool> PumpStrategyRunning;
// Set by a save of the pump settings window; the next pump start then creates the pump threads anew, and clears it.
extern std::atomic<bool> PumpSettingsEdit;
extern std::atomic<bool> HousekeepingThreadRunning;
extern std::atomic<bool> RemoteStartBot;
extern std::atomic<bool> EmulationMode;
extern std::atomic<bool> PumpEmulationMode;
extern std::atomic<bool> OpenOrdersResync;
extern std::atomic<bool> TenMinutesTriggerArmed;
// The housekeeping trigger: a ten-minute mark has fired (kept until the housekeeping clears it), and the answer of
// the last check.
extern std::atomic<bool> TenMinutesFired;
extern std::atomic<bool> TenMinutesDue;
// The processing-time status: the last pair's time, and the last complete run's (kept from run to run).
extern Guarded<QString> PairProcessingTimeText;
extern Guarded<QString> RunProcessingTimeText;
extern std::atomic<bool> ServiceSettingsAtStart;

// Log views: whether lines reach the on-screen lists, and the lines waiting there (newest first). The lists do not
// exist (empty optional) until the first Start creates them (CreateLogViewLists in LogViews.h).
extern std::atomic<bool> LogTimersOn;
extern std::atomic<bool> LogViewOn;
extern std::atomic<bool> LogPumpViewOn;
extern Guarded<std::optional<QStringList>> LogViewLines;
extern Guarded<std::optional<QStringList>> LogPumpViewLines;
extern std::atomic<bool> LogErrorWriting;
extern std::atomic<bool> LogPumpErrorWriting; // set while an internal error is written to the pump log

// A request-error flag: the program-wide value any thread reads, plus each thread's own last write, so that a
// resend loop judges its own request and not the one another thread made meanwhile. Any thread (atomic and
// thread_local).
class RequestErrorFlag
{
public:
    using OwnSlot = bool& (*)();
    constexpr explicit RequestErrorFlag(OwnSlot own) : m_own(own) {}
    RequestErrorFlag(const RequestErrorFlag&) = delete;
    RequestErrorFlag& operator=(const RequestErrorFlag&) = delete;

    RequestErrorFlag& operator=(bool value)
    {
        store(value);
        return *this;
    }
    void store(bool value)
    {
        m_value.store(value);
        m_own() = value;
    }
    bool load() const { return m_value.load(); }
    operator bool() const { return load(); }

    // What the calling thread wrote last (false when it never wrote it or cleared its own note).
    bool ownLast() const { return m_own(); }
    // Forgets the calling thread's own note before a step whose own outcome is judged.
    void clearOwn() { m_own() = false; }

private:
    std::atomic<bool> m_value{false};
    OwnSlot m_own;
};

// The last failed HTTP request of any thread, and the pump threads' twins.
extern RequestErrorFlag RequestError;
extern Guarded<QString> RequestErrorText;
extern Guarded<QString> RequestErrorURL;
extern RequestErrorFlag RequestErrorPump;
extern Guarded<QString> RequestErrorTextPump;
extern Guarded<QString> RequestErrorURLPump;
extern std::atomic<int> CountErrorAPI;
extern std::atomic<int> SpeedDelay; // ms before an API resend
// Resends of the order loops, counted apart from CountErrorAPI; both stop at CountRepeatAPI.
extern std::atomic<int> CountErrorAPIOrder;
inline constexpr int CountRepeatAPI = 10;
inline constexpr int PauseAPI = 500; // ms after the Binance and YoBit account and list requests

// The main window's public fields that engine code reads or writes; the window shows them.
struct HomeFormState
{
    std::atomic<bool> CheckBalance{false};
    std::atomic<bool> OnlineStatus{false};
    std::atomic<bool> DBASEStatus{false};
    std::atomic<bool> InetConnected{false};
    std::atomic<bool> FirstInitializationError{false};
    Guarded<QString> LastLogValue;
    Guarded<QStringList> ValPairPumpCount;
    Guarded<QStringList> SLOrderActiveShort; // kept sorted by its writers
    Guarded<QString> OpenOrdersSort;         // empty means "DATETIME"
    std::atomic<bool> OpenOrdersSortType{false};
    std::atomic<bool> ForseUpdateStatValPair{false};
    std::atomic<std::uint16_t> CountLoggingImportBDError{0};
    // Park handshake of a manual action with the trading thread.
    std::atomic<bool> MarketSellEnabled{false};
    std::atomic<bool> MarketSellEnabledNow{false};
    // A refused sell is being resent with a smaller quantity; the trading run clears it at each pair.
    std::atomic<bool> CheckQuantityOrderSell{false};
    // The hidden work grid of the open orders (filled by the open-order parser).
    OpenOrdersWorkTable SG;
};

extern HomeFormState HomeForm;
// The bot stopped or a manual sale began: the trading routines end before their next request.
bool tradingInterrupted();

// The service settings read from the remote service database at start-up (LoadServiceSettings); empty (false)
// until then and when the server cannot be reached. The address and key of the technical-analysis service are
// declared with its request (http/TechnicalAnalysis.h).
extern Guarded<QString> RemoteDisabledBirza;
extern Guarded<QString> RemoteDisabledBirzaComment;
extern Guarded<QString> RemoteLastVersionUpdate;
extern Guarded<QString> RemoteVersion;
extern Guarded<QString> RemoteUpdateLink;
extern std::atomic<bool> TAServiceEnabled;
// The exchange clock's synchronisation point: the exchange time at the last accepted synchronisation and the
// seconds counted since. Changed, together with TimeBirza, only by the exchange clock (exchanges/ExchangeClock.h)
// inside one with() call of this value.
struct TimeBirzaPoint
{
    core::DateTime TimeBirzaSync;
    std::int64_t TimeBirzaSeconds = 0;
};
extern Guarded<TimeBirzaPoint> TimeBirzaClock;
// The last nonce handed out; never decreases (one compare-and-store per nonce).
extern std::atomic<std::int64_t> LastNonce;

// The quote currencies of the active exchange's pairs, kept sorted and without duplicates by its writer
// (BIRZATypePumpBalance); readers take a copy.
extern Guarded<QStringList> SLPumpBalance;
// The limits refresh: pairs refreshed by unforced refreshes so far, and the order placement's request for a full one.
extern std::atomic<int> LimitsValPairCount;
extern std::atomic<bool> LimitsForceUpdate;
// Whether the pair settings window TFormSeveralPair is shown; that window sets it, false until then.
extern std::atomic<bool> FormSeveralPairVisible;
// The add-deposit window's count of open ladder buys read while it sums their amounts (GetShortOrdersBuyDepoNotFilled
// adds 1 per row; the window resets and reads it).
extern std::atomic<int> OrderBuyAbortCount;
// The manual stop-loss dialog's field ManualError: set when its last order-status request failed, cleared when
// one succeeded (GetOrderTrade in main mode); the dialog reads it.
extern std::atomic<bool> ManualError;
// The open-order parser: the cancel of a TRASH_ORDERS order found while its row was written (ends the parse), and
// whether the last parsed answer held a buy order (read by the re-purchase of hanging buy orders).
extern std::atomic<bool> TrashOrderRecancel;
extern std::atomic<bool> OpenOrdersBuyExists;
// The pair the trading step works on.
extern Guarded<QString> CurrentValPair;
// Window state the engine reads and those windows set: the pair window has a pair open for editing (and which), the
// settings window re-initialises the exchange, the short calculator TFormShortEmulation is shown.
extern std::atomic<bool> PairLoaded;
extern Guarded<QString> SelectedValPair;
extern std::atomic<bool> BirzaChangeRequested;
extern std::atomic<bool> FormShortEmulationVisible;
// Whether the current-balance window TFormViewBalance is shown; that window sets it, false until then.
extern std::atomic<bool> FormViewBalanceVisible;
// The trading strategy of the pair the trading run works on ("агрессивная", "умеренная", "макс.профит", "памп"),
// loaded by the run with the pair's other run values; order placement reads it.
extern Guarded<QString> ValPairTypeStrategy;
// The rest of the remote VERSION row, read with the service settings (a column the server lacks reads as empty):
// the text shown after the version in parentheses, what is new, what was fixed, and the download addresses on the
// two cloud disks (the maker's site is RemoteUpdateLink). The new-version label's click shows and opens them.
struct RemoteNewVersionRecord
{
    QString note;
    QString news;
    QString fixes;
    QString cloudLink1;
    QString cloudLink2;
};
extern Guarded<RemoteNewVersionRecord> RemoteNewVersion;
// The coin icon archive of the service settings (LoadServiceSettings, table BALANCEICONS): its address and the
// number of icons it holds as a decimal text; empty until read, and when the server has neither.
extern Guarded<QString> RemoteIconArchiveLink;
extern Guarded<QString> RemoteIconCount;
// The pump threads' resend counter, counted apart from CountErrorAPI and CountErrorAPIOrder; stops at CountRepeatAPI.
// Each band also has its own (trading/pumpstate/PumpBands.h).
extern std::atomic<int> CountErrorAPIPump;
// The reply of the last VK or Telegram send of an order message (NotificationResult is the same text).
extern Guarded<QString> NotificationReply;
// The currencies tracked in the balance history of the active exchange, loaded when the history window's rows are
// built (GetTypeCriptovalutaMyBalance).
extern Guarded<QStringList> SLTypeCriptovalutaMyBalance;
// The address of the public BTC ticker whose answer gives the BTC price in dollars.
extern Guarded<QString> BTCTickerURL;
// Open buy orders of the current pair counted by the trading run; each accepted placement adds one.
extern std::atomic<int> CountOrderBuyOpen;
// The buy-price stop refused a buy; the trading run clears it at each pair.
extern std::atomic<bool> BuyPriceLimitHit;
// The automatic update found a newer version (it sets it; the clock thread blinks the new-version label then).
extern std::atomic<bool> NewVersionAvailable;
// The rest of the run values of the pair being traded, loaded by the trading run before it works on the pair:
// HOLDORDERBUY and HOLDORDERSELL in minutes, DEPO, DEPOPROCENT and DEPOPROCENTFIKS as texts, MAXORDERBUY, and the
// deposit for the pair's next buy (the fixed-limit re-purchase also writes it).
extern std::atomic<int> ValPairHoldOrderBuy;
extern std::atomic<int> ValPairHoldOrderSell;
extern Guarded<QString> ValPairDepo;
extern Guarded<QString> ValPairDepoProcent;
extern Guarded<QString> ValPairDepoProcentFiks;
extern std::atomic<int> ValPairMaxOrderBuy;
extern std::atomic<double> DepoValPair;
// A short was just activated: the short cycle answers "place levels" at once and the levels go out without the
// price-fall test. The activation sets it; the trading run and the open-order parse clear it.
extern std::atomic<bool> ShortJustActivated;
// The remaining run values of the pair being traded, loaded in this order by the trading run with one accessor
// call each (written by the trading thread only): PROCENTSELL, TRADE (later the buy quantity), NOTBUY ("да" frozen),
// FREEZVALPAIROFF, DEPOPROCENTFIRSTBALANCE, ORDERSELLBEFORE and the short settings of the pair.
extern Guarded<QString> ValPairProcentSell;
extern Guarded<QString> ValPairTrade;
extern Guarded<QString> ValPairNotBuy;
extern Guarded<QString> ValPairFreezOFF;
extern std::atomic<double> ValPairDepoProcentFiksBalance;
extern Guarded<QString> ValPairOrderSellBefore;
extern Guarded<QString> ValPairShortEnable;
extern Guarded<QString> ValPairShortDepo;
extern Guarded<QString> ValPairShortKoefficient;
extern std::atomic<double> ValPairShortProcentDownKurs;
extern Guarded<QString> ValPairShortProfit;
extern Guarded<QString> ValPairShortOrdersCount;
extern Guarded<QString> ValPairShortOrdersSetka;
// The version the remote service offers (empty: none); set with NewVersionAvailable.
extern Guarded<QString> NewVersionNumber;
// The update archive's address of that version (empty: none); set with NewVersionNumber.
extern Guarded<QString> NewVersionURL;
// Shown in the status bar when [core] VisibleOnlineBots is "true"; nothing supplies it yet, so it stays 0.
extern std::atomic<int> OnlineBotsCount;
// The settings window.
// The download address of the previous program version; "null" while none is known (nothing sets it yet, so the
// settings window's old-version link stays hidden).
extern Guarded<QString> PreviousVersionURL;
// This installation's remote record names a Telegram user allowed to send commands: read once at start-up from the
// remote service, then following the settings window's permission switch.
extern std::atomic<bool> TelegramCommandAllowed;
