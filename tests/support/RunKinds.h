#pragma once
// The four kinds of run a window can be showing: stopped with the next start real or emulated, a real run and an
// emulated one. Tests of what each kind lists go through the table; the program is left stopped and real.

#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

namespace testsupport {

struct RunKind
{
    const char* what;
    bool running;
    bool emulation; // the run's mode while running, else [core] Emul
};

inline constexpr RunKind RunKinds[] = {
    {"stopped, the next start real", false, false},
    {"stopped, the next start emulated", false, true},
    {"a real run", true, false},
    {"an emulated run", true, true},
};

inline void showRunKind(const RunKind& kind)
{
    BotRunning = kind.running;
    EmulationMode = kind.running && kind.emulation;
    SetConfValue(conf::section::core, conf::key::Emul,
                 kind.running || !kind.emulation ? QStringLiteral("false") : QStringLiteral("true"));
}

// The statement that books order `id` as an emulated run's filled buy in the virtual book.
inline QString emulatedOrderRow(const QString& id, const QString& pair, const QString& exchange)
{
    return QStringLiteral("insert into VIRTUALORDERS (ORDERID, VALUTNAYAPARA, BIRZA, TYPEORDER, KIND, PRICE, QUANTITY, "
                          "STATE, PUMP, PLACED) values ('%1', '%2', '%3', 'buy', 'limit', '10', '1', 'filled', 'false', "
                          "'10.03.2026 12:00:00')")
        .arg(id, pair, exchange);
}

inline void endRunKinds()
{
    showRunKind(RunKinds[0]);
}

} // namespace testsupport
