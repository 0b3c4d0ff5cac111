/*
 * Shows one row per currency with its balance and the amount in orders, in a scroll area laid out
 * by hand. Rows arrive from outside: rebuildRows replaces the labels, while layoutRows moves,
 * shows or hides existing ones. Amounts come from ViewBalanceStore, which a timer checks by
 * revision while the window is shown. Both paths find labels through m_rowLabels, keyed by
 * case-folded object name, so the naming in createRow must match the lookups. Amounts too wide for
 * their column widen both columns and the window.
 */
#include "ui/history/ViewBalanceForm.h"

#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "trading/openorders/BalanceView.h"
#include "ui/WindowPlacement.h"

namespace {

const char* const TagProperty = "Tag";
// Marks labels of real rows. The hidden pattern row has tag 0, which keeps it out of lookups,
// deletion and height measuring.
constexpr int RowTag = 1;
constexpr int Width = 294;
constexpr int ScrollBoxTop = 40;
constexpr int ScrollBoxHeight = 300;
constexpr int LabelHeight = 17;
constexpr int IconSize = 16;
constexpr int AmountWidth = 95;
constexpr int HeadingTop = 24;
constexpr int WheelStep = 20;
// How often a shown window looks whether the balance store changed.
constexpr int AmountRefreshMs = 1000;

QFont rowFont()
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(10);
    return font;
}

} // namespace

TFormViewBalance::TFormViewBalance(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("FormViewBalance"));
    setWindowTitle(QStringLiteral("Текущий баланс"));
    ui::closeOnEscape(*this);

    chkboxNoVisibleNullBalance = new QCheckBox(QStringLiteral("скрыть нулевой баланс"), this);
    chkboxNoVisibleNullBalance->setObjectName(QStringLiteral("chkboxNoVisibleNullBalance"));
    chkboxNoVisibleNullBalance->setGeometry(8, 4, Width - 16, 20);
    // clicked is raised by the user and not by setChecked, so loading the stored state in
    // showEvent does not write it back.
    connect(chkboxNoVisibleNullBalance, &QCheckBox::clicked, this, [this] { chkboxNoVisibleNullBalanceClick(); });

    // Has to be set before the first amountLeft call, which the headings below and createRow
    // depend on.
    m_amountWidth = AmountWidth;
    int column = 0;
    for (const QString& heading : {QStringLiteral("баланс"), QStringLiteral("в ордерах")}) {
        auto* label = new QLabel(heading, this);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setGeometry(amountLeft(column++), HeadingTop, AmountWidth, ScrollBoxTop - HeadingTop);
        m_headings << label;
    }

    ScrollBoxViewBalance = new QScrollArea(this);
    ScrollBoxViewBalance->setObjectName(QStringLiteral("ScrollBoxViewBalance"));
    ScrollBoxViewBalance->setFrameShape(QFrame::NoFrame);
    ScrollBoxViewBalance->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxViewBalance->setGeometry(0, ScrollBoxTop, Width, ScrollBoxHeight);
    // Needs no parent: setWidget gives the scroll area ownership. The area does not resize its
    // widget by default, so fitContent and fitAmounts do it.
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("ScrollBoxViewBalanceRows"));
    m_rows->resize(Width, ScrollBoxHeight);
    ScrollBoxViewBalance->setWidget(m_rows);
    // Without tracking, moves would be reported only while a button is held, and eventFilter could
    // not take the focus on hovering.
    ScrollBoxViewBalance->viewport()->setMouseTracking(true);
    ScrollBoxViewBalance->viewport()->installEventFilter(this);

    // The design-time row: a pattern that stays hidden.
    createRow({QStringLiteral("USD"), QStringLiteral(":/none"), balanceview::rowTop(0), false}, 0);
    resize(Width, ScrollBoxTop + ScrollBoxHeight + 20);

    m_amountTimer = new QTimer(this);
    m_amountTimer->setInterval(AmountRefreshMs);
    connect(m_amountTimer, &QTimer::timeout, this, [this] { showAmounts(); });
}

TFormViewBalance::~TFormViewBalance()
{
    // hideEvent of this class can no longer run once destruction reaches the base class, so the
    // flag is cleared here as well.
    FormViewBalanceVisible = false;
}

int TFormViewBalance::tagOf(const QObject* object)
{
    return object->property(TagProperty).toInt();
}

// For the currency BTC this makes img_BTC, lblBTC, BTC_balance and BTC_order. An empty icon path
// gives no icon label, while a picture that fails to load leaves an empty one.
void TFormViewBalance::createRow(const UiBridge::BalanceRow& row, int tag)
{
    const auto place = [&](QLabel* widget, const QString& name) {
        widget->setObjectName(name);
        widget->setProperty(TagProperty, tag);
        // Set explicitly because a child created under a parent already on screen stays hidden
        // until shown.
        widget->setVisible(row.visible);
        // If a name repeats, the first label keeps the key, and later ones receive neither amounts
        // nor moves.
        if (tag == RowTag && !m_rowLabels.contains(name.toCaseFolded()))
            m_rowLabels.insert(name.toCaseFolded(), widget);
    };
    if (!row.icon.isEmpty()) {
        auto* icon = new QLabel(m_rows);
        icon->setGeometry(7, row.top - 10, IconSize, IconSize);
        icon->setAlignment(Qt::AlignCenter);
        const QPixmap picture(row.icon);
        if (!picture.isNull())
            icon->setPixmap(picture.scaled(IconSize, IconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        place(icon, QStringLiteral("img_") + row.currency);
    }
    auto* code = new QLabel(row.currency, m_rows);
    code->setFont(rowFont());
    code->adjustSize();
    code->move(27, row.top);
    place(code, QStringLiteral("lbl") + row.currency);
    int column = 0;
    for (const QString& suffix : {QStringLiteral("_balance"), QStringLiteral("_order")}) {
        auto* amount = new QLabel(QStringLiteral("0"), m_rows);
        amount->setFont(rowFont());
        amount->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        amount->setGeometry(amountLeft(column++), row.top, m_amountWidth, LabelHeight);
        place(amount, row.currency + suffix);
    }
}

QLabel* TFormViewBalance::rowLabel(const QString& name) const
{
    return m_rowLabels.value(name.toCaseFolded());
}

void TFormViewBalance::rebuildRows(const QList<UiBridge::BalanceRow>& rows)
{
    // Cleared before the deletion so that the map holds no pointers to dead labels. The labels are
    // deleted at once, so fitContent measures the new rows alone.
    m_rowLabels.clear();
    for (QWidget* widget : m_rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (tagOf(widget) == RowTag)
            delete widget;
    }
    for (const UiBridge::BalanceRow& row : rows)
        createRow(row, RowTag);
    fitContent();
    // New labels read "0", so amounts must be filled in even if the store's revision has not
    // changed.
    m_amountsShown = false;
    showAmounts();
}

// Creates and deletes nothing: a currency without labels is skipped, and labels not named in the
// list stay as they are.
void TFormViewBalance::layoutRows(const QString& caption, const QList<UiBridge::BalanceRow>& rows)
{
    setWindowTitle(caption);
    for (const UiBridge::BalanceRow& row : rows) {
        if (QLabel* icon = rowLabel(QStringLiteral("img_") + row.currency)) {
            icon->move(icon->x(), row.top - 10);
            icon->setVisible(row.visible);
        }
        for (const QString& name : {QStringLiteral("lbl") + row.currency, row.currency + QStringLiteral("_balance"),
                                    row.currency + QStringLiteral("_order")}) {
            if (QLabel* label = rowLabel(name)) {
                label->move(label->x(), row.top);
                label->setVisible(row.visible);
            }
        }
    }
    fitContent();
    showAmounts();
}

void TFormViewBalance::fitContent()
{
    int bottom = 0;
    for (const QWidget* widget : m_rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // isHidden reflects the label's own state, so this also works before the window is on
        // screen. QRect's bottom is top + height - 1, hence the + 1: a label at 100 with height 17
        // ends at 117. With no visible row the height becomes 0.
        if (tagOf(widget) == RowTag && !widget->isHidden())
            bottom = std::max(bottom, widget->geometry().bottom() + 1);
    }
    m_rows->resize(clientWidth(), bottom);
}

int TFormViewBalance::clientWidth() const
{
    // Both columns grow by the same amount: at a column width of 110 the window is 294 + 2 * 15 =
    // 324 wide.
    return Width + 2 * (m_amountWidth - AmountWidth);
}

int TFormViewBalance::amountLeft(int column) const
{
    // The second column moves right by what the first one gained, so at width 110 it starts at
    // 194.
    return column == 0 ? 87 : 179 + m_amountWidth - AmountWidth;
}

// Widens the amount columns to the longest text plus a margin: a text of 104 pixels asks for 110.
// The search starts from the current width, so columns grow but do not shrink back when amounts
// get shorter.
void TFormViewBalance::fitAmounts()
{
    constexpr int Margin = 6;
    int need = m_amountWidth;
    for (const QLabel* label : std::as_const(m_rowLabels))
        if (label->objectName().endsWith(u"_balance") || label->objectName().endsWith(u"_order"))
            need = std::max(need, label->fontMetrics().horizontalAdvance(label->text()) + Margin);
    if (need == m_amountWidth)
        return;
    m_amountWidth = need;
    for (int column = 0; column < m_headings.size(); ++column)
        m_headings[column]->setGeometry(amountLeft(column), HeadingTop, m_amountWidth, ScrollBoxTop - HeadingTop);
    // Goes through the child labels rather than m_rowLabels, so labels outside the map, such as
    // the pattern row's, are widened too.
    for (QLabel* label : m_rows->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const bool order = label->objectName().endsWith(u"_order");
        if (order || label->objectName().endsWith(u"_balance"))
            label->setGeometry(amountLeft(order ? 1 : 0), label->y(), m_amountWidth, LabelHeight);
    }
    m_rows->resize(clientWidth(), m_rows->height());
    ScrollBoxViewBalance->resize(clientWidth(), ScrollBoxViewBalance->height());
    resize(clientWidth(), height());
}

void TFormViewBalance::setHeights(int scrollBox, int client)
{
    ScrollBoxViewBalance->setGeometry(0, ScrollBoxTop, clientWidth(), scrollBox);
    resize(clientWidth(), client);
}

void TFormViewBalance::showAmounts()
{
    // Read before the snapshot: a change that lands between the two is drawn now or on the next
    // tick. Read afterwards, the newer revision could be recorded for older amounts, and the
    // change would be missed.
    const quint64 revision = ViewBalanceStore.revision();
    if (m_amountsShown && revision == m_shownRevision)
        return;
    // Entries without a row are skipped, and a row without an entry keeps its text.
    for (const BalanceStore::Entry& entry : ViewBalanceStore.snapshot()) {
        if (QLabel* balance = rowLabel(entry.currency + QStringLiteral("_balance")))
            balance->setText(entry.balance);
        if (QLabel* order = rowLabel(entry.currency + QStringLiteral("_order")))
            order->setText(entry.order);
    }
    fitAmounts();
    m_shownRevision = revision;
    m_amountsShown = true;
}

void TFormViewBalance::chkboxNoVisibleNullBalanceClick()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    SetConfValue(conf::section::core, conf::key::NoVisibleNullBalance,
                 chkboxNoVisibleNullBalance->isChecked() ? u"true" : u"false");
    NoVisibleNullBalance();
    QGuiApplication::restoreOverrideCursor();
}

bool TFormViewBalance::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ScrollBoxViewBalance->viewport())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        ScrollBoxViewBalance->setFocus();
    } else if (event->type() == QEvent::Wheel) {
        // Each vertical wheel event moves 20 pixels whatever its size, and the bar limits the
        // value to its range. Returning true keeps the scroll area from scrolling a second time.
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (delta != 0) {
            QScrollBar* bar = ScrollBoxViewBalance->verticalScrollBar();
            bar->setValue(bar->value() + (delta < 0 ? WheelStep : -WheelStep));
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormViewBalance::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The flag is raised before NoVisibleNullBalance is called, and the setting is read again on
    // each show. hideEvent undoes the flag and the timer, so a hidden window does not poll the
    // store.
    FormViewBalanceVisible = true;
    chkboxNoVisibleNullBalance->setChecked(
        GetConfValue(conf::section::core, conf::key::NoVisibleNullBalance, u"false") == u"true");
    NoVisibleNullBalance();
    m_amountTimer->start();
}

void TFormViewBalance::hideEvent(QHideEvent* event)
{
    m_amountTimer->stop();
    FormViewBalanceVisible = false;
    QWidget::hideEvent(event);
}
