#include "database/accessors/NonceReserve.h"

#include "database/Accessor.h"
#include "database/fb/Query.h"

#include <QtCore/qcryptographichash.h>

QString nonceKeyHash(const QString& apiKey)
{
    return QString::fromLatin1(QCryptographicHash::hash(apiKey.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<qint64> GetNonceReserve(const QString& birza, const QString& keyHash)
{
    if (!localDatabaseConnected())
        return std::nullopt;
    std::optional<qint64> reserve;
    const bool ok = accessor::runQuery(
        TDM::Q::QueryNonce, {.tag = functionTag(u"GetNonceReserve")},
        {QStringLiteral("select LASTNONCE from API_NONCE"), QStringLiteral("where BIRZA=:BIRZA AND KEYHASH=:KEYHASH")},
        [&](fb::Query& q) {
            q.setParam(u"BIRZA", birza);
            q.setParam(u"KEYHASH", keyHash);
        },
        [&](fb::Query& q) {
            qint64 highest = 0;
            for (; !q.eof(); q.next())
                highest = std::max(highest, q.asString(0).trimmed().toLongLong());
            reserve = highest;
        });
    if (!ok)
        return std::nullopt;
    return reserve;
}

bool SetNonceReserve(const QString& birza, const QString& keyHash, qint64 upTo)
{
    if (!localDatabaseConnected())
        return false;
    return accessor::runStatement(TDM::Q::QueryNonce, {.tag = procedureTag(u"SetNonceReserve")},
                                  {QStringLiteral("update or insert into API_NONCE (BIRZA,KEYHASH,LASTNONCE)"),
                                   QStringLiteral("values (:BIRZA,:KEYHASH,:LASTNONCE) matching (BIRZA,KEYHASH)")},
                                  [&](fb::Query& q) {
                                      q.setParam(u"BIRZA", birza);
                                      q.setParam(u"KEYHASH", keyHash);
                                      q.setParam(u"LASTNONCE", QString::number(upTo));
                                  });
}
