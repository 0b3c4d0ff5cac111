#pragma once
// TFormShortEmulation, "Эмулятор short": plans a short from a long position (deposit and price) and the short's
// settings, shows the total fall, the deposit used and the quantity the final sale sells, copies the settings back
// into the pair editor and opens the ladder table. Modal; while it shows, FormShortEmulationVisible is set. The
// figures are engine work (positions/shorts/ShortEmulation.h). GUI thread only.

#include <QDialog>
#include <QString>

#include "positions/shorts/ShortEmulation.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TFormSeveralPair;
class TFormShortRachetEmulation;

class TFormShortEmulation final : public QDialog
{
public:
    explicit TFormShortEmulation(QWidget* parent = nullptr);

    // The pair editor it reads and writes, and the ladder table it opens.
    void setPairEditor(TFormSeveralPair* editor) { m_editor = editor; }
    void setRachetWindow(TFormShortRachetEmulation* table) { m_table = table; }

    // The fields as typed.
    shortcalc::Inputs inputs() const;

    void FormShow();
    void ShortEmulationClear(bool clearInputs);
    void ShortEmulationRecalc();
    void comboxValParaEmulationChange();
    void btnInfoShortClick();
    void btnApplySettingsShortClick();

    QString StartValPair;

    QComboBox* comboxValParaEmulation;
    QLineEdit* edtDepoLong;
    QLabel* STValPair2DepoLong;
    QLineEdit* edtPriceLong;
    QLabel* STValPairPriceLong;
    QLineEdit* edtDepoShort;
    QLabel* STValPair2DepoShort;
    QLineEdit* edtKoefficient;
    QLineEdit* edtProcentDown;
    QLineEdit* edtProfit;
    QSpinBox* SPShortOrdersCountEmul;
    QLabel* lblEnableProcentAllDownShort;
    QLabel* lblAllDepo;
    QLabel* lblAllCountValPair2;
    QLabel* lblProfit;
    QPushButton* btnInfoShort;
    QPushButton* btnApplySettingsShort;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // ViewDepoValPair mode 3: the quote currency beside the three amounts and the stored buy price as long price.
    void viewDepoValPair(const QString& pair);

    TFormSeveralPair* m_editor = nullptr;
    TFormShortRachetEmulation* m_table = nullptr;
};
