#pragma once
// A program folder in a temp folder with TRADEBD.FDB holding only the named program tables, filled by the given
// statements, and a data module installed and connected to it: the set-up the database benchmarks share.

#include "TempDatabase.h"
#include "TempDir.h"
#include "database/DataModule.h"
#include "services/ProgramFolder.h"

#include <QtCore/qfile.h>
#include <QtCore/qregularexpression.h>
#include <QtCore/qstringlist.h>

#include "Brief.h"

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
        runStatements(statements);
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

    // Puts this database back in place after another benchmark's set its own.
    void install()
    {
        services::setProgramFolderOverride(m_folder);
        setDataModule(m_dm.get());
    }

    QString folder() const { return m_folder; }
    TDM& dm() { return *m_dm; }
    testsupport::TempDatabase& temp() { return *m_database; }

private:
    // Row statements in a row run as blocks of a few dozen, one commit each: a commit per row makes the set-up, which
    // is not measured, a chain of synchronous writes. A block's text stays under the engine's 64 KB.
    void runStatements(const QStringList& statements)
    {
        static const QRegularExpression row(QStringLiteral("^\\s*(INSERT|UPDATE|DELETE)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
        constexpr qsizetype BlockText = 20000;
        QString block;
        const auto runBlock = [&] {
            if (!block.isEmpty())
                m_database->execute(QStringLiteral("EXECUTE BLOCK AS BEGIN\n") + block + QStringLiteral("END"));
            block.clear();
        };
        for (const QString& statement : statements) {
            if (!row.match(statement).hasMatch()) {
                runBlock();
                m_database->execute(statement);
                continue;
            }
            if (!block.isEmpty() && block.size() + statement.size() > BlockText)
                runBlock();
            QString line = statement.trimmed();
            if (line.endsWith(u';'))
                line.chop(1);
            block += line + QStringLiteral(";\n");
        }
        runBlock();
    }

    testsupport::TempDir m_dir;
    QString m_folder;
    std::unique_ptr<testsupport::TempDatabase> m_database;
    std::unique_ptr<TDM> m_dm;
};

namespace korvexbench {

// The last database handed out in a brief run, kept for the next benchmark that asks for the same.
struct KeptDatabase
{
    QString key;
    std::shared_ptr<BenchDatabase> database;
};

inline KeptDatabase& keptDatabase()
{
    static KeptDatabase kept;
    return kept;
}

// A database as BenchDatabase sets it up, fresh for each benchmark that measures. A brief run hands the one set up
// last to the next benchmark that asks for the same tables and rows: the set-up is the bulk of its time, and its
// figures mean nothing anyway.
inline std::shared_ptr<BenchDatabase> benchDatabase(std::initializer_list<QStringView> tables,
                                                    const QStringList& statements)
{
    if (!brief())
        return std::make_shared<BenchDatabase>(tables, statements);
    QString key;
    for (QStringView table : tables)
        key += table.toString() + u'\n';
    key += u'\x1f' + statements.join(u'\x1f');
    KeptDatabase& kept = keptDatabase();
    if (kept.database && kept.key == key) {
        kept.database->install();
        return kept.database;
    }
    kept.database.reset(); // one database at a time: each installs itself as the program's
    kept.database = std::make_shared<BenchDatabase>(tables, statements);
    kept.key = key;
    return kept.database;
}

// Lets the kept database go; before the engine shuts down.
inline void releaseKeptDatabase()
{
    keptDatabase() = {};
}

// The whole of DatabaseBenchMain.cpp's main: the engine's environment, the benchmarks asked for, the engine's end.
int runDatabaseBenchmarks(int argc, char** argv);

} // namespace korvexbench
