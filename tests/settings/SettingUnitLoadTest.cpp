// The settings window's loading without the window: conf.conf turned into control states in order, with the
// catalogue's defaults, the rules of the per-exchange and backup steps, and the texts the window derives.

#include "settings/SettingUnitLoad.h"

#include <QtCore/qdatetime.h>
#include <QtCore/qdir.h>
#include <QtCore/qfile.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "LogAssert.h"
#include "ProgramFolderFixture.h"
#include "TempDir.h"
#include "TextLiteral.h"
#include "core/Core.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SystemHelpers.h"
#include "settings/SettingUnitState.h"

namespace {

using settingunit::LoadStep;
using testsupport::S;
using Action = LoadStep::Action;

// The font list handed to loadSteps, so the results don't depend on what the machine has
// installed. Times New Roman has to stay in it because the defaults test expects it to be
// selected, and Courier New because the missing-font test stores it for the buy label. A stored
// name outside this list counts as a font the system lacks.
const QStringList Fonts = {S(u"DejaVu Sans"), S(u"Times New Roman"), S(u"Courier New")};

// A test stores keys with SetConfValue, calls load() to turn the file into a list of steps, and
// then asks that list what a control would get. No widget exists: the steps are plain data, and
// only applyField changes shared state. The paths, the state fields and the environment variable
// are global to the process, so the destructor puts them back for the tests that follow.
class SettingUnitLoad : public ProgramFolderTest
{
protected:
    SettingUnitLoad()
    {
        BotPath.set(folder());
        BotExeName.set(S(u"bot.exe"));
        // An empty file, so each value a test doesn't store itself comes from the catalogue's
        // defaults.
        writeConf({});
        ::setenv("XDG_CONFIG_HOME", m_config.path().c_str(), 1);
    }
    ~SettingUnitLoad() override
    {
        // A variable that was not set must be removed again, because an empty value is not the
        // same as an absent one.
        if (m_oldXdg)
            ::setenv("XDG_CONFIG_HOME", m_oldXdg->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        BotPath.set(m_oldBotPath);
        BotExeName.set(m_oldExeName);
        // The link tests start from the text "null" and expect no link for it, so it has to be
        // back before another test runs.
        PreviousVersionURL.set(S(u"null"));
        // applyField writes these two in the style and sound tests, and they outlive the fixture.
        SettingUnitState.StyleBuy = 0;
        SettingUnitState.FolderBuyOrderPlay.set({});
    }

    // Reads the file anew and replaces the whole list, so after a second call the steps of the
    // first are gone.
    void load(const QString& exchange = S(u"EXMO")) { m_steps = settingunit::loadSteps(exchange, Fonts); }

    // The last step of the control with that action; fails the test when there is none.
    LoadStep last(const QString& control, Action action) const
    {
        // EXPECT rather than ASSERT, since gtest's ASSERT macros can't be used in a function that
        // returns a value. After the failure the caller goes on with an empty step instead of
        // reading an empty optional.
        const std::optional<LoadStep> step = find(control, action);
        EXPECT_TRUE(step.has_value()) << control.toStdString();
        return step.value_or(LoadStep{});
    }
    // Searches from the end, because with several steps of one action for a control the last one
    // applied decides what it shows. An empty result means the loading leaves that property of the
    // control alone, which several tests require.
    std::optional<LoadStep> find(const QString& control, Action action) const
    {
        for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step)
            if (step->control == control && step->action == action)
                return *step;
        return std::nullopt;
    }
    // A missing Check step fails the test instead of reading as unticked, so
    // EXPECT_FALSE(checked(...)) demands an explicit untick. Where no step at all is expected,
    // find is the one to use.
    bool checked(const QString& control) const { return last(control, Action::Check).number != 0; }
    // Finds the first match, where find takes the last, and gives -1 when there is none. It serves
    // to compare the order of two steps.
    qsizetype indexOf(const QString& control, Action action) const
    {
        for (qsizetype i = 0; i < m_steps.size(); ++i)
            if (m_steps[i].control == control && m_steps[i].action == action)
                return i;
        return -1;
    }

    // Kept in the order in which the window is to apply them.
    QList<LoadStep> m_steps;
    // Becomes XDG_CONFIG_HOME for the test, which keeps the user's own configuration folder out of
    // it.
    testsupport::TempDir m_config;

private:
    // The member initialisers run before the constructor's body, so these hold the values from
    // before the fixture's own set calls. Moving the saving below those calls would restore the
    // temp folder instead.
    QString m_oldBotPath = BotPath.get();
    QString m_oldExeName = BotExeName.get();
    // Copied into a string because the pointer from getenv may no longer be valid after setenv. An
    // empty optional records that the variable was not set.
    std::optional<std::string> m_oldXdg =
        std::getenv("XDG_CONFIG_HOME") ? std::optional<std::string>(std::getenv("XDG_CONFIG_HOME")) : std::nullopt;
};

// A fresh file on EXMO shows the catalogue's defaults.
TEST_F(SettingUnitLoad, AnEmptyFileOnExmoShowsTheDefaults)
{
    load();
    EXPECT_EQ(last(S(u"edtFee_EXMO"), Action::Text).text, S(u"0.3"));
    EXPECT_EQ(last(S(u"lblBuyColor"), Action::Colour).number, 6994790);
    EXPECT_EQ(last(S(u"lblSellColor"), Action::Colour).number, 8286463);
    // The default Speed is 100 and the slider shows 901 for it. The save test goes the other way
    // and turns 901 back into 100.
    EXPECT_EQ(last(S(u"TrackBarSpeedBot"), Action::Value).number, 901);
    EXPECT_FALSE(checked(S(u"chkboxCheckInternet")));
    EXPECT_EQ(last(S(u"edtCheckInternetTime"), Action::Text).text, QString());
    // The time field is emptied and also disabled while its box is unticked; these are two
    // separate steps.
    EXPECT_EQ(last(S(u"edtCheckInternetTime"), Action::Enable).number, 0);
    EXPECT_FALSE(checked(S(u"chkboxWebServer")));
    EXPECT_EQ(last(S(u"edtWebServerPort"), Action::Text).text, S(u"8888"));
    EXPECT_EQ(last(S(u"edtWebServerAddress"), Action::Text).text, S(u"127.0.0.1"));
    EXPECT_TRUE(checked(S(u"chkboxProcentFirstTrailingStop")));
    EXPECT_EQ(last(S(u"edtProcentFirstTrailingStop"), Action::Text).text, S(u"0.2"));
    EXPECT_TRUE(checked(S(u"RBMyBalance_EXMO_BTC")));
    // The currency that is not chosen gets an untick step of its own, since checked would fail
    // without one.
    EXPECT_FALSE(checked(S(u"RBMyBalance_EXMO_USDT")));
    EXPECT_FALSE(checked(S(u"chkboxAutorunBot")));
    EXPECT_EQ(last(S(u"lblSizeLog"), Action::FontSize).number, 12); // LogSize read again with "4"
    EXPECT_EQ(last(S(u"comboxBuyColorFont"), Action::SelectText).text, S(u"Times New Roman"));
    // Nothing of Binance or YoBit on EXMO; the loading writes nothing.
    EXPECT_FALSE(find(S(u"chkboxBINANCEFeeBNB"), Action::Check));
    // Controls of other exchanges get no step at all, which differs from a step that empties or
    // unticks them.
    EXPECT_FALSE(find(S(u"comboxApiServerYOBIT"), Action::Items));
    EXPECT_TRUE(readConf().isEmpty());
    // The debug box comes last, so the loading ran to its end.
    EXPECT_EQ(m_steps.last().control, S(u"chkboxDeb"));
}

// Binance pays its fee in BNB when the fee is "0": both boxes then follow the purchase switch.
TEST_F(SettingUnitLoad, BinanceFeeZeroTicksTheBnbBoxes)
{
    struct Case
    {
        const char16_t* fee;
        const char16_t* autoBuy;
        bool feeBox;
        bool autoBuyBox;
        // Separate from the tick: the purchase box can be enabled and still unticked.
        bool autoBuyEnabled;
    };
    // The fee decides the fee box and whether the purchase box is enabled; the switch only decides
    // the purchase box's tick. Fee "0" with the switch "false" gives a ticked fee box and an
    // enabled but unticked purchase box. With fee "0.1" all three are off although the switch is
    // stored as "true".
    for (const Case c : {Case{u"0", u"true", true, true, true}, Case{u"0", u"false", true, false, true},
                         Case{u"0.1", u"true", false, false, false}}) {
        // Both values go into the trace because the fee "0" occurs in two cases.
        SCOPED_TRACE(QString::fromUtf16(c.fee).toStdString() + " " + QString::fromUtf16(c.autoBuy).toStdString());
        SetConfValue(u"core", u"Fee_BINANCE", QString::fromUtf16(c.fee));
        SetConfValue(u"autobuyBNB", u"Enable", QString::fromUtf16(c.autoBuy));
        load(S(u"BINANCE"));
        EXPECT_EQ(checked(S(u"chkboxBINANCEFeeBNB")), c.feeBox);
        EXPECT_EQ(checked(S(u"chkboxBinanceAutoBuyBNB")), c.autoBuyBox);
        EXPECT_EQ(last(S(u"chkboxBinanceAutoBuyBNB"), Action::Enable).number != 0, c.autoBuyEnabled);
    }
}

// A style code gives the label's style and the kind's style field, so a save at once stores the code again.
TEST_F(SettingUnitLoad, AStyleCodeSetsTheLabelAndTheStyleField)
{
    // The code "ж,ч" is bold with underline, and its number is 5.
    SetConfValue(u"core", u"LogStyleBuy", S(u"ж,ч"));
    SetConfValue(u"core", u"LogStyleSell", S(u"x"));
    load();
    EXPECT_EQ(last(S(u"lblBuyColor"), Action::FontStyle).number, 5);
    const LoadStep field = last(S(u"StyleBuy"), Action::Field);
    EXPECT_EQ(field.number, 5);
    // The loading only lists the Field step; applyField is what copies its number into the shared
    // SettingUnitState, where a save can find it.
    settingunit::applyField(field);
    EXPECT_EQ(SettingUnitState.StyleBuy.load(), 5u);
    // A code outside the list changes neither.
    EXPECT_FALSE(find(S(u"lblSellColor"), Action::FontStyle));
    EXPECT_FALSE(find(S(u"StyleSell"), Action::Field));
}

// A font the system lacks leaves the combo and label as they are.
TEST_F(SettingUnitLoad, AMissingFontChangesNeitherComboNorLabel)
{
    SetConfValue(u"core", u"LogFontError", S(u"No Such Font"));
    SetConfValue(u"core", u"LogFontBuy", S(u"Courier New"));
    load();
    // The combo is still filled with the available fonts; only the selection step is left out.
    EXPECT_EQ(last(S(u"comboxErrorColorFont"), Action::Items).items, Fonts);
    EXPECT_FALSE(find(S(u"comboxErrorColorFont"), Action::SelectText));
    EXPECT_FALSE(find(S(u"lblErrorColor"), Action::FontFamily));
    // A font from the list does reach the label, so the missing step above is due to the unknown
    // name.
    EXPECT_EQ(last(S(u"lblBuyColor"), Action::FontFamily).text, S(u"Courier New"));
}

// The proxy counts as configured with a server and a port, or with the list; the type ticks the two uses.
TEST_F(SettingUnitLoad, TheProxyBoxesFollowTheConfigurationAndItsType)
{
    struct Case
    {
        const char16_t* server;
        const char16_t* port;
        const char16_t* list;
        const char16_t* type;
        bool proxy;
        // Empty means that the box gets no Check step, which is a different expectation from an
        // untick step.
        std::optional<bool> birza;
        std::optional<bool> telegram;
    };
    // The list alone is enough in the first case, and a server needs its port: the last case has a
    // server, no port and no list, so the proxy is off and its type ticks neither box. The type
    // "биржа" ticks the exchange box and unticks the Telegram one, "телеграм" does the reverse,
    // and "везде" ticks both. An unknown type such as "иное" adds no step for either.
    const Case cases[] = {
        {u"", u"", u"true", u"телеграм", true, false, true},
        {u"10.0.0.5", u"1080", u"false", u"биржа", true, true, false},
        {u"10.0.0.5", u"1080", u"false", u"везде", true, true, true},
        {u"10.0.0.5", u"1080", u"false", u"иное", true, std::nullopt, std::nullopt},
        {u"10.0.0.5", u"", u"false", u"везде", false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.type).toStdString());
        SetConfValue(u"proxy", u"Server", QString::fromUtf16(c.server));
        SetConfValue(u"proxy", u"Port", QString::fromUtf16(c.port));
        SetConfValue(u"proxy", u"ProxyList", QString::fromUtf16(c.list));
        SetConfValue(u"proxy", u"TypeProxy", QString::fromUtf16(c.type));
        load();
        EXPECT_EQ(checked(S(u"chkboxProxyEnable")), c.proxy);
        // Uses find instead of checked, because a missing step is a valid result here and must not
        // fail the test.
        const auto state = [&](const QString& box) -> std::optional<bool> {
            if (const auto step = find(box, Action::Check))
                return step->number != 0;
            return std::nullopt;
        };
        EXPECT_EQ(state(S(u"chkboxProxyEnableBirza")), c.birza);
        EXPECT_EQ(state(S(u"chkboxProxyEnableTelegram")), c.telegram);
    }
}

// A colour or number that is no whole number takes its default with one log line per key, and the loading goes on.
TEST_F(SettingUnitLoad, ABadColourOrNumberTakesItsDefaultAndTheLoadingGoesOn)
{
    SetConfValue(u"core", u"LogColorPrifitPlus", S(u"abc"));
    SetConfValue(u"core", u"LogColorBuyEXMO", S(u"red"));
    SetConfValue(u"core", u"Speed", S(u"fast"));
    // The second character is the letter O, so the text starts with a digit but is no whole
    // number.
    SetConfValue(u"core", u"BirzaReadTimeout", S(u"1O"));
    // The debug box is the last step of the loading, so its tick shows that the four bad values
    // before it did not stop the run.
    SetConfValue(u"deb", u"enabled", S(u"true"));
    load();
    // Loaded twice so that the count below also covers repetition: four bad keys give four lines,
    // not eight.
    load();
    EXPECT_EQ(last(S(u"lblProfitPlus"), Action::Colour).number, 2663980);
    EXPECT_EQ(last(S(u"lblBuyColor"), Action::Colour).number, 6994790);
    EXPECT_EQ(last(S(u"TrackBarSpeedBot"), Action::Value).number, 901);
    EXPECT_EQ(last(S(u"SPReadTimeout"), Action::Value).number, 10);
    EXPECT_TRUE(checked(S(u"chkboxDeb")));
    int lines = 0;
    for (const QString& text : testsupport::dayLogTexts()) {
        // The key is searched together with " = ", the form in which the log line names the key
        // and its value.
        for (const char16_t* key : {u"LogColorPrifitPlus", u"LogColorBuyEXMO", u"Speed", u"BirzaReadTimeout"})
            if (text.contains(QString::fromUtf16(key) + S(u" = ")))
                ++lines;
    }
    EXPECT_EQ(lines, 4);
}

// The switches of the backup step only tick: a "false" adds no step, so the window keeps what it shows.
TEST_F(SettingUnitLoad, BackupSwitchesAndSoundsOnlyTick)
{
    // With an empty file the switches read as "false", so none of these boxes may have a Check
    // step, not even an untick.
    load();
    for (const char16_t* box :
         {u"chkboxBackup", u"chkboxBackupOpen", u"chkboxBackupClose", u"chkboxBackupEvery", u"chkboxBuyOrderPlay"})
        EXPECT_FALSE(find(QString::fromUtf16(box), Action::Check)) << QString::fromUtf16(box).toStdString();
    EXPECT_FALSE(find(S(u"edtVKID"), Action::Text));

    SetConfValue(u"backup", u"backup", S(u"true"));
    // The number does two things: it ticks the "every" box and fills the spin box. The catalogue's
    // default is "0", which gave no tick in the first loading.
    SetConfValue(u"backup", u"backup_type2", S(u"15"));
    // The edit shows only the file name, "buy.wav", while the full path travels in a Field step to
    // FolderBuyOrderPlay. Both must come from the same key, or the path would be lost.
    SetConfValue(u"audio_notification", u"NotificationBuyOrder", S(u"/home/user/sounds/buy.wav"));
    SetConfValue(u"vk_notification", u"VK_ID", S(u"12345"));
    load();
    EXPECT_TRUE(checked(S(u"chkboxBackup")));
    EXPECT_FALSE(find(S(u"chkboxBackupOpen"), Action::Check));
    EXPECT_TRUE(checked(S(u"chkboxBackupEvery")));
    EXPECT_EQ(last(S(u"SPBackupValue"), Action::Value).number, 15);
    EXPECT_TRUE(checked(S(u"chkboxBuyOrderPlay")));
    EXPECT_EQ(last(S(u"edtBuyOrderPlay"), Action::Text).text, S(u"buy.wav"));
    settingunit::applyField(last(S(u"FolderBuyOrderPlay"), Action::Field));
    EXPECT_EQ(SettingUnitState.FolderBuyOrderPlay.get(), S(u"/home/user/sounds/buy.wav"));
    EXPECT_EQ(last(S(u"edtVKID"), Action::Text).text, S(u"12345"));
}

// The archives are listed from the last the file search gives to the first, keyed by their modification time.
TEST_F(SettingUnitLoad, TheBackupListRunsBackwardsThroughTheFileSearch)
{
    load();
    // Without a backup folder there is still a Rows step, an empty one, and the size label is
    // hidden.
    EXPECT_TRUE(last(S(u"ValListMyFileBackups"), Action::Rows).rows.isEmpty());
    EXPECT_EQ(last(S(u"lblSizeFolderBackup"), Action::Show).number, 0);

    ASSERT_TRUE(QDir(folder()).mkdir(S(u"backup")));
    // Each archive is dated one day after the one before: a on 4 March, b on the 5th, c on the
    // 6th, all at 5:06:07.
    const QDateTime base(QDate(2026, 3, 4), QTime(5, 6, 7));
    int k = 0;
    for (const char16_t* name : {u"backup_a.zip", u"backup_b.zip", u"backup_c.zip"}) {
        QFile file(folder() + S(u"backup/") + QString::fromUtf16(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The content only has to exist; the list is checked by names and times.
        file.write("zip");
        // The bytes must reach the file before its time is set. Left in the buffer, they would be
        // written when the file closes and would move the modification time to now.
        file.flush();
        ASSERT_TRUE(file.setFileTime(base.addSecs(3600 * 24 * k++), QFileDevice::FileModificationTime));
    }
    // Lies in the same folder with another extension, so it must not appear among the three rows.
    QFile(folder() + S(u"backup/notes.txt")).open(QIODevice::WriteOnly);
    load();

    // The test doesn't assume an order for the file search. It runs the same search itself and
    // expects the rows in reverse.
    const auto listed = core::GetFindFiles((folder() + S(u"backup/*.")).toStdString(), "zip");
    ASSERT_EQ(listed.size(), 3u);
    const LoadStep rows = last(S(u"ValListMyFileBackups"), Action::Rows);
    ASSERT_EQ(rows.rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Row 0 is the last result of the search, listed[2], and row 2 is the first, listed[0].
        const QString name = QString::fromStdString(listed[std::size_t(2 - i)]);
        EXPECT_EQ(rows.rows[i].second, name);
        const int day = name == u"backup_a.zip" ? 4 : name == u"backup_b.zip" ? 5 : 6;
        // Day and month have two digits but the hour has no leading zero: backup_a.zip reads
        // 04.03.2026 5:06:07.
        EXPECT_EQ(rows.rows[i].first, S(u"%1.03.2026 5:06:07").arg(day, 2, 10, QLatin1Char('0')));
    }
    EXPECT_TRUE(last(S(u"lblSizeFolderBackup"), Action::Text).text.startsWith(S(u"Размер папки backup ")));
    EXPECT_EQ(last(S(u"lblSizeFolderBackup"), Action::Show).number, 1);
}

// The web server's port is in the field before the box's handler stores it, so a stored port survives the loading.
TEST_F(SettingUnitLoad, AStoredPortGoesInBeforeTheWebSwitch)
{
    SetConfValue(u"core", u"WebServer", S(u"true"));
    SetConfValue(u"core", u"WebServerPort", S(u"9123"));
    SetConfValue(u"core", u"WebLogCount", S(u"true"));
    SetConfValue(u"core", u"WebLogCountValue", S(u"700"));
    load();
    EXPECT_EQ(last(S(u"edtWebServerPort"), Action::Text).text, S(u"9123"));
    // Compares positions in the list of steps. The line above has already shown that the port step
    // exists, and a missing step for the box would give -1 and fail here.
    EXPECT_LT(indexOf(S(u"edtWebServerPort"), Action::Text), indexOf(S(u"chkboxWebServer"), Action::Check));
    EXPECT_TRUE(checked(S(u"chkboxWebLogCount")));
    EXPECT_EQ(last(S(u"SPWebLogCount"), Action::Value).number, 700);
}

// Nothing about autorun is stored in conf.conf here, so the tick comes from the entry that
// AutorunBot added. The fixture's XDG_CONFIG_HOME is in force while it is added.
TEST_F(SettingUnitLoad, AnAutorunEntryTicksItsBox)
{
    ASSERT_TRUE(AutorunBot(S(u"add")));
    load();
    EXPECT_TRUE(checked(S(u"chkboxAutorunBot")));
}

// The label is hidden while the address is the text "null". With an address it is shown, and its
// version is cut from the file name: korvex_2.4.1.zip gives 2.4.1.
TEST_F(SettingUnitLoad, ThePreviousVersionLinkShowsOnlyWithAnAddress)
{
    load();
    EXPECT_EQ(last(S(u"lblOldVersionBotLink"), Action::Show).number, 0);
    PreviousVersionURL.set(S(u"https://downloads.example/korvex_2.4.1.zip"));
    load();
    EXPECT_EQ(last(S(u"lblOldVersionBotLink"), Action::Show).number, 1);
    EXPECT_EQ(last(S(u"lblOldVersionBotLink"), Action::Text).text, S(u"Предыдущая версия 2.4.1"));
}

// These functions work on their arguments alone, so the test needs no program folder.
TEST(SettingUnitTexts, AddressRetentionAndVersionTexts)
{
    struct Address
    {
        const char16_t* host;
        const char16_t* port;
        const char16_t* shown;
    };
    for (const Address a :
         {Address{u"127.0.0.1", u"8888", u"http://127.0.0.1:8888"}, Address{u"127.0.0.1", u"", u"http://127.0.0.1:"},
          Address{u"0.0.0.0", u"80", u"http://192.168.1.7:80"}, Address{u"::", u"80", u"http://192.168.1.7:80"},
          Address{u"::1", u"9000", u"http://[::1]:9000"}})
        EXPECT_EQ(
            settingunit::webInfoAddress(QString::fromUtf16(a.host), QString::fromUtf16(a.port), S(u"192.168.1.7")),
            QString::fromUtf16(a.shown));

    EXPECT_EQ(settingunit::limitPeriodTimeBackupText(true, 3, S(u"день")), S(u"3 день"));
    EXPECT_EQ(settingunit::limitPeriodTimeBackupText(false, 3, S(u"день")), S(u"не настроено"));

    // The version is what follows the first underscore, without ".zip". So a_b_1.2.zip gives
    // b_1.2, and bot_1.2 keeps its ".2" because only the archive's ending is cut, not whatever
    // follows the last dot.
    EXPECT_EQ(settingunit::previousVersionCaption(S(u"http://h/bot_1.2.zip")), S(u"Предыдущая версия 1.2"));
    EXPECT_EQ(settingunit::previousVersionCaption(S(u"http://h/a_b_1.2.zip")), S(u"Предыдущая версия b_1.2"));
    EXPECT_EQ(settingunit::previousVersionCaption(S(u"http://h/bot_1.2")), S(u"Предыдущая версия 1.2"));
}

} // namespace
