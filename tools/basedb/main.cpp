// basedb <path>: creates the base database at <path>. Refuses an existing file; exits non-zero with a message on
// any failure, leaving no half-made file behind.

#include "database/DatabaseError.h"
#include "database/fb/Environment.h"
#include "database/upkeep/BaseDatabase.h"

#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>

#include <cstdio>
#include <exception>

int main(int argc, char* argv[])
{
    fb::prepareEnvironment(); // before any database call
    if (argc != 2) {
        std::fprintf(stderr, "usage: basedb <path of the new database file>\n");
        return 2;
    }
    const QString path = QFile::decodeName(argv[1]);
    if (QFileInfo::exists(path)) {
        std::fprintf(stderr, "basedb: %s exists already; not overwritten\n", argv[1]);
        return 1;
    }
    int status = 0;
    try {
        basedb::createBaseDatabase(path);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "basedb: cannot create %s: %s\n", argv[1],
                     databaseErrorText(error).trimmed().toLocal8Bit().constData());
        status = 1;
    }
    fb::shutdownEngine();
    return status;
}
