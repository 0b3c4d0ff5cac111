// Windows opened from the modal settings window, offscreen: each child comes up over its owner, is the active window
// and takes the keys, although its owner is modal; once closed, the owner takes the keys again.

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>

#include "Screenshot.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "settings/SettingUnitState.h"
#include "ui/history/FormBuyOrder.h"
#include "ui/history/FormMyBalanceSettings.h"
#include "ui/main/CurrentPriceFormEdit.h"
#include "ui/main/FormBinanceKomissiyaBNB.h"
#include "ui/settings/SettingUnit.h"

namespace {

using testsupport::S;

// Accepts null, as there may be no active window at the moment a failure message is built.
std::string name(const QWidget* widget)
{
    return widget ? widget->objectName().toStdString() : std::string("none");
}

// Counts the key presses that reach a widget of one window (a blocked window never sees them).
class KeyCounter : public QObject
{
public:
    // Installed on the application, so it sees the events of every widget; the window given here
    // picks out the ones to count.
    explicit KeyCounter(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~KeyCounter() override { qApp->removeEventFilter(this); }
    int presses() const { return m_presses; }

protected:
    // Returns false so that the key still travels on to its widget. A key the widget ignores is
    // offered to its parents as well, so one press may be counted several times; the tests
    // therefore ask for more than zero and not for exactly one.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == m_window)
                ++m_presses;
        return false;
    }

private:
    QWidget* m_window;
    int m_presses = 0;
};

// Builds the settings window and the three windows it can open, all owned by one home window, as
// separate companions handed to it by pointer.
class ChildWindows : public DatabaseTest
{
protected:
    ChildWindows()
    {
        ActiveBirzaName.set(S(u"BINANCE"));
        m_home.resize(900, 600);
        m_home.show();
        m_settings.setCompanions({.columns = &m_columns, .balanceSettings = &m_balanceSettings, .bnbFee = &m_fee});
    }
    ~ChildWindows() override
    {
        // The companions are withdrawn first, so the settings window holds no pointers to them
        // while they are hidden and destroyed.
        m_settings.setCompanions({});
        for (QWidget* w : {static_cast<QWidget*>(&m_fee), static_cast<QWidget*>(&m_columns),
                           static_cast<QWidget*>(&m_balanceSettings), static_cast<QWidget*>(&m_settings)})
            w->hide();
        ActiveBirzaName.set({});
    }

    // Runs `body` while the settings window is open modally, as the main window opens it.
    void whileSettingsOpen(const std::function<void()>& body)
    {
        // Queued before the window opens, so it runs from the event loop that open(true) turns. A
        // failed ASSERT inside the body leaves only the body; hide() still follows and lets
        // open(true) return.
        QTimer::singleShot(0, &m_settings, [&] {
            body();
            m_settings.hide();
        });
        m_settings.open(true);
    }

    // Must stay the first of these widgets: it is the parent of the ones below, and being
    // destroyed last it finds no children left to delete. They are members, so it must never
    // delete them.
    QWidget m_home;
    TSettingUnit m_settings{&m_home};
    TFormBuyOrder m_history;
    TFormBinanceKomissiyaBNB m_fee{m_history, &m_home};
    TFormCurrentPriceFormEdit m_columns{&m_home};
    TFormMyBalanceSettings m_balanceSettings{&m_home};
};

// The settings window is opened anew for each child, so every case starts with it active and
// modal.
TEST_F(ChildWindows, EachChildOfTheModalSettingsWindowIsActiveOverItAndTakesKeys)
{
    struct Case
    {
        const char* name;
        std::function<void(TSettingUnit&)> open;
        QWidget* child;
    };
    const Case cases[] = {
        {"fee in BNB",
         [](TSettingUnit& s) {
             // Unticked first, so the click always ticks the box, whatever state it was loaded
             // with; ticking is what opens the fee window.
             s.chkboxBINANCEFeeBNB->setChecked(false);
             s.chkboxBINANCEFeeBNB->click();
         },
         &m_fee},
        {"columns", [](TSettingUnit& s) { s.btnCurrentPriceSetting->click(); }, &m_columns},
        {"balance settings", [](TSettingUnit& s) { s.Button3->click(); }, &m_balanceSettings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        whileSettingsOpen([&] {
            // Waits until the owner is really active; otherwise its own late activation could be
            // mistaken for a fault of the child.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&m_settings));
            c.open(m_settings);
            ASSERT_TRUE(c.child->isVisible());
            // The activation arrives as a window-system event: waited for, not taken from the transient rule.
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == c.child; }))
                << "active: " << name(QApplication::activeWindow());
            EXPECT_EQ(QGuiApplication::focusWindow(), c.child->windowHandle());
            ASSERT_NE(c.child->windowHandle(), nullptr);
            EXPECT_EQ(c.child->windowHandle()->transientParent(), m_settings.windowHandle())
                << "kept above the settings window";
            EXPECT_NE(c.child->windowModality(), Qt::NonModal);

            KeyCounter keys(c.child);
            // Sent to the window and not to a widget, so the key passes through Qt's check for
            // windows blocked by a modal one. A key sent straight to a widget would skip that
            // check.
            QTest::keyClick(c.child->windowHandle(), Qt::Key_Tab);
            EXPECT_GT(keys.presses(), 0) << "the child takes no key";
            EXPECT_TRUE(uitest::screenshot(*c.child, S(u"OverSettings_") + c.child->objectName()));

            c.child->close();
            // The modality and the link to the settings window last for one opening only; the same
            // window object can be opened later from elsewhere.
            EXPECT_EQ(c.child->windowModality(), Qt::NonModal) << "plain again for whoever opens it next";
            EXPECT_NE(c.child->windowHandle()->transientParent(), m_settings.windowHandle());
            // A second counter for the owner: the first one counts the child's window only.
            KeyCounter ownerKeys(&m_settings);
            QTest::keyClick(m_settings.windowHandle(), Qt::Key_Tab);
            EXPECT_GT(ownerKeys.presses(), 0) << "the settings window takes keys again";
        });
    }
}

} // namespace
