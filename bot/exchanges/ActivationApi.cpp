// The reachability test of the active exchange and the API keys of the exchanges.

#include "exchanges/Activation.h"

#include <exception>
#include <optional>
#include <stdexcept>

#include "core/DateTimeText.h"
#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/accessors/ApiKeys.h"
#include "database/upkeep/Schema.h"
#include "exchanges/ActivationRecord.h"
#include "exchanges/Binance.h"
#include "exchanges/Endpoints.h"
#include "exchanges/Hitbtc.h"
#include "exchanges/Kuna.h"
#include "exchanges/Yobit.h"
#include "services/Globals.h"
#include "services/http/Client.h"
#include "services/http/Proxy.h"
#include "services/http/RedactUrl.h"
#include "services/http/Request.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"

namespace {

const QString DataErrorCaption = QStringLiteral("Ошибка данных");

void logProtocolError(const QString& message)
{
    WriteLogHTML(QStringLiteral("ОШИБКА: %1функция: GetProvaiderBot"), logstyle::Error, {message});
}

// EXMO's ticker through a client of our own: the transport's proxy and TLS rules and time-outs, no further
// headers, the local time as nonce.
QString exmoTest()
{
    const std::optional<http::ChosenProxy> proxy = http::chooseProxy(http::ProxyUse::Exchange);
    http::Client client;
    if (proxy)
        client.setProxy(proxy->settings);
    http::setSettingsTimeouts(client);

    RequestErrorText.set(QString());
    RequestErrorURL.set(QString());
    const core::DateTime now = core::localNow();
    const QString url = EP_EXMO_ticker.get() + QStringLiteral("/?nonce=") +
                        QString::fromStdString(core::formatStamp(now)) +
                        QStringLiteral("%1").arg(now.msec, 3, 10, QLatin1Char('0'));
    const http::Response response = client.get(url);
    if (response.ok()) {
        RequestError = false;
        return QString::fromUtf8(response.body);
    }

    RequestError = true;
    // The program's end cut it: the exchange did not fail, so nothing is reported.
    if (response.endAborted)
        return {};
    // A list proxy goes only when the proxy itself failed, never for the server's answer behind it.
    http::pruneFailedListProxy(response, proxy);
    if (response.failure != http::FailureKind::HttpStatus) {
        // No answer at all (no network, no name, refused, timed out): the exchange is out of reach, which the
        // start-up reports in one box with the transport's reason; no internal error, no box of its own.
        RequestErrorText.set(response.message);
        RequestErrorURL.set(http::redactUrl(url));
        logProtocolError(response.message);
        return {};
    }
    const QString text = response.statusLine + QStringLiteral(" / ") + QString::fromUtf8(response.body);
    RequestErrorText.set(text);
    RequestErrorURL.set(http::redactUrl(url));
    logProtocolError(response.statusLine);
    uiBridge().messageBox(QStringLiteral("ОШИБКА! \rОтвет сервера: ") + text, DataErrorCaption,
                          UiBridge::Icon::Error);
    return {};
}

QString binanceTest()
{
    RequestErrorText.set(QString());
    RequestErrorURL.set(QString());
    http::RequestOutcome outcome;
    const QString answer = GetResponceToServerBINANCE(EP_BINANCE_time.get(), &outcome);
    if (outcome.ok()) {
        RequestError = false;
    } else if (outcome.failure == http::FailureKind::HttpStatus) {
        logProtocolError(outcome.statusLine);
        uiBridge().messageBox(QStringLiteral("ОШИБКА! ") + outcome.statusLine + QStringLiteral("\rОтвет сервера: ") +
                                  RequestErrorText.get(),
                              DataErrorCaption, UiBridge::Icon::Error);
    }
    return answer;
}

// YoBit, HitBTC and Kuna: their public GET asks the start-up question and pauses itself.
QString publicTest(QString (*get)(const QString&, http::RequestOutcome*), const QString& url)
{
    RequestErrorText.set(QString());
    RequestErrorURL.set(QString());
    http::RequestOutcome outcome;
    const QString answer = get(url, &outcome);
    if (outcome.ok())
        RequestError = false;
    else if (outcome.failure == http::FailureKind::HttpStatus)
        logProtocolError(outcome.statusLine);
    return answer;
}

} // namespace

bool GetProvaiderBot(const QString& birzaName)
{
    (void)birzaName; // the test follows the active exchange; callers pass its name
    QString answer;
    try {
        switch (schema::BirzaList().indexOf(ActiveBirzaName.get())) {
        case 0:
            answer = exmoTest();
            break;
        case 1:
            answer = binanceTest();
            break;
        case 3:
            answer = publicTest(&GetResponceToServerYOBIT, EP_YOBIT_info.get());
            break;
        case 4:
            answer = publicTest(&GetResponceToServerHITBTC, EP_HITBTC_currency.get());
            break;
        case 5:
            answer = publicTest(&GetResponceToServerKUNA, EP_KUNA_timestamp.get());
            break;
        default:
            break;
        }
    } catch (const std::exception& error) {
        WriteLogHTML(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА: %1функция: GetProvaiderBot"), logstyle::Error,
                     {QString::fromUtf8(error.what())});
        uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"), DataErrorCaption,
                              UiBridge::Icon::Error);
        return false;
    }
    return !answer.isEmpty();
}

void LoadAPIKeysBirza(const QString& birzaName)
{
    const QString key = GetAPIKey(birzaName);
    const QString secret = GetAPISecret(birzaName);
    BirzaAPIKey.set(key);
    BirzaAPISecret.set(secret);

    ActivationRecord::ApiKeys view;
    view.keyEditName = QStringLiteral("edtAPIKey_") + birzaName;
    view.secretEditName = QStringLiteral("edtAPISecret_") + birzaName;
    view.key = key;
    view.secret = secret;
    view.editsEnabled = !BotRunning;
    view.blockInfoVisible = BotRunning;

    ActivationRecord record;
    record.exchange = birzaName;
    record.apiKeys = view;
    applyActivationRecord(record);
}

void APIEdit(const QString& key, const QString& secret, const QString& birzaName, const QString& mode)
{
    const bool add = mode == u"add";
    if (!add && mode != u"edit")
        return;
    // Stored sealed: a value that cannot be sealed is not stored in the clear (SealApiValue logs why).
    const std::optional<QString> sealedKey = SealApiValue(key);
    const std::optional<QString> sealedSecret = SealApiValue(secret);
    if (!sealedKey || !sealedSecret)
        return;

    const DbFailureSite site{.tag = procedureTag(u"APIEdit")};
    if (add) {
        const bool stored = accessor::runStatement(
            TDM::Q::QueryADD, site, {QStringLiteral("insert into API (K,S,BIRZA)"), QStringLiteral("values (:K,:S,:BIRZA)")},
            [&](fb::Query& q) {
                q.setParam(u"K", *sealedKey);
                q.setParam(u"S", *sealedSecret);
                q.setParam(u"BIRZA", birzaName);
            });
        if (stored) {
            BirzaAPIKey.set(key);
            BirzaAPISecret.set(secret);
        }
        return;
    }
    accessor::runStatement(TDM::Q::QueryUpdate, site,
                           {QStringLiteral("update API"), QStringLiteral("set K=:key,S=:secret"),
                            QStringLiteral("where BIRZA=:birza")},
                           [&](fb::Query& q) {
                               q.setParam(u"key", *sealedKey);
                               q.setParam(u"secret", *sealedSecret);
                               q.setParam(u"birza", birzaName);
                           });
}
