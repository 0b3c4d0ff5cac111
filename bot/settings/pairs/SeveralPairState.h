#pragma once
// What the pair settings window TFormSeveralPair knows beyond its controls, kept on the engine side so that order
// placement, the short dialogs and the mass editing read it without a widget: the pairs it works on, its lists and
// the flags other windows set before showing it. Any thread: the state sits behind one mutex, the flag is atomic.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <atomic>
#include <functional>

#include "services/Guarded.h"

struct SeveralPairState
{
    QString EditedValPair; // the pair last loaded into the controls
    QString GridValPair;   // the pair of the grid row last clicked; empty when none
    bool NotBuyAfterSellFirstClick = false;
    QString LoadedProcentSell; // PROCENTSELL of the loaded pair
    QString GridBookmark;      // the pair of the row refreshes return to; empty: the first row
    QStringList ValPairListBD; // the exchange's configured pairs
    bool ValPairListReload = false;
    QStringList ActiveShortValPairList; // the configured pairs with an active short, rebuilt at each show
    QStringList MissingValPairList;     // configured pairs the exchange no longer lists, built once per run
    bool MissingValPairListReady = false;
    QStringList FilteredValPairList; // what the quote-currency filter last put into the pair list
    QString MinimalTrailingStopPorogValue;
    bool OpenedFromPricePanel = false; // set with PricePanelValPair by the price panel before it shows the window
    QString PricePanelValPair;
};

Guarded<SeveralPairState>& FormSeveralPair();

// Set by the end-of-short dialog when it closes without ending the short; speaks of its latest showing only.
extern std::atomic<bool> ShortDisableCancelled;

// A test of one configured pair (the short records answer it: GetExistValPairBD, GetExistOrderShortForm).
using PairTest = std::function<bool(const QString& pair)>;
// MissingValPairList, built on the first call of a run from SLValutnayaParaTrade: the pairs for which `listed`
// (the exchange's own pair table holds it) is false. Later calls return the kept list.
QStringList ensureMissingValPairList(const PairTest& listed);
// ActiveShortValPairList rebuilt: every pair of SLValutnayaParaTrade for which `activeShort` is true.
QStringList rebuildActiveShortValPairList(const PairTest& activeShort);
