#include "ui/QtAudioOutput.h"
#include "services/notifications/AudioNotification.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qprocess.h>
#include <QtCore/qtemporarydir.h>
#include <QtTest/qtest.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

// A PulseAudio server of the test's own: a null sink behind a native socket in a temp runtime folder, with its own
// HOME, reached by this process through PULSE_SERVER. A test peer installed by ./test.sh only; stopped by its pid.
class PulseServer
{
public:
    PulseServer()
    {
        const QString runtime = m_dir.filePath(QStringLiteral("run"));
        const QString home = m_dir.filePath(QStringLiteral("home"));
        QDir().mkpath(runtime);
        QDir().mkpath(home);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("HOME"), home);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_socket = runtime + QStringLiteral("/pulse/native");
        m_process.start(QStringLiteral("pulseaudio"),
                        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                         QStringLiteral("--log-level=error"), QStringLiteral("-L"), QStringLiteral("module-null-sink"),
                         QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix auth-anonymous=1")});
        if (!m_process.waitForStarted(5000)) {
            m_whyNot = "pulseaudio did not start (install the test peers with ./test.sh)";
            return;
        }
        if (!QTest::qWaitFor([this] { return QFile::exists(m_socket); }, 10000))
            m_whyNot = "pulseaudio did not open its socket";
    }
    ~PulseServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    const std::string& whyNot() const { return m_whyNot; }
    QString address() const { return QStringLiteral("unix:") + m_socket; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_socket;
    std::string m_whyNot;
};

// 0.3 s of a 440 Hz tone: 8000 Hz, mono, 16-bit PCM.
QByteArray wavFile()
{
    const int rate = 8000;
    const int samples = rate * 3 / 10;
    QByteArray data;
    for (int i = 0; i < samples; ++i) {
        const auto value = static_cast<qint16>(8000 * std::sin(2 * M_PI * 440 * i / rate));
        data.append(static_cast<char>(value & 0xff)).append(static_cast<char>((value >> 8) & 0xff));
    }
    const auto le32 = [](quint32 v) {
        QByteArray b;
        for (int i = 0; i < 4; ++i)
            b.append(static_cast<char>((v >> (8 * i)) & 0xff));
        return b;
    };
    const auto le16 = [&](quint16 v) { return le32(v).left(2); };
    return QByteArray("RIFF") + le32(36 + data.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
           le32(rate * 2) + le16(2) + le16(16) + "data" + le32(data.size()) + data;
}

// About 0.8 s of silence: 30 MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz, mono) whose side information and main
// data are all zero.
QByteArray mp3File()
{
    QByteArray frame(417, '\0');
    frame[0] = static_cast<char>(0xff);
    frame[1] = static_cast<char>(0xfb);
    frame[2] = static_cast<char>(0x90);
    frame[3] = static_cast<char>(0xc0);
    return frame.repeated(30);
}

// Qt's media devices keep the first sound server they met for the process: the suite runs one process per test
// (tests/CMakeLists.txt). The server a test named is not left to the tests after it all the same.
class QtAudio : public ::testing::Test
{
protected:
    QtAudio() : m_pulseServer(qgetenv("PULSE_SERVER")), m_hadPulseServer(qEnvironmentVariableIsSet("PULSE_SERVER")) {}
    ~QtAudio() override
    {
        if (m_hadPulseServer)
            qputenv("PULSE_SERVER", m_pulseServer);
        else
            qunsetenv("PULSE_SERVER");
        setAudioOutput(nullptr);
        AudioReady = false;
        SettingUnitAudio.PanelAudioVisible = true;
        SettingUnitAudio.lblAudioErrorVisible = false;
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_files;

private:
    QByteArray m_pulseServer;
    bool m_hadPulseServer;
};

TEST_F(QtAudio, SoundsAskedForFromAWorkerPlayToTheirEnd)
{
    PulseServer server;
    if (!server.whyNot().empty())
        GTEST_SKIP() << server.whyNot();
    qputenv("PULSE_SERVER", server.address().toUtf8());

    QtAudioOutput output;
    setAudioOutput(&output);
    AudioNotificationInit();
    ASSERT_TRUE(AudioReady);
    EXPECT_TRUE(SettingUnitAudio.PanelAudioVisible);

    const QString wav = writeFile(QStringLiteral("tone.wav"), wavFile());
    const QString mp3 = writeFile(QStringLiteral("silence.mp3"), mp3File());
    int expected = 0;
    for (const QString& file : {wav, mp3}) {
        SCOPED_TRACE(file.toStdString());
        std::thread worker([&file] { PlayAudioNotification({}, true, file); });
        worker.join();
        ++expected;
        EXPECT_TRUE(QTest::qWaitFor([&] { return output.finishedCount() == expected; }, 15000))
            << "finished " << output.finishedCount();
    }
    EXPECT_GT(AudioNotificationLength(), 0);
}

TEST_F(QtAudio, WithoutASoundServerTheInitFailsCleanly)
{
    qputenv("PULSE_SERVER", QByteArray("unix:") + m_files.filePath(QStringLiteral("no-server")).toUtf8());
    QtAudioOutput output;
    setAudioOutput(&output);
    AudioNotificationInit();
    EXPECT_FALSE(AudioReady);
    EXPECT_FALSE(SettingUnitAudio.PanelAudioVisible);
    EXPECT_TRUE(SettingUnitAudio.lblAudioErrorVisible);
    PlayAudioNotification({}, true, writeFile(QStringLiteral("tone.wav"), wavFile()));
    QCoreApplication::processEvents();
    EXPECT_EQ(output.finishedCount(), 0);
}

} // namespace

namespace {

TEST_F(QtAudio, ASoundStillLoadingHasNotEnded)
{
    PulseServer server;
    if (!server.whyNot().empty())
        GTEST_SKIP() << server.whyNot();
    qputenv("PULSE_SERVER", server.address().toUtf8());

    QtAudioOutput output;
    setAudioOutput(&output);
    AudioNotificationInit();
    ASSERT_TRUE(AudioReady);
    EXPECT_TRUE(AudioNotificationEnded()) << "nothing played yet";

    PlayAudioNotification({}, true, writeFile(QStringLiteral("tone.wav"), wavFile()));
    // Both readings are 0 until the file has loaded; the preview must not count that as its end.
    EXPECT_FALSE(AudioNotificationEnded());
    EXPECT_TRUE(QTest::qWaitFor([] { return AudioNotificationEnded(); }, 15000));
    EXPECT_EQ(output.finishedCount(), 1);

    PlayAudioNotification({}, true, writeFile(QStringLiteral("tone2.wav"), wavFile()));
    StopAudioNotification();
    EXPECT_TRUE(AudioNotificationEnded());
}

} // namespace
