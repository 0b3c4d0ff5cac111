/*
 * Runs InternetConnected() against scripted echoes and checks what it leaves in the global flags,
 * the logs and the recorded UI calls. The fixture installs an echo factory whose echoes take their
 * results from one shared script, which also records sends, address and wait. Tests queue the
 * unanswered or failed results first; once the queue is empty an echo counts as answered, and that
 * ends the check's repeats. Ten unanswered echoes in a row make a series offline, which is where
 * most of the queued numbers come from.
 */
#include "services/http/InternetCheck.h"
#include "HttpTestFixture.h"
#include "RecordingUiBridge.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/http/Waits.h"

#include <deque>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using http::EchoReply;
using http::EchoResult;
using http::FailureKind;

// The echoes' answers in order (answered once the script runs out), and what the check asked.
class EchoScript
{
public:
    void add(int count, EchoResult result)
    {
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < count; ++i)
            m_results.push_back(result);
    }
    // The send is counted and its wait stored before the queue is looked at, so echoes beyond the
    // script are counted as well: 25 queued results can give 26 sends. The answered fallback keeps
    // a repeating check from running on without end.
    EchoResult next(std::chrono::milliseconds wait)
    {
        std::lock_guard lock(m_mutex);
        ++m_sends;
        m_lastWait = wait;
        if (m_results.empty())
            return {EchoReply::Answered, FailureKind::None, {}};
        EchoResult result = m_results.front();
        m_results.pop_front();
        return result;
    }
    // Called by the factory, so this counts echo objects and not sends; one object can send many
    // times.
    void madeFor(const QString& address)
    {
        std::lock_guard lock(m_mutex);
        ++m_echoes;
        m_address = address;
    }
    int sends() const
    {
        std::lock_guard lock(m_mutex);
        return m_sends;
    }
    int echoes() const
    {
        std::lock_guard lock(m_mutex);
        return m_echoes;
    }
    QString address() const
    {
        std::lock_guard lock(m_mutex);
        return m_address;
    }
    std::chrono::milliseconds lastWait() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastWait;
    }

private:
    // Mutable so that the const getters can lock it too.
    mutable std::mutex m_mutex;
    std::deque<EchoResult> m_results;
    int m_sends = 0;
    int m_echoes = 0;
    QString m_address;
    std::chrono::milliseconds m_lastWait{0};
};

// Keeps no state of its own: the check owns and destroys the echo, while the script stays in the
// fixture, where the test can still read it afterwards. The script has to outlive the echo.
class ScriptedEcho final : public http::Echo
{
public:
    explicit ScriptedEcho(EchoScript& script) : m_script(script) {}
    EchoResult send(std::chrono::milliseconds wait) override { return m_script.next(wait); }

private:
    EchoScript& m_script;
};

const EchoResult NoReply{EchoReply::NotAnswered, FailureKind::None, {}};

bool pumpOn(const QString&)
{
    return true;
}

class InternetCheck : public HttpTest
{
protected:
    InternetCheck()
    {
        // Captures this, so the factory is valid only as long as the fixture; the base class
        // destructor removes it.
        http::setEchoFactory([this](const QString& address) {
            m_script.madeFor(address);
            return std::make_unique<ScriptedEcho>(m_script);
        });
        // HomeForm is global. Starting from false means that a test which finds true has seen the
        // check set it.
        HomeForm.InetConnected = false;
        HomeForm.OnlineStatus = false;
    }
    ~InternetCheck() override
    {
        HomeForm.InetConnected = false;
        HomeForm.OnlineStatus = false;
    }

    void switchOn() { setConf(u"core", u"checkinternet", u"true"); }

    EchoScript m_script;
    RecordingUiBridge m_ui;
};

TEST_F(InternetCheck, SwitchedOffSendsNothingAndChangesNothing)
{
    // Both flags start as true to show the difference: even when switched off, the check clears
    // RequestError, but it leaves the connection state alone.
    HomeForm.InetConnected = true;
    RequestError = true;
    for (const char16_t* value : {u"", u"false"}) {
        // In the first pass the key is not written at all, so a missing setting and "false" both
        // count as off.
        if (*value)
            setConf(u"core", u"checkinternet", value);
        InternetConnected();
        EXPECT_EQ(m_script.echoes(), 0);
        EXPECT_FALSE(RequestError);
        EXPECT_TRUE(HomeForm.InetConnected);
        EXPECT_FALSE(HomeForm.OnlineStatus);
    }
}

TEST_F(InternetCheck, AReplyAfterNineUnansweredEchoesIsOnline)
{
    switchOn();
    setConf(u"core", u"checkinternetTime", u"350");
    // Nine is one short of an offline series: the tenth echo finds the script empty and is
    // answered. Hence ten sends from a single echo object and nothing in the log.
    m_script.add(9, NoReply);
    RequestErrorPump = true;
    InternetConnected();
    EXPECT_EQ(m_script.sends(), 10);
    EXPECT_EQ(m_script.echoes(), 1);
    EXPECT_EQ(m_script.lastWait(), 350ms);
    EXPECT_EQ(m_script.address(), http::DefaultEchoAddress.toString());
    EXPECT_TRUE(HomeForm.InetConnected);
    EXPECT_TRUE(HomeForm.OnlineStatus);
    EXPECT_FALSE(RequestError);
    EXPECT_FALSE(RequestErrorPump);
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(InternetCheck, OfflineWhileRunningWaitsAndLooksAgainUntilTheInternetIsBack)
{
    switchOn();
    setConf(u"core", u"checkinternetHost", u"192.0.2.53");
    // With the pump strategy on, the offline line goes into the pump log as well, once for each
    // offline series.
    http::setPumpEnabledHook(pumpOn);
    m_script.add(25, NoReply); // two offline series, then a reply in the third
    InternetConnected();
    // 10 + 10 unanswered echoes make two offline series, the third takes the remaining 5, and its
    // sixth echo is answered: 26 sends.
    EXPECT_EQ(m_script.sends(), 26);
    EXPECT_EQ(m_script.address(), QStringLiteral("192.0.2.53"));
    EXPECT_TRUE(HomeForm.InetConnected);
    EXPECT_TRUE(HomeForm.OnlineStatus);
    const QString line = QStringLiteral("ОШИБКА! Отсутствует интернет подключение, ждем 10 сек...");
    EXPECT_EQ(logCount(line), 2);
    EXPECT_EQ(pumpLogLines().filter(line).size(), 2);
    EXPECT_FALSE(GetConfValue(u"monitoring", u"LastCheck", u"").isEmpty()) << "the heartbeat";
    EXPECT_EQ(m_ui.count(QStringLiteral("askYesNo")), 0);
}

TEST_F(InternetCheck, OfflineAtStartUpMarksTheStepAndAsksAgain)
{
    switchOn();
    // The visible start-up window makes the check ask the user instead of waiting. The queued yes
    // leads to a second series, which the emptied script answers.
    m_ui.setStartupWindowVisible(true);
    m_ui.setStartupStepLabel(QStringLiteral("Проверка интернет подключения ..."));
    m_ui.queueAnswer(true);
    m_script.add(10, NoReply);
    InternetConnected();
    EXPECT_TRUE(HomeForm.InetConnected);
    const QStringList expected{
        QStringLiteral("setStartStepStatus|ERR|Проверка интернет подключения ...|1"),
        QStringLiteral(
            "askYesNo|Отстуствует подключение|Проверьте подключение к интернету\r\rВыполнить повторную проверку?"),
    };
    // The whole list is compared, so the order counts and an additional UI call would fail the
    // test.
    EXPECT_EQ(m_ui.calls(), expected);
    EXPECT_EQ(logCount(QStringLiteral("ОШИБКА! Отсутствует интернет подключение...")), 1);
    EXPECT_TRUE(pumpLogLines().isEmpty()) << "no pump log while the pump strategy is off";
}

TEST_F(InternetCheck, NoToTheStartUpQuestionEndsTheProgram)
{
    // The threadsafe style runs the test binary anew for the child process instead of going on
    // from a bare fork, which matters once other threads exist. The set-up stands inside the
    // statement, so the exit ends only that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            switchOn();
            m_ui.setStartupWindowVisible(true);
            m_script.add(10, NoReply);
            InternetConnected();
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(InternetCheck, AnEchoErrorIsReportedByClassAfterAPause)
{
    struct Case
    {
        EchoResult result;
        QString line;
    };
    // The failure kind picks the wording: Socket gives the class name and the message, SocketDns
    // adds the hint about the DNS server, and Other is logged as an unknown error with the
    // procedure's name.
    const Case cases[] = {
        {{EchoReply::Failed, FailureKind::Socket, QStringLiteral("connect: Network is unreachable")},
         QStringLiteral("EIdSocketError: connect: Network is unreachable")},
        {{EchoReply::Failed, FailureKind::SocketDns, QStringLiteral("ping: x: Name or service not known")},
         QStringLiteral(
             "EIdSocketError: ping: x: Name or service not known. API сервер недоступен, проверьте DNS сервер")},
        {{EchoReply::Failed, FailureKind::Other, QStringLiteral("ping could not be started")},
         QStringLiteral("НЕИЗВЕСТНАЯ ОШИБКА! процедура InternetConnected: ping could not be started")},
    };
    switchOn();
    // The third wait is the pause after an echo error; the other two stay at zero so that the time
    // measured below comes from it alone.
    http::setWaits({0ms, 0ms, 30ms});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The log grows from case to case, so the new line is found by comparing with the count
        // before the call.
        const qsizetype linesBefore = logLines().size();
        HomeForm.InetConnected = true;
        // Two unanswered echoes come first, so the error hits a series already under way and must
        // end it there.
        m_script.add(2, NoReply);
        m_script.add(1, c.result);
        const auto start = std::chrono::steady_clock::now();
        InternetConnected();
        // The pause's own clock may end it a fraction of a millisecond short of 30 ms; no pause at all takes ~0.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 25ms) << "a lasting error must not loop without a pause";
        EXPECT_TRUE(RequestError);
        EXPECT_TRUE(RequestErrorPump);
        EXPECT_EQ(RequestErrorText.get(), c.result.message);
        EXPECT_EQ(RequestErrorTextPump.get(), c.result.message);
        EXPECT_TRUE(HomeForm.InetConnected) << "an echo error leaves the state as it was";
        const QStringList lines = logLines();
        ASSERT_EQ(lines.size(), linesBefore + 1);
        EXPECT_EQ(lines.last(), c.line);
    }
}

TEST_F(InternetCheck, AnEchoErrorDuringAReCheckIsLoggedAndCheckedAgainAtOnce)
{
    switchOn();
    m_script.add(10, NoReply);
    m_script.add(1, {EchoReply::Failed, FailureKind::Socket, QStringLiteral("sendmsg: No buffer space")});
    InternetConnected();
    // Ten unanswered echoes, one failed in the re-check and one answered in the check after it
    // make 12. Since the last check succeeds, RequestError ends up clear although two lines about
    // the error were logged.
    EXPECT_EQ(m_script.sends(), 12);
    EXPECT_TRUE(HomeForm.InetConnected);
    EXPECT_FALSE(RequestError);
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("ОШИБКА! Отсутствует интернет подключение, ждем 10 сек..."));
    EXPECT_EQ(lines[1], QStringLiteral("EIdSocketError: sendmsg: No buffer space"));
    EXPECT_EQ(lines[2], QStringLiteral("ОШИБКА! Отправка повторного запроса. Ответ сервера: sendmsg: No buffer space"));
}

TEST_F(InternetCheck, AWaitThatIsNoNumberIsAnError)
{
    switchOn();
    // The wait is read before the first echo goes out, so a text that is no number ends the check
    // with no sends and is reported as an unknown error.
    setConf(u"core", u"checkinternetTime", u"fast");
    InternetConnected();
    EXPECT_EQ(m_script.sends(), 0);
    EXPECT_TRUE(RequestError);
    EXPECT_EQ(logCount(QStringLiteral("НЕИЗВЕСТНАЯ ОШИБКА! процедура InternetConnected: ")), 1);
}

} // namespace
