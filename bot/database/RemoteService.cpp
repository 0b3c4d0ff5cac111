/*
 * Manages the connection to the remote service database, loads the service settings from it into
 * globals, and keeps this installation's Telegram permission there. A connection starts with the
 * addresses and credentials from the settings file; the primary address is tried first and the
 * fallback only after it fails. LoadServiceSettings runs once through the tables and then
 * disconnects, while setTelegramCommandPermission connects, changes the record and disconnects
 * again. The functions that open or close the connection take one shared mutex. The installation
 * key ties both paths to the same record of INSTALLATIONS.
 */
#include "database/RemoteService.h"

#include "database/Accessor.h"
#include "database/DataModule.h"
#include "services/Globals.h"
#include "services/OnlineWait.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/SystemHelpers.h"
#include "services/TextHelpers.h"
#include "services/VersionStatus.h"
#include "services/http/TechnicalAnalysis.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"

#include <QtCore/qrandom.h>

#include <mutex>

namespace {

// Guards the connected state of DBASERemote_BD and the steps that change it. It is not recursive:
// a function that holds it must not call ConnectServerBD or DisconnectServerBD, which lock it
// themselves.
std::mutex g_connectMutex;

struct RemoteAddresses
{
    QString primary;
    QString fallback;

    bool none() const { return primary.isEmpty() && fallback.isEmpty(); }
};

// Reads the addresses and sets the credentials on the connection; logs once when no address is set.
RemoteAddresses prepare(fb::Database& database)
{
    RemoteAddresses addresses{GetConfValue(conf::section::core, conf::key::RemoteBDPrimary, u"").trimmed(),
                              GetConfValue(conf::section::core, conf::key::RemoteBDFallback, u"").trimmed()};
    // Returns before the credentials are touched, so the connection object stays as it was.
    // Callers have to check none() before they try to connect.
    if (addresses.none()) {
        AddLog(QStringLiteral("Сервер Korvex не задан: настройки сервиса и иконки криптовалют не загружаются"));
        return addresses;
    }
    database.setUserName(GetConfValue(conf::section::core, conf::key::RemoteBDUser, u""));
    database.setPassword(GetConfValue(conf::section::core, conf::key::RemoteBDPassword, u""));
    return addresses;
}

} // namespace

// Trims both values just as prepare does, so the two agree: an address made of blanks counts as
// not set.
bool remoteServiceConfigured()
{
    return !GetConfValue(conf::section::core, conf::key::RemoteBDPrimary, u"").trimmed().isEmpty() ||
           !GetConfValue(conf::section::core, conf::key::RemoteBDFallback, u"").trimmed().isEmpty();
}

namespace {

bool tryConnect(fb::Database& database, const QString& address)
{
    // An address that is not set counts as a failed attempt, so callers can pass both addresses
    // without checking each one.
    if (address.isEmpty())
        return false;
    database.setDatabaseName(address);
    // The exception ends here because a failed attempt is an expected outcome: the caller goes on
    // to the next address or logs one line for both.
    try {
        database.connect();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The caller's choice of whenNull decides what a NULL column does: passing the global's present
// value keeps it, passing {} empties it.
QString textOr(const fb::Query& query, int field, const QString& whenNull)
{
    return query.isNull(field) ? whenNull : query.asString(field);
}

// The columns of the new-version record beyond those named in the select: a server that lacks one reads as empty.
RemoteNewVersionRecord newVersionRecord(const fb::Query& query)
{
    const auto column = [&](QStringView name) {
        const int field = query.fieldIndex(name);
        return field < 0 ? QString() : textOr(query, field, {});
    };
    return {column(u"VERSIONNOTE"), column(u"NEWS"), column(u"FIXES"), column(u"LINK1"), column(u"LINK2")};
}

// Runs inside runRoutine on the connection that LoadServiceSettings opened. Each select is
// committed before the next one starts, so the globals set by the earlier selects stay set if a
// later one fails.
void readServiceSettings(fb::Query& query, fb::Transaction& transaction)
{
    // Runs one statement and hands its first row to take; further rows are ignored, and with no
    // row take is not called, so its globals keep their values. take has to read the row before
    // the commit, because Firebird closes the cursor with the transaction.
    const auto select = [&](const QString& sql, const std::function<void()>& take) {
        query.close();
        query.clearSql();
        query.addSql(sql);
        if (!transaction.active())
            transaction.startTransaction();
        query.execQuery();
        if (!query.eof())
            take();
        transaction.commit();
        query.close();
    };
    // Passing the present values to textOr means that a NULL here changes nothing, unlike VERSION
    // and TA below, where most columns read as empty when NULL.
    select(QStringLiteral("select BIRZA,COMMENT from DISABLEBIRZA"), [&] {
        RemoteDisabledBirza.set(textOr(query, 0, RemoteDisabledBirza.get()));
        RemoteDisabledBirzaComment.set(textOr(query, 1, RemoteDisabledBirzaComment.get()));
    });
    select(QStringLiteral("select LASTVERSIONUPDATE,VERSION,LINK3 from VERSION"), [&] {
        RemoteLastVersionUpdate.set(textOr(query, 0, RemoteLastVersionUpdate.get()));
        RemoteVersion.set(textOr(query, 1, {}));
        RemoteUpdateLink.set(textOr(query, 2, {}));
    });
    // Selects all columns and looks them up by name, because naming a column that the server lacks
    // would make the whole statement fail.
    select(QStringLiteral("select * from VERSION"), [&] { RemoteNewVersion.set(newVersionRecord(query)); });
    select(QStringLiteral("select SRV,APIKEY,SRV_ENABLED from TA"), [&] {
        TAServiceAddress.set(textOr(query, 0, {}));
        TAServiceKey.set(textOr(query, 1, {}));
        TAServiceEnabled = StrToBoolTrue(textOr(query, 2, {}));
    });
    // The installations' table came later too: a server without it allows no Telegram commands.
    bool installations = false;
    // RDB$RELATIONS is Firebird's own list of tables. Asking it first avoids a select on a missing
    // table, which would fail and end the whole reading.
    select(QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'INSTALLATIONS'"),
           [&] { installations = true; });
    // Cleared before the record is read, so a missing table, a missing record or a failing select
    // all leave commands off.
    TelegramCommandAllowed = false;
    if (installations) {
        // Takes a mutex of its own inside InstallationKey, not the connecting one, which
        // LoadServiceSettings holds at this point.
        const QString key = InstallationKey();
        query.close();
        query.clearSql();
        query.addSql(QStringLiteral("select TELEGRAMUSER from INSTALLATIONS where INSTALLKEY=:key"));
        query.setParam(u"key", key);
        if (!transaction.active())
            transaction.startTransaction();
        query.execQuery();
        // A record alone is not enough: the name in it must be neither NULL nor empty. The "del"
        // operation leaves such a record with NULL.
        if (!query.eof())
            TelegramCommandAllowed = !query.isNull(0) && !query.asString(0).isEmpty();
        transaction.commit();
        query.close();
    }
    // The icon archive's table came later than the others: a server without it leaves both values as they are.
    bool iconTable = false;
    select(QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'BALANCEICONS'"),
           [&] { iconTable = true; });
    if (iconTable)
        select(QStringLiteral("select LINK,ICONCOUNT from BALANCEICONS"), [&] {
            RemoteIconArchiveLink.set(textOr(query, 0, {}));
            RemoteIconCount.set(textOr(query, 1, {}));
        });
}

} // namespace

bool ConnectServerBD()
{
    std::lock_guard lock(g_connectMutex);
    fb::Database& database = DM().DBASERemote_BD;
    if (database.connected())
        return true;
    const RemoteAddresses addresses = prepare(database);
    if (addresses.none())
        return false;
    // The second call runs only if the first one returns false, so a working primary address never
    // leads to an attempt on the fallback.
    if (tryConnect(database, addresses.primary) || tryConnect(database, addresses.fallback))
        return true;
    AddLog(QStringLiteral("ОШИБКА! Не удалось подключиться к серверу Korvex. Напишите нам на %1 или немного "
                          "подождите..."),
           {GetConfValue(conf::section::core, conf::key::SupportAddress, u"")});
    return false;
}

void LoadServiceSettings()
{
    // The wait comes before the lock, so other threads can still connect or disconnect while there
    // is no Internet.
    services::waitOnline();
    TDM& dm = DM();
    fb::Database& database = dm.DBASERemote_BD;
    // Held until the function returns, through the reading as well, so DisconnectServerBD on
    // another thread cannot close the connection between two selects. This is also why the
    // connecting steps are written out here instead of calling ConnectServerBD, which would lock
    // the same mutex again.
    std::lock_guard lock(g_connectMutex);
    if (!database.connected()) {
        const RemoteAddresses addresses = prepare(database);
        if (addresses.none())
            return;
        if (tryConnect(database, addresses.primary)) {
            // Reached only for a new connection to the primary address; an open connection or the
            // fallback skips it.
            SetMonitoringLastCheck();
        } else {
            uiBridge().showStartupStep(QStringLiteral("Загрузка настроек (повторная попытка подключения)..."));
            if (!tryConnect(database, addresses.fallback)) {
                database.disconnect();
                AddLog(QStringLiteral("ОШИБКА! Сервер настроек Korvex не отвечает, немного подождите и запустите "
                                      "бота снова..."));
                uiBridge().showStartupStep(QStringLiteral("Загрузка настроек (server is not responding)..."));
                return;
            }
        }
    }
    const bool read = accessor::runRoutine(dm, TDM::Q::QueryViewRemoteSRV, {procedureTag(u"LoadServiceSettings")},
                                           readServiceSettings);
    UpdateNewVersionLabel(); // with whatever version was read
    UpdateNewVersionValues();
    if (!read)
        return;
    database.disconnect();
}

void DisconnectServerBD()
{
    std::lock_guard lock(g_connectMutex);
    fb::Database& database = DM().DBASERemote_BD;
    if (database.connected())
        database.disconnect();
}

// Check, creation and storing run under one lock, so two threads that find no key cannot each make
// a different one. Changing the stored key would cut the installation off from its record in
// INSTALLATIONS.
QString InstallationKey()
{
    static std::mutex keyMutex;
    std::lock_guard lock(keyMutex);
    QString key = GetConfValue(conf::section::core, conf::key::InstallationKey, u"").trimmed();
    if (!key.isEmpty())
        return key;
    QRandomGenerator* random = QRandomGenerator::system();
    // Each round adds 32 random bits as exactly eight hexadecimal digits, padded with zeros:
    // 0x1a2b becomes "00001a2b". Four rounds give a key of 32 characters.
    for (int k = 0; k < 4; ++k)
        key += QStringLiteral("%1").arg(random->generate(), 8, 16, QLatin1Char('0'));
    SetConfValue(conf::section::core, conf::key::InstallationKey, key);
    return key;
}

bool remoteservice::setTelegramCommandPermission(const QString& operation, const QString& userName)
{
    if (operation != u"add" && operation != u"del")
        return false;
    // "@Some_User" becomes "some_user". Only "add" uses this name; "del" works with the name found
    // in the database.
    const QString name = userName.toLower().remove(u'@');
    if (!ConnectServerBD()) {
        AddLog(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Редактирование параметра \"получать уведомления бота через telegram "
                              "команды\". Ошибка получения данных с сервера - server is not responding"));
        DisconnectServerBD();
        return false;
    }
    const QString key = InstallationKey();
    const bool done = accessor::runRoutine(
        DM(), TDM::Q::QueryViewRemoteSRV, {functionTag(u"GetAllowTelegramCommand")},
        [&](fb::Query& query, fb::Transaction& transaction) {
            // "update or insert" with matching on INSTALLKEY replaces the name in an existing
            // record, so repeated calls do not add a second record for the key.
            if (operation == u"add") {
                // A first permission makes the installation's record.
                accessor::execLines(query,
                                    {QStringLiteral("update or insert into INSTALLATIONS (INSTALLKEY, TELEGRAMUSER)"),
                                     QStringLiteral("values (:key, :name) matching (INSTALLKEY)")},
                                    [&](fb::Query& q) {
                                        q.setParam(u"key", key);
                                        q.setParam(u"name", name);
                                    });
                TelegramCommandAllowed = true;
                transaction.commit();
                return;
            }
            // The text "null" marks that no name is held. It stays when the record is missing or
            // its name is NULL, and the update by key below is then chosen.
            QString held = QStringLiteral("null");
            accessor::execLines(query, {QStringLiteral("select TELEGRAMUSER from INSTALLATIONS where INSTALLKEY=:key")},
                                [&](fb::Query& q) { q.setParam(u"key", key); });
            if (!query.eof() && !query.isNull(0))
                held = query.asString(0);
            transaction.commit();
            // With "some_user" held here and in the records of two other installations, the update
            // by name clears all three.
            if (held != u"null")
                accessor::execLines(query,
                                    {QStringLiteral("update INSTALLATIONS set TELEGRAMUSER=NULL"),
                                     QStringLiteral("where TELEGRAMUSER=:name")},
                                    [&](fb::Query& q) { q.setParam(u"name", held); });
            else
                accessor::execLines(query,
                                    {QStringLiteral("update INSTALLATIONS set TELEGRAMUSER=NULL"),
                                     QStringLiteral("where INSTALLKEY=:key")},
                                    [&](fb::Query& q) { q.setParam(u"key", key); });
            TelegramCommandAllowed = false;
            transaction.commit();
        });
    DisconnectServerBD();
    return done;
}
