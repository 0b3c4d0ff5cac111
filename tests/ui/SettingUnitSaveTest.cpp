// The settings window's save button and exchange switch, and the active-exchange dialog, offscreen on a temp program
// folder and database: what a user types is found again after reopening, a refusal keeps the window open, the web
// server's password applies at once, and the dialog lists, refuses and stores the exchange.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <httplib.h>

#include <functional>
#include <future>

#include "FakeExchange.h"
#include "LogAssert.h"
#include "LoopbackPort.h"
#include "Screenshot.h"
#include "SocksPeers.h"
#include "TempDatabase.h"
#include "TestCertificate.h"
#include "TextLiteral.h"
#include "database/accessors/ApiKeys.h"
#include "exchanges/Endpoints.h"
#include "platform/Seal.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/StartupSteps.h"
#include "services/http/Client.h"
#include "services/http/UserWait.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/views/MainStatus.h"
#include "settings/ActiveBirzaChoice.h"
#include "settings/SettingUnitState.h"
#include "ui/settings/FormActiveBirza.h"
#include "ui/main/HomeForm.h"
#include "ui/settings/SettingUnit.h"
#include "ui/web/WebServer.h"

namespace {

using testsupport::S;

using uitest::Listener;

const QString CancelledWords = http::CancelledMessage.toString();

int pageStatus(int port, const QString& password)
{
    auto answer = std::async(std::launch::async, [&] {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(5);
        client.set_read_timeout(20);
        client.set_basic_auth("user", password.toStdString());
        const httplib::Result result = client.Get("/");
        return result ? result->status : 0;
    });
    if (!QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000))
        return -1;
    return answer.get();
}

class SettingUnitSaving : public DatabaseTest
{
protected:
    SettingUnitSaving()
    {
        platform::setSealKeyFolder(QString::fromStdString(m_keys.file("Korvex")));
        m_oldXdg = qgetenv("XDG_CONFIG_HOME");
        QDir().mkpath(folder() + S(u"xdg"));
        qputenv("XDG_CONFIG_HOME", (folder() + S(u"xdg")).toUtf8());
        enable(S(u"EXMO"));
        ActiveBirzaName.set(S(u"EXMO"));
        MainStatus.set({});
        m_window.setSettingsView([](const QString&) {});
        m_window.setExchangeInitialiser([this](const QString& exchange) { m_initialised << exchange; });
        m_window.setBalanceTotal([this](const QString& currency, const QString& exchange) {
            m_totals << currency + u' ' + exchange;
            return QString();
        });
        m_window.setExchangeDialog([this] {
            m_dialog.show();
            m_dialog.comboxBirza->setCurrentIndex(m_dialog.comboxBirza->findText(m_choice));
            m_dialog.btnSaveClick();
            m_dialog.hide();
        });
    }
    ~SettingUnitSaving() override
    {
        m_window.hide();
        HTTPServer().deactivate();
        qputenv("XDG_CONFIG_HOME", m_oldXdg);
        platform::setSealKeyFolder({});
        BotRunning = false;
        BirzaChangeRequested = false;
        SettingUnitState.SelectedBirza = false;
        SettingUnitState.ProcentFirstTrailingStopEdit = false;
        LogViewLines.set(std::nullopt);
        ActiveBirzaName.set({});
        MainStatus.set({});
    }

    void enable(const QString& exchange)
    {
        database().execute(S(u"update BIRZA set ENABLEDBIRZA='Нет'"));
        database().execute(S(u"update BIRZA set ENABLEDBIRZA='Да' where NAMEBIRZA='%1'").arg(exchange));
    }
    QString enabled() { return database().scalar(S(u"select list(NAMEBIRZA) from BIRZA where ENABLEDBIRZA='Да'")); }
    template <typename T> T* child(const char16_t* name) const
    {
        T* found = m_window.findChild<T*>(QString::fromUtf16(name));
        EXPECT_NE(found, nullptr) << QString::fromUtf16(name).toStdString();
        return found;
    }
    void show()
    {
        m_window.hide();
        m_window.show();
    }
    void typeKeys(const QString& exchange)
    {
        m_window.findChild<QLineEdit*>(S(u"edtAPIKey_") + exchange)->setText(S(u"K-mine"));
        m_window.findChild<QLineEdit*>(S(u"edtAPISecret_") + exchange)->setText(S(u"S-mine"));
    }
    // Backups on with no kind of them chosen: a value the save refuses.
    void backupsWithoutAType()
    {
        child<QCheckBox>(u"chkboxBackup")->setChecked(true);
        for (const char16_t* name : {u"chkboxBackupOpen", u"chkboxBackupClose", u"chkboxBackupEvery"})
            child<QCheckBox>(name)->setChecked(false);
    }
    // The exchange takes the requests to `path` and answers none of them within any time-out.
    static void keepSilent(testsupport::FakeExchange& fake, const std::string& path)
    {
        testsupport::FakeFault silent;
        silent.kind = testsupport::FakeFault::Kind::Delay;
        silent.delay = std::chrono::minutes(5);
        fake.failNext(path, 100, silent);
    }
    QString lastBox() const
    {
        const QStringList calls = m_ui.calls();
        for (auto call = calls.rbegin(); call != calls.rend(); ++call)
            if (call->startsWith(S(u"messageBox|")))
                return *call;
        return {};
    }

    testsupport::TempDir m_keys;
    QByteArray m_oldXdg;
    QStringList m_initialised;
    QStringList m_totals;
    QString m_choice = S(u"KUNA");
    // The exchange whose keys are checked; `shipped`: the waits and resend pauses as a first start has them.
    struct SaveRun
    {
        QString exchange = S(u"EXMO");
        bool shipped = false;
    };
    int saveWhileTicking(const std::function<void()>& onTick, const SaveRun& run);
    int saveWhileTicking(const std::function<void()>& onTick) { return saveWhileTicking(onTick, SaveRun{}); }

    TFormActiveBirza m_dialog;
    TSettingUnit m_window;
    bool m_busyMeanwhile = false;
};

// As a new user: enter the keys, change options on several pages, save, reopen and find them.
TEST_F(SettingUnitSaving, WhatTheUserSavedIsThereWhenTheWindowOpensAgain)
{
    show();
    typeKeys(S(u"EXMO"));
    child<QLineEdit>(u"edtFee_EXMO")->setText(S(u"0,2"));
    child<QCheckBox>(u"chkboxCheckInternet")->setChecked(true);
    child<QLineEdit>(u"edtCheckInternetTime")->setText(S(u"500"));
    child<QCheckBox>(u"chkboxConfirmValPairDel")->setChecked(false);
    QTest::mouseClick(m_window.btnSave, Qt::LeftButton);

    EXPECT_FALSE(m_window.isVisible());
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0) << m_ui.calls().join(u'\n').toStdString();
    EXPECT_EQ(GetAPIKey(S(u"EXMO")), S(u"K-mine"));
    EXPECT_EQ(GetAPISecret(S(u"EXMO")), S(u"S-mine"));
    show();
    EXPECT_EQ(child<QLineEdit>(u"edtFee_EXMO")->text(), S(u"0.2"));
    EXPECT_TRUE(child<QCheckBox>(u"chkboxCheckInternet")->isChecked());
    EXPECT_EQ(child<QLineEdit>(u"edtCheckInternetTime")->text(), S(u"500"));
    EXPECT_FALSE(child<QCheckBox>(u"chkboxConfirmValPairDel")->isChecked());
}

// Emulation left for real trading: the main window's title follows the save at once, not the next ▶.
TEST_F(SettingUnitSaving, TheMainWindowsTitleFollowsTheSavedEmulation)
{
    THomeForm home;
    m_window.setParent(&home, m_window.windowFlags());
    const auto release = qScopeGuard([&] { m_window.setParent(nullptr, m_window.windowFlags()); });
    SetConfValue(u"core", u"Emul", u"true");
    home.refreshEmulationCaption();
    ASSERT_TRUE(home.windowTitle().endsWith(S(u" - Эмуляция"))) << home.windowTitle().toStdString();
    show();
    typeKeys(S(u"EXMO"));
    ASSERT_TRUE(m_window.chkboxEmulyator->isChecked());
    m_window.chkboxEmulyator->setChecked(false);
    QTest::mouseClick(m_window.btnSave, Qt::LeftButton);
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0) << m_ui.calls().join(u'\n').toStdString();
    EXPECT_EQ(GetConfValue(u"core", u"Emul", u"?"), S(u"false"));
    EXPECT_FALSE(home.windowTitle().contains(S(u"Эмуляция"))) << home.windowTitle().toStdString();
}

TEST_F(SettingUnitSaving, ARefusalStoresNoKeysAndLeavesTheWindowOpen)
{
    show();
    typeKeys(S(u"EXMO"));
    backupsWithoutAType();
    QTest::mouseClick(m_window.btnSave, Qt::LeftButton);
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_EQ(lastBox(),
              S(u"messageBox|Ошибка записи|Не выбран тип резервных копий\r\rВыберите период создания резервных копий"));
    EXPECT_EQ(GetAPIKey(S(u"EXMO")), QString());
}

// The web server's box waits for the save: ticked or cleared, it starts and stops nothing, and a save refused for any
// of its values leaves the server, the status bar and the file as the window found them.
TEST_F(SettingUnitSaving, TheWebServersBoxActsOnlyThroughASave)
{
    const struct
    {
        const char* what;
        bool runningAtShow;
        bool tick; // ticked, else cleared, before the save
        const char16_t* port;
        bool backupWithoutType;
        const char16_t* refusal;
    } cases[] = {
        {"ticked, then a port out of range", false, true, u"99999", false,
         u"Порт Web сервера должен быть числом от 1 до 65535"},
        {"ticked, then backups without a type", false, true, nullptr, true,
         u"Не выбран тип резервных копий\r\rВыберите период создания резервных копий"},
        {"a running server cleared, then backups without a type", true, false, nullptr, true,
         u"Не выбран тип резервных копий\r\rВыберите период создания резервных копий"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        Listener probe;
        const int port = probe.port();
        probe.close();
        ASSERT_GT(port, 0);
        SetConfValue(u"core", u"WebServer", t.runningAtShow ? S(u"true") : S(u"false"));
        SetConfValue(u"core", u"WebServerPort", t.runningAtShow ? QString::number(port) : QString());
        SetConfValue(u"core", u"WebServerPassword", S(u"password"));
        if (t.runningAtShow) {
            ASSERT_TRUE(HTTPServer().activate(S(u"127.0.0.1"), QString::number(port)));
        }
        MainStatus.write([&](MainStatusTexts& m) {
            m.panels[6] = t.runningAtShow ? S(u"Web сервер: ON") : S(u"Web сервер: OFF");
        });
        show();
        const QByteArray before = readConf();
        typeKeys(S(u"EXMO"));
        child<QLineEdit>(u"edtFee_EXMO")->setText(S(u"0,1"));
        child<QLineEdit>(u"edtWebServerPort")->setText(QString::number(port));
        child<QCheckBox>(u"chkboxWebServer")->setChecked(t.tick);
        EXPECT_EQ(HTTPServer().active(), t.runningAtShow) << "the box waits for the save";
        EXPECT_EQ(MainStatus.get().panels[6], t.runningAtShow ? S(u"Web сервер: ON") : S(u"Web сервер: OFF"));
        EXPECT_EQ(readConf(), before) << "the box writes nothing";
        if (t.port)
            child<QLineEdit>(u"edtWebServerPort")->setText(QString::fromUtf16(t.port));
        if (t.backupWithoutType)
            backupsWithoutAType();
        QTest::mouseClick(m_window.btnSave, Qt::LeftButton);

        EXPECT_EQ(lastBox(), S(u"messageBox|Ошибка записи|") + QString::fromUtf16(t.refusal));
        EXPECT_TRUE(m_window.isVisible());
        EXPECT_EQ(HTTPServer().active(), t.runningAtShow);
        if (t.runningAtShow) {
            EXPECT_EQ(HTTPServer().port(), port);
            EXPECT_EQ(pageStatus(port, S(u"password")), 200);
        }
        EXPECT_EQ(MainStatus.get().panels[6], t.runningAtShow ? S(u"Web сервер: ON") : S(u"Web сервер: OFF"));
        EXPECT_EQ(readConf(), before) << "the file as the window found it";
        EXPECT_EQ(GetAPIKey(S(u"EXMO")), QString());
        HTTPServer().deactivate();
    }
}

TEST_F(SettingUnitSaving, ANewPasswordLocksOutTheOldOneOfTheRunningServer)
{
    Listener probe;
    const int port = probe.port();
    probe.close();
    ASSERT_GT(port, 0);
    SetConfValue(u"core", u"WebServerPassword", S(u"old-password"));
    SetConfValue(u"core", u"WebServer", S(u"true"));
    SetConfValue(u"core", u"WebServerPort", QString::number(port));
    ASSERT_TRUE(HTTPServer().activate(S(u"127.0.0.1"), QString::number(port)));
    show();
    typeKeys(S(u"EXMO"));
    ASSERT_TRUE(child<QCheckBox>(u"chkboxWebServer")->isChecked());
    EXPECT_EQ(pageStatus(port, S(u"old-password")), 200);

    m_window.edtWebServerPassword->setText(S(u"new-password"));
    QTest::mouseClick(m_window.btnSave, Qt::LeftButton);
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0) << m_ui.calls().join(u'\n').toStdString();
    ASSERT_TRUE(HTTPServer().active());
    EXPECT_EQ(HTTPServer().port(), port);
    // The new one first: a wrong password makes the peer wait before its next try.
    EXPECT_EQ(pageStatus(port, S(u"new-password")), 200);
    EXPECT_EQ(pageStatus(port, S(u"old-password")), 401);
    for (const QString& line : testsupport::dayLogTexts())
        EXPECT_FALSE(line.contains(S(u"new-password"))) << line.toStdString();
}

// As a new user: tick the server, save, open the address shown with the password shown.
TEST_F(SettingUnitSaving, TheServerStartedByTheSaveAnswersOnTheAddressShown)
{
    Listener probe;
    const int port = probe.port();
    probe.close();
    ASSERT_GT(port, 0);
    show();
    typeKeys(S(u"EXMO"));
    child<QLineEdit>(u"edtWebServerPort")->setText(QString::number(port));
    child<QCheckBox>(u"chkboxWebServer")->setChecked(true);
    ASSERT_FALSE(HTTPServer().active()) << "ticked, not saved";
    QTest::mouseClick(m_window.btnSave, Qt::LeftButton);
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0) << m_ui.calls().join(u'\n').toStdString();
    ASSERT_TRUE(HTTPServer().active());
    EXPECT_EQ(HTTPServer().port(), port);
    EXPECT_EQ(MainStatus.get().panels[6], S(u"Web сервер: ON"));

    // The empty password was filled by the start and is shown masked.
    auto* passwordEdit = m_window.edtWebServerPassword;
    const QString password = GetConfValue(u"core", u"WebServerPassword", u"");
    EXPECT_EQ(password.size(), 32);
    EXPECT_EQ(passwordEdit->text(), password);
    EXPECT_EQ(passwordEdit->echoMode(), QLineEdit::Password);

    const QUrl address(child<QLabel>(u"lblWebInfo")->text());
    EXPECT_EQ(address.host(), S(u"127.0.0.1"));
    EXPECT_EQ(address.port(), port);
    // A wrong password an earlier test of this process sent from this address is still being waited out (429).
    int status = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (status = pageStatus(port, password)) != 429; }, 10000));
    EXPECT_EQ(status, 200);
    for (const QString& line : testsupport::dayLogTexts())
        EXPECT_FALSE(line.contains(password)) << line.toStdString();
}

TEST_F(SettingUnitSaving, APortInUseShowsTheBoxAndKeepsTheWindowOpen)
{
    Listener holder;
    ASSERT_GT(holder.port(), 0);
    show();
    typeKeys(S(u"EXMO"));
    child<QLineEdit>(u"edtWebServerPort")->setText(QString::number(holder.port()));
    child<QCheckBox>(u"chkboxWebServer")->setChecked(true);
    const int boxes = m_ui.count(S(u"messageBox"));
    QTest::mouseClick(m_window.btnSave, Qt::LeftButton);
    EXPECT_EQ(m_ui.count(S(u"messageBox")), boxes + 1);
    EXPECT_TRUE(lastBox().startsWith(S(u"messageBox|Ошибка записи|Web сервер не запущен")));
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_FALSE(HTTPServer().active());
}

// The save's balance against the exchange of the test (the endpoint table already pointed at it), with a timer
// turning every 100 ms throughout; `onTick` runs at each turn. Returns how often it turned during the click.
int SettingUnitSaving::saveWhileTicking(const std::function<void()>& onTick, const SaveRun& run)
{
    m_window.setBalanceTotal({});
    if (run.exchange != u"EXMO") {
        enable(run.exchange);
        ActiveBirzaName.set(run.exchange);
    }
    show();
    typeKeys(run.exchange);
    // The machine's own connection is not the question here, only the exchange. Each try's resend of the exchange
    // clock's GET waits 150 ms instead of 5 s: ten tries take well over one tick of the timer.
    child<QCheckBox>(u"chkboxCheckInternet")->setChecked(false);
    http::Waits waits;
    if (!run.shipped) {
        waits.resend = std::chrono::milliseconds(150);
        waits.nonceResync = std::chrono::milliseconds(0);
    }
    http::setWaits(waits);
    // A first start's [core] Speed.
    const int speed = SpeedDelay.load();
    if (run.shipped)
        SpeedDelay = 100;
    http::setExtraCaFile(QString::fromStdString(testsupport::TestCertificate::instance().caFile()));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(100);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        m_busyMeanwhile |= !m_window.btnSave->isEnabled();
        if (onTick)
            onTick();
    });
    timer.start();
    QTest::mouseClick(m_window.btnSave, Qt::LeftButton);
    const int turned = ticks;
    timer.stop();
    SpeedDelay = speed;
    http::setWaits({});
    http::setExtraCaFile({});
    EXPECT_TRUE(m_window.btnSave->isEnabled());
    return turned;
}

// A first start with no exchange answering: the save keeps the program painting while it asks for the balance, and
// says in words what failed and what was kept, then closes as saved.
TEST_F(SettingUnitSaving, AnUnreachableExchangeKeepsTheLoopTurningAndSaysWhatWasKept)
{
    SetConfValue(u"ExchangeHosts", u"EXMO", S(u"127.0.0.1:%1").arg(testsupport::unusedLoopbackPort()));
    InitBirzaURL();
    const int ticks = saveWhileTicking({});
    SetConfValue(u"ExchangeHosts", u"EXMO", QString());
    InitBirzaURL();

    EXPECT_GT(ticks, 0) << "the event loop stood still while the exchange was asked";
    EXPECT_TRUE(m_busyMeanwhile) << "the window showed no sign of being busy";
    const QString box = lastBox();
    EXPECT_TRUE(box.startsWith(S(u"messageBox|Информация|Биржа недоступна: "))) << box.toStdString();
    EXPECT_TRUE(box.endsWith(S(u". Ключи сохранены, баланс будет проверен при запуске"))) << box.toStdString();
    EXPECT_FALSE(box.contains(S(u"is not a valid"))) << box.toStdString();
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 1) << m_ui.calls().join(u'\n').toStdString();
    EXPECT_EQ(GetAPIKey(S(u"EXMO")), S(u"K-mine"));
    EXPECT_FALSE(m_window.isVisible()) << "everything was saved: the window closes";
}

// A first save with an exchange that refuses the connection: meanwhile the window says what it waits for and how far
// it is, and neither Esc, its close nor reject() takes it away under the work; the tries end after a few passes
// without any answer (no resend mends a refused connection soon), not after ten.
TEST_F(SettingUnitSaving, ARefusedConnectionEndsTheCheckSoonWithTheWaitShown)
{
    SetConfValue(u"ExchangeHosts", u"EXMO", S(u"127.0.0.1:%1").arg(testsupport::unusedLoopbackPort()));
    InitBirzaURL();
    QStringList shown;
    bool tried = false;
    bool stayed = true;
    saveWhileTicking([&] {
        auto* words = m_window.findChild<QLabel*>(S(u"lblWaitExchange"));
        if (!words)
            return;
        if (shown.isEmpty())
            uitest::screenshot(m_window, QStringLiteral("h7-settings-waits-for-the-exchange"));
        if (!shown.contains(words->text()))
            shown << words->text();
        tried = true;
        QTest::keyClick(&m_window, Qt::Key_Escape);
        m_window.close();
        m_window.reject();
        stayed = stayed && m_window.isVisible();
    });
    SetConfValue(u"ExchangeHosts", u"EXMO", QString());
    InitBirzaURL();

    // The tries end after three without any answer: the window counts against that bound, not against ten.
    EXPECT_EQ(shown, (QStringList{S(u"Проверка ключей на бирже EXMO: попытка 1 из 3"),
                                  S(u"Проверка ключей на бирже EXMO: попытка 2 из 3"),
                                  S(u"Проверка ключей на бирже EXMO: попытка 3 из 3")}));
    EXPECT_TRUE(tried);
    EXPECT_TRUE(stayed) << "the window left under the work";
    const QStringList log = testsupport::dayLogTexts();
    EXPECT_TRUE(log.contains(S(u"ОШИБКА! Биржа EXMO не ответила ни на один из 3 запросов баланса подряд, общий баланс "
                               u"не пересчитан")))
        << log.join(u'\n').toStdString();
    EXPECT_TRUE(lastBox().startsWith(S(u"messageBox|Информация|Биржа недоступна: "))) << lastBox().toStdString();
    EXPECT_EQ(m_window.findChild<QLabel*>(S(u"lblWaitExchange")), nullptr) << "the words outlive the wait";
    EXPECT_FALSE(m_window.isVisible()) << "everything was saved: the window closes";
}

// "Отмена" ends the check at once; the keys stay saved and the box says the check was cancelled.
TEST_F(SettingUnitSaving, CancelEndsTheBalanceCheckWithTheKeysKept)
{
    SetConfValue(u"ExchangeHosts", u"EXMO", S(u"127.0.0.1:%1").arg(testsupport::unusedLoopbackPort()));
    InitBirzaURL();
    // A second between tries: the click comes before the tries would give up on their own.
    const int speed = SpeedDelay.load();
    SpeedDelay = 1000;
    bool clicked = false;
    saveWhileTicking([&] {
        auto* cancel = m_window.findChild<QPushButton*>(S(u"btnCancelWaitExchange"));
        if (cancel && !clicked) {
            EXPECT_TRUE(cancel->isEnabled());
            EXPECT_EQ(cancel->text(), S(u"Отмена"));
            clicked = true;
            cancel->click();
        }
    });
    SetConfValue(u"ExchangeHosts", u"EXMO", QString());
    InitBirzaURL();

    SpeedDelay = speed;
    EXPECT_TRUE(clicked);
    EXPECT_EQ(lastBox(), S(u"messageBox|Информация|Биржа недоступна: проверка отменена. Ключи сохранены, баланс будет "
                           u"проверен при запуске"));
    EXPECT_TRUE(testsupport::dayLogTexts().contains(S(u"Проверка баланса биржи EXMO отменена")));
    EXPECT_EQ(GetAPIKey(S(u"EXMO")), S(u"K-mine"));
}

// The first check of Binance keys as shipped (no shortened waits) against an exchange no resend reaches soon: the
// check ends after its three unanswered tries with the words of the failure, having shown them, not after ten resends
// per try.
class FirstKeyCheck : public SettingUnitSaving, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(FirstKeyCheck, AnUnreachableExchangeEndsTheCheckAfterThreeUnansweredTries)
{
    const QString host = GetParam() == std::string("refused")
                             ? S(u"127.0.0.1:%1").arg(testsupport::unusedLoopbackPort())
                             : S(u"nonexistent.invalid");
    SetConfValue(u"ExchangeHosts", u"BINANCE", host);
    InitBirzaURL();
    TimeBirza.set({});
    QString shown;
    saveWhileTicking(
        [&] {
            if (auto* words = m_window.findChild<QLabel*>(S(u"lblWaitExchange")))
                shown = words->text();
        },
        {.exchange = S(u"BINANCE"), .shipped = true});
    SetConfValue(u"ExchangeHosts", u"BINANCE", QString());
    InitBirzaURL();

    EXPECT_TRUE(shown.startsWith(S(u"Проверка ключей на бирже BINANCE: попытка "))) << shown.toStdString();
    const QStringList log = testsupport::dayLogTexts();
    EXPECT_TRUE(log.contains(S(u"ОШИБКА! Биржа BINANCE не ответила ни на один из 3 запросов баланса подряд, общий "
                               u"баланс не пересчитан")))
        << log.join(u'\n').toStdString();
    const QString box = lastBox();
    EXPECT_TRUE(box.startsWith(S(u"messageBox|Информация|Биржа недоступна: "))) << box.toStdString();
    EXPECT_FALSE(box.contains(S(u"is not a valid"))) << box.toStdString();
    EXPECT_EQ(GetAPIKey(S(u"BINANCE")), S(u"K-mine"));
}

INSTANTIATE_TEST_SUITE_P(Hosts, FirstKeyCheck, ::testing::Values("refused", "unresolvable"));

// An exchange that takes the connection and never answers: "Отмена" says at once that it is stopping and ends the
// request in flight. The read time-out is longer than the exchange's silence (5 minutes), so only the cancel can end
// the check within the bound below, which tells a hang from an end.
TEST_F(SettingUnitSaving, CancelEndsTheCheckOfASilentExchange)
{
    testsupport::FakeExchange fake(testsupport::ExchangeDialect::Binance);
    fake.setCredentials("K-mine", "S-mine");
    fake.start();
    keepSilent(fake, "/api/v3/time");
    SetConfValue(u"core", u"BirzaReadTimeout", S(u"600"));
    TimeBirza.set({});
    QElapsedTimer clock;
    clock.start();
    qint64 clicked = -1;
    QString cancelText;
    saveWhileTicking(
        [&] {
            auto* cancel = m_window.findChild<QPushButton*>(S(u"btnCancelWaitExchange"));
            // Once the first try's request is out.
            if (!cancel || clicked >= 0 || fake.requestsTo("/api/v3/time").empty())
                return;
            clicked = clock.elapsed();
            cancel->click();
            cancelText = cancel->text();
        },
        {.exchange = S(u"BINANCE"), .shipped = true});
    const qint64 ended = clock.elapsed();

    ASSERT_GE(clicked, 0);
    EXPECT_EQ(cancelText, S(u"Отмена…"));
    EXPECT_LT(ended - clicked, 60000) << "the cancel did not end the request in flight";
    EXPECT_EQ(lastBox(), S(u"messageBox|Информация|Биржа недоступна: проверка отменена. Ключи сохранены, баланс будет "
                           u"проверен при запуске"));
    const QStringList log = testsupport::dayLogTexts();
    for (const QString& line : log)
        EXPECT_FALSE(line.contains(CancelledWords)) << "the cancel was logged as a failure: " << line.toStdString();
}

// An exchange that takes the request and stays silent for a whole time-out: one try says enough, the next ones would
// only wait as long again; the finding is noted for the start-up, which then asks the exchange no more.
TEST_F(SettingUnitSaving, ASilentExchangeEndsTheCheckAfterItsFirstTry)
{
    testsupport::FakeExchange fake(testsupport::ExchangeDialect::Exmo);
    fake.setCredentials("K-mine", "S-mine");
    fake.start();
    keepSilent(fake, "*");
    SetConfValue(u"core", u"BirzaReadTimeout", S(u"1"));
    startup::takeExchangeOutOfReach();
    QStringList shown;
    saveWhileTicking([&] {
        if (auto* words = m_window.findChild<QLabel*>(S(u"lblWaitExchange")); words && !shown.contains(words->text()))
            shown << words->text();
    });
    SetConfValue(u"core", u"BirzaReadTimeout", S(u"10"));
    SetConfValue(u"ExchangeHosts", u"EXMO", QString());
    InitBirzaURL();

    EXPECT_EQ(fake.requests().size(), 1u) << "a silent exchange was asked again";
    EXPECT_EQ(shown, QStringList{S(u"Проверка ключей на бирже EXMO: попытка 1 из 3")});
    EXPECT_TRUE(testsupport::dayLogTexts().contains(
        S(u"ОШИБКА! Биржа EXMO не ответила ни на один из 1 запросов баланса подряд, общий баланс не пересчитан")))
        << testsupport::dayLogTexts().join(u'\n').toStdString();
    EXPECT_FALSE(startup::takeExchangeOutOfReach().isEmpty());
    // Outside the start-up the window says what failed and what was kept.
    EXPECT_TRUE(lastBox().startsWith(S(u"messageBox|Информация|Биржа недоступна: "))) << lastBox().toStdString();
    EXPECT_EQ(GetAPIKey(S(u"EXMO")), S(u"K-mine"));
}

// At the start-up an exchange out of reach ends the start in the start-up's own box: the save says nothing of a
// start to come, and stores the keys all the same.
TEST_F(SettingUnitSaving, AtTheStartUpAnExchangeOutOfReachLeavesTheBoxToTheStartUp)
{
    SetConfValue(u"ExchangeHosts", u"EXMO", S(u"127.0.0.1:%1").arg(testsupport::unusedLoopbackPort()));
    InitBirzaURL();
    startup::takeExchangeOutOfReach();
    m_ui.setStartupWindowVisible(true);
    saveWhileTicking({});
    m_ui.setStartupWindowVisible(false);
    SetConfValue(u"ExchangeHosts", u"EXMO", QString());
    InitBirzaURL();

    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0) << m_ui.calls().join(u'\n').toStdString();
    EXPECT_FALSE(startup::takeExchangeOutOfReach().isEmpty());
    EXPECT_EQ(GetAPIKey(S(u"EXMO")), S(u"K-mine"));
    EXPECT_FALSE(m_window.isVisible()) << "everything was saved: the window closes";
}

// The exchange keeps the balance request waiting until the window's own timer lets it go: only a loop that turns
// while the request is out can end this save.
TEST_F(SettingUnitSaving, TheLoopTurnsWhileTheBalanceRequestIsOut)
{
    testsupport::FakeExchange fake(testsupport::ExchangeDialect::Exmo);
    fake.setCredentials("K-mine", "S-mine");
    fake.start();
    fake.holdAt(testsupport::FakeExchange::HoldPoint::NextRequest);
    bool releasedByATick = false;
    saveWhileTicking([&] {
        if (!releasedByATick && fake.holding()) {
            releasedByATick = true;
            fake.releaseHold();
        }
    });
    const QStringList log = testsupport::dayLogTexts();
    SetConfValue(u"ExchangeHosts", u"EXMO", QString());
    InitBirzaURL();

    EXPECT_TRUE(releasedByATick);
    // The held request got its answer: no time-out and no resend (a loop standing in the request would have them).
    for (const QString& line : log)
        EXPECT_FALSE(line.contains(S(u"ОШИБКА"))) << line.toStdString();
    EXPECT_EQ(m_ui.count(S(u"messageBox")), 0) << m_ui.calls().join(u'\n').toStdString();
    EXPECT_EQ(MainStatus.get().lblMyBalanceAll.section(u' ', 1), S(u"BTC")) << "the total names its currency";
    EXPECT_FALSE(m_window.isVisible());
}

// While trading the keys are not the window's to change; the rest is saved and the window closes, pressed by the
// mouse, whether anything changed or not, also with the choice the start-up's exchange dialog left for the run.
TEST_F(SettingUnitSaving, WhileTheBotRunsTheSaveStoresAndCloses)
{
    const struct
    {
        const char* what;
        bool startupChoice;
        bool change;
    } cases[] = {
        {"nothing changed", false, false},
        {"an option changed", false, true},
        {"after the start-up's choice, nothing changed", true, false},
        {"after the start-up's choice, an option changed", true, true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        SetConfValue(u"core", u"ConfirmValPairDel", S(u"true"));
        SettingUnitState.SelectedBirza = false;
        if (t.startupChoice) {
            // As the start-up does when no exchange is enabled: the dialog alone, its choice stored.
            m_dialog.show();
            m_dialog.comboxBirza->setCurrentIndex(m_dialog.comboxBirza->findText(S(u"EXMO")));
            QTest::mouseClick(m_dialog.btnSave, Qt::LeftButton);
            ASSERT_TRUE(SettingUnitState.SelectedBirza.load());
            ASSERT_FALSE(m_dialog.isVisible());
        }
        BotRunning = true;
        show();
        typeKeys(S(u"EXMO"));
        if (t.change)
            child<QCheckBox>(u"chkboxConfirmValPairDel")->setChecked(false);
        ASSERT_TRUE(m_window.btnSave->isVisible());
        QTest::mouseClick(m_window.btnSave, Qt::LeftButton);
        BotRunning = false;
        EXPECT_EQ(m_ui.count(S(u"messageBox")), 0) << m_ui.calls().join(u'\n').toStdString();
        EXPECT_EQ(GetConfValue(u"core", u"ConfirmValPairDel", u""), t.change ? S(u"false") : S(u"true"));
        EXPECT_FALSE(m_window.isVisible());
        EXPECT_TRUE(m_initialised.isEmpty());
        EXPECT_EQ(GetAPIKey(S(u"EXMO")), QString());
    }
}

TEST_F(SettingUnitSaving, TheCommonBreakEvenPercentSetsEveryPairOfTheExchange)
{
    for (const char16_t* pair : {u"BTC/USDT", u"ETH/USDT"})
        database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, TRAILINGSTOPFIRSTPROCENT) "
                             u"values ('%1', 'EXMO', '0.7')")
                               .arg(QString::fromUtf16(pair)));
    const auto pairs = [this] {
        return database().scalar(
            S(u"select list(distinct TRAILINGSTOPFIRSTPROCENT) from VALUTNAYAPARA where BIRZA='EXMO'"));
    };
    show();
    typeKeys(S(u"EXMO"));
    SettingUnitState.ProcentFirstTrailingStopEdit = true;
    child<QCheckBox>(u"chkboxProcentFirstTrailingStop")->setChecked(true);
    child<QLineEdit>(u"edtProcentFirstTrailingStop")->setText(S(u"0,2"));
    QTest::mouseClick(m_window.btnSave, Qt::LeftButton);
    EXPECT_EQ(GetConfValue(u"core", u"ProcentFirstTrailingStop", u""), S(u"0.2"));
    EXPECT_EQ(pairs(), S(u"0"));

    show();
    SettingUnitState.ProcentFirstTrailingStopEdit = true;
    child<QCheckBox>(u"chkboxProcentFirstTrailingStop")->setChecked(false);
    m_ui.queueAnswer(true);
    QTest::mouseClick(m_window.btnSave, Qt::LeftButton);
    EXPECT_EQ(m_ui.count(S(u"askYesNo")), 1);
    EXPECT_EQ(GetConfValue(u"core", u"ProcentFirstTrailingStop", u""), S(u"0"));
    EXPECT_EQ(pairs(), S(u"0.2"));
}

// ------------------------------------------------------------------ the active-exchange dialog

TEST_F(SettingUnitSaving, TheDialogListsTheExchangesSortedAndPreselectsTheActiveOne)
{
    database().execute(S(u"insert into BIRZA (NAMEBIRZA, ENABLEDBIRZA) values ('', 'Нет')"));
    m_dialog.show();
    QStringList items;
    for (int i = 0; i < m_dialog.comboxBirza->count(); ++i)
        items << m_dialog.comboxBirza->itemText(i);
    EXPECT_EQ(items, (QStringList{S(u"BINANCE"), S(u"EXMO"), S(u"HITBTC"), S(u"KUNA"), S(u"YOBIT")}));
    EXPECT_EQ(m_dialog.comboxBirza->currentText(), S(u"EXMO"));
    EXPECT_EQ(m_dialog.windowTitle(), S(u"Активная биржа"));
    EXPECT_FALSE(m_dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(uitest::screenshot(m_dialog, S(u"FormActiveBirza")));
    m_dialog.hide();

    // A first start (no exchange active yet): the list opens on its first exchange, not empty.
    ActiveBirzaName.set(S(u"Нет"));
    m_dialog.show();
    EXPECT_EQ(m_dialog.comboxBirza->currentText(), S(u"BINANCE"));
    // Nothing chosen: nothing is written and the dialog stays.
    m_dialog.comboxBirza->setCurrentIndex(-1);
    QTest::mouseClick(m_dialog.btnSave, Qt::LeftButton);
    EXPECT_TRUE(m_dialog.isVisible());
    EXPECT_EQ(enabled(), S(u"EXMO"));
    EXPECT_FALSE(SettingUnitState.SelectedBirza.load());
    QTest::keyClick(&m_dialog, Qt::Key_Escape);
    EXPECT_FALSE(m_dialog.isVisible());
}

TEST_F(SettingUnitSaving, TheDialogRefusesWhileTheBotRunsAndStoresAChoiceOnceStopped)
{
    m_dialog.show();
    m_dialog.comboxBirza->setCurrentIndex(m_dialog.comboxBirza->findText(S(u"YOBIT")));
    BotRunning = true;
    QTest::mouseClick(m_dialog.btnSave, Qt::LeftButton);
    EXPECT_EQ(lastBox(), S(u"messageBox|Ошибка|Для данного действия остановите бот"));
    EXPECT_EQ(enabled(), S(u"EXMO"));
    EXPECT_FALSE(SettingUnitState.SelectedBirza.load());

    // Once stopped (the bot ran in this run), the choice is stored.
    BotRunning = false;
    LogViewLines.set(QStringList{});
    AddLog(S(u"Бот остановлен"));
    QTest::mouseClick(m_dialog.btnSave, Qt::LeftButton);
    EXPECT_EQ(enabled(), S(u"YOBIT"));
    EXPECT_TRUE(SettingUnitState.SelectedBirza.load());
    EXPECT_FALSE(m_dialog.isVisible());
}

TEST_F(SettingUnitSaving, AFailingChoiceLeavesTheOldExchangeAndNoChoiceReported)
{
    database().execute(S(u"create exception E_BIRZA_TEST 'refused'"));
    database().execute(S(u"create trigger BIRZA_TEST for BIRZA before update as begin "
                         u"if (new.ENABLEDBIRZA = 'Да') then exception E_BIRZA_TEST; end"));
    m_dialog.show();
    m_dialog.comboxBirza->setCurrentIndex(m_dialog.comboxBirza->findText(S(u"KUNA")));
    QTest::mouseClick(m_dialog.btnSave, Qt::LeftButton);
    EXPECT_TRUE(m_dialog.isVisible());
    EXPECT_EQ(enabled(), S(u"EXMO"));
    EXPECT_FALSE(SettingUnitState.SelectedBirza.load());
    EXPECT_EQ(lastBox(), S(u"messageBox|Ошибка|ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"));
}

class SettingUnitSavingDeathTest : public SettingUnitSaving
{
};

TEST_F(SettingUnitSavingDeathTest, CancelDuringStartUpEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    m_ui.setStartupWindowVisible(true);
    EXPECT_EXIT(m_dialog.Button1Click(), testing::ExitedWithCode(1), "");
    m_ui.setStartupWindowVisible(false);
    m_dialog.show();
    m_dialog.Button1Click();
    EXPECT_FALSE(m_dialog.isVisible());
}

// ------------------------------------------------------------------ the exchange switch

// Esc in the dialog, whether or not an earlier choice is pending: nothing is switched, asked or initialised, and the
// next save does not take it for a switch.
TEST_F(SettingUnitSaving, EscInTheExchangeDialogChangesNothing)
{
    m_window.setExchangeDialog([this] {
        m_dialog.show();
        QTest::keyClick(&m_dialog, Qt::Key_Escape);
    });
    for (const bool pendingChoice : {false, true}) {
        SCOPED_TRACE(pendingChoice ? "a choice pending" : "no choice pending");
        SettingUnitState.SelectedBirza = pendingChoice;
        BirzaChangeRequested = false;
        show();
        typeKeys(S(u"EXMO"));
        const int calls = int(m_ui.calls().size());
        QTest::mouseClick(m_window.findChild<QPushButton*>(S(u"btnOstrelle")), Qt::LeftButton);
        EXPECT_FALSE(m_dialog.isVisible());
        EXPECT_EQ(enabled(), S(u"EXMO"));
        EXPECT_EQ(ActiveBirzaName.get(), S(u"EXMO"));
        EXPECT_EQ(SettingUnitState.SelectedBirza.load(), pendingChoice);
        EXPECT_FALSE(BirzaChangeRequested.load());
        EXPECT_TRUE(m_initialised.isEmpty());
        EXPECT_TRUE(m_totals.isEmpty());
        EXPECT_EQ(int(m_ui.calls().size()), calls) << m_ui.calls().join(u'\n').toStdString();
    }
}

TEST_F(SettingUnitSaving, ASwitchToAnExchangeWithoutKeysAsksForThemAndInitialisesNothing)
{
    show();
    QTest::mouseClick(m_window.findChild<QPushButton*>(S(u"btnOstrelle")), Qt::LeftButton);
    EXPECT_EQ(enabled(), S(u"KUNA"));
    EXPECT_EQ(ActiveBirzaName.get(), S(u"KUNA"));
    EXPECT_EQ(lastBox(), S(u"messageBox|Ошибка данных|Нет данных API биржи KUNA\r\rВведите API"));
    EXPECT_TRUE(m_initialised.isEmpty());
    // Not activated yet: a failed activation would enable the exchange active before the switch again.
    EXPECT_TRUE(activebirza::restoreBeforeSwitch());
    EXPECT_EQ(enabled(), S(u"EXMO"));
}

TEST_F(SettingUnitSaving, ASwitchWithKeysInitialisesOnceAndTheSaveOnceMore)
{
    show();
    typeKeys(S(u"KUNA"));
    MainStatus.write([](MainStatusTexts& t) { t.lblSpeedValPair = S(u"Время обработки: 12 мс"); });
    QTest::mouseClick(m_window.findChild<QPushButton*>(S(u"btnOstrelle")), Qt::LeftButton);
    EXPECT_EQ(lastBox(), S(u"messageBox|Информация|Бот останавливается, подождите..."));
    EXPECT_EQ(enabled(), S(u"EXMO"));
    MainStatus.set({});

    QTest::mouseClick(m_window.findChild<QPushButton*>(S(u"btnOstrelle")), Qt::LeftButton);
    EXPECT_EQ(m_initialised, QStringList{S(u"KUNA")});
    // Activated: nothing is left to restore.
    EXPECT_FALSE(activebirza::restoreBeforeSwitch());
    EXPECT_EQ(enabled(), S(u"KUNA"));
    EXPECT_EQ(m_totals, QStringList{S(u"BTC KUNA")});
    EXPECT_TRUE(BirzaChangeRequested.load());
    QTest::mouseClick(m_window.btnSave, Qt::LeftButton);
    EXPECT_EQ(m_initialised, (QStringList{S(u"KUNA"), S(u"KUNA")}));
    EXPECT_FALSE(BirzaChangeRequested.load());
    EXPECT_FALSE(SettingUnitState.SelectedBirza.load());
    m_window.hide();
    EXPECT_EQ(m_initialised.size(), 2);
    EXPECT_EQ(GetAPIKey(S(u"KUNA")), S(u"K-mine"));
}

} // namespace
