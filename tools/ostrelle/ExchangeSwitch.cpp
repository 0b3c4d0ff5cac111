/*
 * Reads the exchanges from the BIRZA table of a local Firebird database and moves the "Да" mark
 * from one row to another. open() must come first: it connects, starts the transaction and returns
 * the names, or a notice with an exit code. switchTo() then works on the same connection,
 * transaction and query, which Impl holds until the destructor. Both methods catch fb::Error and
 * turn it into a Notice for the caller to show.
 */
#include "ExchangeSwitch.h"

#include <QtCore/qfile.h>

#include "core/Core.h"
#include "database/fb/Database.h"
#include "database/fb/Error.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"
#include "services/OwnProcesses.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

namespace ostrelle {

namespace {

constexpr int StartFailed = 1;

const QString InternalError = QStringLiteral("ВНУТРЕННЯЯ ОШИБКА!");
const QString ErrorCaption = QStringLiteral("Ошибка");

// The exit code is what makes the form stop; a notice alone lets the window open. The exchange
// list and the active name stay empty.
Opening ending(const QString& text, const QString& caption)
{
    Opening opening;
    opening.notice = Notice{text, caption, true};
    opening.exitCode = StartFailed;
    return opening;
}

} // namespace

// Members are destroyed in reverse order: the query first, then the transaction, then the database
// that both were given a pointer to.
struct ExchangeSwitch::Impl
{
    fb::Database DBASELOCAL_BD{QStringLiteral("DBASELOCAL_BD")};
    fb::Transaction TransactionLocalBD{QStringLiteral("TransactionLocalBD")};
    fb::Query QueryFunction{QStringLiteral("QueryFunction")};
};

ExchangeSwitch::ExchangeSwitch() : d(std::make_unique<Impl>())
{
    d->TransactionLocalBD.setDefaultDatabase(&d->DBASELOCAL_BD);
    d->QueryFunction.setDatabase(&d->DBASELOCAL_BD);
    d->QueryFunction.setTransaction(&d->TransactionLocalBD);
}

ExchangeSwitch::~ExchangeSwitch()
{
    // The query is closed while its connection still stands.
    d->QueryFunction.close();
    d->DBASELOCAL_BD.disconnect();
}

Opening ExchangeSwitch::open()
{
    // Only the bot of this folder holds this folder's database; a copy elsewhere is another installation.
    if (services::ownProcessRunning(QStringLiteral("bot.exe"), services::programFolder()))
        return ending(QStringLiteral("Перед сменой биржи закройте бот"), QStringLiteral("Ошибка запуска"));
    const QString path = services::programFolder() + QStringLiteral("TRADEBD.FDB");
    if (!QFile::exists(path))
        return ending(QStringLiteral("Отсутствует файл БД \r\n") + path + QStringLiteral("\r\n") +
                          QStringLiteral("Переустановите бота"),
                      QStringLiteral("Ошибка данных"));
    try {
        fb::Database& database = d->DBASELOCAL_BD;
        database.setDatabaseName(path);
        database.setUserName(QStringLiteral("SYSDBA"));
        database.setPassword(
            GetConfValue(conf::section::core, conf::key::FirebirdPassword, conf::key::FirebirdPasswordDefault));
        database.setCharacterSet(QStringLiteral("UTF8"));
        database.setSqlDialect(3);
        database.connect();
        // Stays open on return: the selects below and the first switch run in it.
        d->TransactionLocalBD.startTransaction();
    } catch (const fb::Error&) {
        return ending(QStringLiteral("Невозможно подключиться к БД \r\n") + path, QStringLiteral("Ошибка данных"));
    }

    Opening opening;
    fb::Query& query = d->QueryFunction;
    try {
        query.close();
        query.setSql(QStringLiteral("select count(NAMEBIRZA) from BIRZA"));
        query.execQuery();
        const int count = query.asString(0).toInt();
        query.close();
        // Fewer rows than known exchanges end the tool: 5 rows against a list of 6 do, 7 against 6
        // do not.
        if (count < int(core::GetAllBirzaList().size()))
            return ending(QStringLiteral("ОШИБКА! Не прогружены некоторые биржи\rЗапустите bot.exe"), ErrorCaption);
        query.setSql(QStringLiteral("select NAMEBIRZA, ENABLEDBIRZA from BIRZA"));
        query.execQuery();
        // Stops at the counted number or at the end of the rows, whichever comes first. If several
        // rows hold "Да", the last one read wins.
        for (int i = 0; i < count && !query.eof(); ++i, query.next()) {
            opening.exchanges.append(query.asString(0));
            // Trimmed for the comparison alone; the name is kept just as it was appended to the
            // list, so the form can find it there.
            if (query.asString(1).trimmed() == u"Да")
                opening.active = query.asString(0);
        }
        query.close();
    } catch (const fb::Error&) {
        // No exit code here: the window still opens, with the names read before the failure.
        query.close();
        opening.notice = Notice{InternalError, ErrorCaption, true};
    }
    return opening;
}

Notice ExchangeSwitch::switchTo(const QString& exchange)
{
    if (exchange.isEmpty())
        return Notice{QStringLiteral("Выберите биржу"), ErrorCaption, true};
    fb::Transaction& transaction = d->TransactionLocalBD;
    fb::Query& query = d->QueryFunction;
    try {
        // A retaining commit or rollback keeps the transaction running; after abandon() a new one
        // has to be started.
        if (!transaction.active())
            transaction.startTransaction();
        query.close();
        query.clearSql();
        // Without a where clause this clears the old mark wherever it is. Going from A to B, both
        // rows become "Нет", then the second update sets B to "Да".
        query.addSql(QStringLiteral("update BIRZA"));
        query.addSql(QStringLiteral("set ENABLEDBIRZA=:enablebirza"));
        query.setParam(u"enablebirza", QStringLiteral("Нет"));
        query.execQuery();
        query.close();
        query.clearSql();
        query.addSql(QStringLiteral("update BIRZA"));
        query.addSql(QStringLiteral("set ENABLEDBIRZA=:enablebirza"));
        query.addSql(QStringLiteral("where NAMEBIRZA=:birza"));
        query.setParam(u"enablebirza", QStringLiteral("Да"));
        query.setParam(u"birza", exchange);
        query.execQuery();
        query.close();
        transaction.commitRetaining();
    } catch (const fb::Error&) {
        query.close();
        try {
            // Takes back the first update when the second one fails.
            transaction.rollbackRetaining();
        } catch (const fb::Error&) {
            transaction.abandon(); // the next switch starts afresh
        }
        return Notice{InternalError, ErrorCaption, true};
    }
    return Notice{QStringLiteral("Биржа изменена"), QStringLiteral("Успех"), false};
}

} // namespace ostrelle
