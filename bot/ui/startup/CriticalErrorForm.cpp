/*
 * Builds a fixed 377 x 119 frameless window and drives the countdown shown in it. The constructor
 * lays everything out but leaves the timer stopped; FormShow starts the countdown, shows the
 * window and then starts the timer. From then on each tick goes to TimerCriticalErrTimer, which
 * advances m_countdown and copies its text to the label. The window keeps no count of its own: the
 * text and the running state both come from m_countdown.
 */
#include "ui/startup/CriticalErrorForm.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace {

QFont timesFont(int pixels)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TFormCriticalError::TFormCriticalError(std::function<void(int)> endProcess) : m_countdown(std::move(endProcess))
{
    setObjectName(QStringLiteral("FormCriticalError"));
    setWindowTitle(QStringLiteral("FormCriticalError"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(377, 119);
    setFont(timesFont(13));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 377, 119);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAutoFillBackground(true);
    QPalette panelPalette = Panel1->palette();
    panelPalette.setColor(QPalette::Window, panelPalette.color(QPalette::Base));
    Panel1->setPalette(panelPalette);

    Label1 = new QLabel(QStringLiteral("ОЙ, произошла критическая ошибочка\r\nбот будет автоматически перезапущен\r\n"
                                       "\r\nНе волнуйтесь, все данные сохранены"),
                        Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Right of the picture and the countdown, which stand one above the other at the left.
    Label1->setGeometry(86, 10, 287, 98);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(timesFont(16));
    Label1->setStyleSheet(QStringLiteral("color: #800000;"));

    lblTimer = new QLabel(QStringLiteral("TIMER"), Panel1);
    lblTimer->setObjectName(QStringLiteral("lblTimer"));
    lblTimer->setGeometry(12, 80, 71, 30);
    lblTimer->setAlignment(Qt::AlignCenter);
    lblTimer->setFont(timesFont(19));
    lblTimer->setStyleSheet(QStringLiteral("color: #000000;"));

    imgImg = new QLabel(Panel1);
    imgImg->setObjectName(QStringLiteral("imgImg"));
    imgImg->setGeometry(10, 7, 73, 77);
    imgImg->setScaledContents(true);
    imgImg->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(73, 77));

    TimerCriticalErr = new QTimer(this);
    TimerCriticalErr->setObjectName(QStringLiteral("TimerCriticalErr"));
    TimerCriticalErr->setInterval(1000);
    connect(TimerCriticalErr, &QTimer::timeout, this, [this] { TimerCriticalErrTimer(); });
}

TFormCriticalError::~TFormCriticalError() = default;

void TFormCriticalError::FormShow()
{
    // A refused start leaves the window, its text and the timer as they are.
    if (!m_countdown.start())
        return;
    lblTimer->setText(m_countdown.timerText());
    // For example, an available area of 1920 x 1040 at the origin has its centre at (959, 519) and
    // the window's own centre is (188, 59), so the top left goes to (771, 460).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Set before show(), because Qt does not apply a changed modality to a window that is already
    // visible.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    TimerCriticalErr->start();
}

void TFormCriticalError::TimerCriticalErrTimer()
{
    m_countdown.step();
    // The text is refreshed only while the count runs, so the label keeps its last value once it
    // ends.
    if (m_countdown.running())
        lblTimer->setText(m_countdown.timerText());
    else
        TimerCriticalErr->stop();
}
