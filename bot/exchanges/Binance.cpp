#include "exchanges/Binance.h"

#include "services/http/Request.h"

QString GetResponceToServerBINANCE(const QString& URL, http::RequestOutcome* outcome)
{
    return http::bodyOf(http::getWithResend({URL, QStringLiteral("GetResponceToServerBINANCE"), URL}), outcome);
}
