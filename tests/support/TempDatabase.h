#pragma once
// A fresh embedded database for one test: TRADEBD.FDB in a temp folder of its own (or in a given folder), default
// character set WIN1251, page size 8192, created through the fixture's own connection (SYSDBA, UTF8, dialect 3).
// Tables come from a small built-in set of the program's tables until the schema code exists.

#include "ProgramFolderFixture.h"
#include "RecordingUiBridge.h"
#include "TempDir.h"
#include "database/fb/Database.h"
#include "services/DataModule.h"

#include <QtCore/qstring.h>

#include <initializer_list>
#include <memory>

namespace testsupport {

class TempDatabase
{
public:
    TempDatabase();
    // TRADEBD.FDB in `folder` (a trailing "/" is optional); the folder must exist.
    explicit TempDatabase(const QString& folder);
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    QString fileName() const { return m_fileName; }
    // The fixture's own connection, for setting up and checking rows.
    fb::Database& admin() { return m_admin; }

    // Runs one statement in a transaction of its own and commits it; throws fb::Error.
    void execute(const QString& sql);
    // The first field of the first row of a select, as text ("" for Null or no row).
    QString scalar(const QString& sql);
    // Creates program tables by name: VALUTNAYAPARA, PUMP_BLACKLIST, ORDERCREATE_HISTORY, LOGGING, OPENORDERS.
    void createTables(std::initializer_list<QStringView> names);
    static QString tableDdl(QStringView name);

    // Sets a connection up like the program's local one, pointed at this file.
    void configure(fb::Database& database) const;

private:
    void create();

    std::unique_ptr<TempDir> m_ownDir;
    QString m_fileName;
    fb::Database m_admin{QStringLiteral("TempDatabase")};
};

} // namespace testsupport

// A program folder holding TRADEBD.FDB, a recording window bridge, and a data module installed, bound and
// connected to that file. Each test creates the tables it needs (database().createTables).
class DatabaseTest : public ProgramFolderTest
{
protected:
    DatabaseTest();
    ~DatabaseTest() override;

    testsupport::TempDatabase& database() { return *m_database; }
    TDM& dm() { return *m_dm; }

    RecordingUiBridge m_ui;

private:
    QString m_oldBotPath;
    std::unique_ptr<testsupport::TempDatabase> m_database;
    std::unique_ptr<TDM> m_dm;
};
