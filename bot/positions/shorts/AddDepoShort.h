#pragma once
// Adding deposit to the active short of a pair by hand (the window TFormAddDepoShort): the split of the money into
// ladder levels, the sell-price preview, the custom grid's checks, and the command that cancels the short's sell
// order and its open ladder buys and places the new buys. GUI thread, inside a window command
// (services/views/WindowCommand.h); boxes and questions go through the UiBridge, the window's own parts through
// `Steps`.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <functional>
#include <optional>

namespace adddeposhort {

// How the money goes into the ladder.
enum class Mode {
    Standard = 1,      // each level the short's coefficient times the previous one
    OneLevel = 2,      // all of it as one level at the ladder's next price
    OneLevelPrice = 3, // all of it as one level at the user's price
    Grid = 4,          // the custom grid, each level with its own deposit and price
};
// The mode's words in the command's log line.
QString modeText(Mode mode);
// The mode the window's options give: custom off, or the one-level page without its box, is the standard mode.
Mode modeOf(bool custom, bool oneLevelPage, bool oneLevel, bool ownPrice);

// The standard split: levels A x K, A x K^2, ... while they fit into `money`; a level formatting as "0.00000000"
// (or not positive) ends the list. `sum` is the levels' total, `next` the level that ended the list, both
// "0.00000000".
struct Levels
{
    QStringList amounts;
    QString sum;
    QString next;
};
Levels standardLevels(double lastAmount, double koefficient, double money);

// The question before a one-level addition: the short's new sell price `sell` in the quote currency, the fall from
// the current sell price (left out without one), and the switch price to a long when the trailing stop is on.
struct Preview
{
    QString sell;                       // "0.00000000"
    double current = 0;                 // the short's current sell price; 0: none
    std::optional<QString> switchPrice; // "0.00000000"
    QString quote;
};
QString previewQuestion(const Preview& preview);

// The custom grid's rows (deposit, price) as typed. The first gap as its box text ("На уровне N не заполнено депо" /
// "... не заполнена цена"), empty when every row is complete.
struct GridRow
{
    QString depo;
    QString price;
};
QString gridGap(const QList<GridRow>& rows);
// The refusal of a grid whose deposits exceed `allDepo` (empty: it may be saved).
QString gridSaveRefusal(const QList<GridRow>& rows, double allDepo, const QString& currency);
// The saved lines, "deposit;price" with ".", level 1 first.
QStringList gridLines(const QList<GridRow>& rows);

// What the window hands the command.
struct Input
{
    QString pair;       // CurrentValutnayaPara
    QString birza;      // the active exchange
    QString editorPair; // the pair editor's chosen pair
    QString existDepo;  // ExistDepo
    QString depo;       // edtDepo as typed
    QString currency;   // STVal2
    QString ownPrice;   // edtOneLevelPrice as typed
    Mode mode = Mode::Standard;
    bool showSellPrice = false;           // "Отобразить итоговую цену sell ордера"
    std::optional<QStringList> grid = {}; // SLShortRandomSetka; none while it was never made
};

// The window's parts of the command. Each must be given.
struct Steps
{
    std::function<void(const QString& label, int percent)> progress; // the label and the bar, then a repaint
    std::function<void(bool working)> working;                       // the working height, or the resting one
    std::function<void()> notice;    // the remembered notice about the reissued sell order
    std::function<void()> pairView;  // the pair editor's deposit texts of the pair, handed to the window again
    std::function<void()> refreshed; // the count label again and the pair editor's grid re-selected
    std::function<void()> clearDepo; // edtDepo emptied
};

enum class Outcome { Refused, Declined, Failed, Placed, PartlyPlaced, NonePlaced };

Outcome addDeposit(const Input& in, const Steps& steps);

} // namespace adddeposhort
