#include "services/views/PriceBoard.h"

#include <algorithm>
#include <utility>

namespace {

const QString ToggleHint = QStringLiteral("Скрытие валютных пар находящихся в статусе \"в заморозке\"");

// The board a batch of this thread holds back, and whether a write came meanwhile.
thread_local PriceBoard* batchedBoard = nullptr;
thread_local bool batchedWrite = false;

// Past this many written cells the window walks them all: the list of names would cost more than the walk saves.
constexpr qsizetype MinChangedBound = 64;

} // namespace

PriceBoard::Batch::Batch(PriceBoard& board)
{
    if (batchedBoard)
        return;
    batchedBoard = &board;
    batchedWrite = false;
    m_board = &board;
}

PriceBoard::Batch::~Batch()
{
    if (!m_board)
        return;
    flush();
    batchedBoard = nullptr;
}

void PriceBoard::Batch::flush()
{
    if (!m_board || !std::exchange(batchedWrite, false))
        return;
    std::lock_guard lock(m_board->m_mutex);
    if (m_board->m_listener)
        m_board->m_listener->changed();
}

PriceBoard::PriceBoard()
{
    resetToggle();
}

QString PriceBoard::rowName(const QString& pair)
{
    // Made in one piece: a refresh names every listed pair's row, and a caption's name is built on it.
    QString name;
    name.reserve(pair.size() + 16);
    name += u"lbl";
    for (const QChar c : pair)
        name += c == u'/' ? QChar(u'_') : c;
    return name;
}

void PriceBoard::resetToggle()
{
    m_cells.insert(ToggleName.toString(), {ToggleHide.toString(), 0, ToggleHint, false});
}

void PriceBoard::touched(bool layoutChanged)
{
    ++m_revision;
    if (layoutChanged)
        ++m_layoutRevision;
    m_allChanged = true;
    m_changed.clear();
    tell();
}

void PriceBoard::touched(const QString& name)
{
    ++m_revision;
    if (!m_allChanged) {
        if (m_changed.size() >= std::max(MinChangedBound, m_cells.size() / 4)) {
            m_allChanged = true;
            m_changed.clear();
        } else {
            m_changed.insert(name);
        }
    }
    tell();
}

void PriceBoard::tell()
{
    if (batchedBoard == this) {
        batchedWrite = true;
        return;
    }
    if (m_listener)
        m_listener->changed();
}

void PriceBoard::addRow(const QString& pair)
{
    const QString row = rowName(pair);
    std::lock_guard lock(m_mutex);
    if (!m_cells.contains(row))
        m_cells.insert(row, {});
    for (const QStringView word : CellSuffixes) {
        const QString name = row + word.toString();
        if (!m_cells.contains(name))
            m_cells.insert(name, {});
    }
    ++m_cellsRevision;
    touched();
}

void PriceBoard::addCell(const QString& name)
{
    std::lock_guard lock(m_mutex);
    if (!m_cells.contains(name)) {
        m_cells.insert(name, {});
        ++m_cellsRevision;
    }
    touched(name);
}

void PriceBoard::setRows(const QList<Row>& rows)
{
    std::lock_guard lock(m_mutex);
    const Cell toggle = m_cells.value(ToggleName.toString());
    m_cells.clear();
    m_pairs.clear();
    m_cells.insert(ToggleName.toString(), toggle);
    for (const Row& row : rows) {
        const QString name = rowName(row.pair);
        m_pairs.append(row.pair);
        m_cells.insert(name, row.name);
        for (std::size_t k = 0; k < CellSuffixes.size(); ++k)
            m_cells.insert(name + CellSuffixes[k].toString(), row.cells[k]);
    }
    ++m_cellsRevision;
    touched(true);
}

void PriceBoard::clear()
{
    std::lock_guard lock(m_mutex);
    m_cells.clear();
    m_pairs.clear();
    m_layout = {};
    resetToggle();
    ++m_cellsRevision;
    touched(true);
}

bool PriceBoard::contains(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    return m_cells.contains(name);
}

PriceBoard::Cell PriceBoard::cell(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    return m_cells.value(name);
}

QString PriceBoard::caption(const QString& name) const
{
    return cell(name).caption;
}

qint64 PriceBoard::colour(const QString& name) const
{
    return cell(name).colour;
}

QString PriceBoard::hint(const QString& name) const
{
    return cell(name).hint;
}

bool PriceBoard::hovered(const QString& name) const
{
    return cell(name).hovered;
}

void PriceBoard::setCaption(const QString& name, const QString& caption)
{
    update(name, [&](Cell& c) { c.caption = caption; });
}

void PriceBoard::setColour(const QString& name, qint64 colour)
{
    update(name, [&](Cell& c) { c.colour = colour; });
}

void PriceBoard::setHint(const QString& name, const QString& hint)
{
    update(name, [&](Cell& c) { c.hint = hint; });
}

void PriceBoard::setHovered(const QString& name, bool hovered)
{
    update(name, [&](Cell& c) { c.hovered = hovered; });
}

bool PriceBoard::setColourOverZero(const QString& name, qint64 colour)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_cells.find(name);
    if (it == m_cells.end() || it->colour != 0)
        return false;
    it->colour = colour;
    touched(name);
    return true;
}

QStringList PriceBoard::pairs() const
{
    std::lock_guard lock(m_mutex);
    return m_pairs;
}

QList<qint64> PriceBoard::nameColours() const
{
    std::lock_guard lock(m_mutex);
    QList<qint64> colours;
    colours.reserve(m_pairs.size());
    for (const QString& pair : m_pairs)
        colours.append(m_cells.value(rowName(pair)).colour);
    return colours;
}

pricelayout::Layout PriceBoard::layout() const
{
    std::lock_guard lock(m_mutex);
    return m_layout;
}

void PriceBoard::setLayout(const pricelayout::Layout& layout)
{
    std::lock_guard lock(m_mutex);
    m_layout = layout;
    touched(true);
}

PriceBoard::Snapshot PriceBoard::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return {m_pairs, m_cells, m_layout, m_revision, m_layoutRevision};
}

PriceBoard::Snapshot PriceBoard::takeChanges(bool whole)
{
    std::lock_guard lock(m_mutex);
    Snapshot changes{m_pairs, {}, m_layout, m_revision, m_layoutRevision, whole || m_allChanged};
    if (changes.whole) {
        changes.cells = m_cells;
    } else {
        changes.cells.reserve(m_changed.size());
        for (const QString& name : std::as_const(m_changed)) {
            const auto it = m_cells.constFind(name);
            if (it != m_cells.cend())
                changes.cells.insert(name, *it);
        }
    }
    m_changed.clear();
    m_allChanged = false;
    return changes;
}

std::uint64_t PriceBoard::revision() const
{
    std::lock_guard lock(m_mutex);
    return m_revision;
}

std::uint64_t PriceBoard::layoutRevision() const
{
    std::lock_guard lock(m_mutex);
    return m_layoutRevision;
}

void PriceBoard::setListener(WatchListener* listener)
{
    std::lock_guard lock(m_mutex);
    m_listener = listener;
}

PriceBoard& priceBoard()
{
    static PriceBoard board;
    return board;
}
