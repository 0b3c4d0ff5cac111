/*
 * Fetches Kuna's public addresses through the shared unsigned GET, under its own routine name.
 */
#include "exchanges/Kuna.h"

#include "exchanges/Transport.h"

QString GetResponceToServerKUNA(const QString& URL, http::RequestOutcome* outcome)
{
    return exchanges::publicGet(URL, QStringLiteral("GetResponceToServerKUNA"), outcome);
}
