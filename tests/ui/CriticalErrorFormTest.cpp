// The critical-error window: its borderless fixed layout and texts, the countdown on its label, the end after the
// ninth step, a second trigger that changes nothing, the bridge opening it, and a screenshot.

#include <gtest/gtest.h>

#include "Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QTimer>

#include "ProgramFolderFixture.h"
#include "services/views/UiBridge.h"
#include "ui/main/WindowRegistry.h"
#include "ui/startup/CriticalErrorForm.h"

#include <vector>

namespace {

QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

using uitest::screenshot;

// The window is given a function to call at its end; here it only records the status, so the test
// process lives on. m_ends stands before m_form because that function writes to it and must not
// outlive it.
class CriticalErrorWindow : public ProgramFolderTest
{
protected:
    std::vector<int> m_ends;
    TFormCriticalError m_form{[this](int status) { m_ends.push_back(status); }};
};

// Pins the exact geometry, since the window has a fixed size and no frame to resize it by. The
// timer is set to one second but must not run before the window is shown.
TEST_F(CriticalErrorWindow, LaysOutTheFixedBorderlessWindow)
{
    EXPECT_EQ(m_form.objectName(), S(u"FormCriticalError"));
    EXPECT_EQ(m_form.windowTitle(), S(u"FormCriticalError"));
    EXPECT_EQ(m_form.size(), QSize(377, 119));
    EXPECT_TRUE(m_form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(m_form.Panel1->geometry(), QRect(0, 0, 377, 119));
    EXPECT_EQ(m_form.Label1->geometry(), QRect(86, 10, 287, 98)) << "right of the picture and the countdown";
    EXPECT_EQ(m_form.Label1->text(), S(u"ОЙ, произошла критическая ошибочка\r\nбот будет автоматически перезапущен\r\n"
                                       u"\r\nНе волнуйтесь, все данные сохранены"));
    EXPECT_EQ(m_form.Label1->alignment(), Qt::AlignCenter);
    EXPECT_EQ(m_form.Label1->font().pixelSize(), 16);
    EXPECT_EQ(m_form.lblTimer->geometry(), QRect(12, 80, 71, 30));
    EXPECT_EQ(m_form.lblTimer->text(), S(u"TIMER"));
    EXPECT_EQ(m_form.lblTimer->font().pixelSize(), 19);
    EXPECT_EQ(m_form.imgImg->geometry(), QRect(10, 7, 73, 77));
    EXPECT_FALSE(m_form.imgImg->pixmap().isNull());
    EXPECT_FALSE(m_form.TimerCriticalErr->isActive());
    EXPECT_EQ(m_form.TimerCriticalErr->interval(), 1000);
}

// The steps are called directly instead of waiting for the timer. The label goes from 00:09 to
// 00:06 after three steps and to 00:01 after eight; the ninth ends the countdown.
TEST_F(CriticalErrorWindow, ShowsTheCountdownAndEndsAfterTheNinthStep)
{
    m_form.FormShow();
    EXPECT_TRUE(m_form.isVisible());
    EXPECT_TRUE(m_form.TimerCriticalErr->isActive());
    EXPECT_EQ(m_form.lblTimer->text(), S(u"00:09"));
    for (int step = 0; step < 3; ++step)
        m_form.TimerCriticalErrTimer();
    EXPECT_EQ(m_form.lblTimer->text(), S(u"00:06"));
    EXPECT_TRUE(screenshot(m_form, S(u"CriticalErrorWindow")));

    m_form.FormShow(); // a second trigger while counting
    // A restart would show 00:09 again; the count must go on from where it was.
    EXPECT_EQ(m_form.lblTimer->text(), S(u"00:06"));
    for (int step = 0; step < 5; ++step)
        m_form.TimerCriticalErrTimer();
    EXPECT_EQ(m_form.lblTimer->text(), S(u"00:01"));
    EXPECT_TRUE(m_ends.empty());
    m_form.TimerCriticalErrTimer();
    // The end is reported exactly once, with status 1, and the timer is stopped so that no later
    // tick can report it again.
    EXPECT_EQ(m_ends, std::vector<int>{1});
    EXPECT_FALSE(m_form.TimerCriticalErr->isActive());
}

TEST_F(CriticalErrorWindow, TheBridgeOpensTheProgramsWindow)
{
    // Built before the bridge is used, as the window opened through the bridge is looked up in
    // this registry.
    WindowRegistry windows;
    uiBridge().showCriticalError();
    // Lets anything the bridge has queued run before the window is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(windows.criticalError().isVisible());
    EXPECT_EQ(windows.criticalError().lblTimer->text(), S(u"00:09"));
    // The window's own timer would end this process: it stops here.
    windows.criticalError().TimerCriticalErr->stop();
}

} // namespace
