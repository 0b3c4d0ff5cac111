// The settings window as it opens and as its options are switched, offscreen on a temp program folder: the loading
// applied to the controls, the dependent controls and their cascades, the switches that act at once (debug mode,
// the web status server, the proxy tool), and the flag that asks the save to store the common break-even percent.

#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <httplib.h>

#include <future>

#include "LogAssert.h"
#include "LoopbackPort.h"
#include "ProgramFolderFixture.h"
#include "RecordingUiBridge.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/UrlOpener.h"
#include "services/views/MainStatus.h"
#include "settings/SettingUnitState.h"
#include "ui/settings/SettingUnit.h"
#include "ui/settings/WebServerSwitch.h"
#include "ui/web/WebServer.h"

namespace {

using testsupport::S;

// A web server that records what the window asks of it.
class RecordingWebServer final : public WebServerSwitch
{
public:
    bool active() const override { return m_active; }
    // Records the request before deciding the outcome, so a refused start is in the list too. The
    // address is stored even then, but address() gives an empty string while the server is
    // inactive.
    bool activate(const QString& address, const QString& port) override
    {
        calls << S(u"activate ") + address + u' ' + port;
        m_active = answer;
        m_address = address;
        return answer;
    }
    void deactivate() override
    {
        calls << S(u"deactivate");
        m_active = false;
    }
    // The empty string stands for a stopped server, so an address left over from an earlier start
    // does not show through.
    QString address() const override { return m_active ? m_address : QString(); }

    QStringList calls;
    // What the next activate returns and the state it leaves behind; false plays a server that
    // cannot start.
    bool answer = true;
    // Public along with the address, so that a test can put the server in the running state
    // directly and still find the list of calls empty.
    bool m_active = false;
    QString m_address;
};

using uitest::Listener;

// A window wired to recorders instead of the real server and browser. Construction prepares an
// empty settings file and EXMO as the exchange; a test then adds its own stored values and calls
// show(), which is when the window loads them. The globals it changes outlive the fixture, so the
// destructor puts them back for the next test.
class SettingUnitShowing : public ProgramFolderTest
{
protected:
    // The members, the window among them, are built before this body runs, so the window's
    // constructor does not yet see the temp folder set here. What depends on the folder has to
    // wait for show().
    SettingUnitShowing()
    {
        BotPath.set(folder());
        writeConf({});
        ActiveBirzaName.set(S(u"EXMO"));
        MainStatus.set({});
        m_window.setSettingsView([this](const QString& exchange) { m_views << exchange; });
        m_window.setWebServer(&m_server);
        // Returning true reports the address as opened, while it has merely been noted and no
        // browser starts.
        setUrlOpener([this](const QUrl& url) {
            m_opened << url.toString();
            return true;
        });
    }
    ~SettingUnitShowing() override
    {
        // The window is taken down first, while the recorders it calls and the temp folder are
        // still in place.
        m_window.hide();
        HTTPServer().deactivate();
        // The opener set in the constructor captures this fixture, so it has to be dropped before
        // the fixture is gone.
        setUrlOpener({});
        SettingUnitState.ProcentFirstTrailingStopEdit = false;
        ActiveBirzaName.set({});
        BotPath.set(m_oldBotPath);
    }

    // Looks the control up by object name and by type together, through the whole window. The
    // check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
    // A wrong name therefore comes back as null after the failure is noted, and callers use the
    // pointer at once.
    template <typename T> T* child(const char16_t* name) const
    {
        T* found = m_window.findChild<T*>(QString::fromUtf16(name));
        EXPECT_NE(found, nullptr) << QString::fromUtf16(name).toStdString();
        return found;
    }
    QCheckBox* box(const char16_t* name) const { return child<QCheckBox>(name); }
    // Qt does nothing on show() for a visible widget, so hiding first makes each call a real
    // opening that loads the settings again.
    void show()
    {
        m_window.hide();
        m_window.show();
    }
    // The status bar text that the web server tests compare before and after a switch.
    QString panel6() const { return MainStatus.get().panels[6]; }

    // Initialised before the constructor body runs, so it holds the path from before the fixture
    // replaced it.
    QString m_oldBotPath = BotPath.get();
    RecordingUiBridge m_ui;
    // Declared before the window, as are the lists, because members are destroyed in reverse
    // order: the window keeps a pointer to this server and must go first.
    RecordingWebServer m_server;
    QStringList m_views;
    QStringList m_opened;
    TSettingUnit m_window;
};

// ------------------------------------------------------------------ loading

TEST_F(SettingUnitShowing, AnEmptyFileOnExmoLoadsTheDefaultsIntoTheControls)
{
    show();
    // One entry means that a single opening asked for the exchange's view exactly once.
    EXPECT_EQ(m_views, QStringList{S(u"EXMO")});
    EXPECT_EQ(child<QLineEdit>(u"edtFee_EXMO")->text(), S(u"0.3"));
    EXPECT_EQ(child<QLabel>(u"lblBuyColor")->palette().color(QPalette::WindowText), QColor(0x66, 0xBB, 0x6A));
    // The bar runs against the delay: position 901 goes with 100 ms in the label below, a higher
    // position with a shorter wait.
    EXPECT_EQ(child<QAbstractSlider>(u"TrackBarSpeedBot")->value(), 901);
    EXPECT_EQ(child<QLabel>(u"lblSpeedAPI")->text(), S(u"Задержка между запросами (100 ms)"));
    EXPECT_FALSE(box(u"chkboxCheckInternet")->isChecked());
    EXPECT_TRUE(child<QLineEdit>(u"edtCheckInternetTime")->text().isEmpty());
    EXPECT_FALSE(child<QLineEdit>(u"edtCheckInternetTime")->isEnabled());
    EXPECT_FALSE(box(u"chkboxWebServer")->isChecked());
    EXPECT_EQ(child<QLineEdit>(u"edtWebServerPort")->text(), S(u"8888"));
    // isHidden asks about the label's own state. isVisible would also be false for a label whose
    // parent is not showing, and so would prove nothing here.
    EXPECT_TRUE(child<QLabel>(u"lblWebInfo")->isHidden());
    EXPECT_EQ(child<QLineEdit>(u"edtWebServerAddress")->text(), S(u"127.0.0.1"));
    EXPECT_TRUE(box(u"chkboxProcentFirstTrailingStop")->isChecked());
    EXPECT_EQ(child<QLineEdit>(u"edtProcentFirstTrailingStop")->text(), S(u"0.2"));
    EXPECT_TRUE(child<QLineEdit>(u"edtProcentFirstTrailingStop")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(u"RBMyBalance_EXMO_BTC")->isChecked());
    // The defaults' dependent controls follow their boxes: log views on, housekeeping with compression.
    EXPECT_TRUE(box(u"chkboxLogCurrentPriceUpdate")->isEnabled());
    EXPECT_TRUE(box(u"chkboxCompressBD")->isChecked());
    EXPECT_TRUE(child<QSpinBox>(u"SPCompressBD")->isEnabled());
    EXPECT_EQ(child<QLabel>(u"lblTimePeriodBackup")->text(), S(u"не настроено"));
    EXPECT_EQ(box(u"chkboxLimitPeriodTimeBackup")->text(), S(u"Ограниченный срок хранения бэкапа (не настроено!)"));
    EXPECT_TRUE(SettingUnitState.ShowFormBNB.load());
    EXPECT_TRUE(SettingUnitState.ShowFormBinanceKomissiyaBNB.load());
    EXPECT_TRUE(SettingUnitState.LoadingFinishForm.load());
    // Ties the menu to the page count, so adding a page without its menu entry fails here.
    EXPECT_EQ(m_window.TreeViewMenu->topLevelItemCount(), TSettingUnit::PageCount);
    // Loading a fresh file stores nothing and starts no server.
    EXPECT_TRUE(readConf().isEmpty());
    EXPECT_TRUE(m_server.calls.isEmpty());
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
}

TEST_F(SettingUnitShowing, StoredValuesReachTheirControls)
{
    // Two style letters separated by a comma. They come out as bold and underlined without italic,
    // and as the mask 5, which is 4 + 1: one bit for each of the two styles.
    SetConfValue(u"core", u"LogStyleBuy", S(u"ж,ч"));
    SetConfValue(u"core", u"LogErrorApi", S(u"false"));
    // Not a colour that can be read, so the label is expected to show BB0004 instead.
    SetConfValue(u"core", u"LogColorError", S(u"abc"));
    SetConfValue(u"core", u"ProcentDepoType", S(u"All"));
    SetConfValue(u"proxy", u"ProxyList", S(u"true"));
    // The stored type picks which use of the proxy is ticked: this one ticks the Telegram box and
    // leaves the exchange box clear.
    SetConfValue(u"proxy", u"TypeProxy", S(u"телеграм"));
    SetConfValue(u"deb", u"enabled", S(u"true"));
    show();
    const QFont font = child<QLabel>(u"lblBuyColor")->font();
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.underline());
    EXPECT_FALSE(font.italic());
    EXPECT_EQ(SettingUnitState.StyleBuy.load(), 5u);
    EXPECT_FALSE(box(u"chkboxLogErrorApi")->isChecked());
    EXPECT_EQ(child<QLabel>(u"lblErrorColor")->palette().color(QPalette::WindowText), QColor(0xBB, 0x00, 0x04));
    EXPECT_TRUE(box(u"chkboxProcentDepoAll")->isChecked());
    EXPECT_FALSE(box(u"chkboxIgnorFIksDepoAddBuyLongOrder")->isEnabled());
    EXPECT_TRUE(box(u"chkboxProxyEnable")->isChecked());
    EXPECT_FALSE(box(u"chkboxProxyEnableBirza")->isChecked());
    EXPECT_TRUE(box(u"chkboxProxyEnableTelegram")->isChecked());
    EXPECT_TRUE(box(u"chkboxProxyEnableTelegram")->isEnabled());
    // The bad colour did not end the loading: the debug box, loaded last, is ticked.
    EXPECT_TRUE(box(u"chkboxDeb")->isChecked());
}

TEST_F(SettingUnitShowing, BinanceWithItsFeeInBnbTicksBothBoxes)
{
    // Replaces the constructor's EXMO and has to come before show(), since the fee's key and its
    // field both carry the exchange's name.
    ActiveBirzaName.set(S(u"BINANCE"));
    // A fee of zero on this exchange is what ticks the BNB fee box; the field still shows the 0
    // itself.
    SetConfValue(u"core", u"Fee_BINANCE", S(u"0"));
    SetConfValue(u"autobuyBNB", u"Enable", S(u"true"));
    show();
    EXPECT_EQ(child<QLineEdit>(u"edtFee_BINANCE")->text(), S(u"0"));
    EXPECT_TRUE(box(u"chkboxBINANCEFeeBNB")->isChecked());
    EXPECT_TRUE(box(u"chkboxBinanceAutoBuyBNB")->isChecked());
    EXPECT_TRUE(box(u"chkboxBinanceAutoBuyBNB")->isEnabled());
}

TEST_F(SettingUnitShowing, TheBackupListHoldsTheArchivesAndTheFolderSize)
{
    ASSERT_TRUE(QDir(folder()).mkdir(S(u"backup")));
    // The archives are empty files, so the list is expected to take them by what the folder holds
    // and not by their content.
    for (const char16_t* name : {u"backup_1.zip", u"backup_2.zip", u"backup_3.zip"}) {
        QFile file(folder() + S(u"backup/") + QString::fromUtf16(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    show();
    auto* list = child<QTableWidget>(u"ValListMyFileBackups");
    // An ASSERT, because item() returns null for a missing row and the loop below would use it.
    ASSERT_EQ(list->rowCount(), 3);
    QStringList names;
    for (int row = 0; row < 3; ++row) {
        names << list->item(row, 1)->text();
        // The first column carries a time that changes with each run, so the colon is all that can
        // be checked.
        EXPECT_TRUE(list->item(row, 0)->text().contains(u':'));
    }
    // The files are made almost at the same moment, so their order in the list is not something to
    // rely on.
    names.sort();
    EXPECT_EQ(names, (QStringList{S(u"backup_1.zip"), S(u"backup_2.zip"), S(u"backup_3.zip")}));
    // The size at the end of the text is left open; only the fixed beginning is compared.
    EXPECT_TRUE(child<QLabel>(u"lblSizeFolderBackup")->text().startsWith(S(u"Размер папки backup ")));
    EXPECT_FALSE(child<QLabel>(u"lblSizeFolderBackup")->isHidden());
}

// ------------------------------------------------------------------ dependent controls

TEST_F(SettingUnitShowing, TheCascadesOfTheOptionBoxes)
{
    show();
    // The cases share one window and run in the order written, each starting from the state the
    // one before it left. Switching housekeeping on again needs the case that switched it off, and
    // clearing the retention needs the 3 days set before it. Moving or removing a case can
    // therefore break those after it.
    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::function<void()> expect;
    };
    const Case cases[] = {
        {"housekeeping off clears and disables compression", [&] { box(u"chkboxHousekeeping")->setChecked(false); },
         [&] {
             EXPECT_FALSE(box(u"chkboxCompressBD")->isChecked());
             EXPECT_FALSE(box(u"chkboxCompressBD")->isEnabled());
             EXPECT_FALSE(child<QSpinBox>(u"SPCompressBD")->isEnabled());
         }},
        {"housekeeping on again enables compression but leaves it clear",
         [&] { box(u"chkboxHousekeeping")->setChecked(true); },
         [&] {
             EXPECT_TRUE(box(u"chkboxCompressBD")->isEnabled());
             EXPECT_FALSE(box(u"chkboxCompressBD")->isChecked());
         }},
        {"retention 3 days",
         [&] {
             box(u"chkboxBackup")->setChecked(true);
             box(u"chkboxLimitPeriodTimeBackup")->setChecked(true);
             child<QSpinBox>(u"SPLimitPeriodTimeBackup")->setValue(3);
             // The unit is appended as it stands in the list, without declension, so 3 with this
             // entry gives "3 день". setCurrentText on a fixed list changes nothing when no entry
             // matches, and the label would then show it.
             child<QComboBox>(u"comboxLimitPeriodTimeBackup")->setCurrentText(S(u"день"));
         },
         [&] {
             EXPECT_EQ(child<QLabel>(u"lblTimePeriodBackup")->text(), S(u"3 день"));
             EXPECT_EQ(box(u"chkboxLimitPeriodTimeBackup")->text(), S(u"Ограниченный срок хранения бэкапа"));
         }},
        {"backups off clears the retention", [&] { box(u"chkboxBackup")->setChecked(false); },
         [&] {
             EXPECT_FALSE(box(u"chkboxLimitPeriodTimeBackup")->isChecked());
             EXPECT_EQ(child<QLabel>(u"lblTimePeriodBackup")->text(), S(u"не настроено"));
             EXPECT_EQ(box(u"chkboxLimitPeriodTimeBackup")->text(),
                       S(u"Ограниченный срок хранения бэкапа (не настроено!)"));
             EXPECT_FALSE(child<QSpinBox>(u"SPBackupValue")->isEnabled());
         }},
        {"% of deposit: always excludes fixed",
         [&] {
             // Ticked first so that the next step has something to clear; otherwise the check on
             // this box could pass without the cascade.
             box(u"chkboxProcentDepoFiksAuto")->setChecked(true);
             box(u"chkboxProcentDepoAll")->setChecked(true);
         },
         [&] {
             EXPECT_FALSE(box(u"chkboxProcentDepoFiks")->isChecked());
             EXPECT_FALSE(box(u"chkboxProcentDepoFiksAuto")->isChecked());
             EXPECT_FALSE(box(u"chkboxProcentDepoFiksAuto")->isEnabled());
             EXPECT_FALSE(box(u"chkboxIgnorFIksDepoAddBuyLongOrder")->isEnabled());
         }},
        {"% of deposit: fixed excludes always", [&] { box(u"chkboxProcentDepoFiks")->setChecked(true); },
         [&] {
             EXPECT_FALSE(box(u"chkboxProcentDepoAll")->isChecked());
             EXPECT_TRUE(box(u"chkboxProcentDepoFiksAuto")->isEnabled());
             EXPECT_TRUE(box(u"chkboxIgnorFIksDepoAddBuyLongOrder")->isEnabled());
         }},
        {"proxy off clears and disables its uses and the tool button",
         [&] {
             box(u"chkboxProxyEnable")->setChecked(true);
             // One use is ticked before the proxy goes off, so that the clearing is seen and not
             // just a box that was clear already.
             box(u"chkboxProxyEnableBirza")->setChecked(true);
             box(u"chkboxProxyEnable")->setChecked(false);
         },
         [&] {
             for (const char16_t* name : {u"chkboxProxyEnableBirza", u"chkboxProxyEnableTelegram"}) {
                 EXPECT_FALSE(box(name)->isChecked());
                 EXPECT_FALSE(box(name)->isEnabled());
             }
             EXPECT_FALSE(child<QPushButton>(u"btnOpenProxyEXE")->isEnabled());
         }},
        {"the log-view boxes follow the log switch", [&] { box(u"chkboxRELogEnable")->setChecked(false); },
         [&] {
             EXPECT_FALSE(box(u"chkboxLogErrorApi")->isEnabled());
             EXPECT_FALSE(box(u"chkboxLogViewCompledBackup")->isEnabled());
         }},
        {"below-minimum orders: the panel shows instead of the label",
         [&] {
             box(u"chkboxAutoSellOrderMinimal")->setChecked(true);
             box(u"chkboxOrderMinimalTypeSellNow")->setChecked(true);
         },
         [&] {
             EXPECT_FALSE(m_window.findChild<QWidget*>(S(u"PanelAutoSellOrdreMinimalSettings"))->isHidden());
             EXPECT_TRUE(child<QLabel>(u"lblAutoSellOrderMinimal")->isHidden());
             EXPECT_FALSE(box(u"chkboxOrderMinimalTypeSellAccumulation")->isChecked());
             EXPECT_FALSE(child<QRadioButton>(u"RBTypeOrderMinimalMAX")->isEnabled());
         }},
    };
    // The trace names the case in a failure. The checks do not stop the loop, so one broken
    // cascade may also show up in the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        c.expect();
    }
}

TEST_F(SettingUnitShowing, TheTrackBarEndsShowTheirDelay)
{
    show();
    auto* speed = child<QAbstractSlider>(u"TrackBarSpeedBot");
    // Taking the ends from the bar keeps its range out of the test. Neither end is the loaded
    // position, which shows 100 ms, so each setValue is a real change and updates the label.
    speed->setValue(speed->minimum());
    EXPECT_EQ(child<QLabel>(u"lblSpeedAPI")->text(), S(u"Задержка между запросами (901 ms)"));
    speed->setValue(speed->maximum());
    EXPECT_EQ(child<QLabel>(u"lblSpeedAPI")->text(), S(u"Задержка между запросами (1 ms)"));
}

TEST_F(SettingUnitShowing, TheDebugSwitchIsStoredAtOnceAndItsLabelTogglesIt)
{
    show();
    QTest::mouseClick(m_window.lblDeb, Qt::LeftButton);
    EXPECT_TRUE(m_window.chkboxDeb->isChecked());
    // The fallback is empty, so a key that was not written differs from both "true" and "false".
    // No save is pressed in this test, so the value can come only from the click.
    EXPECT_EQ(GetConfValue(u"deb", u"enabled", u""), S(u"true"));
    QTest::mouseClick(m_window.chkboxDeb, Qt::LeftButton);
    EXPECT_EQ(GetConfValue(u"deb", u"enabled", u""), S(u"false"));
}

TEST_F(SettingUnitShowing, TheProxyToolStartsFromTheProgramFolderOrABoxSaysItIsMissing)
{
    show();
    box(u"chkboxProxyEnable")->setChecked(true);
    child<QPushButton>(u"btnOpenProxyEXE")->click();
    // An ASSERT, because last() below needs at least one recorded call.
    ASSERT_EQ(m_ui.count(S(u"messageBox")), 1);
    EXPECT_TRUE(m_ui.calls().last().startsWith(S(u"messageBox|Ошибка|")));
    EXPECT_TRUE(m_ui.calls().last().contains(folder() + S(u"Velmora")));

    // A stand-in tool that notes how many arguments it got.
    const QString tool = folder() + S(u"Velmora");
    QFile script(tool);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The shell puts the number of arguments into a file named after the script's own path with
    // ".started" added, which is the name waited for below.
    script.write("#!/bin/sh\necho $# > \"$0.started\"\n");
    // Closing writes the text out, and the system may refuse to run a file that is still open for
    // writing.
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    child<QPushButton>(u"btnOpenProxyEXE")->click();
    // The tool is a separate process, so its file appears some time after click() has returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(tool + S(u".started")); }, 10000));
    QFile started(tool + S(u".started"));
    // The shell creates the file before echo writes to it, so existence alone could still mean an
    // empty file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() > 0; }, 10000));
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(started.readAll().trimmed(), QByteArray("0"));
    // Still the one box from the first click: the successful start added none.
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 1);
}

// A break-even percent typed with the keyboard is stored by the save, even when the save is pressed with Enter.
TEST_F(SettingUnitShowing, ABreakEvenPercentTypedWithTheKeyboardStaysForTheSave)
{
    show();
    EXPECT_FALSE(SettingUnitState.ProcentFirstTrailingStopEdit.load()); // loading touches nothing
    auto* edit = child<QLineEdit>(u"edtProcentFirstTrailingStop");
    edit->setFocus();
    // Moves the caret behind the loaded text, so the 5 is appended and 0.2 becomes 0.25.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, S(u"5"));
    EXPECT_TRUE(SettingUnitState.ProcentFirstTrailingStopEdit.load());
    // Takes the focus out of the field. Neither that nor the keys sent to the button may lower the
    // flag, or the save would miss the typed percent.
    m_window.btnSave->setFocus();
    QTest::keyClick(m_window.btnSave, Qt::Key_Return);
    QTest::keyClick(m_window.btnSave, Qt::Key_Tab);
    EXPECT_TRUE(SettingUnitState.ProcentFirstTrailingStopEdit.load());

    // Lowered by hand, so that the check at the end can be met only by the box and not by the
    // typing above.
    SettingUnitState.ProcentFirstTrailingStopEdit = false;
    box(u"chkboxProcentFirstTrailingStop")->setFocus();
    // Space toggles a focused check box, which takes the keyboard path that setChecked would skip.
    QTest::keyClick(box(u"chkboxProcentFirstTrailingStop"), Qt::Key_Space);
    EXPECT_TRUE(SettingUnitState.ProcentFirstTrailingStopEdit.load());
}

// ------------------------------------------------------------------ web status server

// The box opens and closes the server's fields; the file, the server and the status bar wait for the save, whatever
// the port field says.
TEST_F(SettingUnitShowing, TheWebSwitchOpensItsFieldsAndLeavesTheServerToTheSave)
{
    show();
    auto* port = child<QLineEdit>(u"edtWebServerPort");
    auto* info = child<QLabel>(u"lblWebInfo");
    const QString status = panel6();
    // Reads both keys with the fallback "absent", so it can tell a key that was not written from
    // one stored as empty or "false". It runs after each switch, and its server and message counts
    // cover the whole test so far.
    const auto untouched = [&] {
        EXPECT_EQ(GetConfValue(u"core", u"WebServer", u"absent"), S(u"absent"));
        EXPECT_EQ(GetConfValue(u"core", u"WebServerPort", u"absent"), S(u"absent"));
        EXPECT_TRUE(m_server.calls.isEmpty()) << m_server.calls.join(u' ').toStdString();
        EXPECT_EQ(panel6(), status);
        EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
    };

    // An empty port must not stop the fields from opening; the address then simply ends at its
    // colon.
    port->clear();
    box(u"chkboxWebServer")->setChecked(true);
    untouched();
    EXPECT_EQ(info->text(), S(u"http://127.0.0.1:"));
    EXPECT_FALSE(info->isHidden());
    EXPECT_TRUE(port->isEnabled());
    EXPECT_TRUE(box(u"chkboxWebLogCount")->isEnabled());

    // Typing follows in the address, which the label opens.
    QTest::keyClicks(port, S(u"9001"));
    EXPECT_EQ(info->text(), S(u"http://127.0.0.1:9001"));
    // The click goes through the opener set by the fixture, so the address lands in the list.
    QTest::mouseClick(info, Qt::LeftButton);
    EXPECT_EQ(m_opened, QStringList{S(u"http://127.0.0.1:9001")});

    // Ticked so that switching the server off has a dependent box to clear and a number field to
    // disable.
    box(u"chkboxWebLogCount")->setChecked(true);
    EXPECT_TRUE(child<QSpinBox>(u"SPWebLogCount")->isEnabled());
    box(u"chkboxWebServer")->setChecked(false);
    untouched();
    EXPECT_FALSE(box(u"chkboxWebLogCount")->isChecked());
    EXPECT_FALSE(box(u"chkboxWebLogCount")->isEnabled());
    EXPECT_FALSE(child<QSpinBox>(u"SPWebLogCount")->isEnabled());
    EXPECT_FALSE(port->isEnabled());
    EXPECT_TRUE(info->isHidden());

    // A port out of range is the save's to refuse.
    for (const char16_t* refused : {u"0", u"70000"}) {
        SCOPED_TRACE(QString::fromUtf16(refused).toStdString());
        // The field is disabled at this point, which stops typing but not setText.
        port->setText(QString::fromUtf16(refused));
        box(u"chkboxWebServer")->setChecked(true);
        untouched();
        // Cleared again so that ticking it in the next round is a real change and sends its
        // signal.
        box(u"chkboxWebServer")->setChecked(false);
    }
}

TEST_F(SettingUnitShowing, ARunningServerKeepsItsPortAndAnyAddressShowsTheMachinesOwn)
{
    SetConfValue(u"core", u"WebServerAddress", S(u"0.0.0.0"));
    show();
    // Set directly instead of through activate, so any entry in the calls would have to come from
    // the window.
    m_server.m_active = true;
    m_server.m_address = S(u"0.0.0.0");
    child<QLineEdit>(u"edtWebServerPort")->setText(S(u"7000"));
    box(u"chkboxWebServer")->setChecked(true);
    EXPECT_TRUE(m_server.calls.isEmpty());
    EXPECT_EQ(child<QLabel>(u"lblWebInfo")->text(), S(u"http://") + GetLocalIP() + S(u":7000"));

    // Beside an address beyond this machine, the note that the password crosses the network in clear.
    QLabel* note = child<QLabel>(u"lblWebServerAddressNote");
    EXPECT_FALSE(note->isHidden());
    // Compared with the function that makes the text, so the wording can change without touching
    // the test. The check after it rules out two empty strings agreeing.
    EXPECT_EQ(note->text(), webServerAddressNote(S(u"0.0.0.0")));
    EXPECT_FALSE(note->text().isEmpty());
    // The loopback address stays on this machine, so the note goes as soon as the field changes,
    // without a save.
    child<QLineEdit>(u"edtWebServerAddress")->setText(S(u"127.0.0.1"));
    EXPECT_TRUE(note->isHidden());
}

} // namespace
