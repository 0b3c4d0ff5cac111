#pragma once
// A message box with buttons under captions of the caller's choice and a check box below the text: the
// download-source dialog of the new-version label and the remembered boxes ("Не показывать больше это сообщение").
// GUI thread only.

#include <QDialog>
#include <QMessageBox>

#include "services/views/UiBridge.h"

class QCheckBox;
class QPushButton;

// A question whose "Да" erases stored data (its text or its caption "Уточнение удаления…" says so) or sends real
// orders to the exchange: Enter answers it "Нет" (here and in the program's Yes/No boxes).
bool defaultsToNo(const QString& text, const QString& caption);

class CheckBoxMessageDialog final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int Width = 480;

    // `buttonCaptions`: the buttons of `layout` in their order (a missing one keeps its standard text); `layout`
    // places the check box and says how it starts.
    CheckBoxMessageDialog(const QString& text, const QString& caption, QMessageBox::Icon icon,
                          const QStringList& buttonCaptions, const QString& checkCaption,
                          const UiBridge::CheckBoxLayout& layout = {}, QWidget* parent = nullptr);

    // The button pressed (Closed until one is, and when the dialog was closed without one) and the check box's
    // state at that moment.
    UiBridge::CheckedAnswer answer() const { return m_answer; }

    // The button that gives `answer`; nullptr when the layout has none.
    QPushButton* button(UiBridge::Answer answer) const;
    QCheckBox* checkBox() const { return m_checkBox; }

    // Esc and the title bar's close: "Нет" (with the check box's state) where the dialog asks Yes or No; no answer
    // where it offers OK alone or three choices.
    void reject() override;

private:
    bool m_yesNo = false;
    UiBridge::CheckedAnswer m_answer;
    QList<std::pair<UiBridge::Answer, QPushButton*>> m_buttons;
    QCheckBox* m_checkBox = nullptr;
};

// A box text as the boxes and labels show it: the system's texts break lines with "\r" (alone, doubled or before
// "\n"), which Qt would not show as a break.
QString boxText(const QString& text);
