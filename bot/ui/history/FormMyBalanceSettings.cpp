/*
 * Edits which coins the balance history of the active exchange tracks. Coins sit on one of two
 * sides: tracked ones in the shared list SLTypeCriptovalutaMyBalance and the check list, the rest
 * in SLValPairFindList, the source of the search, and the combo box. FormShow fills both sides
 * anew; adding and deleting move coins across, store each move through TypeMyBalanceCriptaAddOrDel
 * and finish with rebuildHistory, which renews the rows of the history window. Deleting down to
 * nothing brings the default coin back, so the list does not stay empty.
 */
#include "ui/history/FormMyBalanceSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "database/accessors/BalanceHistory.h"
#include "services/Globals.h"
#include "services/views/UiBridge.h"
#include "ui/history/FormMyBalance.h"
#include "ui/main/CoinIcons.h"
#include "ui/main/PairSearch.h"
#include "ui/settings/KeyFilters.h"

namespace {

const QString DeleteChecked = QStringLiteral("удалить выбранные");
// The message in lblDeleteCheckedClick names this coin in its text, and GenerateFormMyBalance
// falls back to the same one; a change here concerns all three.
const QString DefaultCoin = QStringLiteral("BTC");

} // namespace

TFormMyBalanceSettings::TFormMyBalanceSettings(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TFormMyBalanceSettings"));
    setWindowTitle(QStringLiteral("Настройка"));

    auto* caption =
        new QLabel(QStringLiteral("Текущие типы валют по которым собирается история изменения баланса"), this);
    caption->setGeometry(8, 6, 480, 18);
    chklistboxMyBalanceType = new QListWidget(this);
    chklistboxMyBalanceType->setObjectName(QStringLiteral("chklistboxMyBalanceType"));
    // Two columns: the items flow down and wrap into the second column.
    chklistboxMyBalanceType->setFlow(QListView::TopToBottom);
    // Two grid cells of 230 fit into the 480 pixels, and a column holds eight items of 18 before
    // it wraps.
    chklistboxMyBalanceType->setWrapping(true);
    chklistboxMyBalanceType->setResizeMode(QListView::Adjust);
    chklistboxMyBalanceType->setGridSize(QSize(230, 18));
    chklistboxMyBalanceType->setGeometry(8, 26, 480, 150);
    chkboxCheckAll = new QCheckBox(QStringLiteral("выбрать все"), this);
    chkboxCheckAll->setObjectName(QStringLiteral("chkboxCheckAll"));
    chkboxCheckAll->setGeometry(8, 180, 140, 20);
    lblDeleteChecked = new QLabel(DeleteChecked, this);
    lblDeleteChecked->setObjectName(QStringLiteral("lblDeleteChecked"));
    lblDeleteChecked->setGeometry(300, 180, 188, 20);
    lblDeleteChecked->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblDeleteChecked->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter turns its mouse events into the link's hover
    // and click.
    lblDeleteChecked->installEventFilter(this);
    lblDeleteChecked->hide();

    auto* group = new QGroupBox(QStringLiteral(" Добавить валюту "), this);
    group->setGeometry(8, 206, 480, 58);
    comboxTypeValuta = new QComboBox(group);
    comboxTypeValuta->setObjectName(QStringLiteral("comboxTypeValuta"));
    comboxTypeValuta->setGeometry(8, 24, 150, 24);
    CoinIcons::instance().registerComboBox(comboxTypeValuta);
    edtFind = new QLineEdit(group);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setPlaceholderText(QStringLiteral("поиск валюты"));
    edtFind->setGeometry(166, 24, 110, 24);
    settingskit::installKeyFilter(edtFind, settingskit::KeyFamily::Latin, settingskit::ControlKeys::Pass, 5);
    btnAdd = new QPushButton(QStringLiteral("Добавить"), group);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setGeometry(290, 22, 120, 28);
    setFixedSize(496, 272);

    connect(btnAdd, &QPushButton::clicked, this, &TFormMyBalanceSettings::btnAddClick);
    // clicked comes from the user only, so the setChecked(false) calls in this class do not run
    // the handler.
    connect(chkboxCheckAll, &QCheckBox::clicked, this, &TFormMyBalanceSettings::chkboxCheckAllClick);
    connect(chklistboxMyBalanceType, &QListWidget::itemChanged, this,
            &TFormMyBalanceSettings::chklistboxMyBalanceTypeClick);
    connect(edtFind, &QLineEdit::textChanged, this, &TFormMyBalanceSettings::edtFindChange);
}

void TFormMyBalanceSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TFormMyBalanceSettings::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TFormMyBalanceSettings::keyPressEvent(QKeyEvent* event)
{
    // Esc closes it as it closes the history window it belongs to.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Underlines the label while the mouse is over it and starts the deletion on release. Enter and
// Leave still travel on to the label; the release ends here.
bool TFormMyBalanceSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblDeleteChecked) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            QFont font = lblDeleteChecked->font();
            font.setUnderline(event->type() == QEvent::Enter);
            lblDeleteChecked->setFont(font);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            lblDeleteCheckedClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormMyBalanceSettings::FormShow()
{
    const QStringList tracked = SLTypeCriptovalutaMyBalance.get();
    chklistboxMyBalanceType->clear();
    for (const QString& coin : tracked) {
        auto* item = new QListWidgetItem(coin, chklistboxMyBalanceType);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // The search source is the full coin list without the tracked coins: from BTC, ETH and LTC
    // with ETH tracked, BTC and LTC remain.
    SLValPairFindList.clear();
    for (const QString& coin : ArrayCriptovaluta.get()) {
        if (!tracked.contains(coin))
            SLValPairFindList.append(coin);
    }
    comboxTypeValuta->clear();
    comboxTypeValuta->addItems(SLValPairFindList);
    chkboxCheckAll->setChecked(false);
    showCheckedCount();
}

void TFormMyBalanceSettings::FormClose()
{
    // Clearing a non-empty text runs edtFindChange at once, so it happens while the search source
    // still holds its coins.
    edtFind->clear();
    SLValPairFindList.clear();
}

void TFormMyBalanceSettings::edtFindChange()
{
    applyPairFilter(edtFind, comboxTypeValuta, SLValPairFindList);
}

// Moves one coin to the tracked side: store, shared list, check list, then out of the search. It
// does not test for duplicates, so the caller must know that the coin is not tracked yet, and the
// caller also rebuilds the history rows.
void TFormMyBalanceSettings::track(const QString& coin)
{
    TypeMyBalanceCriptaAddOrDel(coin, ActiveBirzaName.get(), QStringLiteral("add"));
    QStringList tracked = SLTypeCriptovalutaMyBalance.get();
    tracked.append(coin);
    SLTypeCriptovalutaMyBalance.set(tracked);
    auto* item = new QListWidgetItem(coin, chklistboxMyBalanceType);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // Out of the search's source as well, so that clearing the search does not offer it again.
    SLValPairFindList.removeAll(coin);
    const int at = comboxTypeValuta->findText(coin);
    if (at >= 0)
        comboxTypeValuta->removeItem(at);
    comboxTypeValuta->setCurrentIndex(comboxTypeValuta->count() > 0 ? 0 : -1);
}

void TFormMyBalanceSettings::btnAddClick()
{
    const QString coin = comboxTypeValuta->currentText();
    // The combo box has no current text when it is empty, for instance with no untracked coin
    // left.
    if (coin.isEmpty()) {
        uiBridge().messageBox(QStringLiteral("Не выбрана валюта"), QStringLiteral("Ошибка"), UiBridge::Icon::Error);
        return;
    }
    if (SLTypeCriptovalutaMyBalance.get().contains(coin)) {
        uiBridge().messageBox(coin + QStringLiteral(" уже есть в списке"), QStringLiteral("Ошибка"),
                              UiBridge::Icon::Error);
        return;
    }
    track(coin);
    // Comes after track, so the filter that this sets off already works on a source without the
    // new coin.
    edtFind->clear();
    rebuildHistory();
}

int TFormMyBalanceSettings::checkedCount() const
{
    int checked = 0;
    for (int i = 0; i < chklistboxMyBalanceType->count(); ++i)
        checked += chklistboxMyBalanceType->item(i)->checkState() == Qt::Checked ? 1 : 0;
    return checked;
}

void TFormMyBalanceSettings::showCheckedCount()
{
    const int checked = checkedCount();
    // Two ticked coins give "удалить выбранные (2)"; with none ticked the label is hidden.
    lblDeleteChecked->setText(checked > 0 ? DeleteChecked + QStringLiteral(" (") + QString::number(checked) + u')'
                                          : DeleteChecked);
    lblDeleteChecked->setVisible(checked > 0);
}

void TFormMyBalanceSettings::chklistboxMyBalanceTypeClick()
{
    showCheckedCount();
}

void TFormMyBalanceSettings::chkboxCheckAllClick()
{
    const Qt::CheckState state = chkboxCheckAll->isChecked() ? Qt::Checked : Qt::Unchecked;
    {
        // Without the blocker each item would emit itemChanged and count the whole list again; one
        // count after the loop is enough. The model's own signals are not blocked, so the ticks
        // are still repainted.
        const QSignalBlocker quiet(chklistboxMyBalanceType);
        for (int i = 0; i < chklistboxMyBalanceType->count(); ++i)
            chklistboxMyBalanceType->item(i)->setCheckState(state);
    }
    showCheckedCount();
}

// Moves the ticked coins back to the untracked side. A list of one coin is refused, but several
// coins may all be ticked, and then the default coin is added again.
void TFormMyBalanceSettings::lblDeleteCheckedClick()
{
    if (chklistboxMyBalanceType->count() == 1) {
        uiBridge().messageBox(QStringLiteral("Нельзя удалить единственную валюту"), QStringLiteral("Ошибка"),
                              UiBridge::Icon::Error);
        return;
    }
    const QString exchange = ActiveBirzaName.get();
    QStringList tracked = SLTypeCriptovalutaMyBalance.get();
    // Runs backwards because taking an item shifts the later ones up. With rows 1 and 2 ticked, a
    // forward loop would take row 1, find the old row 2 in its place and step past it.
    for (int i = chklistboxMyBalanceType->count() - 1; i >= 0; --i) {
        QListWidgetItem* item = chklistboxMyBalanceType->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        const QString coin = item->text();
        TypeMyBalanceCriptaAddOrDel(coin, exchange, QStringLiteral("del"));
        tracked.removeAll(coin);
        // takeItem gives the item to the caller, who has to delete it; the coin's name was copied
        // before.
        delete chklistboxMyBalanceType->takeItem(i);
        SLValPairFindList.append(coin);
        comboxTypeValuta->addItem(coin);
    }
    // Must precede track below, which reads this shared list again and appends to it.
    SLTypeCriptovalutaMyBalance.set(tracked);
    // The returned coins were appended at the end; sorting puts source and combo box into the same
    // order.
    SLValPairFindList.sort();
    comboxTypeValuta->model()->sort(0);
    // Taking items out does not emit itemChanged, so the count is not refreshed by itself and the
    // label is reset here.
    lblDeleteChecked->setText(DeleteChecked);
    lblDeleteChecked->hide();
    if (chklistboxMyBalanceType->count() == 0) {
        track(DefaultCoin);
        uiBridge().messageBox(QStringLiteral("Все валюты были удалены\rБыла добавлена валюта по умолчанию: BTC"),
                              QStringLiteral("Успех"), UiBridge::Icon::Information);
    }
    rebuildHistory();
    chkboxCheckAll->setChecked(false);
}

// GenerateFormMyBalance reads the coins from the store again and replaces the shared list, so
// changes must be stored before this call. Without a history window nothing happens.
void TFormMyBalanceSettings::rebuildHistory()
{
    if (m_history)
        m_history->GenerateFormMyBalance(ActiveBirzaName.get());
}
