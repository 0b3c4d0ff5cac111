#pragma once
// InitializationWindow: the small "Подождите ..." window of the exchange activation outside start-up and of the
// manual pair refresh: a sizeable window without border icons, client area 250 x 35, centred on the screen, one
// label in "Times New Roman" at the given size. Built for the routine and freed after it. GUI thread only.

#include <QWidget>

class QLabel;

class InitializationWindow : public QWidget
{
    Q_OBJECT

public:
    InitializationWindow(const QString& caption, int fontSize, QWidget* parent = nullptr);

    QLabel* label = nullptr;
};
