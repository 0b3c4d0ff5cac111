/*
 * Shows the open orders of an exchange as a read-only table and keeps it in step with the
 * database. A timer, a tab change, the sort controls and requests queued by other threads lead
 * into LoadOpenOrdersGrid, which reads the rows and passes them through showRows to the model,
 * where colour and font are worked out once per row. Two members steer the timer:
 * m_loadedGeneration says which writes the rows shown already reflect, m_reloadOwed that a read
 * must be repeated. The request fields are shared between threads under m_queueMutex; the other
 * members belong to the GUI thread.
 */
#include "ui/orders/OpenOrdersGridView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <cmath>
#include <exception>

#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/fb/Counters.h"
#include "database/upkeep/Schema.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "trading/openorders/OpenOrdersTable.h"
#include "ui/main/HomeForm.h"

namespace {

using namespace Qt::StringLiterals;
namespace og = openordersgrid;

// openOrdersTabActive compares this with the caption on the tab, so the two texts must change
// together or the reloads stop.
constexpr QStringView OpenOrdersTab = u"Открытые ордера";
constexpr QStringView HomeFormSaveRazmer = u"HomeFormSaveRazmer";
constexpr QStringView HomeFormTypeSortOpenOrders = u"HomeFormTypeSortOpenOrders";
constexpr QStringView ReloadFailed = u"ОШИБКА! Не удается обновить открытые ордера";
// How often the tab looks whether OPENORDERS changed: a burst of changes costs a few reloads a second at most.
constexpr int FollowIntervalMs = 300;

QString errorText(const std::exception& error)
{
    return databaseErrorText(error);
}

} // namespace

// ------------------------------------------------------------------ model

void OpenOrdersGridModel::setRows(QList<og::Row> rows, const og::LookSettings& settings)
{
    // The reset makes views drop their current index and selection, which is why showRows notes
    // them before it calls this.
    beginResetModel();
    m_rows = std::move(rows);
    m_looks.clear();
    m_looks.reserve(m_rows.size());
    // One look per row, in the same order: data() checks the index against m_rows and then uses it
    // for m_looks too.
    for (const og::Row& row : m_rows)
        m_looks.append(og::rowLook(row, settings));
    endResetModel();
}

void OpenOrdersGridModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_looks.clear();
    endResetModel();
}

int OpenOrdersGridModel::rowOfOrder(const QString& orderId) const
{
    // A linear search; the first match wins. An order that has left the table since the last read
    // gives -1.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i][og::OrderId] == orderId)
            return static_cast<int>(i);
    }
    return -1;
}

int OpenOrdersGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int OpenOrdersGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : og::ColumnCount;
}

QVariant OpenOrdersGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const og::RowLook& look = m_looks[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return m_rows[index.row()][index.column()];
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case Qt::ForegroundRole:
        return QColor(QRgb(look.rgb));
    case Qt::FontRole: {
        // An empty variant leaves the view's own font in force. Otherwise a default font is built,
        // and just the parts the look carries, the family or the three style flags, are replaced
        // in it.
        if (look.face.isEmpty() && !look.style)
            return {};
        QFont font;
        if (!look.face.isEmpty())
            font.setFamily(look.face);
        if (look.style) {
            font.setBold(look.style->bold);
            font.setItalic(look.style->italic);
            font.setUnderline(look.style->underline);
        }
        return font;
    }
    default:
        return {};
    }
}

QVariant OpenOrdersGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= og::ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return og::ColumnTitles[section].toString();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignCenter | Qt::Alignment(Qt::TextWordWrap));
    return {};
}

// ------------------------------------------------------------------ the tab

OpenOrdersGrid::OpenOrdersGrid(THomeForm& home) : QObject(&home), m_home(home)
{
    QTableView* grid = home.DBGridOpenOrder;
    m_model = new OpenOrdersGridModel(this);
    // The model goes in before the header is set up: its columns create the sections that the
    // calls by column number below refer to.
    grid->setModel(m_model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The hidden bars still hold the scroll position; showRows reads it from them and puts it
    // back.
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(og::IdNumber, QHeaderView::Fixed);
    header->setSectionResizeMode(og::DateTime, QHeaderView::ResizeToContents); // the date never elides
    // The header keeps sections at or above its minimum when it lays them out, so the minimum
    // drops to 1 for the one-pixel id column to hold. The column stays in the model because rows
    // are found by order id.
    header->setMinimumSectionSize(1);
    header->resizeSection(og::IdNumber, 1);
    // Titles wrap rather than elide; the header grows to at most three lines.
    header->setDefaultAlignment(Qt::AlignCenter | Qt::Alignment(Qt::TextWordWrap));
    // With a line spacing of 15 the header is between 2 * 15 + 8 = 38 and 3 * 15 + 8 = 53 pixels
    // high.
    header->setMinimumHeight(2 * header->fontMetrics().lineSpacing() + 8);
    header->setMaximumHeight(3 * header->fontMetrics().lineSpacing() + 8);
    if (QLayout* layout = home.SheetOpenOrders->layout())
        layout->setContentsMargins(0, 0, 0, 0);

    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!m_home.PopupMenuStopLoss->isEmpty())
            m_home.PopupMenuStopLoss->popup(m_home.DBGridOpenOrder->viewport()->mapToGlobal(at));
    });
    // The clicked order is remembered by its id, not by its row, so showRows can find it again
    // after a reload when the grid has no current index.
    connect(grid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            m_home.CurrentBookmarkOpenOrders = m_model->row(index.row())[og::OrderId].toUtf8();
    });
    // Mouse presses in the table arrive at the viewport and resizes are taken from the grid
    // itself, hence a filter on both; eventFilter tells them apart by the watched object.
    grid->viewport()->installEventFilter(this);
    grid->installEventFilter(this);
    home.ImgSortAZ->installEventFilter(this);
    home.ImgSortZA->installEventFilter(this);
    home.installEventFilter(this);

    connect(home.comboxSortOpenOrders, &QComboBox::currentIndexChanged, this,
            [this](int index) { comboxSortOpenOrdersChange(index); });
    connect(home.GlobalPage, &QTabWidget::currentChanged, this, [this] { GlobalPageChange(); });

    // Whoever changes OPENORDERS (a trading thread, a manual edit, a cancel), the grid follows.
    m_orderColumns = schema::tableColumnNames(schema::OpenOrdersTable);
    auto* follow = new QTimer(this);
    follow->setInterval(FollowIntervalMs);
    connect(follow, &QTimer::timeout, this, [this] { followOrders(); });
    follow->start();
}

// Runs at every timer tick, so it leaves before any read unless there is work. With rows loaded at
// generation 40, a write at 41 to one of the watched columns causes a read; once that read is
// recorded at 41 or later, the next ticks return at once. An owed reload skips the comparison.
void OpenOrdersGrid::followOrders()
{
    // While the rows are taken anew, the table lacks orders still open: the rows shown stay until the copy is in.
    if (!openOrdersTabActive() || openOrdersRecopying() ||
        (!m_reloadOwed && fb::lastWriteTo(schema::OpenOrdersTable, m_orderColumns) <= m_loadedGeneration))
        return;
    try {
        LoadOpenOrdersGrid(ActiveBirzaName.get());
    } catch (const std::exception& error) {
        AddLog(ReloadFailed.toString() + u". %1"_s, {errorText(error)});
    }
}

bool OpenOrdersGrid::openOrdersTabActive() const
{
    return m_home.GlobalPage->tabText(m_home.GlobalPage->currentIndex()) == OpenOrdersTab;
}

void OpenOrdersGrid::LoadOpenOrdersGrid(const QString& exchange)
{
    // A call for a hidden tab reads nothing; GlobalPageChange loads the rows when the tab is
    // opened.
    if (!openOrdersTabActive())
        return;
    const QString stored = HomeForm.OpenOrdersSort.get();
    const int sortIndex = og::sortIndexOf(stored.isEmpty() ? u"DATETIME"_s : stored);
    // Read before the rows: a change made during the read is followed once more.
    const std::uint64_t generation = fb::writeGeneration();
    const std::uint64_t changes = openorders::changeMark();
    QList<og::Row> rows;
    try {
        rows = og::readOpenOrders(DM(), exchange, sortIndex, HomeForm.OpenOrdersSortType.load());
    } catch (...) {
        // Logged once per change, not at every look.
        m_loadedGeneration = generation;
        // The grid is emptied rather than left with rows that could not be confirmed, and the
        // exception goes on to the caller, which has to catch and log it.
        m_model->clear();
        throw;
    }
    const og::LookSettings looks = og::LookSettings::read(ActiveBirzaName.get());
    // A read made while a copy or a placement was under way may lack an order the exchange holds: the rows shown stay
    // until a read after it.
    m_reloadOwed = !openorders::drawSettled(changes, [&] { showRows(std::move(rows), looks); });
    // The mark moves just for rows that were drawn. After a read that was not shown, m_reloadOwed
    // makes followOrders read again at a later tick.
    if (!m_reloadOwed)
        m_loadedGeneration = generation;
}

void OpenOrdersGrid::showRows(QList<og::Row> rows, const og::LookSettings& looks)
{
    // The row the user stands on and the part of the grid in view stay as they were.
    QTableView* grid = m_home.DBGridOpenOrder;
    // Position and id are taken before setRows, whose reset invalidates them. If the order stood
    // in row 2 and is now in row 4, row 4 is selected in the same column; if it is gone, nothing
    // is selected and the scroll is still restored.
    const QModelIndex before = grid->currentIndex();
    const QString standing = before.isValid() ? m_model->row(before.row())[og::OrderId]
                                              : QString::fromUtf8(m_home.CurrentBookmarkOpenOrders);
    const int vertical = grid->verticalScrollBar()->value();
    const int horizontal = grid->horizontalScrollBar()->value();
    m_model->setRows(std::move(rows), looks);
    if (m_model->rowCount() > 0) {
        const int current = m_model->rowOfOrder(standing);
        if (current >= 0) {
            grid->selectRow(current);
            // selectRow alone would lose the column the user was in; NoUpdate moves the current
            // cell without touching the selection.
            if (before.isValid())
                grid->selectionModel()->setCurrentIndex(m_model->index(current, before.column()),
                                                        QItemSelectionModel::NoUpdate);
        }
        // A value beyond the new end is clamped by the scroll bar, so a shorter list needs no
        // check here.
        grid->verticalScrollBar()->setValue(vertical);
        grid->horizontalScrollBar()->setValue(horizontal);
        m_home.STNoOpenOrders->hide();
    } else {
        m_home.STNoOpenOrders->show();
        // The text lies over the grid's area, so it has to be lifted above it to be seen.
        m_home.STNoOpenOrders->raise();
    }
}

void OpenOrdersGrid::requestReload(const QString& exchange, bool onlyWhenEmpty)
{
    std::lock_guard lock(m_queueMutex);
    m_queuedExchange = exchange;
    // The first request of a batch starts from true and so sets its own flag; later ones are
    // joined by "and". A request with true followed by one with false gives false, and the reload
    // runs even over a filled grid. The exchange of the latest request wins.
    m_queuedOnlyWhenEmpty = (m_reloadQueued ? m_queuedOnlyWhenEmpty : true) && onlyWhenEmpty;
    if (m_reloadQueued)
        return;
    m_reloadQueued = true;
    // Posted to the thread this object lives in, so the caller neither touches widgets nor waits
    // for the read.
    QMetaObject::invokeMethod(
        this, [this] { runQueuedReload(); }, Qt::QueuedConnection);
}

void OpenOrdersGrid::runQueuedReload()
{
    QString exchange;
    bool onlyWhenEmpty = false;
    {
        // The request is copied and the flag cleared before the read starts: a request arriving
        // during the read queues another run, and its thread does not wait for the database.
        std::lock_guard lock(m_queueMutex);
        exchange = m_queuedExchange;
        onlyWhenEmpty = m_queuedOnlyWhenEmpty;
        m_reloadQueued = false;
    }
    if (onlyWhenEmpty && m_model->rowCount() > 0)
        return;
    if (openOrdersRecopying()) {
        // Left to the follow once the copy is in.
        m_reloadOwed = true;
        return;
    }
    try {
        LoadOpenOrdersGrid(exchange);
    } catch (const std::exception& error) {
        AddLog(ReloadFailed.toString() + u". %1"_s, {errorText(error)});
    }
}

void OpenOrdersGrid::reloadLogged(bool withMessage)
{
    try {
        LoadOpenOrdersGrid(ActiveBirzaName.get());
    } catch (const std::exception& error) {
        if (withMessage)
            AddLog(ReloadFailed.toString() + u". %1"_s, {errorText(error)});
        else
            AddLog(ReloadFailed.toString());
    }
}

void OpenOrdersGrid::InitOpenOrdersSortCombo()
{
    QComboBox* combo = m_home.comboxSortOpenOrders;
    const int index = og::initialSortIndex(GetConfValue(conf::section::core, HomeFormSaveRazmer, u"true"),
                                           GetConfValue(conf::section::core, HomeFormTypeSortOpenOrders, u"DATETIME"));
    {
        // Filling the list and setting its index would emit currentIndexChanged, and
        // comboxSortOpenOrdersChange would then reload and write the setting back while the list
        // is still being built.
        const QSignalBlocker blocker(combo);
        combo->clear();
        for (const og::SortEntry& entry : og::SortList)
            combo->addItem(entry.caption.toString());
        combo->setCurrentIndex(index);
    }
    // Set before the reload, which takes the sort column from here.
    HomeForm.OpenOrdersSort.set(og::SortList[static_cast<std::size_t>(index)].column.toString());
    reloadLogged(false);
}

void OpenOrdersGrid::comboxSortOpenOrdersChange(int index)
{
    // A combo box without a selection reports -1, which has no entry in SortList.
    if (index < 0 || static_cast<std::size_t>(index) >= og::SortList.size())
        return;
    const QString column = og::SortList[static_cast<std::size_t>(index)].column.toString();
    HomeForm.OpenOrdersSort.set(column);
    reloadLogged(false);
    // The new order is already in use at this point, so a failed save is just logged and the
    // choice holds for the running program.
    try {
        SetConfValue(conf::section::core, HomeFormTypeSortOpenOrders, column);
    } catch (const std::exception&) {
        AddLog(u"ОШИБКА! Не удается сохранить состояние сортировки окна \"Открытые ордера\""_s);
    }
}

void OpenOrdersGrid::ImgSortAZClick()
{
    // The direction is shared state that LoadOpenOrdersGrid passes to the read, so it must be set
    // before the reload.
    HomeForm.OpenOrdersSortType = true; // "упорядочить по возрастанию"
    reloadLogged(true);
}

void OpenOrdersGrid::ImgSortZAClick()
{
    HomeForm.OpenOrdersSortType = false; // "упорядочить по убыванию"
    reloadLogged(true);
}

void OpenOrdersGrid::GlobalPageChange()
{
    if (m_home.GlobalPage->currentWidget() != m_home.SheetOpenOrders)
        return;
    try {
        LoadOpenOrdersGrid(ActiveBirzaName.get());
        SetHomeFormGridColumns();
    } catch (const std::exception& error) {
        AddLog(ReloadFailed.toString() + u". %1"_s, {errorText(error)});
    }
}

void OpenOrdersGrid::CenterNoOpenOrdersText()
{
    const QTableView* grid = m_home.DBGridOpenOrder;
    // The left edge goes two fifths into the grid and the top to half its height: a grid at 10, 40
    // of size 500 by 300 puts the text at 10 + 200 = 210, 40 + 150 = 190.
    m_home.STNoOpenOrders->move(grid->x() + static_cast<int>(std::trunc(grid->width() / 2.5)),
                                grid->y() + grid->height() / 2);
}

void OpenOrdersGrid::SetHomeFormGridColumns()
{
    const QList<int> widths = og::columnWidths(m_home.SG->width(), og::HomeFormGridPercents);
    for (qsizetype i = 0; i < widths.size(); ++i)
        m_home.SG->setColumnWidth(static_cast<int>(i), widths[i]);
}

void OpenOrdersGrid::FormResize()
{
    SetHomeFormGridColumns();
    CenterNoOpenOrdersText();
}

bool OpenOrdersGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && (watched == &m_home || watched == m_home.DBGridOpenOrder)) {
        FormResize();
        // False lets the widget handle its own resize as well; the sort images below return true
        // because their press is used up here.
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (watched == m_home.ImgSortAZ && mouse->button() == Qt::LeftButton) {
        ImgSortAZClick();
        return true;
    }
    if (watched == m_home.ImgSortZA && mouse->button() == Qt::LeftButton) {
        ImgSortZAClick();
        return true;
    }
    if (watched == m_home.DBGridOpenOrder->viewport() && mouse->button() == Qt::RightButton) {
        // A left click first, so the row under the pointer is current and its click handler has run before the
        // popup menu opens.
        QWidget* viewport = m_home.DBGridOpenOrder->viewport();
        const QPointF at = mouse->position();
        // The sent press passes through this filter again, but as a left button on the viewport it
        // matches no branch, so there is no recursion. The original right press then goes on to
        // the grid as usual.
        QMouseEvent press(QEvent::MouseButtonPress, at, mouse->globalPosition(), Qt::LeftButton, Qt::LeftButton,
                          mouse->modifiers());
        QMouseEvent release(QEvent::MouseButtonRelease, at, mouse->globalPosition(), Qt::LeftButton, Qt::NoButton,
                            mouse->modifiers());
        QCoreApplication::sendEvent(viewport, &press);
        QCoreApplication::sendEvent(viewport, &release);
    }
    return false;
}
