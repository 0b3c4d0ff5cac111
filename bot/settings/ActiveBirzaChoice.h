#pragma once
// The exchanges of table BIRZA for the active-exchange dialog, and the choice of the one exchange that trades.
// A failure takes the standard database path with a box ("форма: FormActiveBirza" for the listing,
// "форма: ActiveBirza" for the choice). Window thread.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>

namespace activebirza {

// The non-empty exchange names of BIRZA, sorted; none after a failure.
std::optional<QStringList> listExchanges();

// Every row "Нет", then `exchange` "Да", in one transaction: a failure leaves the enabled exchange as it was.
// True when stored.
bool storeActiveExchange(const QString& exchange);

// A switch of the active exchange is stored before the new exchange is activated. Should that activation fail and end
// the program, the next start would try the failed exchange again; so the exchange active before the switch is kept
// until the switch has been activated. `previous` is what was active before the choice ("Нет" or empty: none); an
// earlier switch not yet activated keeps its own.
void beginSwitch(const QString& previous);
// The chosen exchange has been activated: nothing is left to restore.
void finishSwitch();
// Makes the exchange active before the pending switch the enabled one again, with a log line. False when no switch
// was pending or the write failed (which took the database path).
bool restoreBeforeSwitch();

} // namespace activebirza
