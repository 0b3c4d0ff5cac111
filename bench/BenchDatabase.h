#pragma once
// A program folder in a temp folder with TRADEBD.FDB holding only the named program tables, filled by the given
// statements, and a data module installed and connected to it: the set-up the database benchmarks share.

#include "TempDatabase.h"
#include "TempDir.h"
#include "database/DataModule.h"
#include "services/ProgramFolder.h"

#include <QtCore/qfile.h>
#include <QtCore/qstringlist.h>

#include <initializer_list>
#include <memory>

class BenchDatabase
{
public:
    BenchDatabase(std::initializer_list<QStringView> tables, const QStringList& statements)
    {
        m_folder = QFile::decodeName(QByteArray::fromStdString(m_dir.path().string())) + u'/';
        services::setProgramFolderOverride(m_folder);
        // An empty database, so that only the tables and indexes a benchmark asks for exist.
        m_database = std::make_unique<testsupport::TempDatabase>(m_folder, testsupport::TempDatabase::Layout::Empty);
        m_database->createTables(tables);
        for (const QString& statement : statements)
            m_database->execute(statement);
        m_dm = std::make_unique<TDM>();
        m_database->configure(m_dm->DBASELOCAL_BD);
        m_dm->InitDMTransactions();
        m_dm->DBASELOCAL_BD.connect();
        setDataModule(m_dm.get());
    }

    ~BenchDatabase()
    {
        setDataModule(nullptr);
        m_dm.reset();
        m_database.reset();
        services::clearProgramFolderOverride();
    }

    BenchDatabase(const BenchDatabase&) = delete;
    BenchDatabase& operator=(const BenchDatabase&) = delete;

    QString folder() const { return m_folder; }
    TDM& dm() { return *m_dm; }
    testsupport::TempDatabase& temp() { return *m_database; }

private:
    testsupport::TempDir m_dir;
    QString m_folder;
    std::unique_ptr<testsupport::TempDatabase> m_database;
    std::unique_ptr<TDM> m_dm;
};
