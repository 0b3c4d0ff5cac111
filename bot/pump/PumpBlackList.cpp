/*
 * Keeps ignore lists of pairs per exchange in two places: a local table that is rewritten as a
 * whole, and a table of a remote database that is read, or extended by one pair. The remote
 * routines keep one order: connect, run a body on the remote query, disconnect, and only then show
 * an error box. A failure inside the body comes back as text in a string the caller owns, because
 * the accessor itself hands back only a bool.
 */
#include "pump/PumpBlackList.h"

#include "core/Clock.h"
#include "core/DateTimeText.h"
#include "database/Accessor.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/RemoteService.h"
#include "services/views/UiBridge.h"
#include "services/views/WindowDataError.h"

namespace pump {

namespace {

using Q = TDM::Q;

// Used when the connection could not be opened, so there is no error text to show. The cursor is
// put back before the box opens, so a busy cursor would not stay over it.
void serverNotResponding()
{
    uiBridge().restoreCursor();
    uiBridge().messageBox(QStringLiteral("Ошибка получения данных с сервера\r\nserver is not responding"),
                          QStringLiteral("Ошибка"), UiBridge::Icon::Error);
}

void internalErrorBox(const QString& errorText)
{
    uiBridge().restoreCursor();
    uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА:") + errorText, QStringLiteral("Ошибка"),
                          UiBridge::Icon::Error);
}

// A remote routine on QuerySRVPumpBlacklist; `errorText` receives the engine's text of a failure.
bool runRemote(const QString& tag, QString& errorText, const std::function<void(fb::Query&, fb::Transaction&)>& body)
{
    return accessor::runRoutine(Q::QuerySRVPumpBlacklist, {.tag = tag, .report = DbReport::DetailOnly},
                                [&](fb::Query& q, fb::Transaction& t) {
                                    try {
                                        body(q, t);
                                    } catch (const std::exception& error) {
                                        // The text is taken here because this is the one place
                                        // that still sees the exception; the caller gets only a
                                        // result and this string.
                                        errorText = databaseErrorText(error);
                                        // Thrown on so that the accessor sees the failure and
                                        // reports it through its result; swallowing it here would
                                        // make a failed body look like success.
                                        throw;
                                    }
                                });
}

int countOf(fb::Query& q)
{
    // No row, a NULL and text that is not a number all count as 0. The query is closed afterwards,
    // so the caller can put its next statement on it.
    const int count = q.eof() || q.isNull(0) ? 0 : q.asString(0).toInt();
    q.close();
    return count;
}

} // namespace

bool GetAddPumpBlackList(const QStringList& pairs, const QString& exchange)
{
    const bool ok = accessor::runRoutine(
        Q::QueryADD, {.tag = procedureTag(u"GetAddPumpBlackList"), .report = DbReport::Log},
        [&](fb::Query& q, fb::Transaction& t) {
            // The delete and the inserts commit together, so a failed insert keeps the list that was stored.
            accessor::execLines(q, {QStringLiteral("delete from PUMP_BLACKLIST where BIRZA=:birza")},
                                [&](fb::Query& query) { query.setParam(u"birza", exchange); });
            // An empty list inserts nothing, which leaves the exchange without rows once the
            // delete is committed.
            for (const QString& pair : pairs)
                accessor::execLines(q,
                                    {QStringLiteral("insert into PUMP_BLACKLIST (VALUTNAYAPARA,BIRZA)"),
                                     QStringLiteral("values (:VALUTNAYAPARA,:BIRZA)")},
                                    [&](fb::Query& query) {
                                        query.setParam(u"VALUTNAYAPARA", pair);
                                        query.setParam(u"BIRZA", exchange);
                                    });
            if (t.active())
                t.commit();
            q.close();
        });
    if (!ok) {
        uiBridge().restoreCursor();
        showWindowDataError();
    }
    return ok;
}

std::optional<QStringList> GetSRVPumpBlackList(const QString& exchange)
{
    if (!ConnectServerBD()) {
        serverNotResponding();
        return std::nullopt;
    }
    QStringList pairs;
    QString errorText;
    const bool ok = runRemote(functionTag(u"GetSRVPumpBlackList"), errorText, [&](fb::Query& q, fb::Transaction& t) {
        const auto bind = [&](fb::Query& query) { query.setParam(u"birza", exchange); };
        accessor::execLines(
            q, {QStringLiteral("select count(VALPAIR) from BLACKLISTPUMP"), QStringLiteral("where BIRZA=:birza")},
            bind);
        const int count = countOf(q);
        if (count > 0) {
            accessor::execLines(
                q, {QStringLiteral("select VALPAIR from BLACKLISTPUMP"), QStringLiteral("where BIRZA=:birza")}, bind);
            // The count caps the loop and the end of the rows can stop it earlier: with a count of
            // 3, a fourth row would not be read. A NULL pair is kept as an empty text, so
            // positions still match the rows.
            for (int i = 0; i < count && !q.eof(); ++i, q.next())
                pairs << (q.isNull(0) ? QString() : q.asString(0).trimmed());
            q.close();
        }
        if (t.active())
            t.commit();
    });
    // Reached after success and failure alike, since runRemote tells of a failure by its result;
    // each successful connect is thus paired with one disconnect before any box is shown.
    DisconnectServerBD();
    if (!ok) {
        internalErrorBox(errorText);
        return std::nullopt;
    }
    return pairs;
}

bool AddSRVPumpBlackList(const QString& pair, const QString& exchange)
{
    if (!ConnectServerBD()) {
        serverNotResponding();
        return false;
    }
    // Separates a failure of the count from one of the insert or the commit: the box appears only
    // for the former, while the latter is told by the false result alone.
    bool counted = false;
    QString errorText;
    const bool ok = runRemote(procedureTag(u"AddSRVPumpBlackList"), errorText, [&](fb::Query& q, fb::Transaction& t) {
        accessor::execLines(q,
                            {QStringLiteral("select count(VALPAIR) from BLACKLISTPUMP"),
                             QStringLiteral("where BIRZA=:birza AND VALPAIR=:valpair")},
                            [&](fb::Query& query) {
                                query.setParam(u"birza", exchange);
                                query.setParam(u"valpair", pair);
                            });
        const int held = countOf(q);
        counted = true;
        // A pair already held, in one row or several, makes the call succeed without writing
        // anything.
        if (held == 0)
            accessor::execLines(q,
                                {QStringLiteral("insert into BLACKLISTPUMP (VALPAIR,BIRZA,DATETIMEADD,DRENNICK)"),
                                 QStringLiteral("values (:VALPAIR,:BIRZA,:DATETIMEADD,:DRENNICK)")},
                                [&](fb::Query& query) {
                                    query.setParam(u"VALPAIR", pair);
                                    query.setParam(u"BIRZA", exchange);
                                    // The time is this computer's local clock, not the exchange's.
                                    query.setParam(u"DATETIMEADD", QString::fromStdString(
                                                                       core::formatDateTime(core::clock::localNow())));
                                    query.setParam(u"DRENNICK", InstallationKey());
                                });
        // The contribution is meant for the server: commit it.
        if (t.active())
            t.commit();
        q.close();
    });
    DisconnectServerBD();
    if (!ok && !counted)
        internalErrorBox(errorText);
    return ok;
}

} // namespace pump
