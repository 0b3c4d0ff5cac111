#pragma once

#include <QMainWindow>

// The main window: created first, lives until the process ends, and is only shown and hidden.
// GUI thread only.
class THomeForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit THomeForm(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_centred = false;
};
