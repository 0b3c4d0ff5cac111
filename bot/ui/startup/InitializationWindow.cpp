/*
 * Builds a small captioned window with a waiting text, sized and placed in the constructor;
 * showing and freeing it are left to the caller.
 */
#include "ui/startup/InitializationWindow.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {
constexpr int ClientWidth = 250;
constexpr int ClientHeight = 35;
} // namespace

InitializationWindow::InitializationWindow(const QString& caption, int fontSize, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("InitializationWindow"));
    setWindowTitle(caption);
    resize(ClientWidth, ClientHeight);
    label = new QLabel(QStringLiteral("Подождите ..."), this);
    label->setObjectName(QStringLiteral("lblInitialization"));
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(fontSize);
    label->setFont(font);
    // The label is 240 wide from x = 4, which leaves 6 of the 250 free at the right.
    label->setGeometry(4, 5, ClientWidth - 10, 25);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Without a primary screen the window system chooses the place.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
