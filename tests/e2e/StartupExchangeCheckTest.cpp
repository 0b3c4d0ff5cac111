// The start-up's check of the exchange on the road: the window thread stays free while the check's request is out,
// and a new user's first start against an exchange out of reach (refused, unresolvable, silent) ends in one box that
// says why, asking a silent exchange no more than once. A start that ends runs in a child process (this executable
// again, in the child role); the fake exchange stays here and reads the child's boxes from its output.

#include "ProgramRoad.h"
#include "TextLiteral.h"

#include "services/SettingsFile.h"

#include <gtest/gtest.h>

#include <QtCore/qpointer.h>
#include <QtCore/qprocess.h>
#include <QtCore/qtimer.h>
#include <QtWidgets/qapplication.h>
#include <QtWidgets/qcombobox.h>
#include <QtWidgets/qlineedit.h>
#include <QtWidgets/qmessagebox.h>
#include <QtWidgets/qpushbutton.h>

#include <cstdio>

namespace {

using namespace std::chrono_literals;
using testsupport::ExchangeDialect;
using testsupport::S;

const QString Exchange = S(u"EXMO");
const std::string Key = "K-e2eStartupCheckKey3R";
const std::string Secret = "S-e2eStartupCheckSecret8T";
const QString ProviderStep = S(u"Проверка интернет провайдера ...");
constexpr char BoxMark[] = "ROAD-BOX";

class StartupExchangeCheck : public e2e::ProgramRoad
{
};

// The check's request held at the exchange: the window thread keeps turning (a timer of its own ticks) while the
// start-up waits for the answer, and the start-up goes on with the answer once it comes, no time-out met.
TEST_F(StartupExchangeCheck, TheWindowThreadTurnsWhileTheRequestIsOut)
{
    setUp({ExchangeDialect::Exmo, Exchange, {{S(u"ETH/BTC"), S(u"умеренная"), false, false}}, {}});
    fake().holdAt(testsupport::FakeExchange::HoldPoint::NextRequest);
    // The start-up runs inside the window thread's own loop: only a timer of that thread sees the held request.
    int ticksWhileHeld = 0;
    QString stepWhileHeld;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!fake().holding())
            return;
        if (++ticksWhileHeld == 1)
            stepWhileHeld = bridge().startupStepLabel();
        if (ticksWhileHeld == 5)
            fake().releaseHold();
    });
    timer.start();
    launchProgram();
    ASSERT_NO_FATAL_FAILURE(waitTradingHeld());
    timer.stop();

    EXPECT_GE(ticksWhileHeld, 5) << "the window thread stood still while the request was out";
    EXPECT_EQ(stepWhileHeld, ProviderStep);
    EXPECT_EQ(errorLines(), QStringList{}) << "the held request met a time-out";
}

// ------------------------------------------------------------------ a first start against an exchange out of reach

// The child: a new user's answers (the exchange chosen, the keys typed and saved), each box written to the output as
// it shows and answered; the process ends as the program ends it.
class BoxWriter final : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow())
            return false;
        QTimer::singleShot(0, widget, [window = QPointer<QWidget>(widget)] {
            if (window && window->isVisible())
                answer(*window);
        });
        return false;
    }

private:
    static void answer(QWidget& window)
    {
        if (auto* box = qobject_cast<QMessageBox*>(&window)) {
            QString text = box->windowTitle() + u'|' + box->text();
            text.replace(u'\r', u' ').replace(u'\n', u' ');
            std::fprintf(stderr, "%s\t%s\n", BoxMark, text.toUtf8().constData());
            std::fflush(stderr);
            QAbstractButton* button = box->button(QMessageBox::Yes);
            if (!button)
                button = box->button(QMessageBox::Ok);
            if (button)
                button->click();
            return;
        }
        if (window.objectName() == u"TFormActiveBirza") {
            auto* exchanges = window.findChild<QComboBox*>(S(u"comboxBirza"));
            exchanges->setCurrentIndex(exchanges->findText(Exchange));
            window.findChild<QPushButton*>(S(u"btnSave"))->click();
        } else if (window.objectName() == u"TSettingUnit") {
            window.findChild<QLineEdit*>(S(u"edtAPIKey_") + Exchange)->setText(QString::fromStdString(Key));
            window.findChild<QLineEdit*>(S(u"edtAPISecret_") + Exchange)->setText(QString::fromStdString(Secret));
            window.findChild<QPushButton*>(S(u"btnSave"))->click();
        }
    }
};

class FirstStartChild : public e2e::ProgramRoad
{
};

TEST_F(FirstStartChild, DISABLED_AnswersAsANewUser)
{
    if (!takeChildRole())
        GTEST_SKIP() << "the child role of FirstStartOutOfReach only";
    BoxWriter writer;
    qApp->installEventFilter(&writer);
    launchProgram();
    bridge().passDialogs(true);
    e2e::waitWithEvents([] { return false; }, 300s);
    ADD_FAILURE() << "the start-up neither ended the program nor was ended";
}

enum class Reach { Refused, Unresolvable, Silent };

class FirstStartOutOfReach : public e2e::ProgramRoad, public ::testing::WithParamInterface<Reach>
{
};

// One box, the start-up's own, says that the exchange gave no answer and where to look; the program ends with it and
// the keys stay saved. No box before it promises a start that does not come, and a silent exchange is asked once.
TEST_P(FirstStartOutOfReach, EndsInOneBoxThatSaysWhy)
{
    setUpFirstStart({ExchangeDialect::Exmo, Exchange, {}, {}});
    fake().setCredentials(Key, Secret);
    switch (GetParam()) {
    case Reach::Refused:
        fake().stopServing();
        break;
    case Reach::Unresolvable:
        for (const std::string& key : fake().hostKeys())
            SetConfValue(u"ExchangeHosts", QString::fromStdString(key), S(u"nonexistent.invalid"));
        break;
    case Reach::Silent: {
        testsupport::FakeFault silent;
        silent.kind = testsupport::FakeFault::Kind::Delay;
        silent.delay = 5min;
        fake().failNext("*", 1000, silent);
        // The settings window shows and saves the read time-out it finds: a short one keeps the road short.
        SetConfValue(u"core", u"BirzaReadTimeout", S(u"2"));
        break;
    }
    }

    QProcess child;
    ASSERT_NO_FATAL_FAILURE(startChildRoad(child, "FirstStartChild.DISABLED_AnswersAsANewUser"));
    QByteArray output;
    ASSERT_TRUE(e2e::waitWithEvents(
        [&] {
            output += child.readAll();
            return child.state() == QProcess::NotRunning;
        },
        240s))
        << output.toStdString();
    output += child.readAll();

    QStringList boxes;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith(BoxMark))
            boxes << QString::fromUtf8(line.mid(qsizetype(sizeof BoxMark)));
    const QString keysQuestion = S(u"Уточнение|Нет данных API  Хотите ввести их сейчас?");
    ASSERT_EQ(boxes.size(), 2) << output.toStdString();
    EXPECT_EQ(boxes[0], keysQuestion);
    EXPECT_TRUE(boxes[1].startsWith(S(u"Ошибка данных|Ошибка API Ответ сервера: "))) << boxes[1].toStdString();
    EXPECT_TRUE(boxes[1].endsWith(S(u"Проверьте подключение к интернету, прокси в Velmora (если включен) и адрес "
                                    u"биржи в настройках")))
        << boxes[1].toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 1) << "the start went on without its exchange";
    EXPECT_FALSE(scalar(S(u"select K from API where BIRZA = '%1'").arg(Exchange)).isEmpty()) << "the keys were lost";
    if (GetParam() == Reach::Silent) {
        EXPECT_EQ(fake().requests().size(), 1u) << "a silent exchange was asked again";
    }
}

INSTANTIATE_TEST_SUITE_P(Exchanges, FirstStartOutOfReach,
                         ::testing::Values(Reach::Refused, Reach::Unresolvable, Reach::Silent),
                         [](const ::testing::TestParamInfo<Reach>& info) {
                             switch (info.param) {
                             case Reach::Refused:
                                 return "Refused";
                             case Reach::Unresolvable:
                                 return "Unresolvable";
                             case Reach::Silent:
                                 break;
                             }
                             return "Silent";
                         });

} // namespace
