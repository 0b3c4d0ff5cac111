#pragma once
// The contact window: the program's version, the exchanges it trades on, the support e-mail (a click copies it) and
// the community page (a click opens it in the default browser). Both addresses are settings, empty by default:
// an empty one is no link. GUI thread only.

#include <QWidget>

class QLabel;
class QGroupBox;

class TFormAbout final : public QWidget
{
public:
    explicit TFormAbout(QWidget* parent = nullptr);

    void FormShow();
    void lblPostClick();
    void lblVKClick();

    QLabel* lblVersion;
    QLabel* lblConnectBirza;
    QGroupBox* GroupBoxContact;
    QLabel* lblPost;
    QLabel* lblVK;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override; // FormKeyDown
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_community;
};
