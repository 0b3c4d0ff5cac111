#pragma once
// TFormCriticalError: the small borderless window of a critical error. It counts nine seconds down and then the
// program restarts itself (CriticalErrorCountdown does the counting and the end). Nothing closes it.
// GUI thread only.

#include <QWidget>

#include <functional>

#include "trading/threads/CriticalErrorCountdown.h"

class QFrame;
class QLabel;
class QTimer;

class TFormCriticalError final : public QWidget
{
public:
    // `endProcess` as CriticalErrorCountdown's (tests pass their own).
    explicit TFormCriticalError(std::function<void(int)> endProcess = {});
    ~TFormCriticalError() override;

    // Shows the window modal and starts the countdown; a second call while it counts changes nothing.
    void FormShow();
    // One step of TimerCriticalErr.
    void TimerCriticalErrTimer();

    CriticalErrorCountdown& countdown() { return m_countdown; }

    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblTimer = nullptr;
    QLabel* imgImg = nullptr;
    QTimer* TimerCriticalErr = nullptr;

private:
    CriticalErrorCountdown m_countdown;
};
