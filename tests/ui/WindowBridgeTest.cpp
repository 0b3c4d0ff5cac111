/*
 * Checks how calls made on a worker thread reach the user interface through WindowBridge, and how
 * its boxes behave. The test body is the GUI thread: it starts a worker that calls the bridge,
 * then turns the event loop with QTest::qWaitFor so that a box can open and be answered. A box
 * blocks the code that opened it, so a short repeating timer, firing inside the box's own loop,
 * finds the active modal widget and presses, closes or inspects it. Where a test joins the worker
 * without turning the loop first, the join itself proves that the call did not need the GUI
 * thread.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "TempDir.h"
#include "database/fb/Transaction.h"
#include "services/Globals.h"
#include "services/views/MainStatus.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "ui/main/CheckBoxMessageDialog.h"
#include "ui/main/HomeForm.h"
#include "ui/main/WindowBridge.h"
#include "ui/main/WindowRegistry.h"
#include "ui/startup/ProgressBarForm.h"

namespace {

// Presses `button` on each box of the bridge as soon as it shows, counting the boxes (runs inside their loops).
class BoxPresser
{
public:
    explicit BoxPresser(QMessageBox::StandardButton button)
    {
        // A repeating timer, because the presser is usually built before the box exists: ticks
        // that find no box do nothing, and one presser can answer several boxes in a row.
        m_timer.setInterval(5);
        // The timer belongs to the GUI thread, so whichever event loop runs there delivers the
        // tick, including the nested loop of a modal box. The lambda keeps `this`, and the
        // connection ends with m_timer, which is a member, so a tick cannot reach a destroyed
        // presser.
        QObject::connect(&m_timer, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !m_pressing)
                return;
            // The hook runs before the count goes up, so inside it shown() still gives the number
            // of boxes pressed earlier, and the box is still the active modal widget.
            if (m_beforePress)
                m_beforePress();
            // Count and text are recorded before the click, because the click ends the box's loop
            // and the box may be gone afterwards.
            ++m_shown;
            m_lastText = box->text();
            box->button(button)->click();
        });
        m_timer.start();
    }
    void setPressing(bool pressing) { m_pressing = pressing; }
    // Runs while the box shows, just before the button is pressed (inside the box's own loop).
    void setBeforePress(std::function<void()> f) { m_beforePress = std::move(f); }
    // Changes only on the GUI thread while events are being processed, so a test that has not
    // turned the loop since the box was asked for reads the old count.
    int shown() const { return m_shown; }
    QString lastText() const { return m_lastText; }

private:
    QTimer m_timer;
    bool m_pressing = true;
    std::function<void()> m_beforePress;
    int m_shown = 0;
    QString m_lastText;
};

// Hands back a copy of the global status texts, so checks on the result are not affected by later
// writes to the model.
MainStatusTexts statusNow()
{
    return MainStatus.get();
}

} // namespace

TEST(WindowRegistry, CreatesTheWindowsPresentInTheProgramOrderAndInstallsTheBridge)
{
    {
        // The inner scope ends the registry's life before the last two checks, which look at what
        // its destruction leaves behind.
        WindowRegistry windows;
        // The whole list is compared, order included, so adding, removing or moving a window in
        // the registry needs the same change here.
        EXPECT_EQ(windows.createdOrder(), (QStringList{QStringLiteral("THomeForm"),
                                                       QStringLiteral("TSettingUnit"),
                                                       QStringLiteral("TDM"),
                                                       QStringLiteral("TFormBuyOrder"),
                                                       QStringLiteral("TFormSeveralPair"),
                                                       QStringLiteral("TFormFAQStatus"),
                                                       QStringLiteral("TFormProgressBar"),
                                                       QStringLiteral("TFormMyBalance"),
                                                       QStringLiteral("TFormViewBalance"),
                                                       QStringLiteral("TFormAbout"),
                                                       QStringLiteral("TFormWebFAQ"),
                                                       QStringLiteral("TFormCurrentPriceValPair"),
                                                       QStringLiteral("TFormCurrentPriceFormEdit"),
                                                       QStringLiteral("TFormManualStopLossAdd"),
                                                       QStringLiteral("TFormManualEditSellOrder"),
                                                       QStringLiteral("TFormCriticalError"),
                                                       QStringLiteral("TFormOrderBuyChart"),
                                                       QStringLiteral("TFormExcel"),
                                                       QStringLiteral("TFormManualOrderSell"),
                                                       QStringLiteral("TFormManualEditStopLoss"),
                                                       QStringLiteral("TFormMyBalanceSettings"),
                                                       QStringLiteral("TFormMyBalanceChart"),
                                                       QStringLiteral("TFormAutoBuyBNB"),
                                                       QStringLiteral("TFormBinanceKomissiyaBNB"),
                                                       QStringLiteral("TFormOrdersMinimal"),
                                                       QStringLiteral("TFormShortOrdersNotBuy"),
                                                       QStringLiteral("TFormManualDisableActiveShort"),
                                                       QStringLiteral("TFormSaveLoadSeveralPair"),
                                                       QStringLiteral("TFormTechAnaliz"),
                                                       QStringLiteral("TFormShortEmulation"),
                                                       QStringLiteral("TFormShortRachetEmulation"),
                                                       QStringLiteral("TFormEditValPairFly"),
                                                       QStringLiteral("TFormMyTemplate"),
                                                       QStringLiteral("TFormEmulationTrailingAndStopLoss"),
                                                       QStringLiteral("TFormPumpSettingsNotification"),
                                                       QStringLiteral("TFormPumpOrder"),
                                                       QStringLiteral("TFormPumpNow"),
                                                       QStringLiteral("TFormAddDepoShort"),
                                                       QStringLiteral("TFormAddDepoShortRandomSetka"),
                                                       QStringLiteral("TFormActiveBirza"),
                                                       QStringLiteral("TFormPumpSettings"),
                                                       QStringLiteral("TFormPumpSettingsBlackList")}));
        EXPECT_EQ(&uiBridge(), static_cast<UiBridge*>(&windows.bridge()));
        // A click on a pair of the current-price window reaches the running-pair editor.
        EXPECT_TRUE(currentPriceWindowHooks().openFlyEditor);
    }
    // uiBridge() returns a reference at this point too, but to an object of another type. The cast
    // giving null shows that the global no longer leads to the registry's destroyed bridge.
    EXPECT_EQ(dynamic_cast<WindowBridge*>(&uiBridge()), nullptr);
    // The hook has to be emptied along with the windows, or a later click in the price window
    // would call into a registry that is gone.
    EXPECT_FALSE(currentPriceWindowHooks().openFlyEditor);
}

TEST(WindowBridge, AWorkersBoxWaitsForOk)
{
    THomeForm home;
    WindowBridge bridge(home);
    BoxPresser presser(QMessageBox::Ok);
    std::atomic<bool> returned{false};
    // Starts as true so that the test also fails when no box shows: only the hook, run while the
    // box is open, can turn it to false.
    std::atomic<bool> returnedWhileShown{true};
    presser.setBeforePress([&] { returnedWhileShown = returned.load(); });
    std::thread worker([&] {
        bridge.messageBox(QStringLiteral("текст"), QStringLiteral("Ошибка"), UiBridge::Icon::Error);
        returned = true;
    });
    // Turning the event loop here is what lets the box open and the presser answer it. Joining
    // straight away would block the GUI thread while the worker waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 5000));
    worker.join();
    EXPECT_EQ(presser.shown(), 1);
    EXPECT_FALSE(returnedWhileShown);
    EXPECT_EQ(presser.lastText(), QStringLiteral("текст"));
}

// A box stays over the window that raised it (the pair window's "Добавить пару"), whether it was asked on the GUI
// thread or by a worker, instead of bringing the main window to the front; also when the main window took the keys
// since the user's click (a wait window came and went), and the window that asked is in front once the box closes.
TEST(WindowBridge, ABoxStaysOverTheWindowTheUserWorksIn)
{
    THomeForm home;
    WindowBridge bridge(home);
    home.show();
    QWidget pairWindow;
    pairWindow.setObjectName(QStringLiteral("TFormSeveralPair"));
    pairWindow.show();

    // Written by the hook and read by the checks, both on the GUI thread, so it needs no lock even
    // when a worker asked for the box.
    QWidget* owner = nullptr;
    BoxPresser presser(QMessageBox::Ok);
    // The parent has to be read while the box is open, since no modal widget is left once the
    // button is pressed.
    presser.setBeforePress([&] {
        QWidget* box = QApplication::activeModalWidget();
        owner = box ? box->parentWidget() : nullptr;
    });
    const struct
    {
        const char* name;
        bool fromWorker;
        bool mainActiveSince;
    } cases[] = {{"asked on the GUI thread", false, false},
                 {"asked by a worker", true, false},
                 {"the main window active since the click", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first makes the pair window active and clicks in it, so that the last click of
        // the user belongs to that window whatever the case before left in front.
        pairWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &pairWindow; }));
        QTest::mouseClick(&pairWindow, Qt::LeftButton);
        // Here the active window and the last clicked window differ: the main window is active,
        // yet the box must still belong to the pair window. Choosing the owner by activeWindow()
        // alone would pass the first two cases and fail this one.
        if (c.mainActiveSince) {
            home.activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &home; }));
        }
        // Cleared for each case, so that an owner seen in an earlier case cannot make a later one
        // pass when its box never showed.
        owner = nullptr;
        if (c.fromWorker) {
            std::atomic<bool> returned{false};
            std::thread worker([&] {
                bridge.messageBox(QStringLiteral("Пара добавлена"), QStringLiteral("Успех"), UiBridge::Icon::Information);
                returned = true;
            });
            EXPECT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 5000));
            worker.join();
        } else {
            // On the GUI thread the call runs the box's loop itself and returns once the presser
            // has clicked, so there is no worker and no wait around it.
            bridge.messageBox(QStringLiteral("Пара добавлена"), QStringLiteral("Успех"), UiBridge::Icon::Information);
        }
        EXPECT_EQ(owner, &pairWindow);
        // Window activation arrives through events and may lag behind the closing of the box, so
        // it is waited for and not checked once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &pairWindow; }));
    }
}

TEST(WindowBridge, UnderATransactionLockABoxReturnsAtOnceAndShowsLater)
{
    THomeForm home;
    WindowBridge bridge(home);
    BoxPresser presser(QMessageBox::Ok);
    fb::Transaction transaction(QStringLiteral("TestTransaction"));
    std::thread worker([&] {
        // Held across the messageBox call. If the call waited for an answer here, a GUI thread
        // that wanted the same transaction could never give it, so the bridge must queue the box
        // and return.
        fb::Transaction::Lock lock(transaction);
        bridge.messageBox(QStringLiteral("под блокировкой"), QStringLiteral("Ошибка"), UiBridge::Icon::Error);
    });
    worker.join(); // returned without the GUI thread
    // No event has been processed since the worker started, so the box can only be waiting in the
    // queue. The next wait turns the loop, which opens it and lets the presser count it.
    EXPECT_EQ(presser.shown(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return presser.shown() == 1; }, 5000));
    EXPECT_EQ(presser.lastText(), QStringLiteral("под блокировкой"));
}

TEST(WindowBridge, AWorkersQuestionGetsTheAnswerOfTheGuiThread)
{
    THomeForm home;
    WindowBridge bridge(home);
    const std::pair<QMessageBox::StandardButton, UiBridge::Answer> cases[] = {
        {QMessageBox::Yes, UiBridge::Answer::Yes},
        {QMessageBox::No, UiBridge::Answer::No},
        {QMessageBox::Abort, UiBridge::Answer::Abort},
    };
    // The presser is local to the loop body, so its timer stops before the next case starts one
    // for another button.
    for (const auto& [button, expected] : cases) {
        SCOPED_TRACE(int(expected));
        BoxPresser presser(button);
        // Stands for "no answer yet" and must differ from the number of each expected answer,
        // because the wait below ends as soon as the value changes.
        std::atomic<int> answer{-1};
        std::thread worker([&] {
            answer = int(bridge.buttonBox(QStringLiteral("Откуда скачивать?"), QStringLiteral("Выбор сервера"),
                                          UiBridge::Icon::Information, UiBridge::Buttons::YesNoAbort));
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.load() != -1; }, 5000));
        worker.join();
        EXPECT_EQ(answer.load(), int(expected));
    }
    // The same path with a bool result: stored in an int, true becomes 1 and false 0, which leaves
    // -1 free to mean that the worker has not returned.
    BoxPresser yes(QMessageBox::Yes);
    std::atomic<int> asked{-1};
    std::thread worker(
        [&] { asked = bridge.askYesNo(QStringLiteral("?"), QStringLiteral("Уточнение"), UiBridge::Icon::Question); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.load() != -1; }, 5000));
    worker.join();
    EXPECT_EQ(asked.load(), 1);
}

// The end of the program runs on the GUI thread, possibly from inside a box a worker asked for, and waits for that
// worker: once the end has begun the worker stops waiting for the answer (No), the open box closes, and no box opens.
TEST(WindowBridge, OnceTheEndBeginsAWaitingWorkerGoesOnAndNoBoxOpens)
{
    // ExitRequested is global and would keep boxes from opening in later tests. Resetting it in a
    // destructor also covers an early way out, and being declared first this object is destroyed
    // last, after the bridge and the form.
    struct EndReset
    {
        ~EndReset() { ExitRequested = false; }
    } reset;
    THomeForm home;
    WindowBridge bridge(home);
    std::atomic<int> asked{-1};
    std::thread worker;
    bool workerWentOn = false;
    // Inside the worker's box, as the signal's end runs there: the end begins, then waits for the worker.
    QTimer inside;
    inside.setInterval(5);
    QObject::connect(&inside, &QTimer::timeout, [&] {
        // Waits until the worker's question is open. The second condition lets the body run once:
        // after it has set ExitRequested, later ticks return here.
        if (!qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) || ExitRequested.load())
            return;
        ExitRequested = true;
        // This wait runs inside the box's loop, with the box unanswered, so the worker can only go
        // on by noticing ExitRequested itself.
        workerWentOn = QTest::qWaitFor([&] { return asked.load() != -1; }, 5000);
        // A worker that did not go on: its box answered, so that the test fails instead of hanging.
        if (!workerWentOn)
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(QMessageBox::No)->click();
    });
    inside.start();
    worker = std::thread(
        [&] { asked = bridge.askYesNo(QStringLiteral("?"), QStringLiteral("Уточнение"), UiBridge::Icon::Question); });
    // Longer than the 5 seconds of the inner wait, so that a worker that is stuck gets the
    // fallback click before this outer wait gives up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked.load() != -1; }, 10000));
    worker.join();
    inside.stop();
    EXPECT_TRUE(workerWentOn);
    // 0 is askYesNo's false, that is No, although no button was pressed.
    EXPECT_EQ(asked.load(), 0);
    // The worker's return and the closing of the box are separate events, and the box may close
    // later, so the loop is turned until no modal widget is left.
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000))
        << "the box stayed open";

    // Nothing opens any more, on the GUI thread or for a worker.
    BoxPresser presser(QMessageBox::Yes);
    // ExitRequested is still true here. On the GUI thread an opened box would hold up this line
    // until the presser clicked it, and the count checked at the end would then no longer be 0.
    bridge.messageBox(QStringLiteral("текст"), QStringLiteral("Ошибка"), UiBridge::Icon::Error);
    EXPECT_FALSE(bridge.askYesNo(QStringLiteral("?"), QStringLiteral("Уточнение"), UiBridge::Icon::Question));
    // With no dialog to ask, the result must be the one a default-constructed CheckedAnswer holds.
    EXPECT_EQ(bridge
                  .checkBoxButtonBox(QStringLiteral("?"), QStringLiteral("Уточнение"), UiBridge::Icon::Question,
                                     {QStringLiteral("Да"), QStringLiteral("Нет")}, QStringLiteral("Не показывать"))
                  .answer,
              UiBridge::CheckedAnswer{}.answer);
    std::thread late(
        [&] { asked = bridge.askYesNo(QStringLiteral("?"), QStringLiteral("Уточнение"), UiBridge::Icon::Question); });
    // Joined without turning the event loop, so the late call has to return on its own and not by
    // way of the GUI thread.
    late.join();
    EXPECT_EQ(asked.load(), 0);
    EXPECT_EQ(presser.shown(), 0);
}

TEST(WindowBridge, AWorkersCheckBoxBoxAnswersTheButtonAndTheBoxState)
{
    THomeForm home;
    WindowBridge bridge(home);
    struct Case
    {
        UiBridge::Answer press; // Closed: the dialog is closed without a button
        bool untick;
        UiBridge::CheckedAnswer expected;
    };
    // The check box starts ticked. Yes leaves it so and gives {Yes, true}; No comes after a click
    // on the check box and gives {No, false}. Closing without a button gives {Closed, false} even
    // though the box was still ticked, so the tick counts only together with an answer.
    const Case cases[] = {
        {UiBridge::Answer::Yes, false, {UiBridge::Answer::Yes, true}},
        {UiBridge::Answer::No, true, {UiBridge::Answer::No, false}},
        {UiBridge::Answer::Abort, false, {UiBridge::Answer::Abort, true}},
        {UiBridge::Answer::Closed, false, {UiBridge::Answer::Closed, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.press));
        QStringList seen;
        QTimer presser;
        presser.setInterval(5);
        QObject::connect(&presser, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CheckBoxMessageDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before anything is pressed, so each case handles one dialog and adds its
            // texts to `seen` once.
            presser.stop();
            seen << dialog->windowTitle() << dialog->findChild<QLabel*>(QStringLiteral("Message"))->text();
            for (const UiBridge::Answer button :
                 {UiBridge::Answer::Yes, UiBridge::Answer::No, UiBridge::Answer::Abort})
                seen << dialog->button(button)->text();
            // Read before the click that may untick it, which is why the list expected at the end
            // says "ticked" in all cases, the No case included.
            seen << dialog->checkBox()->text() << (dialog->checkBox()->isChecked() ? u"ticked"_qs : u"unticked"_qs);
            if (c.untick)
                dialog->checkBox()->click();
            if (c.press == UiBridge::Answer::Closed)
                dialog->reject();
            else
                dialog->button(c.press)->click();
        });
        presser.start();
        std::atomic<bool> returned{false};
        // Needs no atomic: the worker writes it before setting `returned`, and the test reads it
        // after the join.
        UiBridge::CheckedAnswer answer;
        std::thread worker([&] {
            answer = bridge.checkBoxButtonBox(u"Откуда скачивать?"_qs, u"Выбор сервера"_qs,
                                              UiBridge::Icon::Information, {u"A"_qs, u"B"_qs, u"C"_qs},
                                              u"Автоматическое обновление"_qs);
            returned = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 5000));
        worker.join();
        EXPECT_EQ(answer.answer, c.expected.answer);
        EXPECT_EQ(answer.checked, c.expected.checked);
        // The order is that of the reads above: caption, message, the three labels in the order
        // Yes, No, Abort, then the check box's text and state. So labels A, B, C must land on Yes,
        // No and Abort.
        EXPECT_EQ(seen, (QStringList{u"Выбор сервера"_qs, u"Откуда скачивать?"_qs, u"A"_qs, u"B"_qs, u"C"_qs,
                                     u"Автоматическое обновление"_qs, u"ticked"_qs}));
    }
}

// Esc or the title bar's close on a question never answers "Да": "Нет" where the question is Yes or No, and no
// answer at all where it offers OK alone or three choices. The boxes show only their own buttons.
TEST(WindowBridge, EscOnAQuestionAnswersNoOrNothing)
{
    THomeForm home;
    WindowBridge bridge(home);
    using A = UiBridge::Answer;
    using B = UiBridge::Buttons;
    const QStringList yesNo{u"Да"_qs, u"Нет"_qs};
    const QStringList threeChoices{u"Да"_qs, u"Нет"_qs, u"Отмена"_qs};
    const QStringList scenarios{u"1"_qs, u"2"_qs, u"3"_qs};
    // What closing means depends on the button set and not on the labels: YesNo gives No, while
    // YesNoAbort and Ok give Closed. In the three-button question "Отмена" is a choice like the
    // others, so Esc must not be reported as if it had been pressed.
    const struct
    {
        const char* what;
        std::function<UiBridge::CheckedAnswer()> ask;
        int buttons; // shown to the user
        UiBridge::CheckedAnswer expected;
    } cases[] = {
        {"a Yes/No question",
         [&] {
             // The bool is turned into an answer, and `checked` keeps its default, so that all
             // cases can be compared in one form.
             return UiBridge::CheckedAnswer{
                 bridge.askYesNo(u"Продолжить?"_qs, u"Уточнение"_qs, UiBridge::Icon::Question) ? A::Yes : A::No};
         },
         2, {A::No, false}},
        {"Да/Нет in a button box",
         [&] {
             return UiBridge::CheckedAnswer{bridge.buttonBox(u"Оставить настройку валютных пар?"_qs, u"Обнуление"_qs,
                                                             UiBridge::Icon::Question, B::YesNo, yesNo)};
         },
         2, {A::No, false}},
        {"Да/Нет/Отмена",
         [&] {
             return UiBridge::CheckedAnswer{bridge.buttonBox(u"Оставить добавленные ранее валютные пары?"_qs,
                                                             u"Уточнение"_qs, UiBridge::Icon::Question, B::YesNoAbort,
                                                             threeChoices)};
         },
         3, {A::Closed, false}},
        {"a choice of three scenarios",
         [&] {
             return UiBridge::CheckedAnswer{bridge.buttonBox(u"Выберите сценарий"_qs, u"Выбор сценария докупки"_qs,
                                                             UiBridge::Icon::Question, B::YesNoAbort, scenarios)};
         },
         3, {A::Closed, false}},
        {"Да/Нет with a ticked check box",
         [&] {
             // Esc counts as a real No here, so the tick is reported with it: {No, true}. In the
             // case with three sources closing is no answer, and `checked` comes back false.
             return bridge.checkBoxButtonBox(u"Вы точно хотите закрыть Korvex?"_qs, u"Уточнение выхода"_qs,
                                             UiBridge::Icon::Question, yesNo, u"Не показывать больше это сообщение"_qs,
                                             {.height = 150, .checkTop = 100, .checked = true, .buttons = B::YesNo});
         },
         2, {A::No, true}},
        {"three sources with a check box",
         [&] {
             return bridge.checkBoxButtonBox(u"Откуда скачивать?"_qs, u"Выбор сервера"_qs,
                                             UiBridge::Icon::Information, scenarios, u"Автоматическое обновление"_qs);
         },
         3, {A::Closed, false}},
        {"a notice with OK and a check box",
         [&] {
             return bridge.checkBoxButtonBox(u"Пара добавлена"_qs, u"Информация"_qs, UiBridge::Icon::Information,
                                             {u"OK"_qs}, u"Не показывать больше это сообщение"_qs,
                                             {.height = 150, .checkTop = 100, .checked = false, .buttons = B::Ok});
         },
         1, {A::Closed, false}},
    };
    // Esc travels as a key event and the title bar's close as a close event, so all seven
    // questions are put once for each way, 14 runs in total.
    for (const bool escape : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (escape ? ", Esc" : ", the title bar's close"));
            // No box can produce this value, so a run in which nothing was shown fails the count
            // check.
            int shownButtons = -1;
            QTimer closer;
            closer.setInterval(5);
            QObject::connect(&closer, &QTimer::timeout, [&] {
                QWidget* box = QApplication::activeModalWidget();
                if (!box)
                    return;
                closer.stop();
                shownButtons = 0;
                // The search goes through nested children and also finds hidden buttons and the
                // check box, which is a QAbstractButton too. Counting visible ones without the
                // check box gives, for a Yes/No box with a tick, 2 and not 3.
                for (const QAbstractButton* button : box->findChildren<QAbstractButton*>())
                    if (button->isVisible() && !qobject_cast<const QCheckBox*>(button))
                        ++shownButtons;
                if (escape)
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    box->close();
            });
            closer.start();
            // Blocks in the box's loop until `closer` has closed the box, so shownButtons is set
            // by the time the checks run.
            const UiBridge::CheckedAnswer answer = c.ask();
            EXPECT_EQ(int(answer.answer), int(c.expected.answer));
            EXPECT_EQ(answer.checked, c.expected.checked);
            EXPECT_EQ(shownButtons, c.buttons);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the box closed";
        }
    }
}

// Enter answers a question "Да" unless its "Да" erases stored data or sends real orders: then "Нет" is the default.
TEST(WindowBridge, EnterAnswersNoWhereYesErasesDataOrTradesForReal)
{
    THomeForm home;
    WindowBridge bridge(home);
    using A = UiBridge::Answer;
    // All four rows use the same icon and buttons, and no argument marks a question as dangerous,
    // so the bridge has to pick the default from the text or the caption. Rewording such a
    // question in the program can therefore change what Enter does.
    const struct
    {
        const char* what;
        const char16_t* text;
        const char16_t* caption;
        A expected;
    } cases[] = {
        {"a plain question", u"Продолжить?", u"Уточнение", A::Yes},
        {"a deletion", u"Точно удалить настройку?", u"Вопрос", A::No},
        {"the balance history's \"Очистить историю\"",
         u"Все данные о изменении баланса будут стерты\r\rВы точно хотите стереть все данные?",
         u"Уточнение удаления из БД", A::No},
        {"leaving emulation", u"Перейти к реальной торговле? Ордера будут выставляться на бирже", u"Вопрос", A::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTimer enter;
        enter.setInterval(5);
        QObject::connect(&enter, &QTimer::timeout, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                // Stopped before the key goes out, so one start of the timer answers one box.
                enter.stop();
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        enter.start();
        EXPECT_EQ(int(bridge.buttonBox(QString::fromUtf16(c.text), QString::fromUtf16(c.caption),
                                       UiBridge::Icon::Question, UiBridge::Buttons::YesNo)),
                  int(c.expected));
        // The timer stopped itself at the first box, so without this second start nobody would
        // answer the next question and the call would not return.
        enter.start();
        // The same texts through the other entry point: for the deletion row the expected answer
        // is No, so askYesNo must return false.
        EXPECT_EQ(bridge.askYesNo(QString::fromUtf16(c.text), QString::fromUtf16(c.caption), UiBridge::Icon::Question),
                  c.expected == A::Yes);
    }
}

TEST(CheckBoxMessageDialog, TheCheckBoxLiesBelowTheButtonsOverTheWholeWidth)
{
    CheckBoxMessageDialog dialog(u"Откуда скачивать?"_qs, u"Выбор сервера"_qs, QMessageBox::Information,
                                 {u"Сайт"_qs, u"Облако 1"_qs, u"Облако 2"_qs}, u"Автоматическое обновление"_qs);
    // The dialog is shown without a loop of its own, so the test can read the geometry directly
    // while it is open.
    dialog.show();
    EXPECT_EQ(dialog.height(), 160);
    // The check box takes the rows from 100 to 129, which leaves 30 pixels of the height of 160
    // below it.
    EXPECT_EQ(dialog.checkBox()->geometry(), QRect(8, 100, dialog.width(), 30));
    for (const UiBridge::Answer button : {UiBridge::Answer::Yes, UiBridge::Answer::No, UiBridge::Answer::Abort}) {
        SCOPED_TRACE(int(button));
        // A button's own position is relative to its parent, which need not be the dialog, so its
        // corner is mapped to dialog coordinates before comparing.
        const QRect shown(dialog.button(button)->mapTo(&dialog, QPoint(0, 0)), dialog.button(button)->size());
        EXPECT_TRUE(dialog.rect().contains(shown));
        // QRect::bottom() is the last row inside the rectangle, top + height - 1: a button at 60
        // with a height of 30 ends at 89.
        EXPECT_LE(shown.bottom(), 100);
    }
}

TEST(WindowBridge, OtherCallsAreQueuedInOrderOrWriteTheModels)
{
    THomeForm home;
    // Created after `home`, its parent, and so destroyed first, when it removes itself from the
    // parent. In the other order `home` would try to delete an object that lives on the stack. It
    // also outlives the bridge it is registered with.
    TFormProgressBar progress(&home);
    WindowBridge bridge(home);
    bridge.registerProgressWindow(&progress);
    std::vector<UiBridge::PumpStatus> pumpCalls;
    bridge.registerPumpStatusView([&](const UiBridge::PumpStatus& status) { pumpCalls.push_back(status); });
    std::thread worker([&] {
        bridge.showProgress(QStringLiteral("Импорт"));
        bridge.setProgress(40);
        // Follows 40 to test order and range together: the gauge must end at 100, so the later
        // call wins and is held to the maximum.
        bridge.setProgress(140);
        bridge.setTimerCheckMonitoring(true);
        bridge.refreshPumpStatus({true, true, false});
        bridge.setStatusPanelText(2, QStringLiteral("Резервная копия создана"));
        // An index with no panel behind it must be ignored without harming the text just written
        // to panel 2.
        bridge.setStatusPanelText(9, QStringLiteral("нет такой панели"));
        bridge.setProgressBarNewVersion(2000, 500);
    });
    // The event loop has not been turned yet, so this join also shows that none of the calls above
    // waits for the GUI thread.
    worker.join();
    // The model writes are there at once; the window calls come with the next turn.
    EXPECT_EQ(statusNow().panels[2], QStringLiteral("Резервная копия создана"));
    EXPECT_EQ(statusNow().ProgressBarNewVersionPosition, 500);
    EXPECT_FALSE(progress.isVisible());
    // The pump status was sent after the progress and timer calls. As the queue keeps its order,
    // its arrival means that those have been carried out and can be checked without further
    // waiting.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pumpCalls.empty(); }, 5000));
    EXPECT_TRUE(progress.isVisible());
    EXPECT_EQ(progress.windowTitle(), QStringLiteral("Импорт"));
    EXPECT_EQ(progress.Gauge->value(), 100);
    EXPECT_TRUE(home.TimerCheckMonitoring->isActive());
    EXPECT_TRUE(pumpCalls.front().pumpExchange);
    // Until the start-up window registers, it answers as the silent bridge does.
    bridge.showStartupStep(QStringLiteral("Шаг 1"));
    EXPECT_FALSE(bridge.startupWindowVisible());
    EXPECT_TRUE(bridge.startupStepLabel().isEmpty());
    // Called on the GUI thread, it takes effect at once: the window is checked as hidden with no
    // turn of the loop in between.
    bridge.closeProgress();
    EXPECT_FALSE(progress.isVisible());
    // The status model is global, so it is put back to its defaults for the tests that follow.
    MainStatus.set(MainStatusTexts{});
}

TEST(WindowBridgeDeathTest, DamagedRecordQuestionUnderALockTheGuiWaitsForEndsWithStatusOne)
{
    // Runs the child as a fresh start of the test program instead of a plain fork, which would
    // carry over only the calling thread and could leave locks of other threads held.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::TempDir folder;
    // The worker holds the transaction lock and asks a question that only the GUI thread could
    // show, while the GUI thread is blocked on that same lock. Neither can move, so after the
    // wait, cut to 200 ms here, the bridge must end the process with status 1.
    EXPECT_EXIT(
        {
            BotPath.set(QString::fromStdString(folder.path().string()) + QStringLiteral("/"));
            THomeForm home;
            WindowBridge bridge(home);
            WindowBridge::setDamagedRecordWait(std::chrono::milliseconds(200));
            fb::Transaction transaction(QStringLiteral("TestTransaction"));
            std::atomic<bool> locked{false};
            std::thread worker([&] {
                fb::Transaction::Lock lock(transaction);
                // Set only once the lock is held, so when the loop below ends, the GUI thread's
                // own Lock is certain to block.
                locked = true;
                // Must not return here: if it did, the worker would release the lock, the GUI
                // thread would go on to the join, and the statement would finish without exiting,
                // which fails the test.
                bridge.damagedRecordQuestion(
                    QStringLiteral("Обнаружена поврежденная запись"), QStringLiteral("Уточнение"), [] {}, 1);
            });
            while (!locked)
                std::this_thread::yield();
            fb::Transaction::Lock guiLock(transaction); // the GUI thread waits for the worker's lock
            worker.join();
        },
        ::testing::ExitedWithCode(1), "");
}
