#pragma once
// What the balance-history window reads from MYBALANCE2 and MYBALANCE2_SETTINGS, and the figures it shows for one
// coin. A failed read takes the database-error path with the routine's name in the detail line, logged only.
// Any thread: each read holds its query pair (QueryMyBalance, QueryMyBalaceSelect) for its run.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>

// The bounds of a period as date-time texts ("dd.MM.yyyy H:mm:ss").
struct MyBalancePeriod
{
    QString nachalo{};
    QString conec{};
};

// The coin's balance in MYBALANCE2: side "OLD" (at a run's start) or "NEW" (latest); mode "NOW" reads the current
// run's row, "PERIOD" the earliest ("OLD") or latest ("NEW") row of the period. Null, no row and "0.00000000" give
// "0". None after a failed read, and for a coin that cannot name a column (no statement runs then).
std::optional<QString> GetMyBalance(const QString& coin, QStringView side, QStringView mode, const QString& exchange,
                                    const MyBalancePeriod& period = {});

// The distinct run start times of the exchange's rows, newest first, as date-time texts; empty after a failure.
QStringList GetMyBalanceAllDateStart(const QString& exchange);

namespace balancehistory {

// The coins tracked in the balance history of the exchange, sorted (what GetTypeCriptovalutaMyBalance answers once
// the window has installed it); none after a failed read.
std::optional<QStringList> readTrackedCurrencies(const QString& exchange);

enum class Tone { Black, Red, Green };

// The four figures of a coin's row and the colours of the two changes.
struct Figures
{
    QString balance{};    // at the start
    QString balanceNow{}; // now
    QString profit{};     // the change in numbers: "↓-1.5", "↑+5", "0"
    Tone profitTone = Tone::Black;
    QString procent{}; // the change in percent: "↓-50.00%", "↑+100.00%", "0%"
    Tone procentTone = Tone::Black;
};

// The figures of a start and a current amount text; an amount that is no number counts as 0. A start of 0 with a
// change counts as a rise of 100 %.
Figures figures(const QString& balance, const QString& balanceNow);

} // namespace balancehistory
