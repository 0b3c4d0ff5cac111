#pragma once
// The small window "Настройка" that chooses the optional columns of the current-price window: one box per column,
// ticked from conf.conf when it shows, stored and applied by "Сохранить". GUI thread only.

#include <QDialog>

#include <array>

class QCheckBox;
class QPushButton;

class TFormCurrentPriceFormEdit final : public QDialog
{
    Q_OBJECT

public:
    explicit TFormCurrentPriceFormEdit(QWidget* parent = nullptr);

    QCheckBox* box(int column) const { return m_boxes.at(static_cast<std::size_t>(column)); }
    QPushButton* saveButton() const { return m_save; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void btnSaveClick();

    std::array<QCheckBox*, 8> m_boxes{};
    QPushButton* m_save = nullptr;
};
