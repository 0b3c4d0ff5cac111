// The common kit of the configuration windows: click handlers, remembered boxes, the refusal while the bot runs,
// writes that never escape a handler, the wait window and the hourglass, key filters, colours, hover looks,
// companion windows at the mouse, controls by built name and the dialogs the bridge does not carry.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>

#include "FakeDialogs.h"
#include "LogAssert.h"
#include "ProgramFolderFixture.h"
#include "RecordingUiBridge.h"
#include "Screenshot.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "ui/main/CheckBoxMessageDialog.h"
#include "ui/main/HomeForm.h"
#include "ui/main/WindowBridge.h"
#include "ui/settings/Controls.h"
#include "ui/settings/Dialogs.h"
#include "ui/settings/KeyFilters.h"
#include "ui/settings/SettingsKit.h"
#include "ui/startup/InitializationWindow.h"
#include "ui/startup/ProgressBarForm.h"

namespace {

using testsupport::S;
using Answer = UiBridge::Answer;

// A program folder whose day log is read back.
class SettingsKit : public ProgramFolderTest
{
protected:
    // The base fixture is already built when this body runs, so folder() can be called here, and
    // the kit then works inside the test's own folder.
    SettingsKit() { BotPath.set(folder()); }
    // Both globals outlive the test. The path goes back to its earlier value, while BotRunning is
    // forced to false, so a test may set it and leave without cleaning up, even after a failed
    // assertion.
    ~SettingsKit() override
    {
        BotPath.set(m_oldBotPath);
        BotRunning = false;
    }

    // The kit functions under test take no bridge argument, yet their boxes are recorded here.
    // Answers have to be queued before the call that asks for them.
    RecordingUiBridge bridge;

private:
    // This initializer runs before the constructor body, so it captures the path that was in force
    // before the test replaced it.
    QString m_oldBotPath = BotPath.get();
};

TEST(SettingsKitClicks, CodeThatTicksABoxRunsItsHandlerAndTheCascadeOnlyOnARealChange)
{
    // The controls are children of this stack widget, which deletes them at the end of the test.
    // No handler runs after the counters it captures by reference are gone.
    QWidget window;
    auto* a = new QCheckBox(QStringLiteral("A"), &window);
    auto* b = new QCheckBox(QStringLiteral("B"), &window);
    auto* c = new QLineEdit(&window);
    // B is ticked before its handler is attached, so this change is not counted and bRuns still
    // starts from 0.
    b->setChecked(true);
    int aRuns = 0;
    int bRuns = 0;
    settingskit::onClick(a, &window, [&] {
        ++aRuns;
        if (a->isChecked())
            b->setChecked(false);
    });
    // C only mirrors B. Its state therefore shows that B's handler ran and that it read B's new
    // state, not the old one.
    settingskit::onClick(b, &window, [&] {
        ++bRuns;
        c->setEnabled(b->isChecked());
    });

    // One call sets off the whole chain: A becomes ticked, its handler clears B, and B's handler
    // disables C. Each counter goes from 0 to 1.
    a->setChecked(true); // as a loader does
    EXPECT_EQ(aRuns, 1);
    EXPECT_EQ(bRuns, 1) << "clearing B runs B's handler";
    EXPECT_FALSE(b->isChecked());
    EXPECT_FALSE(c->isEnabled()) << "B's handler disabled C";

    // A is already ticked and B already cleared by the cascade, so neither call changes a state.
    a->setChecked(true);
    b->setChecked(false);
    EXPECT_EQ(aRuns, 1) << "the same state runs nothing";
    EXPECT_EQ(bRuns, 1);

    // B goes from cleared to ticked, which brings bRuns from 1 to 2 and enables C again. A stays
    // ticked, because B's handler does not touch it.
    b->click();
    EXPECT_EQ(bRuns, 2) << "the user's click runs the same handler";
    EXPECT_TRUE(c->isEnabled());

    // A radio button runs its handler when it becomes ticked, not when a sibling takes the tick from it.
    auto* max = new QRadioButton(QStringLiteral("макс"), &window);
    // Both radio buttons share a parent, so Qt treats them as one exclusive group and ticking one
    // unticks the other.
    auto* avg = new QRadioButton(QStringLiteral("средняя"), &window);
    QStringList ticked;
    settingskit::onClick(max, &window, [&] { ticked << QStringLiteral("max"); });
    settingskit::onClick(avg, &window, [&] { ticked << QStringLiteral("avg"); });
    max->setChecked(true);
    // This changes two buttons: max loses its tick and avg gains one. Only "avg" may be added, and
    // the repeated call below adds nothing.
    avg->setChecked(true);
    avg->setChecked(true);
    EXPECT_EQ(ticked, (QStringList{QStringLiteral("max"), QStringLiteral("avg")}));
}

TEST_F(SettingsKit, ARememberedBoxWritesFalseToItsKeyOnlyWhenTickedAtACountingAnswer)
{
    struct Case
    {
        const char* name;
        UiBridge::CheckedAnswer answer;
        // The one answer at which a ticked box is written. Without a value every answer counts,
        // including closing the box, as the last case shows.
        std::optional<Answer> writeOn;
        bool writes;
    };
    const Case cases[] = {
        {"Да, ticked", {Answer::Yes, true}, Answer::Yes, true},
        {"Нет, not ticked", {Answer::No, false}, std::nullopt, false},
        {"Нет, ticked, counted with Yes only", {Answer::No, true}, Answer::Yes, false},
        {"Нет, ticked, whatever the answer", {Answer::No, true}, std::nullopt, true},
        {"closed, ticked, whatever the answer", {Answer::Closed, true}, std::nullopt, true},
    };
    // Each case starts from empty settings and an emptied bridge, so a "false" written by the case
    // before cannot be taken for this one's, and the call list holds one entry.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConf({});
        bridge.clear();
        bridge.queueCheckedAnswer(c.answer);
        settingskit::RememberedBox box;
        box.text = S(u"Вы точно хотите удалить валютную пару BTC/USDT?");
        box.caption = S(u"Уточнение удаления из БД");
        box.key = conf::key::ConfirmValPairDel;
        // Icon, section and layout are left at their defaults. The checks below thereby pin those
        // defaults too: the question icon, [core] and a Yes/No box.
        box.writeOn = c.writeOn;
        const UiBridge::CheckedAnswer answer = settingskit::rememberedBox(box);
        // The caller gets the user's answer unchanged, no matter if the tick was written.
        EXPECT_EQ(answer.answer, c.answer.answer);
        // The fallback "absent" separates a key that was never written from one that holds a
        // value.
        EXPECT_EQ(GetConfValue(u"core", u"ConfirmValPairDel", u"absent"), c.writes ? S(u"false") : S(u"absent"));
        // A recorded call joins its parts with "|": the kind of box, the caption, the text, the
        // buttons separated by ";" and the check box caption.
        EXPECT_EQ(bridge.calls(),
                  QStringList{S(u"checkBoxButtonBox|Уточнение удаления из БД|Вы точно хотите удалить валютную пару "
                                u"BTC/USDT?|Да;Нет|Не показывать больше это сообщение")});
        // ASSERT stops the test here when no box was shown, since the next lines index into the
        // list.
        ASSERT_EQ(bridge.boxes().size(), 1);
        EXPECT_EQ(bridge.boxes()[0].icon, UiBridge::Icon::Question);
        EXPECT_EQ(bridge.boxes()[0].layout, (UiBridge::CheckBoxLayout{150, 100, false, UiBridge::Buttons::YesNo}));
    }

    // A notice: OK only, its own layout; EmulationShort is guarded in [info].
    writeConf({});
    bridge.clear();
    bridge.queueCheckedAnswer({Answer::Ok, true});
    settingskit::RememberedBox notice;
    notice.text = S(u"Текст\rвторая строка");
    notice.caption = settingskit::CaptionInformation.toString();
    notice.icon = UiBridge::Icon::Information;
    notice.section = conf::section::info;
    notice.key = conf::key::EmulationShort;
    notice.layout = {.height = 170, .checkTop = 120, .checked = false, .buttons = UiBridge::Buttons::Ok};
    // OK is the answer that counts here, and the queued answer is a ticked OK, so the key is
    // written.
    notice.writeOn = Answer::Ok;
    settingskit::rememberedBox(notice);
    // The fallback is "true", so reading "false" proves that the key was written.
    EXPECT_EQ(GetConfValue(u"info", u"EmulationShort", u"true"), S(u"false"));
    // The write must go to the section named in the box and must not create the default one beside
    // it.
    EXPECT_FALSE(readConf().contains("[core]"));
    ASSERT_EQ(bridge.boxes().size(), 1);
    EXPECT_EQ(bridge.boxes()[0].buttonCaptions, QStringList{S(u"OK")});
    EXPECT_EQ(bridge.boxes()[0].layout->checkTop, 120);
}

TEST_F(SettingsKit, AnUnwritableSettingsFileKeepsTheAnswerAndLogsOneLine)
{
    // A directory now stands where the settings file should be, so it cannot be opened for
    // writing.
    std::filesystem::create_directory(std::filesystem::path(confPath().toStdString()));
    bridge.queueCheckedAnswer({Answer::Yes, true});
    settingskit::RememberedBox box;
    box.text = S(u"Вы точно хотите удалить валютную пару BTC/USDT?");
    box.key = conf::key::ConfirmValPairDel;
    UiBridge::CheckedAnswer answer;
    // The user has already answered when the write fails, so the failure may only cost the
    // remembered tick. An exception here would also lose the Yes.
    EXPECT_NO_THROW(answer = settingskit::rememberedBox(box));
    EXPECT_EQ(answer.answer, Answer::Yes);
    // The log is read before the direct writeSetting call below, so that call cannot affect the
    // count of one line.
    const QStringList lines = testsupport::dayLogTexts();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    // Only the start of the line is compared, because the text after "Unable to write to " depends
    // on the test's folder.
    EXPECT_TRUE(lines[0].startsWith(S(u"ОШИБКА! Настройка не сохранена: [core] ConfirmValPairDel (Unable to write to ")))
        << lines[0].toStdString();
    // Called directly, the writer reports the failure by its return value and does not throw.
    EXPECT_FALSE(settingskit::writeSetting(u"core", u"ConfirmExit", u"false"));
}

TEST_F(SettingsKit, ActionsThatNeedAStoppedBotAreRefusedWhileItRuns)
{
    // With the bot stopped the guard returns false and shows no box, so the caller may go on.
    EXPECT_FALSE(settingskit::refuseWhileBotRunning());
    EXPECT_TRUE(bridge.calls().isEmpty());
    // Reset by the fixture's destructor.
    BotRunning = true;
    EXPECT_TRUE(settingskit::refuseWhileBotRunning());
    EXPECT_EQ(bridge.calls(), QStringList{S(u"messageBox|Ошибка|Для данного действия остановите бот")});
    EXPECT_EQ(bridge.boxes().at(0).icon, UiBridge::Icon::Error);
}

TEST(SettingsKitWait, TheWaitWindowAndTheHourglassAreGoneAfterTheActionThrows)
{
    // Counts by object name among all top-level widgets. The comparison adds 1 for each match and
    // 0 otherwise.
    auto waitWindows = [] {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += widget->objectName() == u"WaitWindow";
        return count;
    };
    // Stays 0 if the action finds no wait window, so the check for 10 also proves that the window
    // existed while the action ran.
    int fontSize = 0;
    EXPECT_THROW(WaitWindow(
                     QStringLiteral("Импорт"),
                     [&] {
                         // The font has to be read from inside the action, because the window is
                         // gone by the time the call returns or throws.
                         for (QWidget* widget : QApplication::topLevelWidgets())
                             if (auto* window = qobject_cast<InitializationWindow*>(widget))
                                 fontSize = window->label->font().pointSize();
                         // A local of the action: the throw below unwinds it, and its destructor
                         // has to take the override cursor off.
                         settingskit::HourglassCursor hourglass;
                         EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
                         throw std::runtime_error("failed");
                     }),
                 std::runtime_error);
    EXPECT_EQ(fontSize, 10) << "the kit's size unless a caller asks for 12";
    EXPECT_EQ(waitWindows(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // One object can be switched off and on again. A handler can restore the normal cursor before
    // showing a box and call set() afterwards to go on waiting.
    settingskit::HourglassCursor hourglass;
    hourglass.restore();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the normal cursor over a box";
    hourglass.set();
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
}

TEST(SettingsKitKeys, EachFamilyTakesItsKeysAndRefusesOtherTextsTypedOrPasted)
{
    using settingskit::ControlKeys;
    using settingskit::KeyFamily;
    struct Case
    {
        // The characters a family accepts, as the cases show: digits alone, digits with a single
        // "." or ",", or Latin letters.
        KeyFamily family;
        // Swallow also stops Ctrl+V, so even a valid "12" is not pasted by key. Pass lets the
        // shortcut through, and the text is then judged as a whole.
        ControlKeys controlKeys;
        // 0 sets no limit. With 5, "ABCDEF" is cut to "ABCDE" both when typed and when pasted.
        int maxLength;
        const char* input;
        const char* typed;  // what typing the input leaves
        const char* pasted; // what pasting it into the empty edit leaves
    };
    // Typing drops single characters, while pasting refuses the whole text. For Digits, "1,2"
    // typed leaves "12" but pasted leaves nothing.
    const Case cases[] = {
        {KeyFamily::Digits, ControlKeys::Swallow, 0, "12", "12", ""},
        {KeyFamily::Digits, ControlKeys::Pass, 0, "12", "12", "12"},
        {KeyFamily::Digits, ControlKeys::Pass, 0, "1,2", "12", ""},
        {KeyFamily::Digits, ControlKeys::Pass, 0, "-1", "1", ""},
        {KeyFamily::Decimal, ControlKeys::Pass, 0, "12", "12", "12"},
        {KeyFamily::Decimal, ControlKeys::Pass, 0, "1,2", "1,2", "1,2"},
        {KeyFamily::Decimal, ControlKeys::Pass, 0, "1.2.3", "1.23", ""},
        {KeyFamily::Decimal, ControlKeys::Pass, 0, "1,2,", "1,2", ""},
        {KeyFamily::Decimal, ControlKeys::Pass, 0, "-1", "1", ""},
        {KeyFamily::Decimal, ControlKeys::Pass, 0, "abc", "", ""},
        {KeyFamily::Decimal, ControlKeys::Swallow, 0, "1,2", "1,2", ""},
        {KeyFamily::Latin, ControlKeys::Pass, 5, "BTC/", "BTC", ""},
        {KeyFamily::Latin, ControlKeys::Pass, 5, "ABCDEF", "ABCDE", "ABCDE"},
        {KeyFamily::Latin, ControlKeys::Pass, 5, "12", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " family " + std::to_string(int(c.family)) + " control " +
                     std::to_string(int(c.controlKeys)));
        QLineEdit typed;
        settingskit::installKeyFilter(&typed, c.family, c.controlKeys, c.maxLength);
        // Keys arrive one at a time and each is judged against the text so far. For "1.2.3" the
        // second dot is refused and the 3 still accepted, giving "1.23".
        QTest::keyClicks(&typed, QString::fromLatin1(c.input));
        EXPECT_EQ(typed.text(), QString::fromLatin1(c.typed));
        QTest::keyClick(&typed, Qt::Key_Backspace);
        // Nothing is chopped from an empty expectation, where Backspace has nothing to delete.
        EXPECT_EQ(typed.text(), QString::fromLatin1(c.typed).chopped(QString::fromLatin1(c.typed).isEmpty() ? 0 : 1))
            << "Backspace passes";

        // A second edit, so that the paste starts from empty text and is not affected by what was
        // typed.
        QLineEdit pasted;
        settingskit::installKeyFilter(&pasted, c.family, c.controlKeys, c.maxLength);
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.input));
        QTest::keyClick(&pasted, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(pasted.text(), QString::fromLatin1(c.pasted));
        pasted.paste(); // the context menu's paste
        // paste() sends no key event, so Swallow cannot stop it and only the family's rule
        // applies. "12" under Digits with Swallow stays empty after Ctrl+V but is filled here,
        // while "BTC/" under Latin stays empty both times.
        EXPECT_EQ(pasted.text().isEmpty(), QString::fromLatin1(c.pasted).isEmpty() &&
                                               !settingskit::admits(c.family, QString::fromLatin1(c.input)));
    }
}

TEST(SettingsKitColours, StoredColoursTurnIntoColoursAndBack)
{
    struct Case
    {
        // Red is in the lowest byte, then green, then blue: 6994790 is 0x6ABB66, which gives red
        // 0x66, green 0xBB and blue 0x6A. Reading it in the usual RRGGBB order would swap red and
        // blue.
        qint64 stored;
        QColor colour;
    };
    const Case cases[] = {
        {255, QColor(255, 0, 0)},
        {16711680, QColor(0, 0, 255)},
        {6994790, QColor(0x66, 0xBB, 0x6A)},
        {0, QColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(settingskit::colourOfStored(c.stored), c.colour);
        EXPECT_EQ(settingskit::storedOfColour(c.colour), c.stored);
    }
    // clWindowText, a system colour: what the log and the price board draw for it.
    EXPECT_EQ(settingskit::colourOfStored(-2147483640), QColor(0, 0, 0));
}

TEST_F(SettingsKit, ASettingColourThatIsNoNumberShowsItsDefault)
{
    // Two keys hold text that is no number. The Sell colour of YOBIT is left out, so the last
    // check covers a missing key, which falls back to its default in the same way.
    writeConf("[core]\r\nLogColorPrifitPlus=green\r\nLogColorBuyYOBIT=x\r\n");
    EXPECT_EQ(settingskit::settingColour(conf::key::LogColorPrifitPlus),
              settingskit::colourOfStored(2663980));
    EXPECT_EQ(settingskit::exchangeColour(colours::Side::Buy, S(u"YOBIT")), settingskit::colourOfStored(4175162));
    EXPECT_EQ(settingskit::exchangeColour(colours::Side::Sell, S(u"YOBIT")), settingskit::colourOfStored(1776639));
}

TEST(SettingsKitControls, LinksHoverCompanionsFollowTheMouseAndNamesFindControls)
{
    QWidget window;
    auto* link = new QLabel(QStringLiteral("Предыдущая версия"), &window);
    settingskit::installHoverStyle(link, QStringLiteral("color: blue; text-decoration: underline;"),
                                   QStringLiteral("color: black;"));
    // The events are sent directly, so the test does not depend on where the real mouse pointer
    // is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(link, &enter);
    EXPECT_EQ(link->styleSheet(), QStringLiteral("color: blue; text-decoration: underline;"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    EXPECT_EQ(link->styleSheet(), QStringLiteral("color: black;"));

    QWidget companion;
    companion.resize(200, 100);
    settingskit::placeAt(&companion, settingskit::Corner::TopLeft, QPoint(500, 400));
    EXPECT_EQ(companion.frameGeometry().topLeft(), QPoint(500, 400));
    settingskit::placeAt(&companion, settingskit::Corner::BottomRight, QPoint(500, 400));
    // The corner is computed as position plus size because QRect::bottomRight() lies one pixel
    // short of it. With a 200 by 100 frame, the top left is at (300, 300) and the sum gives (500,
    // 400).
    EXPECT_EQ(companion.frameGeometry().topLeft() + QPoint(companion.frameGeometry().width(),
                                                           companion.frameGeometry().height()),
              QPoint(500, 400));

    auto* fee = new QLineEdit(&window);
    fee->setObjectName(QStringLiteral("edtFee_KUNA"));
    auto* radio = new QRadioButton(&window);
    radio->setObjectName(QStringLiteral("RBMyBalance_EXMO_USDT"));
    // The name parts are joined in order, here to "edtFee_KUNA", and the child must also be of the
    // requested type.
    EXPECT_EQ(settingskit::controlByName<QLineEdit>(window, {u"edtFee_", u"KUNA"}), fee);
    EXPECT_EQ(settingskit::controlByName<QRadioButton>(window, {u"RBMyBalance_", u"EXMO", u"_", u"USDT"}), radio);
    // No child is called "edtFee_EXMO", so the lookup gives a null pointer, which callers have to
    // check for.
    EXPECT_EQ(settingskit::controlByName<QLineEdit>(window, {u"edtFee_", u"EXMO"}), nullptr);
}

TEST(SettingsKitDialogs, TheFakeAnswersFromItsScriptAndRecordsEachCall)
{
    {
        // Constructing the fake makes settingskit::dialogs() return it, and the end of this block
        // puts the Qt dialogs back. The reference taken below must not be used after the block.
        FakeDialogs fake;
        fake.queueFileName(QStringLiteral("/snd/buy.wav"));
        fake.queueColour(QColor(255, 0, 0));
        fake.setFontFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Arial")});
        settingskit::Dialogs& dialogs = settingskit::dialogs();
        EXPECT_EQ(dialogs.openFileName(nullptr, S(u"Звук"), S(u"/snd"), S(u"Звук (*.wav *.mp3)")),
                  QStringLiteral("/snd/buy.wav"));
        // The only queued name was used up by the call above. With nothing left the fake acts like
        // a user who cancels: an empty name here, no value for a colour.
        EXPECT_EQ(dialogs.saveFileName(nullptr, S(u"Экспорт"), S(u"/tmp"), S(u"*.botvalpair")), QString())
            << "cancelled";
        EXPECT_EQ(dialogs.chooseColour(nullptr, QColor(0, 0, 255)), QColor(255, 0, 0));
        EXPECT_EQ(dialogs.chooseColour(nullptr, QColor(0, 0, 255)), std::nullopt);
        EXPECT_EQ(dialogs.fontFamilies().size(), 2);
        EXPECT_EQ(fake.calls(), (QStringList{S(u"openFileName|Звук|/snd|Звук (*.wav *.mp3)"),
                                             S(u"saveFileName|Экспорт|/tmp|*.botvalpair"), S(u"chooseColour|#0000ff"),
                                             S(u"chooseColour|#0000ff"), S(u"fontFamilies")}));
    }
    // The cast to the fake's type gives null once another implementation is installed.
    EXPECT_EQ(dynamic_cast<FakeDialogs*>(&settingskit::dialogs()), nullptr) << "the Qt dialogs again";
}

// The bridge's boxes on the GUI thread, as the configuration windows show them.
TEST(SettingsKitBoxes, TheRememberedAndTheThreeButtonBoxesShowTheirLayoutAndLineBreaks)
{
    THomeForm home;
    WindowBridge bridge(home);
    QStringList seen;
    bool shotRemembered = false;
    // checkBoxButtonBox blocks until its dialog closes, so the test cannot press a button after
    // calling it. This timer fires inside the dialog's own event loop and does the pressing.
    QTimer presser;
    presser.setInterval(5);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CheckBoxMessageDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the dialog is used, so that a further tick cannot run these steps again
        // while the screenshot or the clicks are being handled.
        presser.stop();
        shotRemembered = uitest::screenshot(*dialog, QStringLiteral("RememberedBox"));
        // The state is noted before the click below, so "unticked" is how the dialog opened.
        seen << QString::number(dialog->height()) << QString::number(dialog->checkBox()->geometry().top())
             << QString::number(dialog->checkBox()->geometry().width())
             << (dialog->checkBox()->isChecked() ? u"ticked"_qs : u"unticked"_qs)
             << dialog->findChild<QLabel*>(QStringLiteral("Message"))->text();
        // The layout asks for OK only, so button(Answer::Yes) must be null. The text is read from
        // the OK button.
        seen << (dialog->button(Answer::Yes) ? u"Yes"_qs : u"no Yes"_qs) << dialog->button(Answer::Ok)->text();
        // The tick comes before OK because OK closes the dialog, and the returned checked value
        // must be true.
        dialog->checkBox()->click();
        dialog->button(Answer::Ok)->click();
    });
    presser.start();
    const UiBridge::CheckedAnswer notice = bridge.checkBoxButtonBox(
        S(u"Бот умеет комбинировать алгоритмы TrailingStop+StopLoss и алгоритм short\rДля комбинирования их "
          u"необходимо настроить"),
        S(u"Информация"), UiBridge::Icon::Information, {S(u"OK")}, S(u"Не показывать больше это сообщение"),
        {.height = 170, .checkTop = 120, .checked = false, .buttons = UiBridge::Buttons::Ok});
    EXPECT_EQ(notice.answer, Answer::Ok);
    EXPECT_TRUE(notice.checked);
    EXPECT_TRUE(shotRemembered) << "not blank";
    // The text went in with a "\r" and must be shown with "\n".
    EXPECT_EQ(seen, (QStringList{S(u"170"), S(u"120"), QString::number(CheckBoxMessageDialog::Width), S(u"unticked"),
                                 S(u"Бот умеет комбинировать алгоритмы TrailingStop+StopLoss и алгоритм short\nДля "
                                   u"комбинирования их необходимо настроить"),
                                 S(u"no Yes"), S(u"OK")}));

    QStringList buttons;
    QString text;
    bool shotChoice = false;
    QTimer chooser;
    chooser.setInterval(5);
    // The same pattern as above, but the three-button box is a QMessageBox, so the cast looks for
    // that type.
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        chooser.stop();
        shotChoice = uitest::screenshot(*box, QStringLiteral("ScenarioChoiceBox"));
        text = box->text();
        // Reading the buttons in the order Yes, No, Abort shows that the captions "1", "2" and "3"
        // were given out in that order.
        for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Abort})
            buttons << box->button(b)->text();
        box->button(QMessageBox::No)->click();
    });
    chooser.start();
    // The captions change only what the buttons show. The caller still gets the standard answer,
    // so scenario 2 comes back as No.
    const Answer scenario = bridge.buttonBox(
        S(u"Выберите по какому сценарию будет проходить докупка:\r\r1: равными частями\r2: с уменьшением объема\r3: "
          u"с увеличением объема"),
        S(u"Выбор сценария докупки"), UiBridge::Icon::Question, UiBridge::Buttons::YesNoAbort,
        {S(u"1"), S(u"2"), S(u"3")});
    EXPECT_EQ(scenario, Answer::No) << "the button captioned 2";
    EXPECT_TRUE(shotChoice) << "not blank";
    EXPECT_EQ(buttons, (QStringList{S(u"1"), S(u"2"), S(u"3")}));
    // Each "\r" becomes one "\n", so the double "\r" after the heading leaves an empty line before
    // the choices.
    EXPECT_EQ(text, S(u"Выберите по какому сценарию будет проходить докупка:\n\n1: равными частями\n2: с уменьшением "
                      u"объема\n3: с увеличением объема"));
}

} // namespace
