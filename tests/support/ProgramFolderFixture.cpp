#include "ProgramFolderFixture.h"

#include "services/ProgramFolder.h"
#include "services/log/OnceLines.h"

#include <QtCore/qfile.h>

#include <fstream>
#include <iterator>

ProgramFolderTest::ProgramFolderTest()
{
    services::setProgramFolderOverride(folder());
    // A test is a working period of its own: nothing told once in an earlier test stays untold here.
    oncelines::beginPeriod();
}

ProgramFolderTest::~ProgramFolderTest()
{
    services::clearProgramFolderOverride();
}

QString ProgramFolderTest::folder() const
{
    return QFile::decodeName(QByteArray::fromStdString(m_dir.path().string())) + u'/';
}

QString ProgramFolderTest::confPath() const
{
    return folder() + QStringLiteral("conf.conf");
}

bool ProgramFolderTest::confExists() const
{
    return std::filesystem::exists(m_dir.path() / "conf.conf");
}

void ProgramFolderTest::writeConf(const QByteArray& cp1251Bytes)
{
    std::ofstream out(m_dir.path() / "conf.conf", std::ios::binary | std::ios::trunc);
    out.write(cp1251Bytes.constData(), cp1251Bytes.size());
    out.close();
    ASSERT_TRUE(out) << "cannot write " << m_dir.file("conf.conf");
    std::filesystem::permissions(m_dir.path() / "conf.conf", std::filesystem::perms(0600));
}

QByteArray ProgramFolderTest::readConf() const
{
    std::ifstream in(m_dir.path() / "conf.conf", std::ios::binary);
    if (!in)
        return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return QByteArray::fromStdString(bytes);
}
