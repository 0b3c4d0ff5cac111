/*
 * Builds two windows in code, one for adding a deposit to a short position and one for typing a
 * grid of levels, and passes the input to adddeposhort::addDeposit. The deposit window fills in
 * the grid window's amount, currency and last price before showing it; the levels come back
 * through SLShortRandomSetka, which FormClose resets. btnAddClick gathers the controls into an
 * Input on the GUI thread and then works off it, while the step callbacks return to that thread
 * for whatever they show. m_running keeps the deposit window open meanwhile.
 */
#include "ui/positions/FormAddDepoShort.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

#include <algorithm>

#include "database/DatabaseError.h"
#include "database/accessors/ShortAccessors.h"
#include "positions/shorts/AddDepoShort.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/log/Log.h"
#include "services/views/WindowCommand.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "ui/OffGuiWork.h"
#include "ui/settings/Controls.h"
#include "ui/settings/KeyFilters.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/pairs/FormSeveralPair.h"
#include "ui/settings/pairs/SeveralPairWindows.h"

namespace {

using settingskit::KeyFamily;

// The heights without and with the progress row. setWorking treats them as lower bounds and goes
// beyond them when the controls need more room.
constexpr int RestHeight = 153;
constexpr int WorkHeight = 195;
constexpr int NarrowWidth = 298;
constexpr int WideWidth = 594;
// The window's width follows from the group's: the difference of the wide pair, 594 - 581 = 13, is
// added to the group in both states, so the narrow group of 285 gives 298.
constexpr int NarrowGroup = 285;
constexpr int WideGroup = 581;
// Room right of the group's last control, and below the window's last one.
constexpr int GroupMargin = 4;
constexpr int WindowMargin = 6;

// Like the two helpers after it, creates a child that its parent deletes, with a fixed place
// relative to that parent and an object name by which it can be found.
QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    return l;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(geometry);
    return c;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    return b;
}

// The grid's cells take what the deposit edits take.
class DecimalDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view asks for an editor when an edit begins, so the key filter goes onto the editor
        // here. An editor that is not a line edit is passed on without it.
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            settingskit::installKeyFilter(edit, KeyFamily::Decimal);
        return editor;
    }
};

QString cell(const QTableWidget& grid, int row, int column)
{
    // A cell that was never filled has no item; it reads as empty text.
    const QTableWidgetItem* item = grid.item(row, column);
    return item ? item->text() : QString();
}

void setCell(QTableWidget& grid, int row, int column, const QString& text)
{
    // An existing item is reused; a new one passes into the grid's ownership.
    if (QTableWidgetItem* item = grid.item(row, column))
        item->setText(text);
    else
        grid.setItem(row, column, new QTableWidgetItem(text));
}

QList<adddeposhort::GridRow> gridRows(const QTableWidget& grid)
{
    QList<adddeposhort::GridRow> rows;
    // Column 0 holds just the row number, so a level is made of column 1, the deposit, and column
    // 2, the price, both as typed.
    for (int row = 0; row < grid.rowCount(); ++row)
        rows.append({cell(grid, row, 1), cell(grid, row, 2)});
    return rows;
}

void errorBox(const QString& text, QStringView caption)
{
    uiBridge().messageBox(text, caption.toString(), UiBridge::Icon::Error);
}

} // namespace

// ------------------------------------------------------------------ the grid window

TFormAddDepoShortRandomSetka::TFormAddDepoShortRandomSetka(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAddDepoShortRandomSetka"));
    setWindowTitle(QStringLiteral("Добавление произвольной сетки"));
    setModal(false);
    setFixedSize(420, 300);
    Label1 = label(this, "Label1", QStringLiteral("Добавляемое депо"), {8, 8, 120, 17});
    lblAllDepo = label(this, "lblAllDepo", {}, {140, 8, 270, 17});
    Label2 = label(this, "Label2", QStringLiteral("Цена последнего купленного ордера "), {8, 28, 250, 17});
    lblLastPrice = label(this, "lblLastPrice", {}, {260, 28, 150, 17});
    SG = new QTableWidget(this);
    SG->setObjectName(QStringLiteral("SG"));
    SG->setGeometry(8, 50, 404, 200);
    SG->setColumnCount(3);
    SG->verticalHeader()->hide();
    // A view does not take ownership of its delegate; the grid as parent is what deletes it.
    SG->setItemDelegate(new DecimalDelegate(SG));
    SG->setSelectionBehavior(QAbstractItemView::SelectRows);
    SG->setSelectionMode(QAbstractItemView::SingleSelection);
    Button1 = button(this, "Button1", QStringLiteral("Добавить уровень"), {8, 260, 130, 28});
    btnDel = button(this, "btnDel", QStringLiteral("Удалить уровень"), {144, 260, 130, 28});
    btnSave = button(this, "btnSave", QStringLiteral("Сохранить и закрыть"), {280, 260, 132, 28});
    connect(Button1, &QPushButton::clicked, this, [this] { AddDepoShortRandomSetkaAddLevel(); });
    connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
}

void TFormAddDepoShortRandomSetka::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The rows are rebuilt from SLShortRandomSetka on showing, so edits that were closed without
    // saving do not come back.
    FormShow();
}

void TFormAddDepoShortRandomSetka::FormShow()
{
    AddDepoShortRandomSetkaInit();
    AddDepoShortRandomSetkaLoad();
}

void TFormAddDepoShortRandomSetka::setRowNumber(int row)
{
    // Rows count from 0 and their labels from 1.
    setCell(*SG, row, 0, QString::number(row + 1));
}

void TFormAddDepoShortRandomSetka::AddDepoShortRandomSetkaInit()
{
    // clearContents removes the cells but keeps the headers; the row count then falls to the one
    // empty level that the window starts with.
    SG->clearContents();
    SG->setRowCount(1);
    SG->setHorizontalHeaderLabels({QStringLiteral("N"), QStringLiteral("Депо"), QStringLiteral("Цена")});
    // The designed width stands in while the viewport has none. At 404 the columns get 28, 181 and
    // 181 pixels, 390 together, which leaves 14 free.
    const int width = SG->viewport()->width() > 0 ? SG->width() : 404;
    SG->setColumnWidth(0, width * 7 / 100);
    SG->setColumnWidth(1, width * 45 / 100);
    SG->setColumnWidth(2, width * 45 / 100);
    setRowNumber(0);
}

void TFormAddDepoShortRandomSetka::AddDepoShortRandomSetkaLoad()
{
    // Without a list, or with an empty one, the single blank row made by
    // AddDepoShortRandomSetkaInit stays for typing.
    if (!SLShortRandomSetka)
        return;
    for (int k = 0; k < SLShortRandomSetka->size(); ++k) {
        // Row 0 already exists, so the table grows from the second line on.
        if (k > 0)
            SG->setRowCount(k + 1);
        const QString& line = SLShortRandomSetka->at(k);
        setRowNumber(k);
        // A line is deposit, semicolon, price: "100;0.5" fills 100 and 0.5. The price takes the
        // whole rest after the first semicolon and is empty when there is none.
        setCell(*SG, k, 1, line.section(u';', 0, 0));
        setCell(*SG, k, 2, line.section(u';', 1));
    }
}

void TFormAddDepoShortRandomSetka::AddDepoShortRandomSetkaAddLevel()
{
    // A non-empty answer is the message to show, and no row is added until it is dealt with.
    const QString gap = adddeposhort::gridGap(gridRows(*SG));
    if (!gap.isEmpty()) {
        errorBox(gap, settingskit::CaptionError);
        return;
    }
    const int row = SG->rowCount();
    SG->setRowCount(row + 1);
    setRowNumber(row);
}

void TFormAddDepoShortRandomSetka::btnDelClick()
{
    // The last level row stays: a grid without levels has nothing to edit.
    if (SG->rowCount() <= 1)
        return;
    const int row = SG->currentRow();
    if (row < 0)
        return;
    SG->removeRow(row);
    // The numbers are plain cell text and do not follow a removal: after row 2 of 3 is deleted,
    // the former 3 has to become 2.
    for (int i = 0; i < SG->rowCount(); ++i)
        setRowNumber(i);
}

void TFormAddDepoShortRandomSetka::btnSaveClick()
{
    const QList<adddeposhort::GridRow> rows = gridRows(*SG);
    // The levels are checked against the amount and currency that btnSettingsClick stored before
    // it opened this window.
    const QString refusal = adddeposhort::gridSaveRefusal(rows, AllDepoR, NameValuta);
    if (!refusal.isEmpty()) {
        errorBox(refusal, settingskit::CaptionError);
        return;
    }
    // Written after the check has passed, so a refused save leaves the earlier list as it was and
    // the window open.
    SLShortRandomSetka = adddeposhort::gridLines(rows);
    close();
}

// ------------------------------------------------------------------ the deposit window

TFormAddDepoShort::TFormAddDepoShort(TFormAddDepoShortRandomSetka& grid, QWidget* parent)
    : QDialog(parent), m_grid(grid)
{
    setObjectName(QStringLiteral("FormAddDepoShort"));
    setWindowTitle(QStringLiteral("Добавление депо к short"));
    setModal(false);
    GBSettings = new QGroupBox(this);
    GBSettings->setObjectName(QStringLiteral("GBSettings"));
    GBSettings->setGeometry(6, 2, NarrowGroup, 145);
    Label1 = label(GBSettings, "Label1", QStringLiteral("Депо"), {8, 14, 35, 21});
    edtDepo = new QLineEdit(GBSettings);
    edtDepo->setObjectName(QStringLiteral("edtDepo"));
    edtDepo->setGeometry(44, 14, 120, 21);
    settingskit::installKeyFilter(edtDepo, KeyFamily::Decimal);
    STVal2 = label(GBSettings, "STVal2", {}, {168, 14, 40, 21});
    btnAdd = button(GBSettings, "btnAdd", QStringLiteral("Добавить"), {206, 12, 72, 25});
    lblOstatokDepo = label(GBSettings, "lblOstatokDepo", QStringLiteral("Свободное депо: "), {8, 42, 270, 17});
    lblOstatokDepo->setStyleSheet(QStringLiteral("font-weight: bold;"));
    lblOstatokDepo->setCursor(Qt::PointingHandCursor);
    settingskit::installHoverStyle(lblOstatokDepo, QStringLiteral("font-weight: bold; text-decoration: underline;"),
                                   QStringLiteral("font-weight: bold;"));
    lblCountBuyOrders =
        label(GBSettings, "lblCountBuyOrders", QStringLiteral("Кол-во ордеров \"buy\" на бирже: "), {8, 64, 270, 17});
    chkboxEnableShortExtended =
        check(GBSettings, "chkboxEnableShortExtended", QStringLiteral("Произвольный уровень short"), {8, 90, 214, 21});
    chkboxEnableShortExtended->setToolTip(QStringLiteral("Включенить или отключить произвольный short"));
    STInfo = label(GBSettings, "STInfo", QStringLiteral("Справка"), {226, 92, 55, 17});
    STInfo->setToolTip(QStringLiteral("Открыть справочное руководство по произвольному уровню short"));
    STInfo->setCursor(Qt::PointingHandCursor);
    STInfo->setStyleSheet(QStringLiteral("font-style: italic;"));
    settingskit::installHoverStyle(STInfo, QStringLiteral("font-style: italic; text-decoration: underline;"),
                                   QStringLiteral("font-style: italic;"));

    // The tabs start at 288, beyond the narrow group's 285, and end at 288 + 287 = 575, inside the
    // wide group's 581. setWide hides or shows them along with the width.
    PGShortExtended = new QTabWidget(GBSettings);
    PGShortExtended->setObjectName(QStringLiteral("PGShortExtended"));
    PGShortExtended->setGeometry(288, 8, 287, 132);
    // The pages are created without a parent; addTab hands them to the tab widget, which then owns
    // them.
    SheetOneLevel = new QWidget;
    SheetOneLevel->setObjectName(QStringLiteral("SheetOneLevel"));
    SheetSetka = new QWidget;
    SheetSetka->setObjectName(QStringLiteral("SheetSetka"));
    PGShortExtended->addTab(SheetOneLevel, QStringLiteral("1 уровень"));
    PGShortExtended->addTab(SheetSetka, QStringLiteral("Расширенная сетка"));
    chkboxDepoOneLevel = check(SheetOneLevel, "chkboxDepoOneLevel", QStringLiteral("Выставить все депо одним уровенем"),
                               {6, 4, 270, 21});
    chkboxOneLevelPrice =
        check(SheetOneLevel, "chkboxOneLevelPrice", QStringLiteral("Произвольная цена"), {6, 28, 150, 21});
    edtOneLevelPrice = new QLineEdit(SheetOneLevel);
    edtOneLevelPrice->setObjectName(QStringLiteral("edtOneLevelPrice"));
    edtOneLevelPrice->setGeometry(158, 28, 80, 21);
    settingskit::installKeyFilter(edtOneLevelPrice, KeyFamily::Decimal);
    STValPairOneLevel = label(SheetOneLevel, "STValPairOneLevel", {}, {242, 30, 40, 17});
    chkboxInfoSellOrder = check(SheetOneLevel, "chkboxInfoSellOrder",
                                QStringLiteral("Отобразить итоговую цену sell ордера"), {6, 54, 270, 21});
    chkboxInfoSellOrder->setToolTip(QStringLiteral("Перед добавлением будет отображена цена sell ордера short,\n"
                                                   "которая может быть в случае если исполнится ордер buy"));
    btnSettings = button(SheetSetka, "btnSettings", QStringLiteral("Настроить"), {6, 8, 90, 25});

    lblProgress = label(this, "lblProgress", QStringLiteral("Ход выполнения"), {6, 150, NarrowGroup, 17});
    lblProgress->setAlignment(Qt::AlignCenter);
    ProgressBarAddDepoShort = new QProgressBar(this);
    ProgressBarAddDepoShort->setObjectName(QStringLiteral("ProgressBarAddDepoShort"));
    ProgressBarAddDepoShort->setRange(0, 100);
    ProgressBarAddDepoShort->setGeometry(6, 170, NarrowGroup, 18);

    // Unticking a box runs its own handler, so unticking the custom option clears every option below it.
    settingskit::connectSwitch(
        this,
        {.box = chkboxOneLevelPrice, .whenTicked = {edtOneLevelPrice}, .emptiedWhenUnticked = {edtOneLevelPrice}});
    settingskit::connectSwitch(this, {.box = chkboxDepoOneLevel,
                                      .whenTicked = {chkboxOneLevelPrice, chkboxInfoSellOrder},
                                      .emptiedWhenUnticked = {edtOneLevelPrice},
                                      .untickedWhenUnticked = {chkboxOneLevelPrice, chkboxInfoSellOrder}});
    settingskit::connectSwitch(this, {.box = chkboxEnableShortExtended,
                                      .whenTicked = {PGShortExtended, chkboxDepoOneLevel},
                                      .emptiedWhenUnticked = {edtOneLevelPrice},
                                      .untickedWhenUnticked = {chkboxDepoOneLevel, chkboxOneLevelPrice},
                                      .then = [this](bool ticked) { setWide(ticked); }});
    // The boxes start unticked and no toggle has run yet, so the controls that depend on them are
    // disabled by hand to match.
    edtOneLevelPrice->setEnabled(false);
    chkboxOneLevelPrice->setEnabled(false);
    chkboxInfoSellOrder->setEnabled(false);
    chkboxDepoOneLevel->setEnabled(false);

    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnSettings, &QPushButton::clicked, this, [this] { btnSettingsClick(); });
    // A label has no clicked signal, so presses on the two link-like labels are caught separately.
    settingskit::onPress(lblOstatokDepo, this, [this] { lblOstatokDepoClick(); });
    settingskit::onPress(STInfo, this, [this] { STInfoClick(); });
    setWorking(false);
    setWide(false);
}

TFormAddDepoShort::~TFormAddDepoShort() = default;

void TFormAddDepoShort::applyView(const AddDepoShortView& view)
{
    // Has to run before the window is shown: FormShow builds a tooltip from ExistDepo and STVal2,
    // and later commands take the pair and the limit from these fields.
    ExistDepo = view.ExistDepo;
    CurrentValutnayaPara = view.CurrentValutnayaPara;
    STVal2->setText(view.STVal2);
    STValPairOneLevel->setText(view.STValPairOneLevel);
    lblOstatokDepo->setText(view.lblOstatokDepo);
    edtOneLevelPrice->setToolTip(view.edtOneLevelPriceHint);
}

// The designed sizes, or more where the controls grew to the font: the group holds what it shows, the window the group.
void TFormAddDepoShort::setWide(bool wide)
{
    // Comes before the measuring, which skips hidden children. isHidden looks at the child's own
    // state, so this also works while the window itself is not yet on screen.
    PGShortExtended->setVisible(wide);
    int group = wide ? WideGroup : NarrowGroup;
    // right() is x + width - 1, hence the + 1. The tabs at 288 with width 287 ask for 574 + 1 + 4
    // = 579, so the designed 581 stands; a wider control would push the group out.
    for (QObject* child : GBSettings->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isHidden())
            group = std::max(group, w->geometry().right() + 1 + GroupMargin);
    setFixedWidth(group + (WideWidth - WideGroup));
    GBSettings->setFixedWidth(group);
    lblProgress->setFixedWidth(group);
    ProgressBarAddDepoShort->setFixedWidth(group);
}

void TFormAddDepoShort::setWorking(bool working)
{
    lblProgress->setVisible(working);
    ProgressBarAddDepoShort->setVisible(working);
    // At the designed sizes the group ends at 2 + 145 = 147, so the label stays at 150 and the bar
    // at 170. The bar then ends at 188, and 188 + 6 = 194 is below WorkHeight, which wins. At rest
    // 147 + 6 gives exactly RestHeight. A taller group moves both controls down.
    const int groupBottom = GBSettings->geometry().bottom() + 1;
    lblProgress->move(lblProgress->x(), std::max(lblProgress->y(), groupBottom + 3));
    ProgressBarAddDepoShort->move(ProgressBarAddDepoShort->x(),
                                  std::max(ProgressBarAddDepoShort->y(), lblProgress->geometry().bottom() + 4));
    setFixedHeight(working ? std::max(WorkHeight, ProgressBarAddDepoShort->geometry().bottom() + 1 + WindowMargin)
                           : std::max(RestHeight, groupBottom + WindowMargin));
}

QString TFormAddDepoShort::editorPair() const
{
    // The pair chosen in the editor window comes first; the pair from the last applied view serves
    // when no editor is set.
    return m_editor ? m_editor->comboxValPara->currentText() : CurrentValutnayaPara;
}

void TFormAddDepoShort::countLabel()
{
    // Read once, so that the count and the colour belong to the same exchange even if the active
    // one changes in between.
    const QString birza = ActiveBirzaName.get();
    lblCountBuyOrders->setText(QStringLiteral("Кол-во ордеров \"buy\" на бирже: ") +
                               QString::number(GetCountOrdersBirzaBD(editorPair(), QStringLiteral("buy"), birza)));
    // Another exchange name keeps the colour the label has.
    static const QStringList Exchanges = {QStringLiteral("EXMO"), QStringLiteral("BINANCE"), QStringLiteral("YOBIT"),
                                          QStringLiteral("HITBTC"), QStringLiteral("KUNA")};
    if (Exchanges.contains(birza))
        settingskit::setTextColour(lblCountBuyOrders, settingskit::exchangeColour(colours::Side::Buy, birza));
}

void TFormAddDepoShort::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormAddDepoShort::FormShow()
{
    // The amount starts empty at each showing, while the width follows the tick box as it stands.
    edtDepo->clear();
    lblOstatokDepo->setToolTip(QStringLiteral("добавить ") + ExistDepo + u' ' + STVal2->text());
    countLabel();
    setWorking(false);
    setWide(chkboxEnableShortExtended->isChecked());
}

void TFormAddDepoShort::closeEvent(QCloseEvent* event)
{
    // A running command owns the window until it ends.
    if (m_running) {
        event->ignore();
        return;
    }
    FormClose();
    QDialog::closeEvent(event);
}

void TFormAddDepoShort::reject()
{
    // Escape reaches a dialog as reject, without passing the check in closeEvent, so a running
    // command has to be guarded here as well.
    if (m_running)
        return;
    QDialog::reject();
}

void TFormAddDepoShort::FormClose()
{
    setWorking(false);
    // Unticking runs the switch set up in the constructor, which clears the options below it.
    chkboxEnableShortExtended->setChecked(false);
    setWide(false);
    // Levels belong to one opening of this window; left in place, they would be offered for the
    // next pair.
    m_grid.SLShortRandomSetka.reset();
}

void TFormAddDepoShort::lblOstatokDepoClick()
{
    edtDepo->setText(ExistDepo);
}

void TFormAddDepoShort::STInfoClick()
{
    // Without a help handler the click leaves a line in the log and opens nothing.
    if (m_help)
        m_help(6);
    else
        AddLog(QStringLiteral("Окно %1 не подключено"), {QStringLiteral("TFormWebFAQ")});
}

void TFormAddDepoShort::btnSettingsClick()
{
    const QString currency = STVal2->text();
    const QString depo = edtDepo->text().trimmed();
    if (depo.isEmpty()) {
        errorBox(QStringLiteral("Поле депо пустое"), settingskit::CaptionError);
        return;
    }
    // A decimal comma is accepted: "1,5" is read as 1.5. Text that is not a number counts as 0 on
    // both sides of the comparison, so an unreadable ExistDepo refuses any positive amount.
    const double value = numbers::tryParse(QString(depo).replace(u',', u'.')).value_or(0);
    if (value > numbers::tryParse(QString(ExistDepo).replace(u',', u'.')).value_or(0)) {
        errorBox(QStringLiteral("Максимум можно настроить ") + ExistDepo + u' ' + currency,
                 settingskit::CaptionAddError);
        return;
    }
    // The grid window gets the amount as typed for display and as a number for the check made on
    // saving.
    m_grid.lblAllDepo->setText(depo + u' ' + currency);
    m_grid.NameValuta = currency;
    m_grid.AllDepoR = value;
    const QString birza = ActiveBirzaName.get();
    const QString idShort = GetIdShort(CurrentValutnayaPara, birza);
    // A result of 0 from the first query means the price comes from GetPriceLongfromShort; any
    // other result takes it from GetShortLastPriceFilledForm.
    const QString price = GetShortLastOrderSellsFilledForm(idShort, CurrentValutnayaPara, birza) == 0
                              ? GetPriceLongfromShort(idShort, birza)
                              : GetShortLastPriceFilledForm(idShort, CurrentValutnayaPara, birza);
    m_grid.lblLastPrice->setText(price + u' ' + currency);
    m_grid.PriceLastShortBuyR = numbers::tryParse(QString(price).replace(u',', u'.')).value_or(0);
    // Created just once per opening, so levels saved earlier are still there when the settings are
    // opened again. It has to precede show(), since the grid window loads the list when it
    // appears.
    if (!m_grid.SLShortRandomSetka)
        m_grid.SLShortRandomSetka.emplace();
    m_grid.move(pos());
    m_grid.show();
    m_grid.raise();
}

void TFormAddDepoShort::btnAddClick()
{
    // closeEvent and reject read the same m_running flag, so the window cannot be closed under the
    // callbacks that use it.
    services::runWindowCommand(m_running, CountRepeatAPI, [this] {
        // The controls stay locked while the command runs: a second command must not start from this window.
        GBSettings->setEnabled(false);
        settingskit::HourglassCursor cursor;
        // The destructor unlocks the controls on every way out of the command, an exception
        // included.
        struct Unlock
        {
            QGroupBox* box;
            ~Unlock() { box->setEnabled(true); }
        } unlock{GBSettings};

        // The controls are read here, on the GUI thread; the work off that thread gets plain
        // values and touches no widget.
        adddeposhort::Input in;
        in.pair = CurrentValutnayaPara;
        in.birza = ActiveBirzaName.get();
        in.editorPair = editorPair();
        in.existDepo = ExistDepo;
        in.depo = edtDepo->text();
        in.currency = STVal2->text();
        in.ownPrice = edtOneLevelPrice->text();
        // The mode depends on four things together: the custom option, the tab in front, the
        // single-level box and the own-price box.
        in.mode = adddeposhort::modeOf(chkboxEnableShortExtended->isChecked(),
                                       PGShortExtended->currentWidget() == SheetOneLevel,
                                       chkboxDepoOneLevel->isChecked(), chkboxOneLevelPrice->isChecked());
        in.showSellPrice = chkboxInfoSellOrder->isChecked();
        // Has no value when the grid settings were not opened since the last FormClose.
        in.grid = m_grid.SLShortRandomSetka;

        // The orders go to the exchange off the window's thread (the window busy and painting meanwhile); every step
        // that shows something is the window's own and runs on its thread.
        adddeposhort::Steps steps;
        // The callbacks refer to this window and partly to locals of the command, such as the
        // cursor, so they must not be kept beyond it.
        steps.progress = [this](const QString& text, int percent) {
            uiwork::onGuiThread([&] {
                // An empty text moves the bar and leaves the previous caption standing.
                if (!text.isEmpty())
                    lblProgress->setText(text);
                ProgressBarAddDepoShort->setValue(percent);
            });
        };
        steps.working = [this, &cursor](bool working) {
            uiwork::onGuiThread([&] {
                if (working)
                    cursor.set();
                setWorking(working);
            });
        };
        steps.notice = [] {
            uiwork::onGuiThread([] {
                settingskit::rememberedBox(
                    {.text = QStringLiteral("После добавления депо по short, ордер sell будет "
                                            "отменен на бирже\rПосле запуска бота ордер sell будет "
                                            "пересчитан"),
                     .caption = settingskit::CaptionInformation.toString(),
                     .icon = UiBridge::Icon::Information,
                     .key = conf::key::InfoShortReissued,
                     .layout = {.height = 150, .checkTop = 100, .checked = false, .buttons = UiBridge::Buttons::Ok},
                     .writeOn = UiBridge::Answer::Ok});
            });
        };
        steps.pairView = [this] {
            uiwork::onGuiThread([this] {
                // Without an editor there is no source for a new view, and the window keeps the
                // values it has.
                if (!m_editor)
                    return;
                m_editor->ViewDepoValPair(editorPair(), ActiveBirzaName.get(), 0);
                applyView(m_editor->addDepoShortView());
            });
        };
        steps.refreshed = [this] {
            uiwork::onGuiThread([this] {
                countLabel();
                if (m_editor) {
                    // No current row gives -1, and the repeated click is left out. Otherwise it
                    // lets the editor handle its selected row again after the change.
                    const int row = m_editor->DBGridEhSettingsValPair->currentIndex().row();
                    if (row >= 0)
                        m_editor->DBGridEhSettingsValPairCellClick(row);
                }
            });
        };
        steps.clearDepo = [this] { uiwork::onGuiThread([this] { edtDepo->clear(); }); };
        try {
            // in and steps are passed by reference, so the call has to finish before they go out
            // of scope; its failures are handled below.
            uiwork::busyOffGui(this, [&] { adddeposhort::addDeposit(in, steps); });
        } catch (const std::exception& error) {
            // The log gets the pair and the cause; the box just points the user there.
            AddLog(QStringLiteral("ОШИБКА! Депо short валютной пары %1 не добавлено. %2"),
                   {in.pair, databaseErrorText(error)});
            uiBridge().messageBox(QStringLiteral("ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"),
                                  settingskit::CaptionError.toString(), UiBridge::Icon::Error);
        }
    });
}
