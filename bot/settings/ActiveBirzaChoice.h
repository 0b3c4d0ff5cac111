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

} // namespace activebirza
