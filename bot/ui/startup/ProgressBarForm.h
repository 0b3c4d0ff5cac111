#pragma once
// TFormProgressBar: the progress window of long routines, shown not modal, without a close button, its gauge
// `Gauge` from 0 to 100. GUI thread only.

#include <QDialog>
#include <functional>

class QProgressBar;

class TFormProgressBar : public QDialog
{
    Q_OBJECT

public:
    explicit TFormProgressBar(QWidget* parent = nullptr);

    QProgressBar* Gauge = nullptr;
};

// WaitWindow: the small "Подождите ..." window around a long action, its label in "Times New Roman" at `fontSize`.
// Built for the action, shown with the window events processed before it starts, and freed after it, also when the
// action throws (the exception goes on to the caller). GUI thread only.
void WaitWindow(const QString& caption, const std::function<void()>& action, int fontSize = 10);
