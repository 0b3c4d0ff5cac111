#include "exchanges/Yobit.h"

#include "exchanges/AnswerJson.h"
#include "exchanges/Endpoints.h"
#include "exchanges/Transport.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/http/Request.h"

QString GetResponceToServerYOBIT(const QString& URL, http::RequestOutcome* outcome)
{
    return exchanges::publicGet(URL, QStringLiteral("GetResponceToServerYOBIT"), outcome);
}

std::optional<double> yobitPairFee(const QString& infoAnswer, const QString& pair)
{
    // {"server_time":…,"pairs":{"ltc_btc":{…,"fee":0.2},…}}
    const std::optional<exchanges::json::Node> root = exchanges::json::parse(infoAnswer);
    const exchanges::json::Node* pairs = root ? root->find(u"pairs") : nullptr;
    const exchanges::json::Node* entry = pairs ? pairs->find(pair.toLower().replace(u'/', u'_')) : nullptr;
    const std::optional<QString> fee = entry ? entry->scalar(u"fee") : std::nullopt;
    const std::optional<double> percent = fee ? numbers::tryParse(*fee) : std::nullopt;
    if (!percent || *percent < 0 || *percent >= 100)
        return std::nullopt;
    return percent;
}

std::optional<double> GetPairFeeYOBIT(const QString& pair)
{
    http::RequestOutcome outcome;
    const QString answer = GetResponceToServerYOBIT(EP_YOBIT_info.get(), &outcome);
    if (!outcome.ok()) {
        // An aside: the fee setting stands, and the caller's own request decides the error state.
        RequestError = false;
        return std::nullopt;
    }
    return yobitPairFee(answer, pair);
}
