#include "ui/startup/StartupRunner.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <cstdio>

#include <unistd.h>

#include "services/Globals.h"
#include "services/http/Client.h"
#include "services/http/Waits.h"
#include "services/log/LogViews.h"
#include "ui/OffGuiWork.h"
#include "ui/main/CoinIcons.h"
#include "ui/main/CurrentPriceForm.h"
#include "ui/main/HomeExit.h"
#include "ui/main/HomeForm.h"
#include "ui/main/StartStop.h"
#include "ui/main/WindowBridge.h"
#include "ui/main/WindowRegistry.h"
#include "ui/orders/OpenOrdersGridView.h"
#include "ui/startup/FAQStatusForm.h"
#include "ui/startup/ProgressBarForm.h"
#ifdef KORVEX_TEST_SWITCHES
#include "ui/startup/TestDriver.h"
#endif
#include "ui/startup/WebFAQForm.h"
#include "ui/web/WebServer.h"

namespace startup {

using namespace Qt::StringLiterals;

#ifdef KORVEX_TEST_SWITCHES
// Builds with the tests only: a shipped program reads none of these switches from its environment.
namespace {

std::atomic<bool> g_testDrive{false};

// Milliseconds since BotStartTime, for timing the start-up from outside.
QString sinceStart()
{
    const QDateTime start = BotStartTime.get();
    return QString::number(start.isValid() ? start.msecsTo(QDateTime::currentDateTime()) : -1);
}

void writeLine(const char* kind, QStringList fields)
{
    for (QString& field : fields)
        field.replace(u'\r', u' ').replace(u'\n', u' ').replace(u'\t', u' ');
    std::fprintf(stderr, "%s\t%s\n", kind, fields.join(u'\t').toUtf8().constData());
    std::fflush(stderr);
}

// Writes each step mark of the start-up window as it is set, then hands it on to the window.
class MarkWriter final : public StartupWindowPort
{
public:
    explicit MarkWriter(StartupWindowPort& window) : m_window(window) {}
    void setStepCaption(const QString& caption) override
    {
        writeLine("KORVEX-CAPTION", {caption, sinceStart()});
        m_window.setStepCaption(caption);
    }
    void setStartStepStatus(const QString& status, const QString& labelText, int step) override
    {
        writeLine("KORVEX-STEP", {status, labelText, QString::number(step), sinceStart()});
        m_window.setStartStepStatus(status, labelText, step);
    }
    void hideStartStepStatus() override { m_window.hideStartStepStatus(); }

private:
    StartupWindowPort& m_window;
};

// Puts the mark writer in the start-up window's place and answers each dialog once it is up, from inside its own
// event loop.
class TestDriveFilter : public QObject
{
public:
    TestDriveFilter(WindowRegistry& windows, QObject* parent) : QObject(parent), m_marks(windows.faqStatus())
    {
        windows.bridge().registerStartupWindow(&m_marks);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (auto* dialog = qobject_cast<QDialog*>(watched))
            QTimer::singleShot(0, dialog, [box = QPointer<QDialog>(dialog)] { answer(box); });
        return false;
    }

private:
    static void answer(const QPointer<QDialog>& dialog)
    {
        if (!dialog || !dialog->isVisible())
            return;
        QString text;
        QAbstractButton* button = nullptr;
        if (auto* box = qobject_cast<QMessageBox*>(dialog.data())) {
            text = box->text();
            button = box->button(QMessageBox::No);
            if (!button)
                button = box->button(QMessageBox::Ok);
        }
        writeLine("KORVEX-BOX", {dialog->windowTitle(), text});
        if (button)
            button->click();
        else
            dialog->reject();
    }

    MarkWriter m_marks;
};

} // namespace
#endif

namespace {

// A step that asks the network runs off the window's thread: the start-up window keeps painting and the main window,
// kept from input meanwhile, cannot start anything under the start-up. The step's own failure note
// (RequestError.ownLast) comes back with it, as the sequence judges the step on this thread.
template <typename Result, typename... Args>
std::function<Result(Args...)> offWindowThread(WindowRegistry* w, std::function<Result(Args...)> step)
{
    if (!step)
        return step;
    return [w, step = std::move(step)](Args... args) -> Result {
        bool failed = false;
        const auto carried = qScopeGuard([&failed] {
            if (failed)
                RequestError = true;
            else
                RequestError.clearOwn();
        });
        return uiwork::busyOffGui(&w->home(), [&]() -> Result {
            const auto noted = qScopeGuard([&failed] { failed = RequestError.ownLast(); });
            return step(args...);
        });
    };
}

} // namespace

Routines windowRoutines(WindowRegistry& windows, Routines base)
{
    WindowRegistry* w = &windows;
    base.internetConnected = offWindowThread(w, std::move(base.internetConnected));
    base.loadServiceSettings = offWindowThread(w, std::move(base.loadServiceSettings));
    base.provider = offWindowThread(w, std::move(base.provider));
    base.checkIcons = offWindowThread(w, std::move(base.checkIcons));
    base.activate = offWindowThread(w, std::move(base.activate));
    base.readBalances = offWindowThread(w, std::move(base.readBalances));
    base.openOrders = offWindowThread(w, std::move(base.openOrders));
    base.balanceAll = offWindowThread(w, std::move(base.balanceAll));
    base.showStartupWindow = [w](const Preparation& shown) {
        TFormFAQStatus& form = w->faqStatus();
        form.ProgressBar->setValue(0);
        form.lblVer->setText(shown.version);
        form.lblBild->setText(shown.build);
        form.lblVer->show();
        form.lblBild->show();
        form.lblConnectBirza->setText(shown.connectedBirza);
        form.lblEmul->setVisible(shown.emulation);
        form.ImgNewYear->setVisible(shown.newYear);
        form.show();
        QCoreApplication::processEvents();
    };
    base.loadIconBalance = [](const QString& coin) { CoinIcons::instance().loadIconBalance(coin); };
    base.resizeHome = [w](int width, int height) { w->home().resize(width, height); };
    base.stayOnTop = [w] {
        w->home().setWindowFlag(Qt::WindowStaysOnTopHint, true);
        w->home().show(); // a changed flag hides the window
    };
    base.initOpenOrdersSortCombo = [w] {
        if (OpenOrdersGrid* grid = w->home().openOrdersGrid)
            grid->InitOpenOrdersSortCombo();
    };
    base.showCurrentPrice = [w](bool corner) {
        if (corner)
            w->currentPrice().FormCurrentPriceValPairShowCorner();
        else
            w->home().btnCurrentPrice->show();
    };
    base.showErrorGuide = [w] {
        TFormWebFAQ& guide = w->webFAQ();
        guide.setWindowModality(Qt::ApplicationModal);
        guide.show();
        while (guide.isVisible())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    base.closeStartupWindow = [w] {
        if (w->faqStatus().isVisible())
            w->faqStatus().close();
    };
    if (const auto create = base.backupCreate)
        base.backupCreate = [create] { WaitWindow(u"Создание резервной копии"_s, create, 12); };
    return base;
}

void installWindowHooks()
{
    Hooks installed = hooks();
    installed.startWebServer = [](const QString& address, int port) {
        return HTTPServer().activate(address, QString::number(port)) && HTTPServer().active();
    };
    setHooks(std::move(installed));
}

void runStartup(WindowRegistry& windows)
{
    // The log tab follows the day log from the first start-up line on, so what the start-up wrote can be read in
    // the main window before Start (Start begins the view's list anew).
    CreateLogViewLists();
    LogViewOn = true;
    if (!windows.home().TimerWBLog->isActive())
        windows.home().TimerWBLog->start();
    finishStartup(runSequence(windowRoutines(windows, realRoutines())));
#ifdef KORVEX_TEST_SWITCHES
    if (g_testDrive)
        writeLine("KORVEX-READY", {sinceStart()});
#endif
}

void installTestDrive([[maybe_unused]] WindowRegistry& windows)
{
#ifdef KORVEX_TEST_SWITCHES
    if (const QString ca = qEnvironmentVariable("KORVEX_TEST_CA_FILE"); !ca.isEmpty())
        http::setExtraCaFile(ca);
    // Nobody reads the record of the program's own pauses.
    if (qEnvironmentVariable("KORVEX_TEST_INSTANT_WAITS") == u"1")
        http::setInstantWaits(true, false);
    installTestDriver(windows);
    if (qEnvironmentVariable("KORVEX_TEST_DRIVE") != u"1")
        return;
    g_testDrive = true;
    qApp->installEventFilter(new TestDriveFilter(windows, qApp));
    homeexit::setExitQuestion([] { return UiBridge::CheckedAnswer{UiBridge::Answer::Yes, false}; });
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    WindowRegistry* w = &windows;
    QObject::connect(input, &QSocketNotifier::activated, qApp, [input, w] {
        char buffer[256];
        if (const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer); got > 0) {
            // A driver's "start" line presses Start, as the user would.
            if (QByteArray(buffer, got).contains("start"))
                w->home().startStop().press(StartStop::Press::Start);
            return;
        }
        input->setEnabled(false);
        w->home().close();
    });
#endif
}

} // namespace startup
