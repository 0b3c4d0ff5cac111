#pragma once
// The start-up window: the step label with its OK / ERR mark just after it, the gauge of the twenty steps, and the
// version, build, exchange and emulation texts. It has no logic of its own: the bridge passes it the step marks and
// captions, and it tells its listener when it shows and hides. GUI thread only.

#include <QWidget>
#include <functional>

#include "ui/main/WindowBridge.h"

class QLabel;
class QProgressBar;

class TFormFAQStatus final : public QWidget, public StartupWindowPort
{
public:
    explicit TFormFAQStatus(QWidget* parent = nullptr);

    // Called with true when the window shows and false when it hides.
    void setVisibilityListener(std::function<void(bool)> listener);

    // StartupWindowPort
    void setStepCaption(const QString& caption) override;
    // The mark after the label, the gauge at round(step * 100 / 20), then the window's events and the step pause.
    void setStartStepStatus(const QString& status, const QString& labelText, int step) override;
    void hideStartStepStatus() override;

    static int gaugePosition(int step);

    QLabel* lblInizializeBot;
    QLabel* ImgOK;
    QLabel* ImgERR;
    QProgressBar* ProgressBar;
    QLabel* lblVer;
    QLabel* lblBild;
    QLabel* lblConnectBirza;
    QLabel* lblEmul;
    QLabel* ImgNewYear;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(bool)> m_visibility;
};
