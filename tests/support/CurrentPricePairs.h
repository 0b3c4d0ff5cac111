#pragma once
// Three configured BINANCE pairs for the current-price window's tests: AAA/BTC, BBB/BTC (frozen) and CCC/BTC, each
// with a deposit of 0.01 BTC and listed in the exchange's pair table, as the active exchange's trading list.

#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"

namespace testsupport {

inline void insertCurrentPricePairs(TempDatabase& database)
{
    ActiveBirzaName.set(S(u"BINANCE"));
    SLValutnayaParaTrade.set({S(u"AAA/BTC"), S(u"BBB/BTC"), S(u"CCC/BTC")});
    for (const char16_t* pair : {u"AAA/BTC", u"BBB/BTC", u"CCC/BTC"}) {
        database.execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, NOTBUY, DEPO, SHORTDEPO) "
                           u"values ('%1', 'BINANCE', 'нет', '0.01', '0')")
                             .arg(S(pair)));
        database.execute(S(u"insert into BINANCE_TYPEVALUTNAYAPARA (VALUTNAYAPARA) values ('%1')").arg(S(pair)));
    }
    database.execute(S(u"update VALUTNAYAPARA set NOTBUY='да' where VALPAIR='BBB/BTC'"));
}

} // namespace testsupport
