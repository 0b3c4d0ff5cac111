// The short's add-deposit window and its custom grid offscreen, opened from the pair editor as a user opens them:
// the options and the sizes, the grid's levels, and an addition against the fake exchange with its notice, its
// progress and its message; offline the command ends after the bounded checks with the controls unlocked.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "../trading/OrderCreateFixture.h"
#include "RecordingUiBridge.h"
#include "Screenshot.h"
#include "SilentEcho.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/InternetCheck.h"
#include "services/http/Waits.h"
#include "ui/OffGuiWork.h"
#include "settings/pairs/SeveralPairState.h"
#include "ui/positions/FormAddDepoShort.h"
#include "ui/settings/pairs/FormSeveralPair.h"
#include "ui/settings/pairs/SeveralPairWindows.h"

namespace {

using testsupport::S;

// Keeps the pair editor, the add-deposit window and its grid together over one seeded short, so a
// test can start from the editor's button. Recorded dialogs take their answers from a queue, which
// has to be filled before the click that asks.
class AddDepoShortWindows : public OrderCreateTest
{
protected:
    AddDepoShortWindows()
    {
        BotRunning = false;
        // The offline tests run through the repeated Internet checks; instant waits keep those
        // from taking real time.
        http::setInstantWaits(true);
        ActiveBirzaName.set(S(u"EXMO"));
        ::FormSeveralPair().with([](SeveralPairState& s) { s = {}; });
        // This is the free deposit the window offers, and also the most that the grid may be set
        // up for.
        ViewBalanceStore.setBalance(S(u"BTC"), S(u"1000"));
        // Makes the notice appear on an addition. Ticking its box stores false here, which is what
        // the addition test checks.
        conf(conf::section::core, conf::key::InfoShortReissued, u"true");
        // SHORTPROCENTDOWNKURS of 2 sets the step of the ladder: each new buy lies 2 percent below
        // the level before it.
        sql(S(u"update VALUTNAYAPARA set PROCENTSELL='1', SHORTKOEFFICIENT='2', SHORTPROCENTDOWNKURS='2', "
              u"SHORTPROFIT='1', SHORTCOUNTORDERS='5', SHORTDEPO='100'"));
        sql(S(u"update PRICEALLVALUTNAYAPARA set BUY='94', SELL='95'"));
        sql(S(
            u"insert into ORDERSSHORTCURRENT (IDSHORT, DATETIME, VALUTNAYAPARA, QUANTITY, PRICE, ORDERSELLS, ORDERID, "
            u"BIRZA) values ('7', '14.12.2026 10:00:00', 'LTC/BTC', '1', '100', '100', 'L1', 'EXMO')"));
        // The level already bought, 0.21052631 at 95, or about 20 BTC. The standard ladder
        // continues downwards from its price of 95.
        sql(S(u"insert into ORDERBUYSHORT (IDSHORT, ORDERID, DATETIME, DATETIMELOCAL, VALUTNAYAPARA, QUANTITY, PRICE, "
              u"ORDERSELLS, SELL, TYPEORDER, BIRZA) values ('7', 'F1', '14.12.2026 11:00:00', '14.12.2026 11:00:00', "
              u"'LTC/BTC', '0.21052631', '95', '20', 'Да', 'buy', 'EXMO')"));
        m_editor = std::make_unique<TFormSeveralPair>();
        m_editor->comboxValPara->addItem(Pair);
        m_editor->comboxValPara->setCurrentIndex(0);
        m_window.setPairEditor(m_editor.get());
        m_window.setHelpWindow([this](int topic) { m_help << topic; });
        // As the window registry wires them.
        SeveralPairWindowHooks hooks;
        // The editor does not know the window directly: it hands over a view and a position, and
        // the hook fills the window before showing it.
        hooks.showAddDepoShort = [this](const AddDepoShortView& view, QPoint topLeft) {
            m_window.applyView(view);
            m_window.move(topLeft);
            m_window.show();
        };
        hooks.closeAddDepoShort = [this] { m_window.close(); };
        hooks.closeAddDepoShortRandomSetka = [this] { m_grid.close(); };
        setSeveralPairWindowHooks(hooks);
    }
    ~AddDepoShortWindows() override
    {
        // The hooks capture this fixture, so they are cleared before its windows go; a later call
        // through them would reach destroyed objects.
        setSeveralPairWindowHooks({});
        m_grid.hide();
        m_window.hide();
        // The add-deposit window holds a plain pointer to the editor, so it is hidden before the
        // editor is destroyed.
        m_editor.reset();
        http::setEchoFactory({});
        http::setInstantWaits(false);
        ::FormSeveralPair().with([](SeveralPairState& s) { s = {}; });
        ViewBalanceStore.clear();
        ActiveBirzaName.set({});
        CountErrorAPI = 0;
        CountErrorAPIOrder = 0;
    }
    // Goes through the editor's own click handler and the show hook. The assertion inside needs a
    // void function and ends only this one, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void open()
    {
        m_editor->ViewDepoValPair(Pair, S(u"EXMO"), 0);
        m_editor->btnAddDepoShortClick();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    // Adds 120 to the deposit with the Internet check on and no echo answering; `meanwhile` runs at each echo, off
    // the window's thread. How many echoes went out.
    int addOffline(const std::function<void()>& meanwhile = {})
    {
        std::atomic<int> sends{0};
        SetConfValue(S(u"core"), S(u"checkinternet"), S(u"true"));
        // The factory captures the local counter and the callback by reference, so it is removed
        // again before this method returns.
        http::setEchoFactory([&](const QString&) {
            if (meanwhile)
                meanwhile();
            return std::make_unique<testsupport::SilentEcho>(sends);
        });
        m_window.edtDepo->setText(S(u"120"));
        // With the notice switched off, the single queued answer goes to the question that
        // remains.
        conf(conf::section::core, conf::key::InfoShortReissued, u"false");
        m_ui.queueAnswer(true);
        // The click returns once the command has ended, although events are still handled during
        // it. The lines below can therefore put the settings back and read the final count.
        m_window.btnAdd->click();
        http::setEchoFactory({});
        SetConfValue(S(u"core"), S(u"checkinternet"), S(u"false"));
        return sends.load();
    }
    // Narrows the requests the fake exchange received to buy orders, in the order they were sent.
    QStringList buys() const
    {
        QStringList found;
        for (const QString& s : sent())
            if (s.contains(u"|buy|"))
                found << s;
        return found;
    }

    RecordingUiBridge m_ui;
    std::unique_ptr<TFormSeveralPair> m_editor;
    TFormAddDepoShortRandomSetka m_grid;
    // Refers to the grid, so the grid has to be declared above it: members are built in order of
    // declaration and destroyed in reverse.
    TFormAddDepoShort m_window{m_grid};
    QList<int> m_help;
};

TEST_F(AddDepoShortWindows, OptionsAndSizes)
{
    ASSERT_NO_FATAL_FAILURE(open());
    TFormAddDepoShort& w = m_window;
    EXPECT_EQ(w.windowTitle(), S(u"Добавление депо к short"));
    EXPECT_EQ(w.ExistDepo, S(u"1000"));
    EXPECT_EQ(w.STVal2->text(), S(u"BTC"));
    EXPECT_EQ(w.lblOstatokDepo->text(), S(u"Свободное депо: 1000 BTC"));
    EXPECT_EQ(w.lblOstatokDepo->toolTip(), S(u"добавить 1000 BTC"));
    // The seeded buy is already filled, so it does not count as an order on the exchange.
    EXPECT_EQ(w.lblCountBuyOrders->text(), S(u"Кол-во ордеров \"buy\" на бирже: 0"));
    EXPECT_EQ(w.height(), 153);
    EXPECT_EQ(w.width(), 298);
    EXPECT_EQ(w.GBSettings->width(), 285);
    EXPECT_FALSE(w.PGShortExtended->isVisible());
    EXPECT_FALSE(w.lblProgress->isVisible());

    w.chkboxEnableShortExtended->click();
    // The window and its group box both grow by 296, from 298 to 594 and from 285 to 581, which
    // keeps the margin of 13 between them.
    EXPECT_EQ(w.width(), 594);
    EXPECT_EQ(w.GBSettings->width(), 581);
    EXPECT_TRUE(w.PGShortExtended->isVisible());
    EXPECT_TRUE(w.chkboxDepoOneLevel->isEnabled());
    EXPECT_FALSE(w.chkboxOneLevelPrice->isEnabled());
    // The options form a chain: the one-level deposit unlocks the one-level price, and that in
    // turn unlocks the price field.
    w.chkboxDepoOneLevel->click();
    EXPECT_TRUE(w.chkboxOneLevelPrice->isEnabled());
    EXPECT_TRUE(w.chkboxInfoSellOrder->isEnabled());
    w.chkboxOneLevelPrice->click();
    EXPECT_TRUE(w.edtOneLevelPrice->isEnabled());
    // The comma has to survive the filter, since it is accepted as a decimal separator.
    QTest::keyClicks(w.edtOneLevelPrice, S(u"9a3,5"));
    EXPECT_EQ(w.edtOneLevelPrice->text(), S(u"93,5")) << "the key filter drops letters";
    EXPECT_TRUE(uitest::screenshot(w, S(u"add_depo_short_custom")));

    // Unticking the custom option clears everything below it.
    w.chkboxEnableShortExtended->click();
    EXPECT_FALSE(w.chkboxDepoOneLevel->isChecked());
    EXPECT_FALSE(w.chkboxOneLevelPrice->isChecked());
    EXPECT_FALSE(w.chkboxOneLevelPrice->isEnabled());
    EXPECT_TRUE(w.edtOneLevelPrice->text().isEmpty());
    EXPECT_FALSE(w.edtOneLevelPrice->isEnabled());
    EXPECT_EQ(w.width(), 298);

    // The free deposit's label fills the deposit; help opens topic 6.
    w.lblOstatokDepoClick();
    EXPECT_EQ(w.edtDepo->text(), S(u"1000"));
    w.STInfoClick();
    EXPECT_EQ(m_help, QList<int>{6});

    // Closing drops the grid and the custom option.
    w.chkboxEnableShortExtended->click();
    m_grid.SLShortRandomSetka = QStringList{S(u"1;2")};
    // Closes through the hook, the way other windows do it, so the window's closing routine is
    // what has to reset the state.
    severalPairWindowHooks().closeAddDepoShort();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.chkboxEnableShortExtended->isChecked());
    // The levels are optional: no value means that no grid is set, which differs from a grid with
    // an empty list.
    EXPECT_FALSE(m_grid.SLShortRandomSetka.has_value());
}

TEST_F(AddDepoShortWindows, GridWindowLevels)
{
    ASSERT_NO_FATAL_FAILURE(open());
    TFormAddDepoShort& w = m_window;
    // The deposit is checked before the grid opens: first that it is filled in, then that it stays
    // within the free 1000.
    w.btnSettingsClick();
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка|Поле депо пустое"));
    w.edtDepo->setText(S(u"2000"));
    w.btnSettingsClick();
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка добавления|Максимум можно настроить 1000 BTC"));

    // This amount becomes the sum that the levels of the grid are measured against.
    w.edtDepo->setText(S(u"100"));
    w.btnSettingsClick();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_grid));
    TFormAddDepoShortRandomSetka& g = m_grid;
    EXPECT_EQ(g.lblAllDepo->text(), S(u"100 BTC"));
    EXPECT_EQ(g.lblLastPrice->text(), S(u"95 BTC"));
    EXPECT_EQ(g.AllDepoR, 100);
    EXPECT_EQ(g.SG->rowCount(), 1);
    EXPECT_EQ(g.SG->item(0, 0)->text(), S(u"1"));

    // A grid of one level row keeps it; an incomplete row adds nothing.
    g.SG->setCurrentCell(0, 1);
    g.btnDelClick();
    EXPECT_EQ(g.SG->rowCount(), 1);
    g.AddDepoShortRandomSetkaAddLevel();
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка|На уровне 1 не заполнено депо"));
    g.SG->setItem(0, 1, new QTableWidgetItem(S(u"60")));
    g.SG->setItem(0, 2, new QTableWidgetItem(S(u"90,5")));
    g.Button1->click();
    // The second click meets the new, still empty row 2 and is refused, so two clicks leave two
    // rows and not three.
    g.Button1->click();
    EXPECT_EQ(g.SG->rowCount(), 2);
    g.SG->setItem(1, 1, new QTableWidgetItem(S(u"40")));
    g.SG->setItem(1, 2, new QTableWidgetItem(S(u"85")));
    g.Button1->click();
    ASSERT_EQ(g.SG->rowCount(), 3);
    EXPECT_EQ(g.SG->item(2, 0)->text(), S(u"3"));
    EXPECT_TRUE(uitest::screenshot(g, S(u"add_depo_short_grid")));
    // Removes the middle one of three rows. The empty third row moves up and is renumbered 2, so
    // its deposit cell has no item; had the wrong row gone, the 40 would still be there.
    g.SG->setCurrentCell(1, 1);
    g.btnDelClick();
    ASSERT_EQ(g.SG->rowCount(), 2);
    EXPECT_EQ(g.SG->item(1, 0)->text(), S(u"2"));
    EXPECT_EQ(g.SG->item(1, 1), nullptr);
    // One half too much: 60 + 40.5 = 100.5 against a deposit of 100, so saving is refused and the
    // window stays open for correction.
    g.SG->setItem(1, 1, new QTableWidgetItem(S(u"40.5")));
    g.SG->setItem(1, 2, new QTableWidgetItem(S(u"85")));
    g.btnSave->click();
    EXPECT_TRUE(m_ui.calls().last().startsWith(u"messageBox|Ошибка|Сумма депо всех уровней сетки (100.5 BTC)"));
    EXPECT_TRUE(g.isVisible());
    // Now 60 + 40 = 100, and using up the deposit exactly is allowed.
    g.SG->item(1, 1)->setText(S(u"40"));
    g.btnSave->click();
    EXPECT_FALSE(g.isVisible());
    // Each level is stored as deposit;price with a decimal point, so the 90,5 typed above comes
    // back as 90.5.
    EXPECT_EQ(g.SLShortRandomSetka, (QStringList{S(u"60;90.5"), S(u"40;85")}));

    // Shown again, the saved levels come back.
    w.btnSettingsClick();
    EXPECT_EQ(g.SG->rowCount(), 2);
    EXPECT_EQ(g.SG->item(0, 2)->text(), S(u"90.5"));
}

// A new user's addition: the standard ladder from the newest filled level, the notice ticked away, the progress
// while the command works and the success message.
TEST_F(AddDepoShortWindows, AdditionFromThePairEditor)
{
    ASSERT_NO_FATAL_FAILURE(open());
    TFormAddDepoShort& w = m_window;
    QTest::keyClicks(w.edtDepo, S(u"120"));
    // Answers the notice with OK and a ticked box; the plain yes after it is for the question that
    // follows.
    m_ui.queueCheckedAnswer({UiBridge::Answer::Ok, true});
    m_ui.queueAnswer(true);
    int highest = 0;
    bool locked = false;
    QStringList labels;
    QTimer probe;
    // A timer of zero interval fires whenever the event loop turns. It can sample the window
    // during the click below only because the command leaves the loop running.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        highest = std::max(highest, w.height());
        locked = locked || !w.GBSettings->isEnabled();
        // Notes a label only when it differs from the last one noted, so a step that spans many
        // ticks appears once.
        if (w.lblProgress->isVisible() && (labels.isEmpty() || labels.last() != w.lblProgress->text()))
            labels << w.lblProgress->text();
    });
    probe.start(0);

    w.btnAdd->click();
    probe.stop();

    const QStringList placed = buys();
    ASSERT_EQ(placed.size(), 2) << logLines().join(u'\n').toStdString();
    // Two steps of 2 percent from the filled level: 95 * 0.98 = 93.1, then 93.1 * 0.98 = 91.238.
    EXPECT_TRUE(placed[0].endsWith(u"|93.100000"));
    EXPECT_TRUE(placed[1].endsWith(u"|91.238000"));
    // The fallback is true, so reading false proves that the ticked box was really stored.
    EXPECT_EQ(GetConfValue(S(u"core"), S(u"InfoShortReissued"), S(u"true")), S(u"false"));
    const QList<RecordingUiBridge::Box> boxes = m_ui.boxes();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.first().caption, S(u"Информация"));
    EXPECT_EQ(boxes.first().buttonCaptions, QStringList{S(u"OK")});
    EXPECT_EQ(boxes.first().layout->height, 150);
    // The box was offered unticked; the tick came from the queued answer.
    EXPECT_FALSE(boxes.first().layout->checked);
    EXPECT_EQ(m_ui.calls().filter(S(u"messageBox|")).last(),
              S(u"messageBox|Успех|Ордера успешно выставлены.\r\rДля пересчета ордера sell - запустите бот"));
    // The progress adds 42 to the idle height of 153, and the window is back at 153 once the
    // command is done.
    EXPECT_EQ(highest, 195);
    EXPECT_TRUE(locked);
    for (const QString& label :
         {S(u"Выставление ордера \"buy\""), S(u"Обновление открытых ордеров"), S(u"Обновление баланса")})
        EXPECT_TRUE(labels.contains(label)) << label.toStdString() << " in " << labels.join(u',').toStdString();
    EXPECT_EQ(w.lblProgress->text(), S(u"Выполнено"));
    EXPECT_EQ(w.height(), 153);
    EXPECT_TRUE(w.GBSettings->isEnabled());
    EXPECT_TRUE(w.edtDepo->text().isEmpty());
    EXPECT_FALSE(w.commandRunning());
    EXPECT_TRUE(uitest::screenshot(w, S(u"add_depo_short_done")));
}

// Offline: the command's requests end after the bounded checks, the command fails as after failed requests, and the
// window is usable again.
TEST_F(AddDepoShortWindows, OfflineEndsWithTheControlsUnlocked)
{
    ASSERT_NO_FATAL_FAILURE(open());
    TFormAddDepoShort& w = m_window;
    // At least one echo must have gone out, otherwise the failure below would not come from the
    // Internet check.
    EXPECT_GT(addOffline(), 0);
    EXPECT_TRUE(buys().isEmpty());
    EXPECT_TRUE(
        m_ui.calls().filter(S(u"messageBox|")).last().startsWith(u"messageBox|Ошибка|Ордера \"buy\" не выставлены"))
        << m_ui.calls().join(u'\n').toStdString();
    EXPECT_TRUE(w.GBSettings->isEnabled());
    EXPECT_FALSE(w.commandRunning());
    EXPECT_EQ(w.height(), 153);
}

// While the window places orders (here: waits for the Internet off its thread), Esc, its close and reject() leave it
// open and its closing routine unrun; it is usable again once the command has ended.
TEST_F(AddDepoShortWindows, EscAndCloseWaitForThePlacing)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // The two flags below start as true and would pass even if the callback had not run, so this
    // one proves that the attempt took place.
    bool tried = false;
    bool stayed = true;
    bool runningMeanwhile = true;
    addOffline([&] {
        // The callback arrives on the command's thread, while widgets may be touched only on the
        // GUI thread.
        uiwork::onGuiThread([&] {
            // Echoes repeat during the bounded checks; one attempt at closing is enough.
            if (tried)
                return;
            tried = true;
            uitest::screenshot(m_window, QStringLiteral("h7-add-deposit-under-work"));
            QTest::keyClick(&m_window, Qt::Key_Escape);
            m_window.close();
            m_window.reject();
            stayed = m_window.isVisible();
            // Read while the echo is still pending, so it shows the command at work with the
            // controls locked at the moment of the attempt.
            runningMeanwhile = m_window.commandRunning() && !m_window.GBSettings->isEnabled();
        });
    });
    TFormAddDepoShort& w = m_window;
    EXPECT_TRUE(tried);
    EXPECT_TRUE(stayed) << "the window left while its orders were placed";
    EXPECT_TRUE(runningMeanwhile);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.commandRunning());
    EXPECT_TRUE(w.GBSettings->isEnabled());
    // The refusal must end with the command: the same close() that was ignored above now takes
    // effect.
    w.close();
    EXPECT_FALSE(w.isVisible()) << "once the command ended the window closes as before";
}

} // namespace
