#pragma once
// A fresh embedded database for one test: TRADEBD.FDB in a temp folder of its own (or in a given folder), default
// character set WIN1251, page size 8192, reached through the fixture's own connection (SYSDBA, UTF8, dialect 3).
// By default it holds the program's whole schema, made by the program's own code: the base database brought up to
// date by SyncAllBirza and SyncAllTable. The base and the full layout are built once per test process and copied
// for each test. Main thread of a test only.

#include "ProgramFolderFixture.h"
#include "RecordingUiBridge.h"
#include "TempDir.h"
#include "database/DataModule.h"
#include "database/fb/Database.h"

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace testsupport {

// Rows of a statement run in a transaction of its own on `database`, the fields of a row joined by "|"; a non-null
// `param` is bound to ":p".
QStringList queryRows(fb::Database& database, const QString& sql, const QString& param = {});

// The same on a database file through a connection of its own (named `connection`), closed again before returning.
QStringList queryRowsOfFile(const QString& file, const QString& sql, const QString& connection);

class TempDatabase
{
public:
    enum class Layout {
        Full,  // the whole schema, with the five exchanges in BIRZA ("Нет") and their tables
        Base,  // the base database an installation starts with
        Empty, // no table at all
    };

    explicit TempDatabase(Layout layout = Layout::Full);
    // TRADEBD.FDB in `folder` (a trailing "/" is optional); the folder must exist.
    explicit TempDatabase(const QString& folder, Layout layout = Layout::Full);
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    QString fileName() const { return m_fileName; }
    // The fixture's own connection, for setting up and checking rows.
    fb::Database& admin() { return m_admin; }

    // Runs one statement in a transaction of its own and commits it; throws fb::Error. A schema statement first
    // runs `beforeSchemaChange` (the data module's prepared statements would keep a dropped table waiting).
    void execute(const QString& sql);
    std::function<void()> beforeSchemaChange;
    // The first field of the first row of a select, as text ("" for Null or no row).
    QString scalar(const QString& sql);
    // Makes sure the named program tables exist: a missing one is created with every column the program gives it
    // (the domain T_BOOLEAN first when a column needs it); one that exists is left as it is.
    void createTables(std::initializer_list<QStringView> names);
    // The CREATE TABLE statement of a program table with all its columns; throws std::invalid_argument for a name
    // the program does not know.
    static QString tableDdl(QStringView name);
    // The user tables of the database, sorted.
    QStringList tableNames();

    // Sets a connection up like the program's local one, pointed at this file.
    void configure(fb::Database& database) const;

private:
    void create(Layout layout);

    std::unique_ptr<TempDir> m_ownDir;
    QString m_fileName;
    fb::Database m_admin{QStringLiteral("TempDatabase")};
};

// TRADEBD.FDB in a folder with a data module bound and connected to it and installed as the program's one; the
// module is uninstalled at the end. For fixtures that need the database beside another program folder base.
class InstalledDatabase
{
public:
    InstalledDatabase(const QString& folder, TempDatabase::Layout layout = TempDatabase::Layout::Full);
    ~InstalledDatabase();
    InstalledDatabase(const InstalledDatabase&) = delete;
    InstalledDatabase& operator=(const InstalledDatabase&) = delete;

    TempDatabase& database() { return *m_database; }
    TDM& dm() { return *m_dm; }

private:
    std::unique_ptr<TempDatabase> m_database;
    std::unique_ptr<TDM> m_dm;
};

} // namespace testsupport

// A program folder holding TRADEBD.FDB (the whole schema unless a layout is given), a recording window bridge, and a
// data module installed, bound and connected to that file.
class DatabaseTest : public ProgramFolderTest
{
protected:
    DatabaseTest();
    explicit DatabaseTest(testsupport::TempDatabase::Layout layout);
    ~DatabaseTest() override;

    testsupport::TempDatabase& database() { return m_installed->database(); }
    TDM& dm() { return m_installed->dm(); }

    RecordingUiBridge m_ui;

private:
    QString m_oldBotPath;
    std::unique_ptr<testsupport::InstalledDatabase> m_installed;
};
