/*
 * Shows progress in two ways: a modeless dialog holding a gauge from 0 to 100, and a wait notice
 * that stays up while a given action runs on the calling thread.
 */
#include "ui/main/ProgressBarForm.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <memory>

TFormProgressBar::TFormProgressBar(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormProgressBar"));
    // CustomizeWindowHint drops the default title bar buttons, so the dialog has a title but no
    // close button.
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

void WaitWindow(const QString& caption, const std::function<void()>& action)
{
    // The window has no parent, so the unique_ptr deletes it, label included, on return and also
    // when the action throws.
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->setObjectName(QStringLiteral("WaitWindow"));
    window->setWindowTitle(caption);
    window->resize(250, 35);
    auto* label = new QLabel(QStringLiteral("Подождите ..."), window.get());
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(12);
    label->setFont(font);
    label->setGeometry(4, 5, 250 - 10, 25);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->show();
    // Handles the pending show and paint events before the action occupies this thread; without it
    // the notice could stay blank.
    QCoreApplication::processEvents();
    if (action)
        action();
}
