/*
 * Shows the exchanges in a list and passes the chosen one to ExchangeSwitch, whose notices it
 * turns into message boxes. FormShow() has to run before the window is shown, because it opens the
 * database and fills the list; the button then switches as often as the user likes.
 */
#include "ExchangeSwitchForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

#include <optional>

#include "ExchangeSwitch.h"
#include "ToolMessages.h"

namespace ostrelle {

namespace {

void showNotice(QWidget* parent, const Notice& notice)
{
    toolui::showMessage(parent, notice.text, notice.caption,
                        notice.error ? toolui::MessageIcon::Error : toolui::MessageIcon::Information);
}

} // namespace

TFormHome::TFormHome(ExchangeSwitch& exchangeSwitch, QWidget* parent) : QWidget(parent), m_switch(exchangeSwitch)
{
    setObjectName(QStringLiteral("TFormHome"));
    setWindowTitle(QStringLiteral("Смена биржи"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    m_exchanges = new QComboBox(this);
    m_exchanges->setObjectName(QStringLiteral("comboxBirza"));
    m_exchanges->setMinimumWidth(160);
    auto* button = new QPushButton(QStringLiteral("Сменить"), this);
    button->setObjectName(QStringLiteral("Button1"));
    connect(button, &QPushButton::clicked, this, &TFormHome::Button1Click);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_exchanges);
    layout->addWidget(button);
    // Comes after the widgets are in the layout, since the size hint is computed from them.
    setFixedSize(sizeHint());
}

std::optional<int> TFormHome::FormShow()
{
    m_exchanges->clear();
    const Opening opening = m_switch.open();
    if (opening.notice)
        showNotice(this, *opening.notice);
    // Tested apart from the notice: a failed read brings a notice without an exit code, and the
    // window still opens with what was read.
    if (opening.exitCode)
        return opening.exitCode;
    QStringList names = opening.exchanges;
    names.sort(); // the list is sorted
    m_exchanges->addItems(names);
    // The list opens on what the tool would change: the active exchange, or the first one when none is.
    const qsizetype active = names.indexOf(opening.active);
    // indexOf gives -1 for a name not in the list. With "A", "B" sorted and "B" active the index
    // is 1; with no names it stays -1.
    m_exchanges->setCurrentIndex(active >= 0 ? int(active) : (names.isEmpty() ? -1 : 0));
    return std::nullopt;
}

// With nothing selected currentText() is empty, and switchTo() answers with a request to choose.
void TFormHome::Button1Click()
{
    showNotice(this, m_switch.switchTo(m_exchanges->currentText()));
}

} // namespace ostrelle
