// The start-up window behind the bridge's step marks, the help window's pages and the contact window.
#include <chrono>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QtTest/QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

#include <unistd.h>

#include "LoopbackHttpServer.h"
#include "ProgramFolderFixture.h"
#include "RecordingUiBridge.h"
#include "TestCertificate.h"
#include "core/Core.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UrlOpener.h"
#include "services/http/Client.h"
#include "services/http/Waits.h"
#include "services/log/LogViews.h"
#include "ui/main/HomeExit.h"
#include "ui/main/HomeForm.h"
#include "ui/main/WindowBridge.h"
#include "ui/main/WindowRegistry.h"
#include "ui/startup/AboutForm.h"
#include "ui/startup/FAQStatusForm.h"
#include "ui/startup/StartupRunner.h"
#include "ui/startup/WebFAQForm.h"

namespace {

// Builds the expected texts from zero-terminated UTF-16 literals, so Cyrillic captions compare
// exactly with what the widgets hold.
QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Records the addresses handed to the default browser.
struct RecordingOpener
{
    // The installed function keeps a pointer to this object, so the recorder has to stay in place
    // while it is installed. It returns true, as if the browser had opened, and nothing leaves the
    // test.
    RecordingOpener()
    {
        setUrlOpener([this](const QUrl& url) {
            std::lock_guard lock(mutex);
            opened << url.toString();
            return true;
        });
    }
    // Takes the function out before the mutex and the list it uses are destroyed.
    ~RecordingOpener() { setUrlOpener({}); }
    // Returns a copy made under the lock, so the caller can compare it while further addresses
    // arrive.
    QStringList all()
    {
        std::lock_guard lock(mutex);
        return opened;
    }
    std::mutex mutex;
    QStringList opened;
};

// Makes pauses instant for as long as the object lives. The flag belongs to the whole process, so
// the destructor must clear it or later tests would run with it.
struct InstantWaits
{
    InstantWaits() { http::setInstantWaits(true); }
    ~InstantWaits() { http::setInstantWaits(false); }
};

} // namespace

// The form and the bridge are references obtained from the registry, so windows has to be declared
// before them. Each test gets a new registry, and pauses are instant from the end of construction.
class StartupWindow : public ProgramFolderTest
{
protected:
    WindowRegistry windows;
    TFormFAQStatus& form = windows.faqStatus();
    WindowBridge& bridge = windows.bridge();
    InstantWaits waits;
};

TEST_F(StartupWindow, IsTheBridgesStartupWindowVisibleOnlyWhileItShows)
{
    EXPECT_EQ(form.windowTitle(), S(u"Инициализация бота"));
    EXPECT_FALSE(bridge.startupWindowVisible());
    form.show();
    EXPECT_TRUE(bridge.startupWindowVisible());
    // uiBridge() is what the engine side calls; it has to give the same answer as the registry's
    // own bridge.
    EXPECT_TRUE(uiBridge().startupWindowVisible());
    form.hide();
    EXPECT_FALSE(bridge.startupWindowVisible());
}

// Each label shows its longest text whole in the font it uses: the window widens rather than cut a caption.
TEST_F(StartupWindow, LabelsShowTheirLongestTextsWhole)
{
    form.show();
    form.lblVer->setText(S(u"Версия: 1.0.123.4567"));
    form.lblBild->setText(S(u"Сборка от 16.12.2026 23:59:59"));
    form.lblConnectBirza->setText(S(u"Подключено к бирже BINANCE, эмуляция торгов включена"));
    form.lblEmul->show();
    for (const QString& step : {S(u"Инициализация биржи BINANCE (поиск ордеров 100%) ..."),
                                S(u"Проверка наличия запущенных копий бота ..."), S(u"Почти готово ...")}) {
        SCOPED_TRACE(step.toStdString());
        // Goes through the step function rather than setting the label directly, so the mark takes
        // up its room in the row while the widths are measured.
        SetStartStepStatus(S(u"ERR"), step, 19);
        // Layout changes are applied by posted events; without this pass the old geometry would be
        // measured.
        QCoreApplication::processEvents();
        for (QLabel* label :
             {form.lblInizializeBot, form.ImgERR, form.lblVer, form.lblBild, form.lblConnectBirza, form.lblEmul}) {
            SCOPED_TRACE(label->objectName().toStdString());
            // A wrapping label is judged by height, as its text may exceed one line's width. The
            // others must fit their text on one line inside the contents area, which leaves out
            // margins and frame.
            if (label->wordWrap()) // wraps onto as many lines as it needs
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            else
                EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->contentsRect().width());
            // A label may be wide enough for its text and still run past the window's edge.
            EXPECT_LE(label->geometry().right(), form.width());
        }
    }
}

TEST_F(StartupWindow, StepMarksShowTheMarkAfterTheLabelMoveTheGaugeAndPause)
{
    form.show();
    struct Case
    {
        const char* status;
        QString label;
        int step;
        bool ok, err;
        int gauge;
    };
    // The gauge moves five points a step: step 9 gives 45, step 19 gives 95 and step 20 fills it
    // at 100. Both marks appear with short and long labels.
    const Case cases[] = {
        {"OK", S(u"Проверка доступности интернета ..."), 1, true, false, 5},
        {"ERR", S(u"Проверка региональных настроек ..."), 2, false, true, 10},
        {"OK", S(u"Cжатие БД ..."), 9, true, false, 45},
        {"ERR", S(u"Инициализация биржи BINANCE (поиск ордеров 50%) ..."), 19, false, true, 95},
        {"OK", S(u"Почти готово ..."), 20, true, false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        // Empties the record so that the single wait expected at the end of the round belongs to
        // this step.
        http::clearRecordedWaits();
        // Both marks must be gone before the next step, or the one left from the previous round
        // could satisfy the checks below.
        HideStartStepStatus();
        EXPECT_FALSE(form.ImgOK->isVisible());
        EXPECT_FALSE(form.ImgERR->isVisible());
        SetStartStepStatus(QString::fromLatin1(c.status), c.label, c.step);
        EXPECT_EQ(form.lblInizializeBot->text(), c.label);
        EXPECT_EQ(bridge.startupStepLabel(), c.label);
        EXPECT_EQ(form.ImgOK->isVisible(), c.ok);
        EXPECT_EQ(form.ImgERR->isVisible(), c.err);
        EXPECT_EQ(form.ProgressBar->value(), c.gauge);
        // The mark stands right after the label's text, however long it is.
        const QLabel* mark = c.ok ? form.ImgOK : form.ImgERR;
        // The layout positions the mark when events are processed, so give it up to a second.
        EXPECT_TRUE(QTest::qWaitFor([&] { return mark->x() > 0; }, 1000));
        // The mark has to start within 40 pixels of the label's preferred width. With the label at
        // x 20 and a preferred width of 300, an x from 320 to 359 passes.
        EXPECT_GE(mark->x(), form.lblInizializeBot->x() + form.lblInizializeBot->sizeHint().width());
        EXPECT_LT(mark->x(), form.lblInizializeBot->x() + form.lblInizializeBot->sizeHint().width() + 40);
        // The pause is instant here but still recorded, so its kind and its 200 milliseconds can
        // be checked without spending them.
        const auto recorded = http::recordedWaits();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded.front().kind, http::Wait::StepMark);
        EXPECT_EQ(recorded.front().time, std::chrono::milliseconds(200));
    }
}

TEST_F(StartupWindow, ACaptionFromAnyThreadBecomesTheLabelAndKeepsTheMarks)
{
    form.show();
    SetStartStepStatus(QStringLiteral("OK"), S(u"Загрузка настроек ..."), 3);
    // The GUI thread sits in join() while the worker calls the bridge. showStartupStep must
    // therefore return without waiting for the GUI thread, or both would hang.
    std::thread worker([] { uiBridge().showStartupStep(S(u"Загрузка настроек (повторная попытка подключения)...")); });
    worker.join();
    // Read at once on the engine side; the window follows on the GUI thread.
    EXPECT_EQ(bridge.startupStepLabel(), S(u"Загрузка настроек (повторная попытка подключения)..."));
    // Waiting here runs the event loop, which lets the caption reach the label.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form.lblInizializeBot->text() == S(u"Загрузка настроек (повторная попытка подключения)..."); },
        5000));
    EXPECT_TRUE(form.ImgOK->isVisible());
    // A caption alone carries no step number, so the gauge stays where step 3 put it: 3 times 5 is
    // 15.
    EXPECT_EQ(form.ProgressBar->value(), 15);
}

TEST_F(StartupWindow, TheSequencesWindowSideFillsAndClosesTheStartupWindow)
{
    const startup::Routines r = startup::windowRoutines(windows, {});
    // A value other than zero, so the check below shows that opening the window resets the gauge.
    form.ProgressBar->setValue(40);
    // One flag drives both optional items, emulation and the New Year picture, so each is seen
    // hidden and then shown.
    for (const bool marks : {false, true}) {
        SCOPED_TRACE(marks);
        startup::Preparation shown;
        shown.version = S(u"1.0");
        shown.build = S(u"20261201");
        shown.connectedBirza = S(u"подключенные биржи: EXMO, BINANCE");
        shown.emulation = marks;
        shown.newYear = marks;
        r.showStartupWindow(shown);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.ProgressBar->value(), 0);
        EXPECT_EQ(form.lblVer->text(), S(u"1.0"));
        EXPECT_EQ(form.lblBild->text(), S(u"20261201"));
        EXPECT_EQ(form.lblConnectBirza->text(), S(u"подключенные биржи: EXMO, BINANCE"));
        EXPECT_EQ(form.lblEmul->isVisible(), marks);
        EXPECT_EQ(form.ImgNewYear->isVisible(), marks);
    }
    // Closing has to reach the bridge's answer as well as the widget, since the bridge is what
    // other code asks.
    r.closeStartupWindow();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(windows.bridge().startupWindowVisible());

    // Without the current-price window in the corner its button shows; the saved size is taken.
    windows.home().show();
    windows.home().btnCurrentPrice->hide();
    r.showCurrentPrice(false);
    EXPECT_TRUE(windows.home().btnCurrentPrice->isVisible());
    r.resizeHome(1200, 800);
    // The layout's minimum wins where it is larger than the saved size: with a minimum of 1300 by
    // 700, a saved 1200 by 800 becomes 1300 by 800.
    EXPECT_EQ(windows.home().size(), QSize(1200, 800).expandedTo(windows.home().minimumSizeHint()));
    // A backup on start runs inside its wait window; none is made up when the engine gave none.
    EXPECT_FALSE(r.backupCreate);
    // The routines passed in are the engine's. The returned backupCreate wraps the one given here
    // and must run it exactly once.
    startup::Routines withBackup;
    int backups = 0;
    withBackup.backupCreate = [&] { ++backups; };
    startup::windowRoutines(windows, withBackup).backupCreate();
    EXPECT_EQ(backups, 1);
}

// The switches a test sets in the environment of the program it starts; only builds with the tests read them.
TEST_F(StartupWindow, TestSwitchesInTheEnvironmentDriveTheProgram)
{
    // The drive closes the main window once its standard input ends: here that input stays open.
    int input[2];
    // The write end stays open and nothing is written to it, so a reader of standard input waits
    // instead of seeing the end.
    ASSERT_EQ(::pipe(input), 0);
    // Keeps the real standard input so it can be put back after the pipe has taken its place.
    const int savedInput = ::dup(STDIN_FILENO);
    ASSERT_EQ(::dup2(input[0], STDIN_FILENO), STDIN_FILENO);
    // Taken before the drive is installed, to tell the application's earlier children from those
    // the drive adds.
    const QObjectList before = qApp->children();
    // The fixture has already made pauses instant. Turning that off leaves the environment switch
    // as the only thing that can make the pause below instant.
    http::setInstantWaits(false);
    http::clearRecordedWaits();
    // The file need not exist: the test checks only that the path is taken over from the
    // environment.
    qputenv("KORVEX_TEST_CA_FILE", "/nowhere/ca.pem");
    qputenv("KORVEX_TEST_INSTANT_WAITS", "1");
    qputenv("KORVEX_TEST_DRIVE", "1");

    // The variables are set before this call, because its effects are checked straight after it.
    startup::installTestDrive(windows);
    EXPECT_EQ(http::extraCaFile(), S(u"/nowhere/ca.pem"));
    // Five minutes taken as instant: a pause that really waited would hold the test far past the bound below.
    const auto pauseStart = std::chrono::steady_clock::now();
    http::pauseFor(http::Wait::FiveMinutes);
    EXPECT_LT(std::chrono::steady_clock::now() - pauseStart, std::chrono::minutes(1)) << "the pause was not instant";
    EXPECT_TRUE(http::recordedWaits().empty()) << "a program run with instant pauses keeps no record of them";
    // Captures only what is printed while the question is asked. A normal question box would wait
    // for a click; with the drive installed it comes back at once with No.
    testing::internal::CaptureStderr();
    EXPECT_EQ(QMessageBox::question(nullptr, S(u"Вопрос"), S(u"Продолжить?")), QMessageBox::No);
    const std::string said = testing::internal::GetCapturedStderr(); // Qt may add lines of its own
    // The line holds a marker, the title and the text, parted by tabs. It is searched for rather
    // than compared whole, so other output on the same stream does no harm.
    EXPECT_NE(said.find("KORVEX-BOX\tВопрос\tПродолжить?\n"), std::string::npos) << said;

    // What the drive hung on the application goes with this test.
    for (QObject* child : qApp->children()) {
        if (!before.contains(child))
            delete child;
    }
    // The exit question and the certificate path outlive the registry, so both are emptied for the
    // next test. The instant-pause flag is cleared by the fixture's own member.
    homeexit::setExitQuestion({});
    http::setExtraCaFile({});
    for (const char* name : {"KORVEX_TEST_CA_FILE", "KORVEX_TEST_INSTANT_WAITS", "KORVEX_TEST_DRIVE"})
        qunsetenv(name);
    ::dup2(savedInput, STDIN_FILENO);
    // Closed only after standard input has been restored from the saved copy. Both pipe ends go
    // too, so no descriptors pile up over the run.
    for (const int fd : {savedInput, input[0], input[1]})
        ::close(fd);
}

TEST(HelpPageAddress, MapsTopicsToPagesOnTheHelpSite)
{
    struct Case
    {
        QString host;
        int topic;
        bool firstStartError;
        QString address;
    };
    const QString site = QStringLiteral("help.example.org");
    // The host is judged before anything else. A port is accepted, while a scheme, a path or a
    // user part gives an empty address, even with the first-start flag set. Topics outside 0 to 6
    // also give an empty address unless that flag is set.
    const Case cases[] = {
        {site, 0, false, QStringLiteral("https://help.example.org/")},
        {site, 1, false, QStringLiteral("https://help.example.org/strategy-aggressive.html")},
        {site, 2, false, QStringLiteral("https://help.example.org/strategy-moderate.html")},
        {site, 3, false, QStringLiteral("https://help.example.org/strategy-max-profit.html")},
        {site, 4, false, QStringLiteral("https://help.example.org/strategy-pump.html")},
        {site, 5, false, QStringLiteral("https://help.example.org/several-exchanges.html")},
        {site, 6, false, QStringLiteral("https://help.example.org/short-add-deposit.html")},
        {site, 7, false, QString()},
        {site, -1, false, QString()},
        // The first-start flag wins over every topic, also one that opens nothing.
        {site, 3, true, QStringLiteral("https://help.example.org/first-start-errors.html")},
        {site, 7, true, QStringLiteral("https://help.example.org/first-start-errors.html")},
        {QStringLiteral("127.0.0.1:8443"), 4, false, QStringLiteral("https://127.0.0.1:8443/strategy-pump.html")},
        {QString(), 0, false, QString()},
        {QString(), 0, true, QString()},
        {QStringLiteral("evil.example/path"), 1, false, QString()},
        {QStringLiteral("http://help.example.org"), 1, false, QString()},
        {QStringLiteral("user@help.example.org"), 1, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.host + QLatin1Char(' ') + QString::number(c.topic)).toStdString());
        EXPECT_EQ(helpPageAddress(c.host, c.topic, c.firstStartError), c.address);
    }
}

// Runs the help window against a local HTTPS server that answers every path and notes it. Tests
// set the host through the settings, open a topic, then compare what the window shows with what
// the server was asked for. The certificate path and the first-start flag are shared with other
// tests, so the destructor resets both.
class HelpWindow : public ProgramFolderTest
{
protected:
    HelpWindow()
    {
        http::setExtraCaFile(QString::fromStdString(testsupport::TestCertificate::instance().caFile()));
        // The pattern matches any path, so a wrong address shows up in the record instead of as a
        // missing page. The handler runs on a server thread, hence the lock around the list.
        server.server().Get(R"(/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex);
                paths << QString::fromStdString(request.path);
            }
            // The page repeats its own path, which lets showsPage tell one page from another. Its
            // link is relative, so the window has to resolve it against the page's address.
            response.set_content("<html><body><p>page " + request.path +
                                     "</p><a href=\"next.html\">next</a></body></html>",
                                 "text/html; charset=utf-8");
        });
        // Started only once the handler is in place, so no request can arrive before there is an
        // answer for it.
        server.start();
        HomeForm.FirstInitializationError = false;
    }
    ~HelpWindow() override
    {
        HomeForm.FirstInitializationError = false;
        http::setExtraCaFile({});
    }
    // Stored as a setting rather than handed to the form, so the window finds its host the way it
    // does in the program.
    void setHost(const QString& host) { SetConfValue(conf::section::core, conf::key::HelpSiteHost, host); }
    QString siteHost() const { return QStringLiteral("127.0.0.1:") + QString::number(server.port()); }
    QStringList requested()
    {
        std::lock_guard lock(mutex);
        return paths;
    }
    // Loading finishes through the event loop, so this keeps processing events for up to ten
    // seconds and returns false if the page has not appeared by then.
    bool showsPage(const QString& path)
    {
        return QTest::qWaitFor([&] { return form.WebBrowser->toPlainText().contains(QStringLiteral("page ") + path); },
                               10000);
    }

    testsupport::LoopbackHttpServer server;
    std::mutex mutex;
    QStringList paths;
    TFormWebFAQ form;
    RecordingOpener opener;
};

TEST_F(HelpWindow, ShowsTheTopicsPageAndSendsItsLinksToTheDefaultBrowser)
{
    setHost(siteHost());
    EXPECT_EQ(form.windowTitle(), S(u"Руководство"));
    EXPECT_TRUE(form.openTopic(4));
    EXPECT_TRUE(form.isVisible());
    ASSERT_TRUE(showsPage(QStringLiteral("/strategy-pump.html")));
    // Emitting the signal stands in for a click on the link. The relative next.html must reach the
    // opener as a full https address on the same host.
    emit form.WebBrowser->anchorClicked(QUrl(QStringLiteral("next.html")));
    EXPECT_EQ(opener.all(), QStringList{QStringLiteral("https://") + siteHost() + QStringLiteral("/next.html")});
    // The browser itself never left the page.
    EXPECT_TRUE(form.WebBrowser->toPlainText().contains(QStringLiteral("page /strategy-pump.html")));

    // A topic outside 0 to 6 keeps the page and asks for nothing.
    form.hide();
    // The topic is read when the window is shown, so the window is hidden first and the number set
    // before show(). Showing a window that is already visible would trigger nothing.
    form.TypeOpenWeb = 7;
    form.show();
    QCoreApplication::processEvents();
    // Still one request in all: neither topic 7 nor the link clicked above was fetched from the
    // server by the window itself.
    EXPECT_EQ(requested(), QStringList{QStringLiteral("/strategy-pump.html")});
    EXPECT_TRUE(form.WebBrowser->toPlainText().contains(QStringLiteral("page /strategy-pump.html")));

    // After a failed start-up every topic opens the first-start errors page.
    form.hide();
    HomeForm.FirstInitializationError = true;
    form.TypeOpenWeb = 1;
    form.show();
    EXPECT_TRUE(showsPage(QStringLiteral("/first-start-errors.html")));
}

TEST_F(HelpWindow, WithoutAHelpSiteOrWithMoreThanAHostOpensNothing)
{
    // The two hosts stand for an unset setting and for one that carries a path after the port. The
    // second names a page the server would answer, so an empty record proves the address was
    // refused before any request.
    for (const QString& host : {QString(), siteHost() + QStringLiteral("/strategy-pump.html")}) {
        SCOPED_TRACE(host.toStdString());
        setHost(host);
        // F1 and the help buttons open no empty window.
        EXPECT_FALSE(form.openTopic(4));
        EXPECT_FALSE(form.isVisible());
        // Showing the form directly goes round openTopic, so the window itself must also cope with
        // having no address and stay blank.
        form.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.pageAddress().isEmpty());
        EXPECT_TRUE(form.WebBrowser->toPlainText().isEmpty());
        form.hide();
    }
    EXPECT_TRUE(requested().isEmpty());
}

TEST_F(HelpWindow, APageThatDoesNotLoadSaysSoInsteadOfHanging)
{
    setHost(siteHost());
    // The host setting keeps the port that was in use, so the window asks an address where the
    // server no longer answers.
    server.stop();
    form.TypeOpenWeb = 0;
    form.show();
    // Compares the whole text, so the message must replace the page's content and not just be
    // added to it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form.WebBrowser->toPlainText() == S(u"Страница руководства недоступна"); }, 10000));
}

// Sets the shared exchange text the window displays and empties it afterwards. The form is
// declared last and so destroyed first, while the recording bridge and opener still exist.
class ContactWindow : public ProgramFolderTest
{
protected:
    ContactWindow() { ConnectedBirzaText.set(QStringLiteral("EXMO, BINANCE, YOBIT")); }
    ~ContactWindow() override { ConnectedBirzaText.set({}); }

    RecordingUiBridge ui;
    RecordingOpener opener;
    TFormAbout form;
};

TEST_F(ContactWindow, ShowsVersionAndExchangesAndNoLinksWhileTheAddressesAreUnset)
{
    // A known clipboard text makes an unwanted copy visible at the end of the test.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    form.show();
    EXPECT_EQ(form.windowTitle(), S(u"Связь с разработчиком"));
    EXPECT_EQ(form.GroupBoxContact->title(), S(u" Связь с разработчиком "));
    EXPECT_EQ(form.lblVersion->text(),
              QStringLiteral("Korvex v.") + QString::fromStdString(core::GetCurrentBotVersion()));
    EXPECT_EQ(form.lblConnectBirza->text(), S(u"бот для бирж EXMO, BINANCE, YOBIT"));
    EXPECT_TRUE(form.lblPost->text().isEmpty());
    // With no page set, the label keeps its caption but has the plain arrow cursor, so it does not
    // look like a link.
    EXPECT_EQ(form.lblVK->text(), S(u"клац..."));
    EXPECT_EQ(form.lblVK->cursor().shape(), Qt::ArrowCursor);
    // Both labels are clicked with their addresses unset. Neither may show a message, open a page
    // or touch the clipboard.
    QTest::mouseClick(form.lblPost, Qt::LeftButton);
    QTest::mouseClick(form.lblVK, Qt::LeftButton);
    EXPECT_TRUE(ui.calls().isEmpty());
    EXPECT_TRUE(opener.all().isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(ContactWindow, CopiesTheEmailOpensOnlyAWebCommunityPageAndUnderlinesOnHover)
{
    // Both addresses are stored before show(), since the window reads its settings when it is
    // shown.
    SetConfValue(conf::section::core, conf::key::SupportAddress, u"support@korvex.example");
    SetConfValue(conf::section::core, conf::key::CommunityPage, u"https://community.example/korvex");
    form.show();
    EXPECT_EQ(form.lblPost->text(), QStringLiteral("support@korvex.example"));
    EXPECT_EQ(form.lblPost->toolTip(), S(u"скопировать в буфер"));
    EXPECT_EQ(form.lblPost->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseClick(form.lblPost, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("support@korvex.example"));
    // Exactly one call is expected, recorded as its name, title and text parted by bars. The two
    // literals join into one string.
    EXPECT_EQ(ui.calls(), QStringList{S(u"messageBox|почтовый адрес скопирован|почтовый адрес скопирован в буфер "
                                         u"обмена")});

    QTest::mouseClick(form.lblVK, Qt::LeftButton);
    EXPECT_EQ(opener.all(), QStringList{QStringLiteral("https://community.example/korvex")});

    // Only a web address opens.
    SetConfValue(conf::section::core, conf::key::CommunityPage, u"file:///etc/passwd");
    // The window is already open, so its show handler is called directly to make it read the
    // changed setting.
    form.FormShow();
    QTest::mouseClick(form.lblVK, Qt::LeftButton);
    // The count stays at the one web page opened before, so the file address never reached the
    // opener.
    EXPECT_EQ(opener.all().size(), 1);

    for (QLabel* label : {form.lblPost, form.lblVK}) {
        SCOPED_TRACE(label->objectName().toStdString());
        QEvent enter(QEvent::Enter);
        // Sent straight to the label, so the test does not depend on where the real mouse pointer
        // is.
        QApplication::sendEvent(label, &enter);
        EXPECT_TRUE(label->font().underline());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(label, &leave);
        EXPECT_FALSE(label->font().underline());
    }
}

TEST_F(ContactWindow, EscapeClosesTheWindow)
{
    form.show();
    ASSERT_TRUE(form.isVisible());
    // An ordinary key comes first, to show that the window does not close on just any key press.
    QTest::keyClick(&form, Qt::Key_A);
    EXPECT_TRUE(form.isVisible());
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

// The pump settings' closing refresh reaches the main window: its pump log tab shows only while the pump strategy is
// set up on its exchange.
TEST_F(StartupWindow, PumpStatusRefreshShowsThePumpLogTabOnlyWhenSetUp)
{
    THomeForm& home = windows.home();
    // Looks the tab up by its caption on each call, so the test does not rely on a fixed position.
    // Hidden tabs keep their index and are still found; -1 means there is no such tab.
    const auto pumpTab = [&] {
        for (int i = 0; i < home.GlobalPage->count(); ++i)
            if (home.GlobalPage->tabText(i) == u"Лог (Pump)")
                return i;
        return -1;
    };
    // Every later step uses this index, so the test stops here if the tab does not exist.
    ASSERT_GE(pumpTab(), 0);
    const struct
    {
        UiBridge::PumpStatus status;
        // The first two flags must both be set for the tab to show. The third makes no difference:
        // a strategy that is only temporarily disabled keeps its tab.
        bool shown;
    } cases[] = {{{true, true, false}, true}, {{true, false, false}, false}, {{true, true, true}, true},
                 {{false, true, false}, false}};
    for (const auto& c : cases) {
        // Starts each case from the opposite state, so the wait below can only succeed if the
        // refresh really changed the tab.
        home.GlobalPage->setTabVisible(pumpTab(), !c.shown);
        uiBridge().refreshPumpStatus(c.status);
        EXPECT_TRUE(QTest::qWaitFor([&] { return home.GlobalPage->isTabVisible(pumpTab()) == c.shown; }, 5000))
            << c.status.pumpExchange << c.status.enabled << c.status.tempDisabled;
    }
}
