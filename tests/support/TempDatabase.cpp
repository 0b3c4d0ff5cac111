/*
 * Gives each test a Firebird file of its own by copying a ready template, so the schema build is
 * not repeated for every test. TempDatabase::create asks the process-wide Templates object for the
 * file of the layout, copies it and connects m_admin; the Empty layout skips the templates and
 * creates a bare file. InstalledDatabase puts a connected TDM on such a file, and DatabaseTest
 * wraps that in a switch of BotPath. Setup runs from the file up to the installed module, and
 * teardown runs the other way round.
 */
#include "TempDatabase.h"

#include "database/accessors/PendingPrices.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"
#include "database/upkeep/BaseDatabase.h"
#include "database/upkeep/Schema.h"
#include "database/upkeep/SchemaSync.h"
#include "services/Globals.h"

#include <QtCore/qregularexpression.h>
#include <QtCore/qfile.h>
#include <QtCore/qstringlist.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include <unistd.h>

namespace testsupport {

namespace {

// Decodes the path bytes with the file name encoding of Qt, the counterpart of the
// QFile::encodeName used for the rename below.
QString fromPath(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// Only sets properties and opens nothing: connecting, or creating the file, is left to the caller.
// The test's own connection, the upgrade and the check after it share these settings, so they read
// text in the same character set and dialect.
void configureConnection(fb::Database& database, const QString& fileName)
{
    database.setDatabaseName(fileName);
    database.setUserName(QStringLiteral("SYSDBA"));
    database.setPassword(QStringLiteral("test"));
    database.setCharacterSet(QStringLiteral("UTF8"));
    database.setSqlDialect(3);
}

// Reads the system catalogue: a null system flag counts as 0, and views are left out because they
// have a view definition. The names are trimmed since the catalogue pads them with blanks, and
// sorted so that the list can be compared with fullSchemaTables() by plain equality.
QStringList userTables(fb::Database& database)
{
    fb::Transaction transaction(QStringLiteral("TempDatabaseTables"));
    transaction.setDefaultDatabase(&database);
    fb::Query query(QStringLiteral("TempDatabaseTables"));
    query.setTransaction(&transaction);
    query.setSql(QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                                "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null"));
    transaction.startTransaction();
    query.execQuery();
    QStringList names;
    for (; !query.eof(); query.next())
        names << query.asString(0);
    transaction.commit();
    names.sort();
    return names;
}

// Every table the whole schema holds.
QStringList fullSchemaTables()
{
    QStringList names;
    for (const schema::Table& table : schema::baseTables())
        names << table.name.toString();
    for (const schema::Table& table : schema::upgradeTables())
        names << table.name.toString();
    // Every exchange gets every suffix: two exchanges and three suffixes give six names.
    for (const QString& exchange : schema::exchangeNames())
        for (const schema::ExchangeTable& table : schema::exchangeTables())
            names << schema::exchangeTableName(exchange, table.suffix);
    // The database reports a table once, so a name listed in two of the sources would make the
    // comparison in makeFull() fail.
    names.removeDuplicates();
    names.sort();
    return names;
}

// The base and the full database, made by the program's own code and copied for each test. ctest runs every test
// in a process of its own, so the files are also kept beside the test program, under a name that changes with each
// build of it: the next process copies them instead of building the schema again.
class Templates
{
public:
    // The base is settled first even for Full, because makeFull() starts from a copy of m_base.
    // The lock is held through the whole build, so a second caller waits for a finished file. When
    // a build throws, the member stays empty and the next call tries again.
    QString file(TempDatabase::Layout layout)
    {
        std::lock_guard lock(m_mutex);
        if (m_base.isEmpty())
            m_base = shared(QStringLiteral("base.fdb"), [this] {
                const QString base = fromPath(m_dir.path() / "base.fdb");
                basedb::createBaseDatabase(base);
                return base;
            });
        if (layout == TempDatabase::Layout::Base)
            return m_base;
        if (m_full.isEmpty())
            m_full = shared(QStringLiteral("full.fdb"), [this] { return makeFull(); });
        return m_full;
    }

private:
    // The kept copy of a template, made with `make` when no process has kept one yet.
    template <typename Make>
    static QString shared(const QString& name, Make make)
    {
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        const auto stamp = std::filesystem::last_write_time(program, error).time_since_epoch().count();
        // One check covers both calls: when the link cannot be read the path is empty, and asking
        // for its write time fails too. The template is then made for this process alone.
        if (error)
            return make();
        const std::filesystem::path folder = program.parent_path() / ".db-templates";
        // An error here is not looked at: without the folder the copy below fails, and the process
        // goes on with the file it made itself.
        std::filesystem::create_directories(folder, error);
        // With a stamp of 1700 the base template is kept as "1700-base.fdb".
        const QString kept = fromPath(folder / (std::to_string(stamp) + "-" + name.toStdString()));
        if (QFile::exists(kept))
            return kept;
        const QString made = make();
        // Copied under a name of this process and renamed, so no other process ever sees half a file.
        const QString partial = kept + QStringLiteral(".") + QString::number(::getpid());
        if (!QFile::copy(made, partial))
            return made;
        // On POSIX std::rename replaces an existing target, which QFile::rename refuses to do. Two
        // processes that built the same template at once therefore both succeed, and the later
        // file takes the place of the earlier one.
        if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(kept).constData()) != 0) {
            QFile::remove(partial);
            return made;
        }
        return kept;
    }

    // Called from file() with the lock held and m_base already set. It upgrades a copy of the base
    // through a data module of its own, then compares the resulting tables with the expected list
    // before the file is handed out.
    QString makeFull()
    {
        const QString full = fromPath(m_dir.path() / "full.fdb");
        if (!QFile::copy(m_base, full))
            throw std::runtime_error("TempDatabase: cannot copy the base database");

        // The upgrade logs its new exchanges: into a folder of its own, not into the running test's log.
        struct BotPathSwap
        {
            // The member initialiser reads the old value before the constructor body sets the new
            // one. The destructor puts it back even when the upgrade throws.
            QString old = BotPath.get();
            explicit BotPathSwap(const QString& folder) { BotPath.set(folder); }
            ~BotPathSwap() { BotPath.set(old); }
        } swap(fromPath(m_dir.path()) + u'/');
        {
            // The inner scope ends the data module before the check opens the same file.
            TDM dm;
            configureConnection(dm.DBASELOCAL_BD, full);
            dm.InitDMTransactions();
            dm.DBASELOCAL_BD.connect();
            SyncAllBirza(dm);
            SyncAllTable(dm);
            dm.DBASELOCAL_BD.disconnect();
        }

        // A new connection sees only what the upgrade has committed. The comparison is exact, so
        // an extra table fails it just as a missing one does.
        fb::Database check(QStringLiteral("TempDatabaseCheck"));
        configureConnection(check, full);
        check.connect();
        const QStringList tables = userTables(check);
        check.disconnect();
        if (tables != fullSchemaTables()) {
            // QFile::copy does not overwrite, so a file left here would stop the next attempt at
            // its first step.
            QFile::remove(full);
            throw std::runtime_error("TempDatabase: the upgrade did not build the whole schema, only " +
                                     tables.join(u',').toStdString());
        }
        return full;
    }

    std::mutex m_mutex;
    TempDir m_dir;
    QString m_base;
    QString m_full;
};

// Made on first use and kept until the process ends, because the paths it returns may lie in its
// m_dir.
Templates& templates()
{
    static Templates instance;
    return instance;
}

} // namespace

// Only this form sets m_ownDir, so only here does the database file go with the object.
TempDatabase::TempDatabase(Layout layout) : m_ownDir(std::make_unique<TempDir>())
{
    m_fileName = fromPath(m_ownDir->path() / "TRADEBD.FDB");
    create(layout);
}

// m_ownDir stays null, so the file is left to the owner of the folder. "/tmp/x" and "/tmp/x/" both
// give "/tmp/x/TRADEBD.FDB".
TempDatabase::TempDatabase(const QString& folder, Layout layout)
{
    m_fileName =
        folder.endsWith(u'/') ? folder + QStringLiteral("TRADEBD.FDB") : folder + QStringLiteral("/TRADEBD.FDB");
    create(layout);
}

// The connection is closed before the members go, and with them the folder that holds the file.
TempDatabase::~TempDatabase()
{
    m_admin.disconnect();
}

void TempDatabase::create(Layout layout)
{
    configure(m_admin);
    if (layout == Layout::Empty) {
        m_admin.createDatabase(8192, QStringLiteral("WIN1251"));
        return;
    }
    // QFile::copy fails when the target exists, so a second database in the same folder throws
    // instead of replacing the first.
    if (!QFile::copy(templates().file(layout), m_fileName))
        throw std::runtime_error("TempDatabase: cannot copy the template to " + m_fileName.toStdString());
    // The copy takes over the permissions of the template; the owner must be able to write the
    // file before the engine opens it.
    QFile::setPermissions(m_fileName, QFile::ReadOwner | QFile::WriteOwner);
    m_admin.connect();
}

void TempDatabase::configure(fb::Database& database) const
{
    configureConnection(database, m_fileName);
}

void TempDatabase::execute(const QString& sql)
{
    // Looks at the first word only, in any case: "  drop table X" runs the hook, "create table X"
    // does not.
    static const QRegularExpression schemaStatement(QStringLiteral("^\\s*(DROP|ALTER|RECREATE)\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);
    if (beforeSchemaChange && schemaStatement.match(sql).hasMatch())
        beforeSchemaChange();
    m_admin.executeImmediate(sql);
}

// queryRows() ends its transaction before it returns, so nothing is open on the connection when it
// is closed.
QStringList queryRowsOfFile(const QString& file, const QString& sql, const QString& connection)
{
    fb::Database other(connection);
    configureConnection(other, file);
    other.connect();
    QStringList rows = queryRows(other, sql);
    other.disconnect();
    return rows;
}

// Empty fields keep their place: the fields 1, "" and x give "1||x".
QStringList queryRows(fb::Database& database, const QString& sql, const QString& param)
{
    fb::Transaction transaction(QStringLiteral("TempDatabaseRows"));
    transaction.setDefaultDatabase(&database);
    fb::Query query(QStringLiteral("TempDatabaseRows"));
    query.setTransaction(&transaction);
    query.setSql(sql);
    // An empty but non-null string is still bound; only a null one means that the statement has no
    // parameter.
    if (!param.isNull())
        query.setParam(u"p", param);
    transaction.startTransaction();
    query.execQuery();
    QStringList result;
    for (; !query.eof(); query.next()) {
        QStringList fields;
        for (int i = 0; i < query.fieldCount(); ++i)
            fields << query.asString(i);
        result << fields.join(u'|');
    }
    transaction.commit();
    return result;
}

// Reads the current row once and never steps on, so a select that can give several rows needs an
// "order by" for a settled answer.
QString TempDatabase::scalar(const QString& sql)
{
    fb::Transaction transaction(QStringLiteral("TempDatabaseScalar"));
    transaction.setDefaultDatabase(&m_admin);
    fb::Query query(QStringLiteral("TempDatabaseScalar"));
    query.setTransaction(&transaction);
    query.setParamCheck(false);
    query.setSql(sql);
    transaction.startTransaction();
    query.execQuery();
    const QString value = query.asString(0);
    transaction.commit();
    return value;
}

QStringList TempDatabase::tableNames()
{
    return userTables(m_admin);
}

// An empty column list is taken as the sign of an unknown table name.
QString TempDatabase::tableDdl(QStringView name)
{
    const std::vector<schema::Column> columns = schema::tableColumns(name);
    if (columns.empty())
        throw std::invalid_argument("TempDatabase: no table " + name.toString().toStdString());
    return schema::createTableLines(name, columns).join(QStringLiteral("\r\n"));
}

void TempDatabase::createTables(std::initializer_list<QStringView> names)
{
    for (QStringView name : names) {
        // The list is read again for each name, so a name given twice is created once and skipped
        // the second time. The match is case-sensitive.
        if (tableNames().contains(name.toString()))
            continue;
        const std::vector<schema::Column> columns = schema::tableColumns(name);
        const bool needsDomain = std::any_of(columns.begin(), columns.end(), [](const schema::Column& column) {
            return column.type == schema::ColumnType::Boolean;
        });
        // The domain must exist before the table that uses it. After the first such table the
        // count is "1", so it is not created twice.
        if (needsDomain &&
            scalar(QStringLiteral("select count(*) from RDB$FIELDS where RDB$FIELD_NAME = 'T_BOOLEAN'")) ==
                QStringLiteral("0"))
            execute(schema::domainLines().join(QStringLiteral("\r\n")));
        execute(tableDdl(name));
    }
}

} // namespace testsupport

DatabaseTest::DatabaseTest() : DatabaseTest(testsupport::TempDatabase::Layout::Full) {}

namespace testsupport {

// The module is installed only once it is connected, so code that asks for it never meets a
// half-prepared one.
InstalledDatabase::InstalledDatabase(const QString& folder, TempDatabase::Layout layout)
{
    m_database = std::make_unique<TempDatabase>(folder, layout);
    m_dm = std::make_unique<TDM>();
    m_database->configure(m_dm->DBASELOCAL_BD);
    m_dm->InitDMTransactions();
    m_dm->DBASELOCAL_BD.connect();
    setDataModule(m_dm.get());
    m_database->beforeSchemaChange = [this] { m_dm->DBASELOCAL_BD.releaseStatements(); };
}

InstalledDatabase::~InstalledDatabase()
{
    // Prices a refresh left for the history mover belong to this database.
    pendingprices::clear();
    // The hook uses m_dm through this object, so it is dropped before the module goes. The module
    // is uninstalled before it is destroyed, and destroyed before the database object it was set
    // up from.
    m_database->beforeSchemaChange = nullptr;
    setDataModule(nullptr);
    m_dm.reset();
    m_database.reset();
}

} // namespace testsupport

// The old path is saved by the initialiser, before the body changes it. BotPath already names the
// test folder while the data module is made and connected.
DatabaseTest::DatabaseTest(testsupport::TempDatabase::Layout layout) : m_oldBotPath(BotPath.get())
{
    BotPath.set(folder());
    m_installed = std::make_unique<testsupport::InstalledDatabase>(folder(), layout);
}

// The explicit reset matters: left to the member destructors, the data module would go only after
// BotPath had its old value back.
DatabaseTest::~DatabaseTest()
{
    m_installed.reset();
    BotPath.set(m_oldBotPath);
}
