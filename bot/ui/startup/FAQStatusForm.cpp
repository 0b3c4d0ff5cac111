#include "ui/startup/FAQStatusForm.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "services/http/Waits.h"

namespace {

QLabel* namedLabel(QWidget* parent, const char* name, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A mark drawn as a small coloured word, so it needs no picture files.
QLabel* markLabel(QWidget* parent, const char* name, const QString& text, const char* colour)
{
    QLabel* mark = namedLabel(parent, name, text);
    mark->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: bold; }").arg(QString::fromLatin1(colour)));
    mark->hide();
    return mark;
}

} // namespace

TFormFAQStatus::TFormFAQStatus(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TFormFAQStatus"));
    setWindowTitle(QStringLiteral("Инициализация бота"));

    lblInizializeBot = namedLabel(this, "lblInizializeBot");
    ImgOK = markLabel(this, "ImgOK", QStringLiteral("OK"), "green");
    ImgERR = markLabel(this, "ImgERR", QStringLiteral("ERR"), "red");
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    lblVer = namedLabel(this, "lblVer");
    lblBild = namedLabel(this, "lblBild");
    lblConnectBirza = namedLabel(this, "lblConnectBirza");
    lblConnectBirza->setWordWrap(true);
    lblEmul = namedLabel(this, "lblEmul", QStringLiteral("Эмуляция торгов"));
    lblEmul->hide();
    ImgNewYear = namedLabel(this, "ImgNewYear", QStringLiteral("\u2744"));
    ImgNewYear->hide();

    // The marks follow the label's text, whatever its length.
    auto* step = new QHBoxLayout;
    step->addWidget(lblInizializeBot);
    step->addWidget(ImgOK);
    step->addWidget(ImgERR);
    step->addStretch(1);

    auto* version = new QHBoxLayout;
    version->addWidget(lblVer);
    version->addWidget(lblBild);
    version->addStretch(1);
    version->addWidget(lblEmul);
    version->addWidget(ImgNewYear);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(step);
    layout->addWidget(ProgressBar);
    layout->addWidget(lblConnectBirza);
    layout->addLayout(version);
    resize(480, 140);
    // The main window comes up and takes the keys while the start-up still runs (a dialog of the start-up that
    // closed gives them to it): the start-up window goes back over it, so its steps stay in sight.
    if (parent)
        parent->window()->installEventFilter(this);
}

bool TFormFAQStatus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && isVisible())
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                raise();
        });
    return QWidget::eventFilter(watched, event);
}

void TFormFAQStatus::setVisibilityListener(std::function<void(bool)> listener)
{
    m_visibility = std::move(listener);
}

int TFormFAQStatus::gaugePosition(int step)
{
    return int(std::lround(step * 100.0 / 20.0));
}

void TFormFAQStatus::setStepCaption(const QString& caption)
{
    lblInizializeBot->setText(caption);
    // A dialog of the start-up that closed gave the main window the front: the next step takes it back.
    if (isVisible())
        raise();
}

void TFormFAQStatus::setStartStepStatus(const QString& status, const QString& labelText, int step)
{
    lblInizializeBot->setText(labelText);
    ImgOK->setVisible(status == u"OK");
    ImgERR->setVisible(status == u"ERR");
    ProgressBar->setValue(std::clamp(gaugePosition(step), ProgressBar->minimum(), ProgressBar->maximum()));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The window keeps painting through the pause.
    http::pauseFor(http::Wait::StepMark, http::processingEvents({}));
}

void TFormFAQStatus::hideStartStepStatus()
{
    ImgOK->hide();
    ImgERR->hide();
}

void TFormFAQStatus::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_visibility)
        m_visibility(true);
}

void TFormFAQStatus::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_visibility)
        m_visibility(false);
}
