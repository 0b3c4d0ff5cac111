#pragma once
// TFormShortRachetEmulation, "Расчет short": one row per ladder level of the calculator's short (amount, buy price,
// the take-profit price if the short ends after that level and its approximate profit), rebuilt at every showing;
// "загрузить из активного short" takes the long price and deposit of the pair's active short instead. Modal,
// opened by the calculator. GUI thread only.

#include <QDialog>
#include <QString>

class QLabel;
class QScrollArea;
class TFormShortEmulation;

class TFormShortRachetEmulation final : public QDialog
{
public:
    explicit TFormShortRachetEmulation(TFormShortEmulation& calculator, QWidget* parent = nullptr);

    // Set by the opener.
    QString ValPair;
    QString DepoLong;
    QString PriceOrderLong;
    int CountOrders = 0;

    void FormShow();
    // Rebuilds the rows from the calculator's fields.
    void ShortRachetEmulationFill(const QString& pair, int countOrders, const QString& birza);
    void STLoadShortClick();

    QLabel* lblInfoPriceLong;
    QScrollArea* ScrollBoxViewPrice;
    QLabel* STLoadShort;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFormShortEmulation& m_calculator;
    QWidget* m_rows; // the scroll box's content
};
