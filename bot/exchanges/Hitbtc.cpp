/*
 * Fetches HitBTC's public addresses through the shared unsigned GET, under its own routine name.
 */
#include "exchanges/Hitbtc.h"

#include "exchanges/Transport.h"

QString GetResponceToServerHITBTC(const QString& URL, http::RequestOutcome* outcome)
{
    return exchanges::publicGet(URL, QStringLiteral("GetResponceToServerHITBTC"), outcome);
}
