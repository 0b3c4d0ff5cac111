#include "ui/main/HomeForm.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>

THomeForm::THomeForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("HomeForm"));
    setWindowTitle(QStringLiteral("Korvex v1.0"));
    QFont formFont(QStringLiteral("Times New Roman"));
    formFont.setPixelSize(16);
    setFont(formFont);
    resize(1022, 665);
}

void THomeForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Centred once, when the frame around the client area is known.
    if (m_centred)
        return;
    m_centred = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
