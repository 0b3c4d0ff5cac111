/*
 * Builds a fixed-size dialog of eight check boxes and carries their state to and from the stored
 * column flags. The constructor creates the boxes from one table, a show loads the flags into
 * them, and a click on the button hands all eight back in one call and closes the window. The
 * table, the box array and the flag array share one index, so position alone ties a caption to its
 * column.
 */
#include "ui/main/CurrentPriceFormEdit.h"

#include <QCheckBox>
#include <QPushButton>

#include "trading/prices/CurrentPriceWindow.h"

namespace {

constexpr int Left = 12;
constexpr int Top = 10;
constexpr int Step = 22;
constexpr int Width = 170;

struct Box
{
    const char* name;
    const char16_t* caption;
};
// The order is part of the contract with currentPriceColumns and saveCurrentPriceColumns: swapping
// two rows here would put a caption over another column's flag. A ninth row also needs the array
// sizes of 8 raised here, in the header and in both handlers.
constexpr std::array<Box, 8> Boxes = {{{"chkboxBuy", u"Покупка"},
                                       {"chkboxSell", u"Продажа"},
                                       {"chkboxFreez", u"Заморозка"},
                                       {"chkboxFreezOff", u"Разморозка"},
                                       {"chkboxShort", u"Активация short"},
                                       {"chkboxShortToLong", u"Short → Long"},
                                       {"chkboxTrailingStop", u"TrailingStop"},
                                       {"chkboxProfit", u"Профит"}}};

} // namespace

TFormCurrentPriceFormEdit::TFormCurrentPriceFormEdit(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormCurrentPriceFormEdit"));
    setWindowTitle(QStringLiteral("Настройка"));
    // A fixed single border with only the close box.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    for (std::size_t k = 0; k < Boxes.size(); ++k) {
        auto* box = new QCheckBox(QString::fromUtf16(Boxes[k].caption), this);
        box->setObjectName(QString::fromLatin1(Boxes[k].name));
        box->setGeometry(Left, Top + Step * static_cast<int>(k), Width - 2 * Left, Step - 2);
        m_boxes[k] = box;
    }
    m_save = new QPushButton(QStringLiteral("Сохранить"), this);
    m_save->setObjectName(QStringLiteral("btnSave"));
    // The button follows the last box: 10 + 22 * 8 + 6 = 192, which makes the window 192 + 26 + 10
    // = 228 high.
    const int buttonTop = Top + Step * static_cast<int>(Boxes.size()) + 6;
    m_save->setGeometry(Left, buttonTop, Width - 2 * Left, 26);
    setFixedSize(Width, buttonTop + 26 + Top);
    connect(m_save, &QPushButton::clicked, this, &TFormCurrentPriceFormEdit::btnSaveClick);
}

void TFormCurrentPriceFormEdit::showEvent(QShowEvent* event)
{
    // Reading the flags again on a show drops ticks that were changed earlier but not saved.
    const std::array<bool, 8> shown = currentPriceColumns();
    for (std::size_t k = 0; k < m_boxes.size(); ++k)
        m_boxes[k]->setChecked(shown[k]);
    QDialog::showEvent(event);
}

void TFormCurrentPriceFormEdit::btnSaveClick()
{
    std::array<bool, 8> shown{};
    for (std::size_t k = 0; k < m_boxes.size(); ++k)
        shown[k] = m_boxes[k]->isChecked();
    saveCurrentPriceColumns(shown);
    close();
}
