// The settings window's controls that act before any save, offscreen on a real local database: the log-style
// editor with scripted colour and font dialogs, the sound previews on a scripted output, the messenger tests against
// a loopback VK and Telegram service, the Telegram command permission on a second database as the remote service,
// and the BNB fee and purchase switches with their two windows.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "FakeDialogs.h"
#include "LogAssert.h"
#include "LoopbackHttpServer.h"
#include "TempDatabase.h"
#include "TempDir.h"
#include "TestCertificate.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Client.h"
#include "services/http/Waits.h"
#include "services/notifications/AudioNotification.h"
#include "services/notifications/Messengers.h"
#include "services/views/Colours.h"
#include "settings/SettingUnitState.h"
#include "ui/history/FormBuyOrder.h"
#include "ui/main/FormAutoBuyBNB.h"
#include "ui/main/FormBinanceKomissiyaBNB.h"
#include "ui/settings/SettingUnit.h"
#include "ui/settings/SettingsKit.h"

namespace {

using testsupport::S;

// A sound output whose sounds end when the test says so; the readings stay 0 as while a file loads. Any thread.
class ScriptedAudioOutput final : public AudioOutput
{
public:
    bool open() override { return true; }
    void play(const QString& file) override
    {
        std::lock_guard lock(m_mutex);
        m_calls << S(u"play|") + file;
        m_ended = false;
    }
    void stop() override
    {
        std::lock_guard lock(m_mutex);
        m_calls << S(u"stop");
        m_ended = true;
    }
    qint64 position() override { return 0; }
    qint64 length() override { return 0; }
    bool ended() override
    {
        std::lock_guard lock(m_mutex);
        return m_ended;
    }
    void finish()
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    QStringList calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

private:
    std::mutex m_mutex;
    QStringList m_calls;
    bool m_ended = true;
};

class SettingUnitLive : public DatabaseTest
{
protected:
    SettingUnitLive()
    {
        ActiveBirzaName.set(S(u"BINANCE"));
        setAudioOutput(&m_audio);
        AudioReady = true;
        m_window.setSettingsView([](const QString&) {});
        m_window.setCompanions({.bnbFee = &m_fees, .autoBuyBNB = &m_autoBuy});
    }
    ~SettingUnitLive() override
    {
        m_window.setCompanions({});
        m_fees.close();
        m_autoBuy.close();
        setAudioOutput(nullptr);
        AudioReady = false;
        SettingUnitAudio.PanelAudioVisible = true;
        SettingUnitAudio.lblAudioErrorVisible = false;
        for (auto* path : {&SettingUnitState.FolderBuyOrderPlay, &SettingUnitState.FolderSellOrderPlay,
                           &SettingUnitState.FolderStopLossOrderPlay, &SettingUnitState.FolderTrailingStopOrderPlay})
            path->set({});
        for (const colours::LogKindSettings& kind : colours::LogKinds)
            SettingUnitState.style(kind.kind) = 0;
        SettingUnitState.LoadingFinishForm = false;
        SettingUnitState.ShowFormBNB = false;
        SettingUnitState.ShowFormBinanceKomissiyaBNB = false;
        SettingUnitMessengerFields.edtVKID.set({});
        SettingUnitMessengerFields.edtTelegramUserName.set({});
        TelegramCommandAllowed = false;
        VKTestMode = false;
        ActiveBirzaName.set({});
    }

    template <typename T> T* child(const QString& name) const
    {
        T* found = m_window.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QLabel* label(const char* name) const { return child<QLabel>(QString::fromLatin1(name)); }
    QPushButton* button(const char* name) const { return child<QPushButton>(QString::fromLatin1(name)); }
    static QColor colour(const QWidget* w) { return w->palette().color(QPalette::WindowText); }
    // A left click as the widget's own event filters see it, shown or not.
    static void click(QWidget* w)
    {
        const QPointF at = QRectF(w->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, {}, {});
        QApplication::sendEvent(w, &release);
    }

    FakeDialogs m_dialogs;
    ScriptedAudioOutput m_audio;
    TFormBuyOrder m_history;
    TFormBinanceKomissiyaBNB m_fees{m_history};
    TFormAutoBuyBNB m_autoBuy;
    TSettingUnit m_window;
};

// ------------------------------------------------------------------ log styles

TEST_F(SettingUnitLive, StyleButtonsToggleTheirAttributeAndStoreTheCode)
{
    struct Step
    {
        const char* label;
        const char* button;
        quint32 code;
    };
    const Step steps[] = {
        {"lblBuyColor", "btnStyleJBuyFont", 1},   {"lblBuyColor", "btnStyleKBuyFont", 4},
        {"lblBuyColor", "btnStyle4BuyFont", 6},   {"lblBuyColor", "btnStyleJBuyFont", 7},
        {"lblSellColor", "btnStyleJSellFont", 1}, {"lblSellColor", "btnStyle4SellFont", 5},
        {"lblSellColor", "btnStyleJSellFont", 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        button(step.button)->click();
        const QFont font = label(step.label)->font();
        const auto kind = QByteArray(step.label) == "lblBuyColor" ? colours::LogKind::Buy : colours::LogKind::Sell;
        EXPECT_EQ(SettingUnitState.style(kind).load(), step.code);
        EXPECT_EQ(colours::codeOfFontStyle({font.bold(), font.italic(), font.underline()}),
                  colours::FontStyleCodes[step.code]);
    }
}

TEST_F(SettingUnitLive, ColourLabelsAndTheSwitchableKinds)
{
    QLabel* buy = label("lblBuyColor");
    const QColor before = colour(buy);
    click(buy); // cancelled
    EXPECT_EQ(colour(buy), before);
    m_dialogs.queueColour(QColor(0x12, 0x34, 0x56));
    click(label("lblProfitMinus"));
    EXPECT_EQ(colour(label("lblProfitMinus")), QColor(0x12, 0x34, 0x56));

    auto* box = child<QCheckBox>(S(u"chkboxTrailingStopPlusColor"));
    const QList<QWidget*> governed = {button("btnStyleJTrailingStopPlusFont"), button("btnStyleKTrailingStopPlusFont"),
                                      button("btnStyle4TrailingStopPlusFont"),
                                      child<QComboBox>(S(u"comboxTrailingStopPlusColorFont"))};
    for (QWidget* w : governed)
        EXPECT_FALSE(w->isEnabled());
    // The caption of the profit colours ticks the switch and asks for the colour.
    m_dialogs.queueColour(QColor(Qt::green));
    click(label("Label2"));
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(colour(label("lblTrailingStopPlusColor")), QColor(Qt::green));
    for (QWidget* w : governed)
        EXPECT_TRUE(w->isEnabled());
    // Once ticked, a click on the label only clears it.
    const int dialogs = int(m_dialogs.calls().size());
    click(label("lblTrailingStopPlusColor"));
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(m_dialogs.calls().size(), dialogs) << "no colour dialog";
    for (QWidget* w : governed)
        EXPECT_FALSE(w->isEnabled());

    // The font lists and the size preview follow the user's choice.
    auto* fonts = child<QComboBox>(S(u"comboxOrderSellShortColorFont"));
    fonts->addItems({S(u"DejaVu Sans"), S(u"DejaVu Serif")});
    emit fonts->textActivated(S(u"DejaVu Serif"));
    EXPECT_EQ(label("lblOrderSellShortColor")->font().family(), S(u"DejaVu Serif"));
    emit child<QComboBox>(S(u"comboxSizeLog"))->textActivated(S(u"5"));
    EXPECT_EQ(label("lblSizeLog")->font().pointSize(), 12);
}

TEST_F(SettingUnitLive, ResetPutsBackTheDefaultsOnlyAfterYes)
{
    struct Case
    {
        const char* name;
        QStringList families;
        QString expectedFont;
    };
    const Case cases[] = {{"with Times New Roman", {S(u"DejaVu Sans"), S(u"Times New Roman")}, S(u"Times New Roman")},
                          {"without it", {S(u"DejaVu Sans")}, S(u"DejaVu Serif")}};
    const QColor profit(0x11, 0x22, 0x33);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const colours::LogKindSettings& kind : colours::LogKinds) {
            QLabel* sample = child<QLabel>(S(u"lbl") + kind.name.toString() + S(u"Color"));
            QFont font = sample->font();
            font.setFamily(S(u"DejaVu Serif"));
            font.setBold(true);
            sample->setFont(font);
            SettingUnitState.style(kind.kind) = 1;
        }
        QPalette palette = label("lblProfitPlus")->palette();
        palette.setColor(QPalette::WindowText, profit);
        label("lblProfitPlus")->setPalette(palette);
        m_dialogs.setFontFamilies(c.families);

        m_ui.queueAnswer(false);
        m_window.STLogDefaultClick();
        EXPECT_TRUE(label("lblHightColor")->font().bold()) << "declined: nothing changes";

        m_ui.queueAnswer(true);
        m_window.STLogDefaultClick();
        EXPECT_EQ(colour(label("lblBuyColor")), settingskit::colourOfStored(43122));
        EXPECT_EQ(colour(label("lblSellColor")), settingskit::colourOfStored(7340266));
        EXPECT_EQ(colour(label("lblHightColor")), settingskit::colourOfStored(10814861));
        EXPECT_EQ(colour(label("lblOrderSellShortColor")), settingskit::colourOfStored(622839));
        EXPECT_EQ(colour(label("lblProfitPlus")), profit);
        for (const colours::LogKindSettings& kind : colours::LogKinds) {
            const QFont font = child<QLabel>(S(u"lbl") + kind.name.toString() + S(u"Color"))->font();
            EXPECT_EQ(font.family(), c.expectedFont);
            EXPECT_FALSE(font.bold() || font.italic() || font.underline());
            EXPECT_EQ(SettingUnitState.style(kind.kind).load(), 0u);
            EXPECT_EQ(child<QComboBox>(S(u"combox") + kind.name.toString() + S(u"ColorFont"))->count(),
                      c.families.size());
        }
        EXPECT_EQ(label("lblSizeLog")->font().pointSize(), 10);
        EXPECT_EQ(child<QComboBox>(S(u"comboxSizeLog"))->currentText(), S(u"3"));
    }
    EXPECT_TRUE(m_ui.calls().contains(S(u"askYesNo|Уточнение|Настройка цвета и стиля будет сброшена по умолчанию\r\r"
                                        u"Вы точно хотите сбросить настройку?")));
}

TEST_F(SettingUnitLive, ResetLinkShowsOnTheStyleTabOnly)
{
    auto* tabs = child<QTabWidget>(S(u"PageControlLogAndStyle"));
    QLabel* reset = label("STLogDefault");
    tabs->setCurrentIndex(1);
    EXPECT_TRUE(reset->isHidden());
    tabs->setCurrentIndex(0);
    EXPECT_FALSE(reset->isHidden());
}

// ------------------------------------------------------------------ sounds

TEST_F(SettingUnitLive, SoundSwitchEnablesItsRowAndTheLabelToggles)
{
    auto* field = child<QLineEdit>(S(u"edtSellOrderPlay"));
    const QList<QWidget*> row = {field, button("btnSellOrderPlay"), button("btnMPSellOrderPlay")};
    for (QWidget* w : row)
        EXPECT_FALSE(w->isEnabled());
    EXPECT_NE(field->palette().color(QPalette::Base), QColor(Qt::white));
    click(label("lblSellOrderPlay"));
    EXPECT_TRUE(child<QCheckBox>(S(u"chkboxSellOrderPlay"))->isChecked());
    for (QWidget* w : row)
        EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(field->palette().color(QPalette::Base), QColor(Qt::white));
    click(label("lblSellOrderPlay"));
    EXPECT_FALSE(field->isEnabled());

    SettingUnitAudio.PanelAudioVisible = false;
    SettingUnitAudio.lblAudioErrorVisible = true;
    m_window.refreshAudioPanel();
    EXPECT_TRUE(child<QWidget>(S(u"PanelAudio"))->isHidden());
    EXPECT_FALSE(label("lblAudioError")->isHidden());
}

TEST_F(SettingUnitLive, PreviewsPlayTheFullPathAndComeBackAtTheEnd)
{
    const QString buyFile = folder() + S(u"my sounds/buy.mp3");
    m_dialogs.queueFileName(buyFile);
    m_window.btnBrowseAudioClick(0);
    EXPECT_EQ(m_dialogs.calls().last(),
              S(u"openFileName|Обзор аудио файла|") + folder() + S(u"sound|Аудио файл (*.mp3)"));
    EXPECT_EQ(child<QLineEdit>(S(u"edtBuyOrderPlay"))->text(), S(u"buy.mp3"));
    EXPECT_EQ(SettingUnitState.FolderBuyOrderPlay.get(), buyFile);
    m_window.btnBrowseAudioClick(0); // cancelled
    EXPECT_EQ(SettingUnitState.FolderBuyOrderPlay.get(), buyFile);
    m_dialogs.queueFileName(folder() + S(u"sell"));
    m_window.btnBrowseAudioClick(1);
    EXPECT_EQ(SettingUnitState.FolderSellOrderPlay.get(), folder() + S(u"sell.mp3"));

    // An empty field plays nothing.
    m_window.btnPlayAudioClick(2);
    EXPECT_TRUE(m_audio.calls().isEmpty());
    EXPECT_FALSE(button("btnMPStopLossOrderPlay")->isHidden());

    m_window.btnPlayAudioClick(0);
    m_window.btnPlayAudioClick(1);
    EXPECT_EQ(m_audio.calls(),
              (QStringList{S(u"stop"), S(u"play|") + buyFile, S(u"stop"), S(u"play|") + folder() + S(u"sell.mp3")}));
    EXPECT_TRUE(m_window.TimerProverkaAudio->isActive());
    for (const char* row : {"BuyOrder", "SellOrder"}) {
        EXPECT_TRUE(button(QByteArray("btnMP").append(row).append("Play").constData())->isHidden()) << row;
        EXPECT_FALSE(button(QByteArray("btnMP").append(row).append("Stop").constData())->isHidden()) << row;
    }
    // Still loading or playing: both readings are 0, yet nothing comes back.
    m_window.TimerProverkaAudioTimer();
    EXPECT_TRUE(button("btnMPBuyOrderPlay")->isHidden());
    m_audio.finish();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_window.TimerProverkaAudio->isActive(); }, 3000));
    EXPECT_FALSE(button("btnMPBuyOrderPlay")->isHidden());
    EXPECT_FALSE(button("btnMPSellOrderPlay")->isHidden());
    EXPECT_TRUE(button("btnMPSellOrderStop")->isHidden());
}

TEST_F(SettingUnitLive, StopInOneRowLeavesTheOtherOnStop)
{
    SettingUnitState.FolderBuyOrderPlay.set(S(u"/b.mp3"));
    SettingUnitState.FolderSellOrderPlay.set(S(u"/s.mp3"));
    child<QLineEdit>(S(u"edtBuyOrderPlay"))->setText(S(u"b.mp3"));
    child<QLineEdit>(S(u"edtSellOrderPlay"))->setText(S(u"s.mp3"));
    m_window.btnPlayAudioClick(0);
    m_window.btnPlayAudioClick(1);

    // Notifications of a trading thread meanwhile: Stop stays clean beside them.
    std::atomic<bool> running{true};
    std::thread trading([&running] {
        while (running)
            PlayAudioNotification(S(u"покупка"), true, S(u"/trade.mp3"));
    });
    m_audio.clear();
    m_window.btnStopAudioClick(1);
    running = false;
    trading.join();

    EXPECT_TRUE(m_audio.calls().contains(S(u"stop")));
    EXPECT_FALSE(m_window.TimerProverkaAudio->isActive());
    EXPECT_FALSE(button("btnMPSellOrderPlay")->isHidden());
    EXPECT_TRUE(button("btnMPBuyOrderPlay")->isHidden());
    EXPECT_FALSE(button("btnMPBuyOrderStop")->isHidden());
}

// ------------------------------------------------------------------ messengers

// VK and the Bot API on one loopback HTTPS server; VK's answers are scripted by path.
class MessengerTests : public SettingUnitLive
{
protected:
    MessengerTests()
    {
        http::setWaits({std::chrono::milliseconds(0), std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
        http::setExtraCaFile(QString::fromStdString(testsupport::TestCertificate::instance().caFile()));
        m_server.server().Get(".*", [this](const httplib::Request& request, httplib::Response& reply) {
            std::unique_lock lock(m_mutex);
            m_targets.push_back(request.target);
            if (request.path == "/method/users.get") {
                m_testModeSeen = VKTestMode.load();
                // A trading thread's notification while the test runs; the server answers it after this request.
                if (m_notifyDuringTest && !m_trading.joinable())
                    m_trading = std::thread([] { SendMessageVK(S(u"trading")); });
            }
            const auto scripted = m_answers.find(request.path);
            if (scripted != m_answers.end()) {
                reply.status = scripted->second.first;
                reply.set_content(scripted->second.second, "application/json");
            } else if (request.path.find("/getUpdates") != std::string::npos) {
                reply.set_content(R"({"ok":true,"result":[{"update_id":7,"message":{"message_id":5,"from":{"id":99,)"
                                  R"("username":"ivan_k"},"chat":{"id":123,"username":"ivan_k","type":"private"},)"
                                  R"("date":1,"text":"hi"}}]})",
                                  "application/json");
            } else if (request.path == "/method/users.get") {
                reply.set_content(R"({"response":[{"id":5,"first_name":"Ivan"}]})", "application/json");
            } else {
                reply.set_content(R"({"ok":true,"response":1})", "application/json");
            }
        });
        m_server.start();
        const QString host = S(u"127.0.0.1:") + QString::number(m_server.port());
        namespace s = conf::section;
        namespace k = conf::key;
        SetConfValue(s::vk_notification, k::VKApiHost, host);
        SetConfValue(s::vk_notification, k::VKAccessToken, u"vk-token");
        SetConfValue(s::vk_notification, k::VK_ID, u"42");
        SetConfValue(s::telegram_notification, k::TelegramApiHost, host);
        SetConfValue(s::telegram_notification, k::TelegramBotToken, u"1234567890:AAbbCCddEEffGGhhIIjjKKllMMnnOOppQQr");
        SetConfValue(s::core, k::CommunityPage, u"https://community.example/korvex");
    }
    ~MessengerTests() override
    {
        m_server.stop();
        http::setWaits({});
        http::setExtraCaFile({});
    }

    void answer(const std::string& path, int status, const std::string& body)
    {
        std::lock_guard lock(m_mutex);
        m_answers[path] = {status, body};
    }
    std::vector<std::string> targets()
    {
        std::lock_guard lock(m_mutex);
        return m_targets;
    }
    QString lastBox() const { return m_ui.calls().isEmpty() ? QString() : m_ui.calls().last(); }

    std::mutex m_mutex;
    std::vector<std::string> m_targets;
    std::map<std::string, std::pair<int, std::string>> m_answers;
    bool m_testModeSeen = false;
    std::atomic<bool> m_notifyDuringTest{false};
    std::thread m_trading;
    testsupport::LoopbackHttpServer m_server;
};

TEST_F(MessengerTests, TheUserNameIsNormalisedOnEveryChange)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"ivan petrov", u"@ivanpetrov"}, {u"", u"@"}, {u"@ivan", u"@ivan"}, {u" @a b ", u"@ab"}};
    for (const auto& [typed, shown] : cases) {
        SCOPED_TRACE(QString::fromUtf16(typed).toStdString());
        m_window.edtTelegramUserName->setText(QString::fromUtf16(typed));
        EXPECT_EQ(m_window.edtTelegramUserName->text(), QString::fromUtf16(shown));
        EXPECT_EQ(m_window.edtTelegramUserName->cursorPosition(), int(m_window.edtTelegramUserName->text().size()));
        EXPECT_EQ(SettingUnitMessengerFields.edtTelegramUserName.get(), QString::fromUtf16(shown));
    }
}

TEST_F(MessengerTests, TelegramTestRefusesAnEmptyNameAndShowsTheOutcome)
{
    m_window.edtTelegramUserName->setText(S(u"@"));
    m_window.btnTelegramTestClick();
    EXPECT_EQ(lastBox(), S(u"messageBox|Ошибка|Не заполнено поле username"));
    EXPECT_TRUE(targets().empty());

    m_window.edtTelegramUserName->setText(S(u"@ivan_k"));
    m_window.btnTelegramTestClick();
    EXPECT_EQ(lastBox(), S(u"messageBox|Успех|Результат: ОК"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_NE(targets().back().find("/sendMessage?chat_id=123"), std::string::npos) << targets().back();

    answer("/bot1234567890:AAbbCCddEEffGGhhIIjjKKllMMnnOOppQQr/sendMessage", 400,
           R"({"ok":false,"description":"Bad Request"})");
    m_window.btnTelegramTestClick();
    EXPECT_TRUE(lastBox().startsWith(S(u"messageBox|Ошибка|Результат: \rОШИБКА"))) << lastBox().toStdString();
}

TEST_F(MessengerTests, VkTestOutcomesAndItsFlag)
{
    m_window.btnVKTestClick();
    EXPECT_EQ(lastBox(), S(u"messageBox|Ошибка|Не заполнено поле VK_ID"));

    m_window.edtVKID->setText(S(u"5"));
    m_notifyDuringTest = true;
    m_window.btnVKTestClick();
    m_notifyDuringTest = false;
    m_trading.join();
    EXPECT_EQ(lastBox(), S(u"messageBox|Успех|Результат: ОК"));
    EXPECT_TRUE(m_testModeSeen);
    EXPECT_FALSE(VKTestMode);
    // The trading notification went to the saved id, the test to the typed one.
    int toSaved = 0;
    int toTyped = 0;
    for (const std::string& target : targets()) {
        toSaved += target.rfind("/method/messages.send?user_id=42&", 0) == 0 ? 1 : 0;
        toTyped += target.rfind("/method/messages.send?user_id=5&", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(toSaved, 1);
    EXPECT_EQ(toTyped, 1);

    answer("/method/messages.send", 200,
           R"({"error":{"error_code":901,"error_msg":"Can't send messages for users without permission"}})");
    m_window.btnVKTestClick();
    EXPECT_EQ(lastBox(), S(u"messageBox|Ошибка|Для отправки сообщений необходимо написать любое сообщение в группу "
                           u"https://community.example/korvex через форму на сайте"));
    answer("/method/messages.send", 200, R"({"error":{"error_code":5}})");
    m_window.btnVKTestClick();
    EXPECT_EQ(lastBox(), S(u"messageBox|Ошибка|Результат: ОШИБКА VK!\r\n{\"error\":{\"error_code\":5}}"));

    // A request that fails outright: a box, the flag clear, the normal cursor.
    answer("/method/users.get", 500, "down");
    m_window.btnVKTestClick();
    EXPECT_TRUE(lastBox().startsWith(S(u"messageBox|Ошибка|Тестовое сообщение VK не отправлено: ")))
        << lastBox().toStdString();
    EXPECT_FALSE(VKTestMode);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// ------------------------------------------------------------------ Telegram command permission

class CommandPermission : public SettingUnitLive
{
protected:
    CommandPermission()
        : m_remote(QString::fromStdString(m_remoteDir.path().string()), testsupport::TempDatabase::Layout::Empty)
    {
        m_remote.execute(S(u"create table INSTALLATIONS (INSTALLKEY varchar(64) not null, TELEGRAMUSER varchar(64))"));
        m_remote.execute(S(u"insert into INSTALLATIONS values ('other', 'ivan')"));
        SetConfValue(conf::section::core, conf::key::RemoteBDPrimary, m_remote.fileName());
        SetConfValue(conf::section::core, conf::key::RemoteBDUser, u"SYSDBA");
        m_box = child<QCheckBox>(S(u"chkboxAllowTelegramCommand"));
    }
    ~CommandPermission() override { dm().DBASERemote_BD.disconnect(); }

    QString count(const QString& name)
    {
        return m_remote.scalar(S(u"select count(*) from INSTALLATIONS where TELEGRAMUSER = '%1'").arg(name));
    }
    bool waitWindowLeft() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == S(u"WaitWindow"))
                return true;
        return false;
    }

    testsupport::TempDir m_remoteDir;
    testsupport::TempDatabase m_remote;
    QCheckBox* m_box = nullptr;
};

TEST_F(CommandPermission, AddAndDelOnTheRemoteRecords)
{
    m_window.edtTelegramUserName->setText(S(u"@Ivan"));
    m_box->setChecked(true);
    EXPECT_TRUE(m_ui.calls().isEmpty()) << "nothing before the first loading";
    EXPECT_EQ(count(S(u"ivan")), S(u"1"));
    m_box->setChecked(false);

    SettingUnitState.LoadingFinishForm = true;
    m_box->setChecked(true);
    EXPECT_TRUE(m_box->isChecked());
    EXPECT_EQ(count(S(u"ivan")), S(u"2"));
    EXPECT_TRUE(TelegramCommandAllowed);
    m_box->setChecked(false);
    EXPECT_EQ(count(S(u"ivan")), S(u"0")) << "every record holding the name";
    EXPECT_FALSE(TelegramCommandAllowed);
    EXPECT_TRUE(m_ui.calls().isEmpty()) << m_ui.calls().join(u'\n').toStdString();
    EXPECT_FALSE(dm().DBASERemote_BD.connected());

    m_window.edtTelegramUserName->setText({});
    m_box->setChecked(true);
    EXPECT_FALSE(m_box->isChecked());
    EXPECT_EQ(m_ui.calls().first(), S(u"messageBox|Ошибка|Не заполнено поле username"));
}

TEST_F(CommandPermission, AnUnreachableServerLeavesTheBoxClearAndNothingBehind)
{
    SetConfValue(conf::section::core, conf::key::RemoteBDPrimary, folder() + S(u"missing/REMOTE.FDB"));
    SettingUnitState.LoadingFinishForm = true;
    m_window.edtTelegramUserName->setText(S(u"@ivan"));
    m_box->setChecked(true);
    EXPECT_FALSE(m_box->isChecked());
    const QString failed = S(u"messageBox|Ошибка|Возникла ошибка при сохранении параметра, попробуйте еще раз");
    // The failed addition, then the removal its clearing runs, which fails too.
    EXPECT_EQ(m_ui.calls(), (QStringList{failed, failed}));
    EXPECT_TRUE(testsupport::dayLogTexts().contains(
        S(u"ВНУТРЕННЯЯ ОШИБКА! Редактирование параметра \"получать уведомления бота через telegram команды\". "
          u"Ошибка получения данных с сервера - server is not responding")));
    EXPECT_FALSE(waitWindowLeft());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(dm().DBASERemote_BD.connected());
}

// ------------------------------------------------------------------ BNB fee

TEST_F(SettingUnitLive, FeeSwitchOpensTheFeeWindowOnlyForAZeroRate)
{
    auto* fee = child<QLineEdit>(S(u"edtFee_BINANCE"));
    QWidget* link = label("lblKomissiyaBNBShow");
    SetConfValue(conf::section::core, u"Fee_BINANCE_Taker", u"0.075");
    SetConfValue(conf::section::core, u"Fee_BINANCE_Maker", u"0.075");
    m_window.chkboxBINANCEFeeBNB->setChecked(true);
    EXPECT_FALSE(m_fees.isVisible());
    EXPECT_EQ(fee->text(), S(u"0"));
    EXPECT_FALSE(fee->isEnabled());
    EXPECT_FALSE(label("Label16")->isEnabled());
    EXPECT_TRUE(link->isEnabled());
    EXPECT_TRUE(m_window.chkboxBinanceAutoBuyBNB->isEnabled());
    m_window.chkboxBINANCEFeeBNB->setChecked(false);

    SetConfValue(conf::section::core, u"Fee_BINANCE_Maker", u"0");
    // Where the window fits: at the mouse (near an edge it would be moved onto the screen).
    QCursor::setPos(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(10, 10));
    m_window.chkboxBINANCEFeeBNB->setChecked(true);
    EXPECT_TRUE(m_fees.isVisible());
    EXPECT_EQ(m_fees.pos(), QCursor::pos());
    EXPECT_TRUE(SettingUnitState.ShowFormBinanceKomissiyaBNB);
    // Closing it without a save clears the switch again.
    m_fees.close();
    EXPECT_FALSE(m_window.chkboxBINANCEFeeBNB->isChecked());
    EXPECT_EQ(fee->text(), S(u"0.1"));
    EXPECT_TRUE(fee->isEnabled());
    EXPECT_FALSE(link->isEnabled());
    click(link); // disabled: nothing opens
    EXPECT_FALSE(m_fees.isVisible());
}

TEST_F(SettingUnitLive, PurchaseSwitchOpensItsWindowUntilASaveThere)
{
    SetConfValue(conf::section::core, u"Fee_BINANCE_Taker", u"0.075");
    SetConfValue(conf::section::core, u"Fee_BINANCE_Maker", u"0.075");
    m_window.chkboxBINANCEFeeBNB->setChecked(true);
    SettingUnitState.ShowFormBNB = true;
    QCheckBox* purchase = m_window.chkboxBinanceAutoBuyBNB;

    bool shownClear = false;
    QTimer::singleShot(0, &m_autoBuy, [&] {
        shownClear = m_autoBuy.isVisible() && !purchase->isChecked();
        m_autoBuy.SaveAutoBNB = true;
        m_autoBuy.close();
    });
    purchase->click();
    EXPECT_TRUE(shownClear);
    EXPECT_TRUE(purchase->isChecked()) << "the save ticks it";
    EXPECT_FALSE(SettingUnitState.ShowFormBNB);
    purchase->click();
    EXPECT_FALSE(purchase->isChecked());
    EXPECT_FALSE(m_autoBuy.isVisible());
    purchase->click();
    EXPECT_TRUE(purchase->isChecked());

    // Clearing the fee switch clears the purchase box without opening its window.
    m_window.chkboxBINANCEFeeBNB->setChecked(false);
    EXPECT_FALSE(purchase->isChecked());
    EXPECT_FALSE(m_autoBuy.isVisible());
    EXPECT_TRUE(SettingUnitState.ShowFormBNB);
    EXPECT_TRUE(purchase->isEnabled());
}

} // namespace
