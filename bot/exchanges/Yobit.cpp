#include "exchanges/Yobit.h"

#include "exchanges/Transport.h"

QString GetResponceToServerYOBIT(const QString& URL, http::RequestOutcome* outcome)
{
    return exchanges::publicGet(URL, QStringLiteral("GetResponceToServerYOBIT"), outcome);
}
