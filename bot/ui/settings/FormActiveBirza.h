#pragma once
// TFormActiveBirza ("Активная биржа"): the choice of the one exchange that trades, from table BIRZA. Shown modally
// by the start-up when no exchange is enabled and by the settings window's exchange switch; created once and only
// shown and hidden; every showing lists BIRZA afresh. Left through its two buttons or Escape. GUI thread only.

#include <QDialog>

class QComboBox;
class QPushButton;

class TFormActiveBirza final : public QDialog
{
public:
    explicit TFormActiveBirza(QWidget* parent = nullptr);

    // Fills comboxBirza from BIRZA and preselects the active exchange.
    void FormShow();
    // "Выбрать": stores the chosen exchange as the only enabled one, then closes.
    void btnSaveClick();
    // "Отмена": during start-up the program ends; otherwise the dialog closes.
    void Button1Click();

    QComboBox* comboxBirza;
    QPushButton* btnSave;
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override; // FormKeyDown
};
