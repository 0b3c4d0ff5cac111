/*
 * Holds a modeless gauge dialog with a range of 0 to 100, and a helper that keeps a waiting window
 * up while an action runs on the calling thread.
 */
#include "ui/startup/ProgressBarForm.h"

#include "ui/startup/InitializationWindow.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QVBoxLayout>
#include <memory>

TFormProgressBar::TFormProgressBar(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormProgressBar"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);
    Gauge = new QProgressBar(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Gauge);
    resize(400, 60);
}

void WaitWindow(const QString& caption, const std::function<void()>& action, int fontSize)
{
    auto window = std::make_unique<InitializationWindow>(caption, fontSize);
    window->setObjectName(QStringLiteral("WaitWindow"));
    window->show();
    // The action holds up the event loop, so pending events are handled first; otherwise the
    // window might stay unpainted.
    QCoreApplication::processEvents();
    if (action)
        action();
}
