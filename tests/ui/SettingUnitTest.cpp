// The settings window offscreen on a temp program folder: its per-exchange controls by built name, its part of the
// activation record (before and after it exists, through the real bridge), the page tree, what closing writes and
// re-initialises, the key filters, the reveal and masking of secrets, the column chooser it opens, its links, the
// hooks that show it, and screenshots of its pages.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "LogAssert.h"
#include "ProgramFolderFixture.h"
#include "RecordingUiBridge.h"
#include "Screenshot.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "exchanges/Activation.h"
#include "exchanges/ActivationRecord.h"
#include "exchanges/PairTables.h"
#include "platform/Seal.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/StartupSteps.h"
#include "services/UrlOpener.h"
#include "services/notifications/Messengers.h"
#include "settings/SettingUnitState.h"
#include "settings/SettingsCatalogue.h"
#include "ui/ProgramSetup.h"
#include "ui/history/FormBuyOrder.h"
#include "ui/history/FormMyBalanceSettings.h"
#include "ui/main/CurrentPriceFormEdit.h"
#include "ui/main/FormBinanceKomissiyaBNB.h"
#include "ui/main/HomeForm.h"
#include "ui/main/WindowBridge.h"
#include "ui/main/WindowRegistry.h"
#include "ui/settings/Controls.h"
#include "ui/settings/SettingUnit.h"
#include "ui/startup/AboutForm.h"
#include "ui/startup/WebFAQForm.h"

namespace {

using testsupport::S;

// Each name is the suffix of a built control name, as in edtAPIKey_EXMO, and the key that
// settingscatalogue::balanceCurrencies is asked with.
const QStringList Exchanges = {S(u"EXMO"), S(u"BINANCE"), S(u"YOBIT"), S(u"HITBTC"), S(u"KUNA")};

// Holds one settings window whose outside effects are diverted into members: opened addresses go
// to m_opened, re-initialised exchanges to m_initialised, questions and messages to m_ui. The
// tests then compare these lists instead of watching a browser or an exchange.
class SettingUnitWindow : public ProgramFolderTest
{
protected:
    SettingUnitWindow()
    {
        // GetConfValue and SetConfValue must work in the temp folder, so the path is set before
        // the settings file is written there.
        BotPath.set(folder());
        // With an empty settings file, a later GetConfValue that answers its "?" default shows
        // that the key was not written.
        writeConf({});
        // Answering true reports the address as opened, while it is only noted down.
        setUrlOpener([this](const QUrl& url) {
            m_opened << url.toString();
            return true;
        });
        // The two companion windows are handed over by pointer, because the settings window opens
        // and closes them itself. The tests can then look at the same objects.
        m_window.setCompanions({.columns = &m_columns, .balanceSettings = &m_balanceSettings});
        // Stands in for the real initialisation. The number of entries tells how often a closing
        // asked for it, and the entry tells for which exchange.
        m_window.setExchangeInitialiser([this](const QString& exchange) { m_initialised << exchange; });
        // No database here: the exchange view of the loading is not ours to test.
        m_window.setSettingsView([](const QString&) {});
    }
    // What is reset here is process-wide, so a value left behind would change the start of the
    // next test in the same run.
    ~SettingUnitWindow() override
    {
        // The companions are detached before the window is hidden, so the teardown does not reach
        // into them.
        m_window.setCompanions({});
        m_window.hide();
        setUrlOpener({});
        BotRunning = false;
        BirzaChangeRequested = false;
        SettingUnitState.SelectedBirza = false;
        // The text "null" is how this setting says there is no earlier version to link to;
        // LinksOpenOnlyWebAddressesAndAnEmptyOneIsDisabled relies on it at its start.
        PreviousVersionURL.set(S(u"null"));
        // The window copies its notification edits into these global fields at each change, so
        // text typed by a test outlives the window unless it is emptied here.
        for (auto* field : {&SettingUnitMessengerFields.edtVKID, &SettingUnitMessengerFields.edtTelegramUserName,
                            &SettingUnitMessengerFields.edtSMSAPIID, &SettingUnitMessengerFields.edtMyNumberPhone})
            field->set({});
        BotPath.set(m_oldBotPath);
    }

    // Finds a control by its object name. A missing one is reported by EXPECT, since the ASSERT
    // macros cannot be used in a function that returns a value, so the caller still receives the
    // null pointer.
    template <typename T> T* child(const QString& name) const
    {
        T* found = m_window.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Returns the page not hidden, or null when all are. It asks isHidden() and not isVisible(),
    // because a child of an unshown window is never visible, whichever page has been chosen. A
    // second page found on the way fails the test.
    QWidget* shownPanel() const
    {
        QWidget* shown = nullptr;
        for (QWidget* panel : m_window.panels)
            if (!panel->isHidden()) {
                EXPECT_EQ(shown, nullptr) << "one page at a time";
                shown = panel;
            }
        return shown;
    }

    // This initialiser runs before the constructor's body replaces BotPath, so it still catches
    // the earlier value for the destructor to put back.
    QString m_oldBotPath = BotPath.get();
    RecordingUiBridge m_ui;
    QStringList m_opened;
    QStringList m_initialised;
    TFormCurrentPriceFormEdit m_columns;
    TFormMyBalanceSettings m_balanceSettings;
    // Declared last and so destroyed first, while the companion windows and the lists its
    // callbacks write to still exist.
    TSettingUnit m_window;
};

// The record of a BINANCE activation: its tabs, radio, decimals, colours, retention units, proxy caption and fee.
ActivationRecord binanceRecord()
{
    ActivationRecord record;
    record.exchange = S(u"BINANCE");
    ActivationRecord::SettingsView view;
    view.shownTabCaption = S(u"BINANCE");
    // The radio names come from the catalogue, so the list follows its currencies. The checked
    // radio below is written out in full, which also pins the form of the name: RBMyBalance_,
    // exchange, underscore, currency.
    for (const QString& currency : settingscatalogue::balanceCurrencies(S(u"BINANCE")))
        view.balanceRadioNames << settingscatalogue::balanceRadioName(u"BINANCE", currency);
    view.checkedBalanceRadio = S(u"RBMyBalance_BINANCE_USD");
    view.balanceCommaSpinName = S(u"SPEditBalanceComma_BINANCE");
    // Three lies inside the spin box's range of 0 to 8, so it arrives unclamped.
    view.balanceCommaSpinValue = 3;
    record.settingsView = view;
    ActivationRecord::Adaptation adaptation;
    // Red sits in the lowest byte here, the reverse of Qt's RGB order. 0x0000FF therefore has to
    // come out as Qt::red and 0xFF0000 as Qt::blue when the labels are checked.
    adaptation.buyColour = 0x0000FF;  // red as the settings store it
    adaptation.sellColour = 0xFF0000; // blue
    adaptation.freezColour = 0x00FF00;
    adaptation.limitPeriodItems = {S(u"час"), S(u"день"), S(u"месяц")};
    adaptation.chkboxProxyEnableBirzaCaption = S(u"для биржи BINANCE");
    adaptation.feeEditName = S(u"edtFee_BINANCE");
    adaptation.feeText = S(u"0.075");
    record.adaptation = adaptation;
    return record;
}

// Checks what binanceRecord() must leave in a window. It is run twice in one test, the second time
// after records that carry only keys, to show that those leave the view alone. An ASSERT that
// fails in here ends this function, not the test that called it.
void expectBinanceRecordApplied(const TSettingUnit& window)
{
    // Both tab controls have a tab for each exchange; the record must leave visible just the one
    // whose caption is its shownTabCaption.
    for (QTabWidget* tabs : {window.PageControlTypeBirza, window.PageControlVisibleBalanse})
        for (int i = 0; i < tabs->count(); ++i) {
            SCOPED_TRACE(tabs->tabText(i).toStdString());
            EXPECT_EQ(tabs->isTabVisible(i), tabs->tabText(i) == u"BINANCE");
        }
    // The BTC radio is the one checked in a newly built window, so finding USD on and BTC off
    // proves that the record moved the choice.
    EXPECT_TRUE(window.findChild<QRadioButton*>(S(u"RBMyBalance_BINANCE_USD"))->isChecked());
    EXPECT_FALSE(window.findChild<QRadioButton*>(S(u"RBMyBalance_BINANCE_BTC"))->isChecked());
    EXPECT_EQ(window.findChild<QSpinBox*>(S(u"SPEditBalanceComma_BINANCE"))->value(), 3);
    // The colour is read from the palette's text role, which is where the window has to put it for
    // this check to see it.
    EXPECT_EQ(window.findChild<QLabel*>(S(u"lblBuyColor"))->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(window.findChild<QLabel*>(S(u"lblSellOrderPlay"))->palette().color(QPalette::WindowText),
              QColor(Qt::blue));
    for (const char16_t* name : {u"comboxLimitPeriodTimeLog", u"comboxLimitPeriodTimeBackup"}) {
        const auto* combo = window.findChild<QComboBox*>(S(name));
        // The exact count shows that the record's units replace the list and are not added to it,
        // also when a record is applied again. It guards the itemText(2) below too.
        ASSERT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->itemText(2), S(u"месяц"));
    }
    EXPECT_EQ(window.chkboxProxyEnableBirza->text(), S(u"для биржи BINANCE"));
    EXPECT_EQ(window.findChild<QLineEdit*>(S(u"edtFee_BINANCE"))->text(), S(u"0.075"));
}

// Names are the contract here: stored settings and activation records address controls by object
// name, so a renamed control would silently stop receiving its value. The test also pins the state
// of a window that has not been shown and has had no record.
TEST_F(SettingUnitWindow, EveryCataloguedAndPerExchangeControlIsFoundByItsName)
{
    EXPECT_EQ(m_window.windowTitle(), S(u"Настройка"));
    for (const settingscatalogue::Entry& entry : settingscatalogue::entries()) {
        // A catalogue entry may have no control of its own; those are passed over.
        if (!entry.control.isEmpty()) {
            EXPECT_NE(m_window.findChild<QWidget*>(entry.control.toString()), nullptr)
                << entry.control.toString().toStdString();
        }
    }
    for (const QString& exchange : Exchanges) {
        SCOPED_TRACE(exchange.toStdString());
        EXPECT_NE(settingskit::controlByName<QLineEdit>(m_window, {u"edtAPIKey_", exchange}), nullptr);
        EXPECT_NE(settingskit::controlByName<QLineEdit>(m_window, {u"edtFee_", exchange}), nullptr);
        auto* secret = settingskit::controlByName<QLineEdit>(m_window, {u"edtAPISecret_", exchange});
        // ASSERT and not EXPECT, because the lines below use the pointer.
        ASSERT_NE(secret, nullptr);
        EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
        EXPECT_EQ(secret->toolTip(), S(u"для показа Secret нажмите на поле"));
        auto* decimals = settingskit::controlByName<QSpinBox>(m_window, {u"SPEditBalanceComma_", exchange});
        ASSERT_NE(decimals, nullptr);
        EXPECT_EQ(decimals->minimum(), 0);
        EXPECT_EQ(decimals->maximum(), 8);
        const QStringList currencies = settingscatalogue::balanceCurrencies(exchange);
        ASSERT_EQ(currencies.size(), 3);
        for (const QString& currency : currencies) {
            auto* radio =
                settingskit::controlByName<QRadioButton>(m_window, {u"RBMyBalance_", exchange, u"_", currency});
            ASSERT_NE(radio, nullptr) << currency.toStdString();
            EXPECT_EQ(radio->text(), currency);
            // One radio of the three starts checked, and it is BTC for each exchange.
            EXPECT_EQ(radio->isChecked(), currency == u"BTC");
        }
    }
    // The hidden carrier, the emulation box on the bot page's first tab, the debug box, the SMS tab hidden, the two
    // web server fields beside the port.
    EXPECT_TRUE(m_window.chkboxAutorun->isHidden());
    EXPECT_FALSE(m_window.chkboxEmulyator->isHidden());
    EXPECT_EQ(m_window.chkboxEmulyator->text(), S(u"Эмуляция торгов (виртуальные ордера)"));
    EXPECT_EQ(m_window.chkboxEmulyator->parentWidget()->objectName(), S(u"TabSettingsBot1"));
    EXPECT_EQ(m_window.lblDeb->text(), S(u"DEBUG режим"));
    auto* notices = child<QTabWidget>(S(u"PageControlNotification"));
    // Hiding a tab keeps its index and text, so the caption can still be read at index 3.
    EXPECT_FALSE(notices->isTabVisible(3));
    EXPECT_EQ(notices->tabText(3), S(u"SMS (не используется)"));
    EXPECT_NE(child<QLineEdit>(S(u"edtWebServerAddress")), nullptr);
    EXPECT_EQ(m_window.edtWebServerPassword->echoMode(), QLineEdit::Password);
    // The lock notice starts hidden; a record with blockInfoVisible set brings it up.
    EXPECT_TRUE(m_window.STBlockApiInfo->isHidden());
    EXPECT_FALSE(m_window.chkboxBinanceAutoBuyBNB->isEnabled());
}

// The record handed before the window exists is applied when the registry makes it; the next ones come through the
// real bridge. Keys of a record with the edits locked: read-only, the lock notice shown, an empty text left alone.
TEST_F(SettingUnitWindow, TheActivationRecordReachesTheWindowBeforeAndAfterItIsMade)
{
    // No window of the registry exists yet, so the record has to be kept until settingUnit() makes
    // one.
    applyActivationRecord(binanceRecord());
    WindowRegistry windows;
    // This is the registry's own window, separate from the fixture's m_window, which plays no part
    // in this test.
    TSettingUnit& window = windows.settingUnit();
    expectBinanceRecordApplied(window);

    // Only the apiKeys part is filled. The absent settingsView and adaptation parts mean "leave as
    // it is" and not "clear", which the last check of the test confirms.
    ActivationRecord keys;
    keys.exchange = S(u"BINANCE");
    keys.apiKeys = ActivationRecord::ApiKeys{.keyEditName = S(u"edtAPIKey_BINANCE"),
                                             .secretEditName = S(u"edtAPISecret_BINANCE"),
                                             .key = S(u"KEY-1"),
                                             .secret = S(u"SECRET-1"),
                                             .editsEnabled = true,
                                             .blockInfoVisible = false};
    applyActivationRecord(keys);
    auto* key = window.findChild<QLineEdit*>(S(u"edtAPIKey_BINANCE"));
    auto* secret = window.findChild<QLineEdit*>(S(u"edtAPISecret_BINANCE"));
    EXPECT_EQ(key->text(), S(u"KEY-1"));
    EXPECT_EQ(secret->text(), S(u"SECRET-1"));
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(key->isReadOnly());

    // The same record is sent again with a new key, an empty secret and the edits locked. KEY-2
    // must replace KEY-1 even though the edits become read-only, while SECRET-1 must survive the
    // empty text.
    keys.apiKeys->key = S(u"KEY-2");
    keys.apiKeys->secret.clear();
    keys.apiKeys->editsEnabled = false;
    keys.apiKeys->blockInfoVisible = true;
    applyActivationRecord(keys);
    EXPECT_EQ(key->text(), S(u"KEY-2"));
    EXPECT_EQ(secret->text(), S(u"SECRET-1")) << "an empty text is not put in";
    // Locked means read-only.
    EXPECT_TRUE(key->isReadOnly());
    EXPECT_TRUE(secret->isReadOnly());
    EXPECT_FALSE(window.STBlockApiInfo->isHidden());
    // The BINANCE view still holds.
    expectBinanceRecordApplied(window);
}

TEST_F(SettingUnitWindow, TheTreeShowsThePageWhoseCaptionItsNodeHoldsExactly)
{
    m_window.show();
    // A window shown for the first time starts on page 0 without any click in the tree.
    EXPECT_EQ(shownPanel(), m_window.panels[0]);
    EXPECT_EQ(m_window.PanelNameMenu->text(), S(u"Подключение к бирже"));
    // Two extra nodes whose captions belong to no page, the second written wholly in lower case.
    // Choosing either must leave the current page in place.
    auto* stray = new QTreeWidgetItem(m_window.TreeViewMenu, {S(u"Прочее")});
    auto* lower = new QTreeWidgetItem(m_window.TreeViewMenu, {S(u"интерфейс")});
    struct Case
    {
        QTreeWidgetItem* node; // nullptr: no selection
        int shown;
    };
    const auto node = [this](int k) { return m_window.TreeViewMenu->topLevelItem(k); };
    // The order of the rows matters, since each starts from the page the row before it left. Page
    // 1 is reached in the second row, and the next three, with no selection, the stray node and
    // the lower-case node, must all still show page 1.
    for (const Case c : {Case{node(5), 5}, Case{node(1), 1}, Case{nullptr, 1}, Case{stray, 1}, Case{lower, 1},
                         Case{node(2), 2}, Case{node(0), 0}, Case{node(4), 4}, Case{node(3), 3}}) {
        SCOPED_TRACE(c.node ? c.node->text(0).toStdString() : "no selection");
        m_window.TreeViewMenu->clearSelection();
        m_window.TreeViewMenu->setCurrentItem(c.node);
        // The selection is cleared once more after the current item is taken away, so the handler
        // meets a tree with nothing selected.
        if (!c.node)
            m_window.TreeViewMenu->clearSelection();
        // Selecting a node from code makes no click, so the handler is called directly.
        m_window.TreeViewMenuClick();
        ASSERT_EQ(shownPanel(), m_window.panels[std::size_t(c.shown)]);
        EXPECT_EQ(m_window.PanelNameMenu->text(), TSettingUnit::pageCaption(c.shown));
        // The pages share one place in the window, so switching must not shift the content.
        EXPECT_EQ(shownPanel()->pos(), QPoint(TSettingUnit::ContentLeft, TSettingUnit::ContentTop));
    }
    // A real click on a node.
    const QRect place = m_window.TreeViewMenu->visualItemRect(node(2));
    // visualItemRect() answers in the viewport's coordinates, so the click has to go to the
    // viewport and not to the tree widget.
    QTest::mouseClick(m_window.TreeViewMenu->viewport(), Qt::LeftButton, {}, place.center());
    EXPECT_EQ(shownPanel(), m_window.panels[2]);
}

// Covers both ways of closing, close() and Esc. The first closing finds an exchange change waiting
// and the second does not, which is how "once" is proved.
TEST_F(SettingUnitWindow, ClosingWritesTheSwitchesClosesTheChooserAndReinitialisesOnce)
{
    m_window.show();
    m_window.chkboxDeb->setChecked(true);
    m_columns.show();
    // These flags are set by hand to the state of a window with a trailing stop edit open and a
    // newly chosen exchange. Closing has to take all three down again.
    SettingUnitState.ProcentFirstTrailingStopEdit = true;
    SettingUnitState.SelectedBirza = true;
    BirzaChangeRequested = true;
    ActiveBirzaName.set(S(u"HITBTC"));
    m_window.close();
    EXPECT_EQ(GetConfValue(u"deb", u"enabled", u"?"), S(u"true"));
    EXPECT_EQ(GetConfValue(u"core", u"Emul", u"?"), S(u"?")) << "emulation is the save's to store";
    EXPECT_FALSE(m_columns.isVisible());
    EXPECT_FALSE(SettingUnitState.ProcentFirstTrailingStopEdit.load());
    // The initialiser gets the name held by ActiveBirzaName at the closing, here HITBTC, and is
    // called a single time.
    EXPECT_EQ(m_initialised, QStringList{S(u"HITBTC")});
    EXPECT_FALSE(SettingUnitState.SelectedBirza.load());
    EXPECT_FALSE(BirzaChangeRequested.load());

    // Esc closes the window when no control holds the focus; the second closing re-initialises nothing.
    m_window.show();
    m_window.chkboxDeb->setChecked(false);
    m_window.chkboxEmulyator->setChecked(true);
    // Qt gives keyboard focus only inside the active window, and offscreen nothing activates it by
    // itself. Any focused control then has to let go, because Esc in a focused field leaves the
    // window open, as EscInAFocusedFieldLeavesTheWindowOpen shows.
    QApplication::setActiveWindow(&m_window);
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    QTest::keyClick(&m_window, Qt::Key_Escape);
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_EQ(GetConfValue(u"deb", u"enabled", u"?"), S(u"false"));
    EXPECT_EQ(GetConfValue(u"core", u"Emul", u"?"), S(u"?"));
    // Still the one entry from the first closing, since the flags were cleared there and nobody
    // raised them again.
    EXPECT_EQ(m_initialised.size(), 1);
}

// Opening and closing without a change keeps the stored modes, whatever the boxes showed before.
TEST_F(SettingUnitWindow, ClosingKeepsTheStoredDebugAndEmulationModes)
{
    // The third value tests the exact spelling: "TRUE" does not count as on, so the debug mode is
    // written back as "false", while the emulation key keeps its "TRUE" untouched.
    for (const char16_t* stored : {u"true", u"false", u"TRUE"}) {
        SCOPED_TRACE(QString::fromUtf16(stored).toStdString());
        // The debug box stores itself at every change, so the file is changed after the boxes, as by another writer.
        m_window.chkboxDeb->setChecked(stored != std::u16string_view(u"true"));
        // Both boxes are set against the stored value, so the test passes only if showing the
        // window loads them from the file again. For stored "true" they start unticked, for the
        // other two ticked.
        m_window.chkboxEmulyator->setChecked(stored != std::u16string_view(u"true"));
        SetConfValue(u"deb", u"enabled", stored);
        SetConfValue(u"core", u"Emul", stored);
        m_window.show();
        m_window.close();
        const QString expected = stored == std::u16string_view(u"true") ? S(u"true") : S(u"false");
        EXPECT_EQ(GetConfValue(u"deb", u"enabled", u"?"), expected);
        EXPECT_EQ(GetConfValue(u"core", u"Emul", u"?"), QString::fromUtf16(stored)) << "the save's alone to write";
    }
}

// The emulation box: leaving emulation for real trading is asked first and only "Да" leaves it; ticking it asks
// nothing; closed without a save, the window stores neither (the mode the title shows stays); while trading runs the
// box cannot change the running mode.
TEST_F(SettingUnitWindow, LeavingEmulationAsksFirstAndTheBoxRestsWhileTradingRuns)
{
    const QString question = S(u"Перейти к реальной торговле? Ордера будут выставляться на бирже");
    struct Case
    {
        bool yes;
        bool tickedAfter;
    };
    // In the first row the user agrees and the box stays unticked; in the second the user refuses
    // and the tick comes back.
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.yes ? "Да" : "Нет");
        // Stored before each show, because the box takes its state from the file when the window
        // is shown.
        SetConfValue(u"core", u"Emul", u"true");
        m_window.show();
        ASSERT_TRUE(m_window.chkboxEmulyator->isChecked());
        ASSERT_TRUE(m_window.chkboxEmulyator->isEnabled());
        // The answer must be queued before the click, as the question is asked and answered inside
        // click().
        m_ui.queueAnswer(c.yes);
        // Marks how many calls were recorded so far, so that only those made by this click are
        // searched for the question.
        const qsizetype asked = m_ui.calls().size();
        m_window.chkboxEmulyator->click();
        EXPECT_EQ(m_ui.calls().mid(asked).filter(question).size(), 1) << m_ui.calls().join(u'\n').toStdString();
        EXPECT_EQ(m_window.chkboxEmulyator->isChecked(), c.tickedAfter);
        m_window.close();
        EXPECT_EQ(GetConfValue(u"core", u"Emul", u"?"), S(u"true")) << "closed unsaved";
    }
    SetConfValue(u"core", u"Emul", u"false");
    m_window.show();
    const qsizetype before = m_ui.calls().size();
    m_window.chkboxEmulyator->click();
    EXPECT_TRUE(m_window.chkboxEmulyator->isChecked());
    EXPECT_TRUE(m_ui.calls().mid(before).filter(question).isEmpty()) << "ticking asks nothing";
    m_window.close();

    // Raised while the window is closed, so the next show has to find the running bot and disable
    // the box.
    BotRunning = true;
    m_window.show();
    EXPECT_FALSE(m_window.chkboxEmulyator->isEnabled());
    m_window.close();
    BotRunning = false;
}

TEST_F(SettingUnitWindow, EscInAFocusedFieldLeavesTheWindowOpen)
{
    // The counterpart of the Esc step in the closing test: the same key, but with the focus in a
    // line edit, must not close the window and lose sight of a half-typed value.
    m_window.show();
    QApplication::setActiveWindow(&m_window);
    auto* fee = child<QLineEdit>(S(u"edtFee_EXMO"));
    fee->setFocus();
    QTest::keyClick(fee, Qt::Key_Escape);
    EXPECT_TRUE(m_window.isVisible());
}

TEST_F(SettingUnitWindow, EnterInAFieldPressesNoButton)
{
    m_window.show();
    QApplication::setActiveWindow(&m_window);
    int pressed = 0;
    // In a QDialog, push buttons are auto-default unless told otherwise, so Enter in a line edit
    // would press one of them. Counting the clicks of all buttons catches it whichever is chosen.
    for (QPushButton* button : m_window.findChildren<QPushButton*>())
        QObject::connect(button, &QPushButton::clicked, [&pressed] { ++pressed; });
    auto* key = child<QLineEdit>(S(u"edtAPIKey_EXMO"));
    key->setFocus();
    // Return on the main keyboard and Enter on the keypad are two different key codes in Qt, so
    // both are tried.
    QTest::keyClick(key, Qt::Key_Return);
    QTest::keyClick(key, Qt::Key_Enter);
    EXPECT_EQ(pressed, 0);
    EXPECT_TRUE(m_window.isVisible());
}

TEST_F(SettingUnitWindow, NumericFieldsTakeOnlyTheirKeysAndNoClipboard)
{
    // The clipboard holds plain digits that the fields would accept if typed. An empty field after
    // Ctrl+V therefore shows that pasting itself is blocked, not that the text was filtered.
    QApplication::clipboard()->setText(S(u"12"));
    struct Case
    {
        const char16_t* field;
        const char* typed;
        const char16_t* shown;
    };
    // Fee and percent fields take digits with either a comma or a point and drop the rest, a minus
    // sign included: "-1,5" becomes "1,5". The port takes digits only, so "80a,8." gives "808",
    // and it stops at five, so "1234567" gives "12345". The delay stops at three digits.
    for (const Case c :
         {Case{u"edtFee_EXMO", "0,3", u"0,3"}, Case{u"edtFee_KUNA", "0.25", u"0.25"},
          Case{u"edtFee_BINANCE", "a-1x", u"1"}, Case{u"edtChangeProfitProcent", "-1,5", u"1,5"},
          Case{u"edtProcentFirstTrailingStop", "0.2e", u"0.2"}, Case{u"edtWebServerPort", "80a,8.", u"808"},
          Case{u"edtWebServerPort", "1234567", u"12345"}, Case{u"edtDelay", "1234", u"123"},
          Case{u"edtVKID", "id55", u"55"}, Case{u"edtCheckInternetTime", "2,00", u"200"}}) {
        SCOPED_TRACE(QString::fromUtf16(c.field).toStdString() + " " + c.typed);
        auto* edit = child<QLineEdit>(S(c.field));
        edit->setEnabled(true); // most of these fields wait for their option box
        edit->clear();
        // Typed key by key, because the filters work on key presses; setText() would go round
        // them.
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), S(c.shown));
        edit->clear();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(edit->text().isEmpty()) << "Ctrl+V does nothing";
    }
}

TEST_F(SettingUnitWindow, SecretsShowOnAClickAndMaskOnLeaveAndOnHiding)
{
    m_window.show();
    // The tab has to be in front before its page is walked to, otherwise the password edit would
    // not be visible for the mouse click.
    child<QTabWidget>(S(u"PageControlSettingsBot"))->setCurrentIndex(1); // the web server's tab
    // Each secret is paired with the index of the page it stands on: the exchange's secret on page
    // 0, the web server's password on page 2.
    for (const auto& [secret, page] :
         {std::pair{settingskit::controlByName<QLineEdit>(m_window, {u"edtAPISecret_", u"EXMO"}), 0},
          std::pair{m_window.edtWebServerPassword, 2}}) {
        SCOPED_TRACE(secret->objectName().toStdString());
        m_window.TreeViewMenu->setCurrentItem(m_window.TreeViewMenu->topLevelItem(page));
        m_window.TreeViewMenuClick();
        QApplication::setActiveWindow(&m_window);
        secret->setText(S(u"s3cr3t"));
        QTest::mouseClick(secret, Qt::LeftButton);
        EXPECT_EQ(secret->echoMode(), QLineEdit::Normal);
        // The event is sent by hand, since no real pointer leaves the field offscreen. sendEvent()
        // delivers it at once, so the echo mode can be read on the next line.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(secret, &leave);
        EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(secret->hasFocus()) << "masked while it keeps the focus";
        // A tooltip would show the secret in plain text beside the masked field.
        EXPECT_FALSE(secret->toolTip().contains(S(u"s3cr3t")));

        // Revealed a second time to test the other path: hiding the window must mask the field
        // even though no leave event came.
        QTest::mouseClick(secret, Qt::LeftButton);
        ASSERT_EQ(secret->echoMode(), QLineEdit::Normal);
        m_window.hide();
        EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
        // Masking on hide alone would miss this case, so showing has to mask as well.
        secret->setEchoMode(QLineEdit::Normal); // as if revealed while hidden
        m_window.show();
        EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    }
    // Five exchange secrets and the web server password make six. A new secret edit has to join
    // this list, and the count with it.
    EXPECT_EQ(m_window.secretEdits().size(), 6);
}

TEST_F(SettingUnitWindow, TheColumnChooserOpensAtTheMouseUnlessTheBotRuns)
{
    m_window.show();
    BotRunning = true;
    m_window.btnCurrentPriceSetting->click();
    EXPECT_FALSE(m_columns.isVisible());
    // Comparing the whole list, and not just searching it, also proves that nothing else was shown
    // or asked.
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"messageBox|Ошибка|Для данного действия остановите бот")});
    BotRunning = false;

    // Only the exact "true" ticks a box; a missing key counts as "true".
    SetConfValue(u"CurrentPriceForm", u"Buy", u"TRUE");
    SetConfValue(u"CurrentPriceForm", u"Freez", u"1");
    // The cursor is placed far enough from the top left for the chooser to fit above and to the
    // left of it.
    QCursor::setPos(QPoint(700, 520));
    m_window.btnCurrentPriceSetting->click();
    ASSERT_TRUE(m_columns.isVisible());
    // QRect::bottomRight() names the last pixel inside the rectangle, so one is added each way. A
    // frame whose last pixel is (699, 519) ends exactly at the cursor's (700, 520).
    EXPECT_EQ(m_columns.frameGeometry().bottomRight() + QPoint(1, 1), QCursor::pos());
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(m_columns.box(k)->isChecked(), k != 0 && k != 2) << k;
    EXPECT_TRUE(uitest::screenshot(m_columns, S(u"SettingUnitColumnChooser")));

    // Closing without saving writes nothing; saving writes the unticked box as "false".
    const QByteArray before = readConf();
    m_columns.box(1)->setChecked(false);
    m_columns.close();
    EXPECT_EQ(readConf(), before);
    // Opening again loads the boxes from the file, so the tick taken off before the unsaved close
    // is back and Sell is saved as "true". Buy changes from "TRUE" to "false", because saving
    // writes what the box shows.
    m_window.btnCurrentPriceSetting->click();
    m_columns.saveButton()->click();
    EXPECT_EQ(GetConfValue(u"CurrentPriceForm", u"Buy", u"?"), S(u"false"));
    EXPECT_EQ(GetConfValue(u"CurrentPriceForm", u"Freez", u"?"), S(u"false"));
    EXPECT_EQ(GetConfValue(u"CurrentPriceForm", u"Sell", u"?"), S(u"true"));
}

TEST_F(SettingUnitWindow, TheBalanceSettingsOpenAtTheMouseUnlessTheBotRunsAndCloseWithTheWindow)
{
    m_window.show();
    BotRunning = true;
    m_window.Button3->click();
    EXPECT_FALSE(m_balanceSettings.isVisible());
    // Only the number of refusals is checked here, one for the single click made while the bot was
    // running.
    EXPECT_EQ(m_ui.count(S(u"messageBox|Ошибка|Для данного действия остановите бот")), 1);
    BotRunning = false;
    QCursor::setPos(QPoint(760, 600));
    m_window.Button3->click();
    ASSERT_TRUE(m_balanceSettings.isVisible());
    EXPECT_EQ(m_balanceSettings.frameGeometry().bottomRight() + QPoint(1, 1), QPoint(760, 600));
    // Modal to the settings window only: the rest of the program stays usable.
    EXPECT_EQ(m_balanceSettings.windowModality(), Qt::WindowModal);
    // The settings window closes its companion with it, so the balance window is not left behind
    // without its parent on screen.
    m_window.close();
    EXPECT_FALSE(m_balanceSettings.isVisible());
}

// An address comes from stored settings, so the window has to decide by itself what it hands to
// the opener. The test covers the old version's link first and the links of the support menu and
// labels after it.
TEST_F(SettingUnitWindow, LinksOpenOnlyWebAddressesAndAnEmptyOneIsDisabled)
{
    m_window.show();
    EXPECT_TRUE(m_window.lblOldVersionBotLink->isHidden()) << "PreviousVersionURL is \"null\"";
    // The handler is called directly because a hidden label cannot be clicked. It must open
    // nothing, which the single entry expected in m_opened later confirms.
    m_window.lblOldVersionBotLinkClick();
    // The first three have a scheme that is not a web one, or no host. The label is shown for them
    // all the same, but a click opens only the last.
    for (const char16_t* address :
         {u"file:///etc/passwd", u"javascript:alert(1)", u"no host at all", u"https://downloads.example/old.zip"}) {
        SCOPED_TRACE(QString::fromUtf16(address).toStdString());
        PreviousVersionURL.set(S(address));
        // The address is picked up when the window is shown, so it has to be hidden and shown
        // again after each change.
        m_window.hide();
        m_window.show();
        EXPECT_FALSE(m_window.lblOldVersionBotLink->isHidden());
        QTest::mouseClick(m_window.lblOldVersionBotLink, Qt::LeftButton);
    }
    EXPECT_EQ(m_opened, QStringList{S(u"https://downloads.example/old.zip")});

    // Every link starts empty and disabled; an address set enables it and a click opens it.
    m_opened.clear();
    // The actions belong to the menu and are looked up there by object name.
    const auto action = [this](const char16_t* name) {
        return m_window.PopupMenuSupport->findChild<QAction*>(S(name));
    };
    EXPECT_FALSE(action(u"N1")->isEnabled());
    EXPECT_FALSE(child<QLabel>(S(u"lblVKSuite"))->isEnabled());
    // This entry does not depend on a stored address; it shows the contact window, as the test of
    // the program's hooks checks.
    EXPECT_TRUE(action(u"N5")->isEnabled());
    SetConfValue(u"core", u"LinkSupportSite", u"https://support.example/");
    SetConfValue(u"core", u"LinkVKIdArticle", u"javascript:alert(1)");
    SetConfValue(u"core", u"CommunityPage", u"https://community.example/");
    m_window.hide();
    m_window.show();
    EXPECT_TRUE(action(u"N1")->isEnabled());
    EXPECT_FALSE(action(u"N7")->isEnabled());
    action(u"N1")->trigger();
    action(u"N9")->trigger();
    QTest::mouseClick(child<QLabel>(S(u"lblVKSuite")), Qt::LeftButton);
    QTest::mouseClick(child<QLabel>(S(u"STVKNotification")), Qt::LeftButton);
    // Four links are used but three addresses come out, so one of the four opened nothing. The two
    // community entries show that separate links may share one address.
    EXPECT_EQ(m_opened, (QStringList{S(u"https://support.example/"), S(u"https://community.example/"),
                                     S(u"https://community.example/")}));
    // The menu in its order.
    QStringList captions;
    // Separators have no text, so they are written as "-" to make their places part of the
    // comparison.
    for (const QAction* item : m_window.PopupMenuSupport->actions())
        captions << (item->isSeparator() ? S(u"-") : item->text());
    EXPECT_EQ(captions, (QStringList{S(u"Тех. поддержка"), S(u"-"), S(u"Группы"), S(u"Темы на форумах"), S(u"-"),
                                     S(u"Разработчик")}));
}

// The labels do not share one normal style: some are bold, one is italic, others have none.
// Leaving must therefore give back each label's own style, not a common default.
TEST_F(SettingUnitWindow, LinkLabelsTakeTheirHoverLookAndGiveItBack)
{
    struct Case
    {
        const char16_t* label;
        const char* normal;
        const char* hover;
    };
    for (const Case c :
         {Case{u"lblPopMenuSupport", "font-weight: bold;", "font-weight: bold; text-decoration: underline;"},
          Case{u"lblOldVersionBotLink", "font-weight: bold;", "font-weight: bold; text-decoration: underline;"},
          Case{u"lblKomissiyaBNBShow", "", "font-weight: bold; text-decoration: underline;"},
          Case{u"STLogDefault", "", "font-weight: bold; text-decoration: underline;"},
          Case{u"lblVKSuite", "", "text-decoration: underline;"},
          Case{u"lblMultiBirza", "font-style: italic;", "font-style: italic; text-decoration: underline;"}}) {
        SCOPED_TRACE(QString::fromUtf16(c.label).toStdString());
        auto* label = child<QLabel>(S(c.label));
        EXPECT_EQ(label->styleSheet(), QString::fromLatin1(c.normal));
        // Enter and Leave are sent directly, so the result does not depend on where the pointer
        // is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(label, &enter);
        EXPECT_EQ(label->styleSheet(), QString::fromLatin1(c.hover));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(label, &leave);
        EXPECT_EQ(label->styleSheet(), QString::fromLatin1(c.normal));
    }
}

// The messengers read these global fields and not the edits, so a test message can use what has
// just been typed, before any save.
TEST_F(SettingUnitWindow, TheNotificationFieldsFeedTheMessengersAtEveryChange)
{
    QTest::keyClicks(m_window.edtVKID, S(u"123"));
    EXPECT_EQ(SettingUnitMessengerFields.edtVKID.get(), S(u"123"));
    // Deleting counts as a change too: "123" becomes "12" in the global field straight away.
    QTest::keyClick(m_window.edtVKID, Qt::Key_Backspace);
    EXPECT_EQ(SettingUnitMessengerFields.edtVKID.get(), S(u"12"));
    QTest::keyClicks(m_window.edtTelegramUserName, S(u"@ivan"));
    EXPECT_EQ(SettingUnitMessengerFields.edtTelegramUserName.get(), S(u"@ivan"));
    // Text put in by code must reach the fields like typed text. In Qt, setText() emits
    // textChanged but not textEdited, so a connection to the latter would fail here.
    m_window.edtSMSAPIID->setText(S(u"API-1"));
    m_window.edtMyNumberPhone->setText(S(u"70000000000"));
    EXPECT_EQ(SettingUnitMessengerFields.edtSMSAPIID.get(), S(u"API-1"));
    EXPECT_EQ(SettingUnitMessengerFields.edtMyNumberPhone.get(), S(u"70000000000"));
}

TEST_F(SettingUnitWindow, EachPageHasAScreenshot)
{
    m_window.show();
    for (int k = 0; k < TSettingUnit::PageCount; ++k) {
        m_window.TreeViewMenu->setCurrentItem(m_window.TreeViewMenu->topLevelItem(k));
        m_window.TreeViewMenuClick();
        // The pictures are numbered from 1 while the pages count from 0, so page 0 is saved as
        // SettingUnitPage1.
        EXPECT_TRUE(uitest::screenshot(m_window, S(u"SettingUnitPage") + QString::number(k + 1))) << k;
    }
}

// The hooks of the program: the exchange reference's and the start-up's calls show the window modally.
TEST_F(SettingUnitWindow, TheProgramsHooksShowTheWindowModally)
{
    WindowRegistry windows;
    ui::installProgram(windows);
    // createdOrder() counts from 0, so the settings window is the second one the program makes.
    EXPECT_EQ(windows.createdOrder().value(1), S(u"TSettingUnit"));
    TSettingUnit& window = windows.settingUnit();
    int shown = 0;
    // A modal show does not return until the window is closed, so the closing is queued
    // beforehand. The zero timer fires inside the window's own event loop, looks at its state and
    // rejects it. Without this call before each show the test would hang.
    const auto closeWhenModal = [&] {
        QTimer::singleShot(0, &window, [&] {
            // Counted only when the window is visible and is the one that blocks the others. The
            // count is checked afterwards, once both calls have returned.
            if (window.isVisible() && window.isModal() && QApplication::activeModalWidget() == &window)
                ++shown;
            window.reject();
        });
    };
    closeWhenModal();
    ShowApiSettingsWindow();
    closeWhenModal();
    const auto settings = startup::hooks().showSettingUnit;
    // An empty hook would throw when called, so it is checked first.
    ASSERT_TRUE(settings);
    settings();
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(window.isVisible());
    setApiSettingsWindowHook({});

    // The guide to trading on several exchanges is the help window's topic 5, not modal.
    window.lblMultiBirzaClick();
    EXPECT_EQ(windows.webFAQ().TypeOpenWeb, 5);
    EXPECT_TRUE(windows.webFAQ().isVisible());
    EXPECT_FALSE(windows.webFAQ().isModal());
    windows.webFAQ().close();

    // "Разработчик" shows the contact window modally.
    TFormAbout& about = windows.about();
    bool aboutModal = false;
    // The same device as above: the state is noted while the contact window is open and checked
    // after trigger() has returned.
    QTimer::singleShot(0, &about, [&] {
        aboutModal = about.isVisible() && QApplication::activeModalWidget() == &about;
        about.close();
    });
    window.PopupMenuSupport->findChild<QAction*>(S(u"N5"))->trigger();
    EXPECT_TRUE(aboutModal);
    EXPECT_FALSE(about.isVisible());
}

// ------------------------------------------------------------------ as a new user meets it

// The main window's settings button on a real database with stored keys: the window shows the exchange's keys with
// the secret masked, the six pages one after another from the tree, the secret revealed by a click and masked again
// when the mouse leaves; the BNB fee window's closing ticks or clears its option.
class SettingUnitRoad : public DatabaseTest
{
protected:
    // Joins the main window, the real bridge and the settings window as the program does, in place
    // of the recording bridge. An activation record travels through m_bridge to m_window, and the
    // settings button reaches it through the opener.
    SettingUnitRoad() : m_bridge(m_home)
    {
        // The sealing key is kept under the temp folder, so storing API keys in the test leaves
        // the user's own key folder alone.
        platform::setSealKeyFolder(folder() + S(u"seal"));
        ActiveBirzaName.set(S(u"BINANCE"));
        m_bridge.registerActivationView(
            [this](const ActivationRecord& record) { m_window.applyActivationRecord(record); });
        m_home.setSettingsOpener([this](bool modal) { m_window.open(modal); });
        m_window.setCompanions({.bnbFee = &m_fees});
        // Installed last, when the bridge already has its view and the main window its opener.
        setUiBridge(&m_bridge);
    }
    ~SettingUnitRoad() override
    {
        // The global bridge pointer goes back to the recorder first, because m_bridge is destroyed
        // with this object.
        setUiBridge(&m_ui);
        m_window.setCompanions({});
        m_home.setSettingsOpener({});
        m_window.hide();
        ActiveBirzaName.set({});
        // Opening the settings fills these globals from the stored keys, so they are emptied for
        // the tests that follow.
        BirzaAPIKey.set({});
        BirzaAPISecret.set({});
        platform::setSealKeyFolder({});
    }

    // The order of the members follows their needs: m_bridge is built over m_home and m_fees over
    // m_history, and m_window goes first at destruction.
    THomeForm m_home;
    WindowBridge m_bridge;
    TFormBuyOrder m_history;
    TFormBinanceKomissiyaBNB m_fees{m_history};
    TSettingUnit m_window;
};

TEST_F(SettingUnitRoad, TheMainWindowOpensTheSettingsAndTheUserWalksThePages)
{
    // The key pair has to be stored before the settings button is pressed, since opening the
    // window is what reads it.
    APIEdit(S(u"my-key"), S(u"my-secret"), S(u"BINANCE"), S(u"add"));
    // A modal window would keep click() from returning, and the walk through the pages below could
    // not run.
    SetConfValue(conf::section::core, conf::key::OverAllWindows, u"true"); // shown without being modal
    m_home.show();
    m_home.btnSettings->click();
    ASSERT_TRUE(m_window.isVisible());
    QApplication::setActiveWindow(&m_window);
    auto* key = m_window.findChild<QLineEdit*>(S(u"edtAPIKey_BINANCE"));
    auto* secret = m_window.findChild<QLineEdit*>(S(u"edtAPISecret_BINANCE"));
    EXPECT_EQ(key->text(), S(u"my-key"));
    EXPECT_EQ(secret->text(), S(u"my-secret"));
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(key->isReadOnly());

    // Unlike the other page test, each step here is a real mouse click, and the heading is
    // compared with the text of the clicked node.
    for (int k = 0; k < TSettingUnit::PageCount; ++k) {
        QTreeWidgetItem* node = m_window.TreeViewMenu->topLevelItem(k);
        QTest::mouseClick(m_window.TreeViewMenu->viewport(), Qt::LeftButton, {},
                          m_window.TreeViewMenu->visualItemRect(node).center());
        EXPECT_EQ(m_window.PanelNameMenu->text(), node->text(0));
        EXPECT_FALSE(m_window.panels[std::size_t(k)]->isHidden()) << k;
    }
    // The walk ended on the last page, so the test returns to page 0 and the BINANCE tab; the
    // secret must be on screen for the click and the screenshot.
    m_window.TreeViewMenu->setCurrentItem(m_window.TreeViewMenu->topLevelItem(0));
    m_window.TreeViewMenuClick();
    m_window.PageControlTypeBirza->setCurrentIndex(1);
    QTest::mouseClick(secret, Qt::LeftButton);
    EXPECT_EQ(secret->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(uitest::screenshot(m_window, S(u"SettingUnitSecretShown")));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(secret, &leave);
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);

    // The BNB fee window's closing reports to its option; a save there has stored both rates.
    SetConfValue(conf::section::core, u"Fee_BINANCE_Taker", u"0.075");
    SetConfValue(conf::section::core, u"Fee_BINANCE_Maker", u"0.075");
    // Set by hand to what a save in the fee window leaves, so that the closing takes the "saved"
    // path.
    m_fees.SaveKomissiya = true;
    SettingUnitState.ShowFormBinanceKomissiyaBNB = true;
    m_fees.show();
    m_fees.close();
    EXPECT_TRUE(m_window.chkboxBINANCEFeeBNB->isChecked());
    EXPECT_FALSE(SettingUnitState.ShowFormBinanceKomissiyaBNB.load());
    // Both rates are still in the file, so the flag alone makes the difference: closing without a
    // save clears the option that was ticked before.
    m_fees.SaveKomissiya = false;
    m_fees.show();
    m_fees.close();
    EXPECT_FALSE(m_window.chkboxBINANCEFeeBNB->isChecked());
    m_window.close();
    EXPECT_FALSE(m_window.isVisible());
}

} // namespace
