#pragma once
// The short calculator and its ladder table apart from their windows: what the calculator shows for the numbers
// typed (totals, "null" results, which buttons work), what it takes from and gives back to the pair editor, the
// rows of the ladder table with their profit texts and the table's size, and the fill of the short orders window
// for "скрыть исполненные". Typed numbers may use "." or ","; a field that does not read as a number counts as
// empty, so the ladder routines are only ever called with numbers. GUI thread (the routines read the database
// through the windows' query pairs and the ladder arithmetic).

#include <QtCore/qstring.h>

#include <optional>
#include <vector>

#include "positions/shorts/ShortOrderRepairs.h"

namespace shortcalc {

// The calculator's fields as typed.
struct Inputs
{
    QString depoLong = {};    // edtDepoLong
    QString priceLong = {};   // edtPriceLong
    QString depoShort = {};   // edtDepoShort
    QString koefficient = {}; // edtKoefficient
    QString procentDown = {}; // edtProcentDown
    QString profit = {};      // edtProfit
    int countOrders = 5;      // SPShortOrdersCountEmul
    QString pair = {};        // comboxValParaEmulation
};

inline constexpr QStringView Null = u"null";
inline constexpr QStringView ApplyCaption = u"Перенести настройку short в валютную пару";

// What ShortEmulationRecalc shows. The three results read "null" and both buttons are off unless every input reads;
// the apply button's caption changes only once the results are computed (none: as it was).
struct Results
{
    QString allDownLabel;               // lblEnableProcentAllDownShort
    QString allDepo = Null.toString();  // lblAllDepo
    QString allCount = Null.toString(); // lblAllCountValPair2
    QString profit = Null.toString();   // lblProfit: no figure is shown for it
    bool infoEnabled = false;           // btnInfoShort
    bool applyEnabled = false;          // btnApplySettingsShort
    std::optional<QString> applyCaption;
};
// `startPair` is StartValPair, `quoteCaption` the caption of STValPair2DepoLong.
Results ShortEmulationRecalc(const Inputs& in, const QString& startPair, const QString& quoteCaption,
                             const QString& birza);
// The apply button's caption for the pair the calculator was opened with (none: the caption alone).
QString applyCaption(const QString& startPair);

// The pair editor's short fields, as the calculator reads them when it opens.
struct EditorFields
{
    QString depoProcent = {};        // edtDepoProcent
    QString depo = {};               // edtDepo
    QString longProcentCaption = {}; // lblLongProcentValue
    QString shortDepo = {};          // edtShortDepo
    QString koefficient = {};        // edtShortKoefficient
    bool koefficientAuto = false;
    QString procentDown = {}; // edtShortProcentDownKurs
    bool procentDownAuto = false;
    QString profit = {}; // edtShortProfit
    bool profitAuto = false;
    int countOrders = 5; // SPShortOrdersCount
};
// The calculator's inputs at opening (the pair is not among them); an input the editor leaves empty stays empty.
Inputs openingInputs(const EditorFields& editor);

// What the apply button writes into the pair editor. An automatic value ticks its box and empties its edit.
struct Apply
{
    QString shortDepo;
    QString koefficient; // the koefficient's box is always unticked
    bool procentDownAuto = false;
    QString procentDown;
    bool profitAuto = false;
    QString profit;
    int countOrders = 5;
};
Apply applyToEditor(const Inputs& in);

// One row of the ladder table.
struct RachetRow
{
    QString level;     // "lbl" + i
    QString quantity;  // "lblQuantity" + i
    QString priceBuy;  // "lblPriceBuy" + i
    QString priceSell; // "lblPriceSell" + i
    QString profit;    // "lblProfit" + i
    int top = 0;
};
struct RachetTable
{
    QString infoPriceLong; // lblInfoPriceLong
    std::vector<RachetRow> rows;
    bool negativeProfit = false;
};
// The rows for the calculator's inputs, N = in.countOrders levels on the pair. A long price or deposit that is zero or
// does not read, or any other input that does not read, builds no rows; a level whose figures cannot be had (a price
// cut to zero, an exchange outside the five) ends the table there.
RachetTable ShortRachetEmulationFill(const Inputs& in, const QString& birza);

// The profit text of one row: profit + " (" + percent + "%)"; empty when a figure would divide by zero.
QString GetShortRachetCellText(const QString& birza, const QString& pair, const QString& priceLong,
                               const QString& depoLong, const QString& priceSell, double ladderQuantity,
                               double ladderAmount);

// Heights of the ladder table's scroll box and client area for a last row at `top`.
struct RachetHeights
{
    int scrollBox = 0;
    int client = 0;
};
RachetHeights FitFormShortRachetEmulationHeight(int top);
// The top of row i.
constexpr int rachetRowTop(int i)
{
    return i * 17 + 6;
}

// The rows of the short orders window with "скрыть исполненные": every row of the pair's active shorts (of every
// pair when `pair` is empty) with the short's approximate profit, or without an active short the ladder buys never
// bought. Every value is a statement parameter. None after a database failure (its box shown).
std::optional<shortorders::ViewFill> ShortOrdersNotBuyViewFill(const QString& pair, const QString& birza);

} // namespace shortcalc
