/*
 * Brings the process-wide state that the HTTP tests touch into a known condition and gives them
 * short ways to the settings, the day logs and proxy.list. The constructor sets waits, trusted CA,
 * program folder, clock and error flags; the destructor takes the hooks and overrides back, so
 * that nothing leaks into the next test of the same process.
 */
#include "HttpTestFixture.h"

#include "LogAssert.h"
#include "TestCertificate.h"
#include "core/Clock.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/Client.h"
#include "services/http/InternetCheck.h"
#include "services/http/Waits.h"

#include <filesystem>
#include <fstream>
#include <iterator>

HttpTest::HttpTest()
{
    http::setWaits({std::chrono::milliseconds(0), std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    http::setExtraCaFile(QString::fromStdString(testsupport::TestCertificate::instance().caFile()));
    BotPath.set(folder());
    core::clock::setLocalForTest({2026, 3, 5, 7, 8, 9, 0});
    RequestError = false;
    RequestErrorText.set({});
    RequestErrorURL.set({});
    RequestErrorPump = false;
    RequestErrorTextPump.set({});
}

HttpTest::~HttpTest()
{
    http::setWaits({});
    http::setExtraCaFile({});
    // A factory set by a derived fixture captures that fixture, so it must not stay behind after
    // it.
    http::setEchoFactory({});
    http::setPumpEnabledHook(nullptr);
    core::clock::resetForTest();
    BotPath.set(QString());
}

void HttpTest::setConf(QStringView section, QStringView key, QStringView value)
{
    SetConfValue(section, key, value);
}

QStringList HttpTest::logLines() const
{
    return testsupport::dayLogTexts(testsupport::DayLog::Main);
}

QStringList HttpTest::pumpLogLines() const
{
    return testsupport::dayLogTexts(testsupport::DayLog::Pump);
}

int HttpTest::logCount(const QString& text) const
{
    int count = 0;
    for (const QString& line : logLines())
        count += line.contains(text) ? 1 : 0;
    return count;
}

void HttpTest::writeProxyList(const QByteArray& bytes)
{
    // Binary mode keeps CR LF as given, which the byte-for-byte comparisons of the list rely on.
    std::ofstream out(m_dir.path() / "proxy.list", std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), bytes.size());
}

QByteArray HttpTest::readProxyList() const
{
    // A missing file reads as empty too; proxyListExists() tells the two apart.
    std::ifstream in(m_dir.path() / "proxy.list", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return QByteArray::fromStdString(bytes);
}

bool HttpTest::proxyListExists() const
{
    return std::filesystem::exists(m_dir.path() / "proxy.list");
}
