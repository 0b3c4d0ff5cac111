// The settings save over a snapshot of the controls, on a temp program folder and database: the API keys, the
// refusals and what they leave written, the values applied at once, the web server switch, and the exchange choice
// of the active-exchange dialog.

#include <gtest/gtest.h>

#include <QtCore/qdir.h>

#include <functional>

#include "LogAssert.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "database/accessors/ApiKeys.h"
#include "platform/Seal.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/views/MainStatus.h"
#include "settings/ActiveBirzaChoice.h"
#include "settings/SettingUnitState.h"
#include "settings/SettingsSave.h"

namespace {

using settingssave::Controls;
using settingssave::Outcome;
using testsupport::S;

// Joined into one text so that a single search covers every line, mostly to show that a key or
// password is not in the log.
QString dayLogText()
{
    return testsupport::dayLogTexts().join(u'\n');
}

// A test builds a snapshot of the controls with baseline(), changes what it is about and passes it
// to save(). The database, the settings file and the globals are real, on temp folders. The web
// server and the two exchange calls are lambdas that only note how they were called in m_calls,
// m_initialised and m_totals, while m_ui keeps the message boxes and gives the queued answers.
class SettingsSave : public DatabaseTest
{
protected:
    SettingsSave()
    {
        // The key that seals the stored secrets lives in a temp folder during the test; the
        // destructor hands the folder back with an empty path.
        platform::setSealKeyFolder(QString::fromStdString(m_keys.file("Korvex")));
        // Has to be read before the variable is overwritten two lines below.
        m_oldXdg = qgetenv("XDG_CONFIG_HOME");
        QDir().mkpath(folder() + S(u"xdg"));
        qputenv("XDG_CONFIG_HOME", (folder() + S(u"xdg")).toUtf8());
        // The save takes its exchange from the row enabled in BIRZA: the first test finds EXMO as
        // the active exchange after saving without setting it.
        enable(S(u"EXMO"));
        BotRunning = false;
        m_ops = {.active = [this] { return m_active; },
                 .activate =
                     [this](const QString& address, const QString& port) {
                         m_calls << S(u"activate ") + address + u' ' + port;
                         m_active = m_answer;
                         return m_answer;
                     },
                 .deactivate =
                     [this] {
                         m_calls << S(u"deactivate");
                         m_active = false;
                     },
                 .address = [] { return S(u"127.0.0.1"); },
                 .port = [] { return 8123; }};
    }
    // The flags, the active exchange and the status texts are globals and would carry over into
    // the next test.
    ~SettingsSave() override
    {
        qputenv("XDG_CONFIG_HOME", m_oldXdg);
        platform::setSealKeyFolder({});
        BotRunning = false;
        BirzaChangeRequested = false;
        SettingUnitState.SelectedBirza = false;
        SettingUnitState.ProcentFirstTrailingStopEdit = false;
        ActiveBirzaName.set({});
        MainStatus.set({});
    }

    // Disables all rows before enabling one, so exactly the named exchange is active.
    void enable(const QString& exchange)
    {
        database().execute(S(u"update BIRZA set ENABLEDBIRZA='Нет'"));
        database().execute(S(u"update BIRZA set ENABLEDBIRZA='Да' where NAMEBIRZA='%1'").arg(exchange));
    }
    // Counts rows rather than reading one, so a second row for the same exchange shows up.
    int apiRows(const QString& exchange)
    {
        return database().scalar(S(u"select count(*) from API where BIRZA='%1'").arg(exchange)).toInt();
    }
    // The fallback "<missing>" tells a key that was never written from one stored as an empty
    // text.
    static QString conf(const char16_t* key, const char16_t* section = u"core")
    {
        return GetConfValue(QString::fromUtf16(section), QString::fromUtf16(key), S(u"<missing>"));
    }

    // A window a new user saves at once: the keys typed in, every other control at its loaded default.
    static Controls baseline(const QString& exchange = S(u"EXMO"))
    {
        Controls c;
        // The two keys begin with K- and S-, the prefixes the save demands on EXMO; without them
        // the baseline itself would be refused. There is no fee text, so the fee is saved as the
        // exchange's default.
        c.texts = {{S(u"edtAPIKey_") + exchange, S(u"K-public")},
                   {S(u"edtAPISecret_") + exchange, S(u"S-private")},
                   {S(u"edtWebServerAddress"), S(u"127.0.0.1")},
                   {S(u"edtWebServerPort"), S(u"8888")},
                   {S(u"comboxSizeLog"), S(u"3")},
                   {S(u"comboxTimeClinePump"), S(u"1мин")},
                   {S(u"comboxLimitPeriodTimeLog"), S(u"день")},
                   {S(u"comboxLimitPeriodTimeBackup"), S(u"день")}};
        // One kind of deposit has to be ticked, or the save is refused. Boxes not named here count
        // as unticked, the web server, backup and proxy among them.
        c.checked = {{S(u"chkboxProcentDepoFiks"), true},
                     {S(u"RBMyBalance_") + exchange + S(u"_BTC"), true},
                     {S(u"chkboxTrailingStopPlusColor"), true},
                     {S(u"chkboxOrderSellShortColor"), true},
                     {S(u"chkboxRELogEnable"), true}};
        // The slider position 901 is saved as Speed 100.
        c.values = {{S(u"TrackBarSpeedBot"), 901}, {S(u"SPOrderBuy"), 20}};
        c.colours = {{S(u"lblTrailingStopPlusColor"), 2601756}, {S(u"lblFreezColor"), 13669470}};
        return c;
    }

    // Runs the save with the recording web server and callbacks. balanceTotal returns an empty
    // text, which is the state before the exchange has given a figure.
    Outcome save(const Controls& c)
    {
        return settingssave::saveSettings(
            c, m_ops,
            {.initialise = [this](const QString& exchange) { m_initialised << exchange; },
             .balanceTotal = [this](const QString& currency, const QString& exchange) {
                 m_totals << currency + u' ' + exchange;
                 return QString();
             }});
    }

    testsupport::TempDir m_keys;
    QByteArray m_oldXdg;
    settingssave::WebServer m_ops;
    bool m_active = false;
    // What the next activation reports; false makes the start fail.
    bool m_answer = true;
    QStringList m_calls;
    QStringList m_initialised;
    QStringList m_totals;
};

TEST_F(SettingsSave, ANewUsersSaveStoresTheKeysSealedAndTheSettingsAndAsksTheWindowToClose)
{
    const Outcome out = save(baseline());
    EXPECT_TRUE(out.refusal.isEmpty()) << out.refusal.toStdString();
    EXPECT_TRUE(out.keysStored);
    EXPECT_TRUE(out.closeWindow);
    EXPECT_EQ(apiRows(S(u"EXMO")), 1);
    EXPECT_EQ(GetAPIKey(S(u"EXMO")), S(u"K-public"));
    EXPECT_EQ(GetAPISecret(S(u"EXMO")), S(u"S-private"));
    // The column holds something other than the typed secret, while GetAPISecret above gives the
    // typed text back.
    EXPECT_NE(database().scalar(S(u"select S from API where BIRZA='EXMO'")), S(u"S-private"));
    EXPECT_EQ(ActiveBirzaName.get(), S(u"EXMO"));
    EXPECT_EQ(conf(u"Fee_EXMO"), S(u"0.3"));
    // The fee goes to the file and to memory, so trading uses it without a restart.
    EXPECT_DOUBLE_EQ(KomissiyaBirza.load(), 0.3);
    EXPECT_EQ(conf(u"Speed"), S(u"100"));
    EXPECT_EQ(SpeedDelay.load(), 100);
    EXPECT_EQ(conf(u"ProcentDepoType"), S(u"Fiks"));
    EXPECT_EQ(conf(u"WebServer"), S(u"false"));
    EXPECT_EQ(conf(u"WebServerAddress"), S(u"127.0.0.1"));
    EXPECT_EQ(conf(u"MyBalanceView_EXMO"), S(u"BTC"));
    // No "0 BTC" before the exchange gave a figure.
    EXPECT_EQ(MainStatus.get().lblMyBalanceAll, S(u"Баланс биржи"));
    EXPECT_EQ(out.balanceIconCoin, S(u"BTC"));
    // The total is asked for exactly once, for the currency whose radio button is ticked.
    EXPECT_EQ(m_totals, QStringList{S(u"BTC EXMO")});
    EXPECT_EQ(out.logViews, true);
    EXPECT_EQ(conf(u"backup", u"backup"), S(u"false"));
    EXPECT_EQ(MainStatus.get().panels[1], QString());
    EXPECT_TRUE(m_calls.isEmpty());
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
    // Neither the key nor the secret may appear in the day log.
    EXPECT_EQ(dayLogText().indexOf(S(u"K-public")), -1);
    EXPECT_EQ(dayLogText().indexOf(S(u"S-private")), -1);
}

TEST_F(SettingsSave, TheApiKeysAreCheckedForEmptinessAndOnExmoForTheirPrefixes)
{
    // Empty fields are refused on any exchange in the table, with one text for both and one for
    // each alone. The prefixes matter on EXMO only: "abc" is refused there as a key, while BINANCE
    // stores "abc" and "def" as they are.
    const struct
    {
        const char16_t* exchange;
        const char16_t* key;
        const char16_t* secret;
        const char16_t* refusal; // empty: stored
    } cases[] = {
        {u"EXMO", u"K-1", u"S-2", u""},
        {u"EXMO", u"abc", u"S-2", u"ApiKey биржи EXMO некорректный"},
        {u"EXMO", u"K-1", u"abc", u"ApiSecret биржи EXMO некорректный"},
        {u"BINANCE", u"abc", u"def", u""},
        {u"KUNA", u"", u"",
         u"ApiKey и ApiSecret биржи KUNA не могут быть пустыми\r\rВведите данные ApiKey и ApiSecret"},
        {u"KUNA", u"", u"x", u"ApiKey биржи KUNA не может быть пустым\r\rВведите данные ApiKey"},
        {u"KUNA", u"x", u"", u"ApiSecret биржи KUNA не может быть пустым\r\rВведите данные ApiSecret"},
    };
    for (const auto& t : cases) {
        const QString exchange = QString::fromUtf16(t.exchange);
        SCOPED_TRACE(exchange.toStdString() + " " + QString::fromUtf16(t.key).toStdString());
        // The cases repeat exchanges, so a row stored by an earlier one would spoil the count.
        database().execute(S(u"delete from API"));
        enable(exchange);
        Controls c = baseline(exchange);
        c.texts[S(u"edtAPIKey_") + exchange] = QString::fromUtf16(t.key);
        c.texts[S(u"edtAPISecret_") + exchange] = QString::fromUtf16(t.secret);
        const Outcome out = save(c);
        EXPECT_EQ(out.refusal, QString::fromUtf16(t.refusal));
        EXPECT_EQ(apiRows(exchange), out.refusal.isEmpty() ? 1 : 0);
        EXPECT_EQ(out.closeWindow, out.refusal.isEmpty());
        if (!out.refusal.isEmpty()) {
            // The user is shown the same text that the outcome carries.
            EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка записи|") + out.refusal);
        }
    }
}

// The key fields are missing from the snapshot altogether, which would be a refusal when not
// trading. With BotRunning set the save skips the keys and still writes the other settings, as the
// fee shows.
TEST_F(SettingsSave, WhileTradingNoKeyIsStoredOrAskedFor)
{
    BotRunning = true;
    ActiveBirzaName.set(S(u"EXMO"));
    Controls c = baseline();
    c.texts.remove(S(u"edtAPIKey_EXMO"));
    c.texts.remove(S(u"edtAPISecret_EXMO"));
    const Outcome out = save(c);
    EXPECT_TRUE(out.refusal.isEmpty());
    EXPECT_FALSE(out.keysStored);
    EXPECT_EQ(apiRows(S(u"EXMO")), 0);
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0);
    EXPECT_EQ(conf(u"Fee_EXMO"), S(u"0.3"));
}

TEST_F(SettingsSave, RepeatedSavesKeepOneApiRowAlsoWhenTheStoredSecretNoLongerOpens)
{
    // A row already there, whose secret can't be opened any more. The save must replace it without
    // needing the old value.
    database().execute(S(u"insert into API (K, S, BIRZA) values ('K-old', 'enc1:bm90LW9wZW5pbmc=', 'EXMO')"));
    // Three saves with the secrets S-new0, S-new1 and S-new2 must leave one row, holding the last.
    for (int k = 0; k < 3; ++k) {
        Controls c = baseline();
        c.texts[S(u"edtAPISecret_EXMO")] = S(u"S-new") + QString::number(k);
        EXPECT_TRUE(save(c).refusal.isEmpty());
    }
    EXPECT_EQ(apiRows(S(u"EXMO")), 1);
    EXPECT_EQ(GetAPISecret(S(u"EXMO")), S(u"S-new2"));
}

// The typed comma becomes a point, "0,25" to "0.25", and an empty field takes EXMO's 0.3. The
// value in memory has to agree with the stored text in each case.
TEST_F(SettingsSave, TheFeeIsStoredWithAPointOrAsTheExchangeDefault)
{
    for (const auto& [typed, stored] :
         {std::pair{u"", u"0.3"}, std::pair{u"0,25", u"0.25"}, std::pair{u"0.1", u"0.1"}}) {
        Controls c = baseline();
        c.texts[S(u"edtFee_EXMO")] = QString::fromUtf16(typed);
        EXPECT_TRUE(save(c).refusal.isEmpty());
        EXPECT_EQ(conf(u"Fee_EXMO"), QString::fromUtf16(stored));
        EXPECT_DOUBLE_EQ(KomissiyaBirza.load(), QString::fromUtf16(stored).toDouble());
    }
}

TEST_F(SettingsSave, AnInvalidFeePortOrAddressIsRefusedBeforeItsKeyChanges)
{
    // The two ports are tested with the server switched on, and 70000 and 0 lie just outside what
    // a port may be. The address is refused even with the server off, and a lone comma is no fee.
    const struct
    {
        const char16_t* control;
        const char16_t* text;
        const char16_t* key;
        bool serverOn;
    } cases[] = {
        {u"edtFee_EXMO", u",", u"Fee_EXMO", false},
        {u"edtWebServerPort", u"70000", u"WebServerPort", true},
        {u"edtWebServerPort", u"0", u"WebServerPort", true},
        {u"edtWebServerAddress", u"localhost/x", u"WebServerAddress", false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(QString::fromUtf16(t.text).toStdString());
        // Starts each case without keys, so "<missing>" below proves that this save did not write.
        writeConf({});
        Controls c = baseline();
        c.texts[QString::fromUtf16(t.control)] = QString::fromUtf16(t.text);
        c.checked[S(u"chkboxWebServer")] = t.serverOn;
        const Outcome out = save(c);
        EXPECT_FALSE(out.refusal.isEmpty());
        EXPECT_FALSE(out.closeWindow);
        EXPECT_EQ(conf(t.key), S(u"<missing>"));
        EXPECT_TRUE(m_calls.isEmpty());
    }
}

// Every value is checked before anything is written: a refusal anywhere in the window leaves the file, the keys, the
// web server and the values in memory as they were, and the window open.
TEST_F(SettingsSave, ARefusedSaveWritesAndAppliesNothing)
{
    const struct
    {
        const char* what;
        // Puts a single fault into an otherwise valid snapshot.
        std::function<void(Controls&)> change;
        const char16_t* refusal;
    } cases[] = {
        {"backups without a type", [](Controls& c) { c.checked[S(u"chkboxBackup")] = true; },
         u"Не выбран тип резервных копий\r\rВыберите период создания резервных копий"},
        {"the web server's port 99999",
         [](Controls& c) {
             c.checked[S(u"chkboxWebServer")] = true;
             c.texts[S(u"edtWebServerPort")] = S(u"99999");
         },
         u"Порт Web сервера должен быть числом от 1 до 65535"},
        {"a proxy not set up",
         [](Controls& c) {
             c.checked[S(u"chkboxProxyEnable")] = true;
             c.checked[S(u"chkboxProxyEnableBirza")] = true;
         },
         u"Включено использование прокси сервера, но он не настроен\r\rНастройте прокси сервер"},
        {"no kind of deposit", [](Controls& c) { c.checked[S(u"chkboxProcentDepoFiks")] = false; },
         u"Не выбран параметр \"% от депо\" "},
        {"a sound without its file", [](Controls& c) { c.checked[S(u"chkboxBuyOrderPlay")] = true; },
         u"Не указан аудио файл для оповещения о покупке ордера\r\rУкажите аудио файл"},
    };
    // Stored values that differ from the ones the save would write, so an unwanted write changes
    // the file.
    SetConfValue(u"core", u"Fee_EXMO", S(u"0.2"));
    SetConfValue(u"core", u"Speed", S(u"500"));
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        // File and memory start out in agreement, fee 0.2 and speed 500; the snapshot would turn
        // them into 0.1 and 100.
        KomissiyaBirza = 0.2;
        SpeedDelay = 500;
        MainStatus.set({});
        const QByteArray before = readConf();
        Controls c = baseline();
        // These three changes are valid and would leave traces if any step ran before the checks
        // were done: a new fee, a call to activate, and the log views switched off.
        c.texts[S(u"edtFee_EXMO")] = S(u"0.1");
        c.checked[S(u"chkboxWebServer")] = true;
        c.checked[S(u"chkboxRELogEnable")] = false;
        t.change(c);
        const Outcome out = save(c);
        EXPECT_EQ(out.refusal, QString::fromUtf16(t.refusal));
        EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка записи|") + out.refusal);
        EXPECT_FALSE(out.keysStored);
        EXPECT_FALSE(out.closeWindow);
        EXPECT_FALSE(out.logViews.has_value()) << "the window applies nothing of a refused save";
        EXPECT_FALSE(out.webServerPasswordText.has_value());
        EXPECT_EQ(apiRows(S(u"EXMO")), 0);
        // Compares the whole file byte by byte, so a key that was merely rewritten or added is
        // noticed too.
        EXPECT_EQ(readConf(), before);
        EXPECT_TRUE(m_calls.isEmpty()) << m_calls.join(u' ').toStdString();
        EXPECT_DOUBLE_EQ(KomissiyaBirza.load(), 0.2);
        EXPECT_EQ(SpeedDelay.load(), 500);
        EXPECT_TRUE(m_totals.isEmpty());
        EXPECT_EQ(MainStatus.get().lblMyBalanceAll, MainStatusTexts{}.lblMyBalanceAll);
    }
}

// The list is a key in the settings file and not a control of this window, so the test stores it
// directly; the same snapshot is then accepted. With only the exchange box ticked the type is
// stored as "биржа".
TEST_F(SettingsSave, ProxyOnNeedsAServerOrTheProxyList)
{
    Controls c = baseline();
    c.checked[S(u"chkboxProxyEnable")] = true;
    c.checked[S(u"chkboxProxyEnableBirza")] = true;
    EXPECT_EQ(save(c).refusal,
              S(u"Включено использование прокси сервера, но он не настроен\r\rНастройте прокси сервер"));
    SetConfValue(u"proxy", u"ProxyList", S(u"true"));
    EXPECT_TRUE(save(c).refusal.isEmpty());
    EXPECT_EQ(conf(u"TypeProxy", u"proxy"), S(u"биржа"));
}

TEST_F(SettingsSave, TheWebServerStartsWithTheSavedPortAndStaysOffWithSeveralExchanges)
{
    Controls c = baseline();
    c.checked[S(u"chkboxWebServer")] = true;
    c.texts[S(u"edtWebServerPort")] = S(u"8123");
    Outcome out = save(c);
    EXPECT_TRUE(out.refusal.isEmpty());
    // The server gets the address and port from the snapshot being saved.
    EXPECT_EQ(m_calls, QStringList{S(u"activate 127.0.0.1 8123")});
    EXPECT_EQ(MainStatus.get().panels[6], S(u"Web сервер: ON"));
    EXPECT_EQ(conf(u"WebServerPort"), S(u"8123"));

    // Several exchanges win over the ticked web server box: the running server is stopped, the
    // file gets "false", and untickWebServer tells the window to correct its box.
    c.checked[S(u"chkboxMultiBirza")] = true;
    out = save(c);
    EXPECT_TRUE(out.untickWebServer);
    EXPECT_EQ(conf(u"WebServer"), S(u"false"));
    EXPECT_EQ(conf(u"MultiBirza"), S(u"true"));
    EXPECT_EQ(m_calls.last(), S(u"deactivate"));
    EXPECT_EQ(MainStatus.get().panels[6], S(u"Web сервер: OFF"));
}

// This refusal can't be foreseen by the checks, as it comes from the start itself. The save ends
// there with the status bar showing OFF and the window open.
TEST_F(SettingsSave, AFailedActivationEndsTheSaveWithABox)
{
    m_answer = false;
    Controls c = baseline();
    c.checked[S(u"chkboxWebServer")] = true;
    const Outcome out = save(c);
    EXPECT_TRUE(out.refusal.contains(S(u"Web сервер не запущен")));
    EXPECT_FALSE(out.closeWindow);
    EXPECT_EQ(MainStatus.get().panels[6], S(u"Web сервер: OFF"));
    // The server is switched first: its refusal comes before the keys and the file are written.
    EXPECT_EQ(conf(u"ProcentDepoType"), S(u"<missing>"));
    EXPECT_EQ(conf(u"WebServerPassword"), S(u"<missing>"));
    EXPECT_EQ(apiRows(S(u"EXMO")), 0);
}

// A running server is left alone unless its password or binding changes. The typed password is
// compared with the stored one, the typed port with the one the server reports.
TEST_F(SettingsSave, ANewPasswordOrPortReactivatesARunningServer)
{
    SetConfValue(u"core", u"WebServerPassword", S(u"old"));
    m_active = true;
    Controls c = baseline();
    c.checked[S(u"chkboxWebServer")] = true;
    c.texts[S(u"edtWebServerPassword")] = S(u"old");
    // The same port that the fixture's server reports, so the first save finds nothing to change.
    c.texts[S(u"edtWebServerPort")] = S(u"8123");
    EXPECT_TRUE(save(c).refusal.isEmpty());
    EXPECT_TRUE(m_calls.isEmpty()); // same password and binding: the running server stays as it is
    c.texts[S(u"edtWebServerPassword")] = S(u"new");
    EXPECT_TRUE(save(c).refusal.isEmpty());
    EXPECT_EQ(m_calls, QStringList{S(u"activate 127.0.0.1 8123")});
    // A new port applies at once: the server opens again where the status bar says it listens.
    m_calls.clear();
    // The fixture's server still reports 8123, so 9999 is a new binding and activates again.
    c.texts[S(u"edtWebServerPort")] = S(u"9999");
    EXPECT_TRUE(save(c).refusal.isEmpty());
    EXPECT_EQ(m_calls, QStringList{S(u"activate 127.0.0.1 9999")});
    EXPECT_EQ(conf(u"WebServerPassword"), S(u"new"));
    // The new password must not show up in the day log.
    EXPECT_EQ(dayLogText().indexOf(S(u"new")), -1);
}

// The switch itself is stored as "false", but the colour, font and style keys stay absent although
// the snapshot has a colour for them.
TEST_F(SettingsSave, WithoutItsColourSwitchTheTrailingStopPlusLooksAreNotWritten)
{
    Controls c = baseline();
    c.checked[S(u"chkboxTrailingStopPlusColor")] = false;
    EXPECT_TRUE(save(c).refusal.isEmpty());
    EXPECT_EQ(conf(u"TrailingStopPlusColorEnable"), S(u"false"));
    for (const char16_t* key : {u"LogColorTrailingStopPlus", u"LogFontTrailingStopPlus", u"LogStyleTrailingStopPlus"})
        EXPECT_EQ(conf(key), S(u"<missing>")) << QString::fromUtf16(key).toStdString();
    // The short order's switch is still ticked, so its looks are written by the same save.
    EXPECT_NE(conf(u"LogStyleOrderSellShort"), S(u"<missing>"));
}

TEST_F(SettingsSave, TheCommonBreakEvenPercentHasAMinimumAndSwitchingItOffAsks)
{
    // A global that the fixture's destructor lowers again.
    SettingUnitState.ProcentFirstTrailingStopEdit = true;
    // With the box ticked the minimum is 0.2, so "0,15" is refused and "0,2" is stored with a
    // point. With it unticked the user is asked: yes stores "0" and sets mode 1, no keeps the
    // typed value, stored with a comma as "0,5", and sets no mode.
    const struct
    {
        bool on;
        const char16_t* typed;
        bool yes;
        const char16_t* refusal;
        const char16_t* stored;
        // -1 is this table's mark for an outcome without a mode, both on a refusal and when the
        // user says no.
        int mode;
    } cases[] = {
        {true, u"0,15", false,
         u"Минимальный \"Общий % безубыточности при первом поднятии TrailingStop\" должен быть не менее 0,2%", u"", -1},
        {true, u"", false, u"Не заполнено значение \"Общий % безубыточности при первом поднятии TrailingStop\"", u"",
         -1},
        {true, u"0,2", false, u"", u"0.2", 0},
        {true, u"0.2", false, u"", u"0.2", 0},
        {false, u"0.5", true, u"", u"0", 1},
        {false, u"0.5", false, u"", u"0,5", -1},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(QString::fromUtf16(t.typed).toStdString());
        writeConf({});
        Controls c = baseline();
        c.checked[S(u"chkboxProcentFirstTrailingStop")] = t.on;
        c.texts[S(u"edtProcentFirstTrailingStop")] = QString::fromUtf16(t.typed);
        // Only switching off asks a question, so an answer is queued for those cases alone.
        if (!t.on)
            m_ui.queueAnswer(t.yes);
        const Outcome out = save(c);
        EXPECT_EQ(out.refusal, QString::fromUtf16(t.refusal));
        EXPECT_EQ(conf(u"ProcentFirstTrailingStop"),
                  out.refusal.isEmpty() ? QString::fromUtf16(t.stored) : S(u"<missing>"));
        EXPECT_EQ(out.firstTrailingStopMode.value_or(-1), t.mode);
        if (out.refusal.isEmpty()) {
            EXPECT_DOUBLE_EQ(ProcentFirstTrailingStopValue.load(),
                             QString::fromUtf16(t.stored).replace(u',', u'.').toDouble());
        }
    }
}

TEST_F(SettingsSave, TheStopLossHeaderChangesAndTheOpenOrdersRowsStay)
{
    OpenOrdersWorkTable::Row order;
    order[OpenOrdersWorkTable::OrderId] = S(u"42");
    // Row 0 is the header and row 1 an open order. The save may change one header cell but must
    // not rebuild the table, which would drop the order.
    HomeForm.SG.setRows({OpenOrdersWorkTable::Row{}, order});
    Controls c = baseline();
    c.checked[S(u"chkboxKomissiyaBirzaStopLossViewEnabled")] = true;
    EXPECT_TRUE(save(c).refusal.isEmpty());
    EXPECT_EQ(HomeForm.SG.row(0)[OpenOrdersWorkTable::StopLoss], S(u"StopLoss + профит"));
    EXPECT_EQ(HomeForm.SG.rowCount(), 2);
    EXPECT_EQ(HomeForm.SG.row(1)[OpenOrdersWorkTable::OrderId], S(u"42"));
    c.checked[S(u"chkboxKomissiyaBirzaStopLossViewEnabled")] = false;
    EXPECT_TRUE(save(c).refusal.isEmpty());
    EXPECT_EQ(HomeForm.SG.row(0)[OpenOrdersWorkTable::StopLoss], S(u"StopLoss"));
    // HomeForm is global; only the header row is left for later tests.
    HomeForm.SG.setRows({OpenOrdersWorkTable::Row{}});
}

// With both flags set, the save itself initialises the exchange and clears them, and it keeps the
// window open. The second save finds the flags cleared, so it initialises nothing more and closes
// the window as usual.
TEST_F(SettingsSave, AnExchangeChosenInTheDialogIsInitialisedOnceAndTheWindowStays)
{
    BotRunning = true;
    ActiveBirzaName.set(S(u"EXMO"));
    SettingUnitState.SelectedBirza = true;
    BirzaChangeRequested = true;
    Outcome out = save(baseline());
    EXPECT_TRUE(out.reinitialised);
    EXPECT_FALSE(out.closeWindow);
    EXPECT_EQ(m_initialised, QStringList{S(u"EXMO")});
    EXPECT_FALSE(SettingUnitState.SelectedBirza.load());
    EXPECT_FALSE(BirzaChangeRequested.load());
    out = save(baseline());
    EXPECT_EQ(m_initialised.size(), 1);
    EXPECT_TRUE(out.closeWindow);
}

// ------------------------------------------------------------------ the exchange choice

TEST_F(SettingsSave, TheExchangeListSkipsEmptyNamesAndIsSorted)
{
    // A row with an empty name must not become an entry in the list.
    database().execute(S(u"insert into BIRZA (NAMEBIRZA, ENABLEDBIRZA) values ('', 'Нет')"));
    EXPECT_EQ(activebirza::listExchanges(),
              (QStringList{S(u"BINANCE"), S(u"EXMO"), S(u"HITBTC"), S(u"KUNA"), S(u"YOBIT")}));
}

TEST_F(SettingsSave, TheChoiceEnablesOneExchangeAndAFailureLeavesTheOldOneEnabled)
{
    // The second statement fails for EXMO only.
    database().execute(S(u"create exception E_BIRZA_TEST 'refused'"));
    // Refuses only the update that enables EXMO. Disabling the old exchange still succeeds, so the
    // database is left halfway unless both updates are undone together.
    database().execute(S(u"create trigger BIRZA_TEST for BIRZA before update as begin "
                         u"if (new.ENABLEDBIRZA = 'Да' and new.NAMEBIRZA = 'EXMO') then exception E_BIRZA_TEST; end"));
    EXPECT_TRUE(activebirza::storeActiveExchange(S(u"KUNA")));
    // list() joins the names of all enabled rows, so a second enabled exchange would show up in
    // the text.
    EXPECT_EQ(database().scalar(S(u"select list(NAMEBIRZA) from BIRZA where ENABLEDBIRZA='Да'")), S(u"KUNA"));

    EXPECT_FALSE(activebirza::storeActiveExchange(S(u"EXMO")));
    // KUNA is enabled again, which shows that its disabling was rolled back with the failed
    // statement.
    EXPECT_EQ(database().scalar(S(u"select list(NAMEBIRZA) from BIRZA where ENABLEDBIRZA='Да'")), S(u"KUNA"));
    // One box for the two choices: the successful one shows nothing.
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 1);
    EXPECT_TRUE(dayLogText().contains(S(u"форма: ActiveBirza")));
}

} // namespace
