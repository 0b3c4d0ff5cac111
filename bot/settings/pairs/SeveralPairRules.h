#pragma once
// The pair settings window's decisions that need no widget: the grid's rows and their font colour, the strategy
// page a stored kind selects, when a short can be offered, how a stored column loads (NULL in old rows, whole
// numbers of the spin edits), and the 100 % check of the percent deposits run when the window closes.
// Any thread; the readers hold their query pair's lock for the routine.

#include <QtCore/qlist.h>
#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>
#include <vector>

#include "settings/pairs/PairStrategy.h"

namespace severalpair {

// ------------------------------------------------------------------ the grid

// The exchange's rows of VALUTNAYAPARA in pair order (pairGridSql, the exchange bound) on FIBDSValPairSetting.
// A failure takes the database-error path with an error box and gives none.
std::optional<std::vector<PairStrategyRecord>> readPairGrid(const QString& exchange);

// The font of a grid row: the rules in this order, the last that applies wins.
enum class RowColour { Default, Short, Freez, Missing };
RowColour rowColour(const QString& pair, const PairValue& notBuy, const QStringList& activeShort,
                    const QStringList& missing);

// ------------------------------------------------------------------ loading a row

// The text the loader reads: the stored text, or for NULL the column's default for old rows (NULL reads as the
// empty text where the column has none).
QString loadValue(const PairStrategyRecord& row, PairColumn column);

// The strategy kind whose page the stored TYPESTRATEGY selects (its caption is UpperFirstChar of the value).
std::optional<StrategyKind> pageOfStoredKind(const PairValue& typeStrategy);

// A spin-edit column the loader would read that holds no whole number, with the value the edit starts with.
// `stored` is false for NULL without a default of its own (a row written before the column existed, or by a
// writer that left it out): the edit takes its design default without a word.
struct BadSpinColumn
{
    PairColumn column;
    int designDefault;
    bool stored = true;
};
// Every such column of the row, in loading order. A whole-number text may carry a sign; anything else is bad.
QList<BadSpinColumn> badSpinColumns(const PairStrategyRecord& row);
// The same row with each bad spin column set to its design default, so the load never stops halfway.
PairStrategyRecord withSpinDefaults(PairStrategyRecord row, const QList<BadSpinColumn>& bad);
// The error box's text for the stored bad columns of the pair; empty when there are none.
QString badSpinColumnsText(const QString& pair, const QList<BadSpinColumn>& bad);

// ------------------------------------------------------------------ short availability

inline constexpr QStringView ShortErrorText =
    u"Short доступен если:\r\n\r\n\r\n- используется \"фикс. депо\" по long со стратегией агрессивная или "
    u"умеренная;\r\n\r\n- используется \"% от депо\" по long со стратегией агрессиваня или умеренная и в настройке "
    u"бота в параметре \"% от депо\" установлено значение \"Зафиксировать\"    ";

// Whether the short page shows its settings: the page is "Агрессивная" or "Умеренная" and a fixed deposit is typed,
// or a percent deposit while [core] ProcentDepoType is "Fiks".
bool shortAvailable(std::optional<StrategyKind> page, const QString& depo, const QString& depoProcent,
                    const QString& procentDepoType);

// ------------------------------------------------------------------ closing

// The percent deposits of the exchange's unfrozen pairs summed per quote currency (exactly: "USD" is not "USDT");
// each sum above 100 gives a line of its pairs. Empty when none, and after a database failure (logged). Sets
// ValPairTradeCount to the number of unfrozen pairs.
QStringList GetCheckValPairProcentLong(const QString& birza);

} // namespace severalpair
