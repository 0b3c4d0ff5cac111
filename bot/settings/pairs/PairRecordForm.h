#pragma once
// The pair editors' controls turned into the pair strategy record, and the writes of that record: the insert of a
// new pair, the update of the loaded pair, and the update of several pairs at once (mass editing). The snapshot is
// plain values, so the pair window and the on-the-fly editor fill it from their own controls and the conversion is
// tested without a window. Any thread; the writes hold their query pair's lock for the routine.

#include <QtCore/qlist.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <array>
#include <optional>

#include "settings/pairs/PairStrategy.h"

namespace pairrecord {

// What the controls hold at the save. Texts as typed (with "," or "."); spin values as numbers; boxes as ticked.
struct ControlsSnapshot
{
    QString pair;                     // SelectedValPair
    QString exchange;                 // ActiveBirzaName
    std::optional<StrategyKind> kind; // the active strategy page; none: TYPESTRATEGY empty

    // Deposit: exactly one of the two is typed. With the percent, `depoAmount` is GetDepoProcentSumma of it and
    // `freeQuoteBalance` GetBalanceValue mode 4 of the pair, both "0.00000000" with "." (see depoFigures).
    QString depoProcent, depo;
    QString depoAmount, freeQuoteBalance;

    // Strategy kinds.
    int agressiveMinutes = 10;
    bool agressiveStakan = false;
    int umerennayaMinutes = 180;
    QString maxProfitBuy, maxProfitSell;
    int maxProfitTime = 720;

    // Sell and buy percents with their "Авто" boxes.
    QString procentSell;
    bool procentSellAuto = false;
    QString procentBuy;
    bool procentBuyAuto = false;

    // Orders.
    int holdBuy = 1;
    bool notHoldOrderBuy = false;
    int holdSell = 1;
    bool notHoldOrderSell = true;
    bool market = false;
    bool orderSellBefore = false;
    bool stakanMin = false;
    QString stakanMinProcent;

    // Freezing.
    bool notBuy = false;
    bool notBuyAfterSell = false;
    bool freezOff = false;
    QString freezOffProcent;
    int freezOffTime = 30;
    bool keepAutoUnfreeze = false; // TYPERECORDS of an update: "ботом" when set
    bool autoBuyFreez = false;
    QString autoBuyFreezProcentDown, autoBuyFreezProcentUp;
    int autoBuyFreezTimeDown = 30, autoBuyFreezTimeUp = 30;
    bool autoBuyFreezTime = false;
    int autoBuyFreezPeriodTime = 5;

    // Price limit and high profit.
    bool priceBuyHigh = false;
    QString priceBuyHighText;
    bool allowHighProfit = false;

    // Stop loss and trailing stop; `ownFirstTrailingPercent`: [core] ProcentFirstTrailingStop is "0", so the pair's
    // own break-even percent is stored.
    bool stopLoss = false;
    QString procentStopLoss, fiksStopLoss;
    bool trailingStop = false;
    QString porogTrailingStop;
    bool ownFirstTrailingPercent = false;
    QString procentFirstTrailingStop;

    // Notifications: the SMS times and once-a-day boxes (0 up, 1 down); the VK and Telegram boxes in the loader's
    // order: master, order buy, order sell, stop loss, trailing stop, short enabled, short disabled, short switched to
    // long, price limit.
    std::array<int, 2> smsTime{10, 10};
    std::array<bool, 2> smsOneSms{true, true};
    std::array<bool, 9> vk{};
    std::array<bool, 9> telegram{};

    // Short.
    bool shortEnable = false;
    QString shortProcentDownKurs;
    bool shortProcentDownKursAuto = false;
    QString shortProfit;
    bool shortProfitAuto = false;
    int shortOrdersCount = 5;
    bool shortAllOrders = true;
    QString shortDepo, shortKoefficient;
    bool tralingActivShort = false;

    // First sell.
    bool firstSell = false;
    QString firstSellQuantity, firstSellPrice;
    bool firstSellNow = false;

    // Protection against a sudden buy-price change.
    bool zashitaCeni = false;
    QString zashitaCeniProcent;
    int zashitaCeniCount = 3;
};

// The percent deposit's two figures for the snapshot: the amount of the percent of the pair's free quote balance,
// and that balance. `amount` is GetDepoProcentSumma's result, computed by the caller; a balance that is no number
// reads "0", as GetDepoProcentSumma reads it.
QString firstBalanceOf(const QString& pair);

// The record, or the refusal's text for a box captioned "Ошибка добавления". VALPAIR and BIRZA come from the
// snapshot; DEPOREALISED, AUTOFREEZBUYTIME, FREEZPAIRTIME and the columns the editors never write stay Null.
// MAXPROFITBUY and MAXPROFITSELL are read by the engine as whole numbers: a value with a fraction is refused.
struct Formed
{
    std::optional<PairStrategyRecord> record;
    QString refusal;
};
Formed PairRecordFromControls(const ControlsSnapshot& controls);
// On the "макс.профит" strategy: the refusal of a corridor percent that is no whole number; none otherwise.
std::optional<QString> maxProfitRefusal(const ControlsSnapshot& controls);

// How many characters the pair table's column holds (0 for a column that is no text).
int columnLength(PairColumn column);
// The refusal of a record that holds a value longer than its column; none when every value fits.
std::optional<QString> tooLongRefusal(const PairStrategyRecord& record);

// The running-pair editor's record: as PairRecordFromControls, with HOLDORDERSELL Null unless its box is ticked and
// TRAILINGACTIVESHORT from its box whatever the short.
Formed runningPairRecord(const ControlsSnapshot& controls);

// ------------------------------------------------------------------ writes

// The new pair's row on QueryADD with DEPOREALISED "0" and TYPERECORDS "вручную": one committed statement. False
// after a failure, which took the database-error path with the detail line only (the window shows its box).
bool insertPair(const PairStrategyRecord& record);

// The update on QueryUpdate of the record's pair (VALPAIR, BIRZA of the record). `massEdit`: the mass-edit form,
// which leaves DONOTBUYIFTHEPRICEISHIGH and the FIRSTSELL columns alone; with `massPairs` empty the loaded pair
// alone, else every pair of `massPairs` (the loaded pair first), bound one parameter each, in groups of at most 1000
// in one transaction. AUTOFREEZBUYTIME and FREEZPAIRTIME become Null; VALPAIR, BIRZA and DEPOREALISED are kept.
// False after a failure (rolled back, detail line only).
bool updatePair(const PairStrategyRecord& record, bool massEdit, const QStringList& massPairs);

// The running-pair editor's update of its pair (VALPAIR, BIRZA of the record) on QueryUpdateEditValPairFly: only
// the columns the editor changes, AUTOFREEZBUYTIME and FREEZPAIRTIME Null; every other column keeps its value.
// False after a failure (rolled back, detail line only; the window shows its box).
bool updateRunningPair(const PairStrategyRecord& record);
// The columns that update writes, in its order.
QList<PairColumn> runningPairColumns();

// The pairs a mass edit writes: the edited pair, then each ticked pair in order; a frozen one (GetNotBuy not "нет")
// only with `withFrozen`.
QStringList massEditPairs(const QString& edited, const QStringList& ticked, bool withFrozen, const QString& exchange);

} // namespace pairrecord
