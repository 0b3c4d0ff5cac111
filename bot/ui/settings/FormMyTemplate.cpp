/*
 * Shows a list of pairs with check boxes and tells which are ticked. fill() replaces the entries
 * and drops the earlier ticks; between fills the ticks survive closing and reopening, so
 * tickedPairs() can be read after the dialog is gone from the screen. Closing writes the number of
 * ticked pairs into the caption of the check box given to setMassEditBox.
 */
#include "ui/settings/FormMyTemplate.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>

#include "ui/settings/Controls.h"
#include "ui/settings/SettingsKit.h"

namespace {

const QString MassEditCaption = QStringLiteral("Массовое редактирование валютных пар");

// Changes a copy of the widget's palette and sets it back, as palette() gives read-only access.
// WindowText is the role a QLabel draws its text with.
void setFontColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

TFormMyTemplate::TFormMyTemplate(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TFormMyTemplate"));
    setWindowTitle(QStringLiteral("Массовое редактирование "));
    setFixedSize(287, 333);
    setModal(true);
    QFont times(QStringLiteral("Times New Roman"));
    times.setPointSize(8);
    // Child widgets inherit this font; lblInfoValPair gets a bold copy of its own.
    setFont(times);

    const QColor maroon(128, 0, 0);
    lblInfoValPair = new QLabel(this);
    lblInfoValPair->setObjectName(QStringLiteral("lblInfoValPair"));
    lblInfoValPair->setGeometry(4, 2, 279, 56);
    lblInfoValPair->setAlignment(Qt::AlignCenter);
    lblInfoValPair->setWordWrap(true);
    QFont bold = times;
    bold.setBold(true);
    lblInfoValPair->setFont(bold);
    setFontColour(lblInfoValPair, maroon);

    GBValPair = new QGroupBox(QStringLiteral(" Валютные пары  "), this);
    GBValPair->setObjectName(QStringLiteral("GBValPair"));
    GBValPair->setGeometry(4, 58, 279, 170);
    chlistboxViewMassedtValPair = new QListWidget(GBValPair);
    chlistboxViewMassedtValPair->setObjectName(QStringLiteral("chlistboxViewMassedtValPair"));
    chlistboxViewMassedtValPair->setGeometry(6, 18, 267, 146);
    // Two columns: the entries flow top to bottom and wrap into a second column.
    chlistboxViewMassedtValPair->setFlow(QListView::TopToBottom);
    chlistboxViewMassedtValPair->setWrapping(true);
    chlistboxViewMassedtValPair->setResizeMode(QListView::Adjust);
    // Two cells of 128 pixels take 256 of the list's 267, so a third column has to be scrolled to.
    chlistboxViewMassedtValPair->setGridSize(QSize(128, 18));

    chkboxMassAll = new QCheckBox(QStringLiteral("Выбрать все"), this);
    chkboxMassAll->setObjectName(QStringLiteral("chkboxMassAll"));
    chkboxMassAll->setGeometry(8, 230, 270, 18);
    // The box has no text of its own because a QCheckBox does not wrap lines. lblSafeFreez beside
    // it carries the wrapped text, and the event filter makes a click on that label toggle the
    // box.
    chkboxSaveFreez = new QCheckBox(this);
    chkboxSaveFreez->setObjectName(QStringLiteral("chkboxSaveFreez"));
    chkboxSaveFreez->setGeometry(8, 252, 18, 18);
    lblSafeFreez = new QLabel(QStringLiteral("Применить настройки к парам находящимся в заморозке"), this);
    lblSafeFreez->setObjectName(QStringLiteral("lblSafeFreez"));
    lblSafeFreez->setGeometry(26, 250, 257, 30);
    lblSafeFreez->setWordWrap(true);
    lblSafeFreez->setCursor(Qt::PointingHandCursor);
    lblSafeFreez->installEventFilter(this);
    chkboxOnlyFreezValPair = new QCheckBox(QStringLiteral("Только заморзить "), this);
    chkboxOnlyFreezValPair->setObjectName(QStringLiteral("chkboxOnlyFreezValPair"));
    chkboxOnlyFreezValPair->setGeometry(8, 258, 0, 0);
    chkboxOnlyFreezValPair->hide();
    Label1 = new QLabel(QStringLiteral("------------------------------------------------------------------"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(4, 280, 279, 8);
    Label1->setEnabled(false);
    lblInfo = new QLabel(QStringLiteral("Редактирование не распространяется на: \r\n\"Не покупать если цена покупки по "
                                        "боту выше\"\r\n\"Начинать с продажи\""),
                         this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setGeometry(4, 288, 279, 44);
    lblInfo->setWordWrap(true);
    setFontColour(lblInfo, maroon);

    settingskit::onClick(chkboxMassAll, this, [this] { chkboxMassAllClick(); });
}

void TFormMyTemplate::fill(const QStringList& pairs)
{
    chlistboxViewMassedtValPair->clear();
    {
        // Unticking the select-all box here must not run its handler over the old entries.
        const QSignalBlocker quiet(chkboxMassAll);
        chkboxMassAll->setChecked(false);
    }
    for (const QString& pair : pairs) {
        // Constructing the item with the list as parent appends it and gives the list ownership;
        // the next clear() deletes it.
        auto* item = new QListWidgetItem(pair, chlistboxViewMassedtValPair);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Besides setting the start value, this makes the box appear: an item without a check
        // state is drawn without one.
        item->setCheckState(Qt::Unchecked);
    }
    // With three pairs the caption ends in "(3)". This is the number of entries, not of ticks.
    chkboxMassAll->setText(QStringLiteral("Выбрать все (") + QString::number(pairs.size()) + u')');
}

QStringList TFormMyTemplate::tickedPairs() const
{
    QStringList ticked;
    for (int i = 0; i < chlistboxViewMassedtValPair->count(); ++i) {
        const QListWidgetItem* item = chlistboxViewMassedtValPair->item(i);
        if (item->checkState() == Qt::Checked)
            ticked << item->text();
    }
    return ticked;
}

// Copies the box's state to each entry, overwriting individual ticks. Nothing is passed back the
// other way: unticking one entry later leaves the select-all box as it is.
void TFormMyTemplate::chkboxMassAllClick()
{
    const Qt::CheckState state = chkboxMassAll->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < chlistboxViewMassedtValPair->count(); ++i)
        chlistboxViewMassedtValPair->item(i)->setCheckState(state);
}

void TFormMyTemplate::FormClose()
{
    if (!m_massEditBox)
        return;
    // Two ticked pairs give the caption with " (2)" appended; with none ticked the plain caption
    // returns, so an old number does not linger.
    const qsizetype n = tickedPairs().size();
    m_massEditBox->setText(n > 0 ? MassEditCaption + QStringLiteral(" (") + QString::number(n) + u')'
                                 : MassEditCaption);
}

void TFormMyTemplate::FormShow()
{
    // Read again at each showing, because the window outlives a change of the colour setting.
    setFontColour(lblSafeFreez, settingskit::settingColour(conf::key::LogColorFreez));
}

void TFormMyTemplate::lblSafeFreezClick()
{
    chkboxSaveFreez->toggle();
}

void TFormMyTemplate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// accept() and reject() both end here, and Escape and the title bar's close button go through
// reject(). Overriding this one method therefore updates the caption however the dialog is closed.
void TFormMyTemplate::done(int result)
{
    FormClose();
    QDialog::done(result);
}

bool TFormMyTemplate::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the release, as a button does, and swallows the event, since the label needs no
    // further handling of it.
    if (watched == lblSafeFreez && event->type() == QEvent::MouseButtonRelease) {
        lblSafeFreezClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
