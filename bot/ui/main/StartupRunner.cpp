/*
 * Fills a set of start-up routines with lambdas that act on the program's windows and runs the
 * sequence over them. runStartup takes the real routines, lets windowRoutines replace the window
 * members, and hands the sequence's result to finishStartup. The lambdas hold a pointer to the
 * window registry, so it must outlive the routines. installWindowHooks stands apart and adds the
 * web server's start to the shared hooks.
 */
#include "ui/main/StartupRunner.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "ui/main/CoinIcons.h"
#include "ui/main/CurrentPriceForm.h"
#include "ui/main/FAQStatusForm.h"
#include "ui/main/HomeForm.h"
#include "ui/main/OpenOrdersGridView.h"
#include "ui/main/ProgressBarForm.h"
#include "ui/main/WebFAQForm.h"
#include "ui/main/WindowRegistry.h"
#include "ui/web/WebServer.h"

namespace startup {

using namespace Qt::StringLiterals;

Routines windowRoutines(WindowRegistry& windows, Routines base)
{
    WindowRegistry* w = &windows;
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
        // Handles the pending paint events now, because control returns from here to the sequence
        // and not to the event loop.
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
        // Holds the sequence until the user closes the guide; WaitForMoreEvents sleeps between
        // events instead of spinning.
        while (guide.isVisible())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    base.closeStartupWindow = [w] {
        if (w->faqStatus().isVisible())
            w->faqStatus().close();
    };
    // The wrapper calls a copy of the old routine, since calling the member it replaces would
    // recurse. An empty routine stays empty.
    if (const auto create = base.backupCreate)
        base.backupCreate = [create] { WaitWindow(u"Создание резервной копии"_s, create); };
    return base;
}

void installWindowHooks()
{
    Hooks installed = hooks();
    installed.startWebServer = [](const QString& address, int port) {
        // active() is asked only after activate succeeds, and both must be true.
        return HTTPServer().activate(address, QString::number(port)) && HTTPServer().active();
    };
    setHooks(std::move(installed));
}

void runStartup(WindowRegistry& windows)
{
    finishStartup(runSequence(windowRoutines(windows, realRoutines())));
}

} // namespace startup
