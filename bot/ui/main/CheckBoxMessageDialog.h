#pragma once
// A message box with the buttons Yes, No and Abort under captions of the caller's choice and a check box below the
// text (the download-source dialog of the new-version label). GUI thread only.

#include <QDialog>
#include <QMessageBox>

#include "services/UiBridge.h"

class QCheckBox;
class QPushButton;

class CheckBoxMessageDialog final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int Width = 480;
    static constexpr int Height = 160;

    // `buttonCaptions`: Yes, No, Abort in that order (a missing one keeps its standard text). The box starts ticked.
    CheckBoxMessageDialog(const QString& text, const QString& caption, QMessageBox::Icon icon,
                          const QStringList& buttonCaptions, const QString& checkCaption, QWidget* parent = nullptr);

    // The button pressed (Closed until one is, and when the dialog was closed without one) and the check box's
    // state at that moment.
    UiBridge::CheckedAnswer answer() const { return m_answer; }

    QPushButton* button(UiBridge::Answer answer) const;
    QCheckBox* checkBox() const { return m_checkBox; }

private:
    UiBridge::CheckedAnswer m_answer;
    QPushButton* m_buttons[3] = {};
    QCheckBox* m_checkBox = nullptr;
};
