/*
 * Keeps a caption and a colour for each named cell, with one mutex guarding every access to the
 * map. Cells must be added first: the setters ignore unknown names, and the getters answer them
 * with an empty caption or colour 0.
 */
#include "services/PriceBoard.h"

#include <array>

namespace {

constexpr std::array<QStringView, 5> ColumnWords = {u"", u"buy", u"sell", u"short", u"shorttolong"};

} // namespace

// "BTC/USDT" gives "lblBTC_USDT"; the pair is copied because replace() edits in place.
QString PriceBoard::rowName(const QString& pair)
{
    return QStringLiteral("lbl") + QString(pair).replace(u'/', u'_');
}

void PriceBoard::addRow(const QString& pair)
{
    const QString row = rowName(pair);
    std::lock_guard lock(m_mutex);
    for (const QStringView word : ColumnWords) {
        const QString name = row + word.toString();
        // Adding a pair again keeps the captions and colours its cells already have.
        if (!m_cells.contains(name))
            m_cells.insert(name, {});
    }
}

void PriceBoard::addCell(const QString& name)
{
    std::lock_guard lock(m_mutex);
    if (!m_cells.contains(name))
        m_cells.insert(name, {});
}

void PriceBoard::clear()
{
    std::lock_guard lock(m_mutex);
    m_cells.clear();
}

bool PriceBoard::contains(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    return m_cells.contains(name);
}

QString PriceBoard::caption(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_cells.constFind(name);
    return it == m_cells.cend() ? QString() : it->caption;
}

qint64 PriceBoard::colour(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_cells.constFind(name);
    // 0 is also a real colour value, so only contains() tells a missing cell apart.
    return it == m_cells.cend() ? 0 : it->colour;
}

void PriceBoard::setCaption(const QString& name, const QString& caption)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_cells.find(name);
    if (it != m_cells.end())
        it->caption = caption;
}

void PriceBoard::setColour(const QString& name, qint64 colour)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_cells.find(name);
    if (it != m_cells.end())
        it->colour = colour;
}

// Test and write share one lock, so of two threads racing for a zero cell, only one gets true.
bool PriceBoard::setColourOverZero(const QString& name, qint64 colour)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_cells.find(name);
    if (it == m_cells.end() || it->colour != 0)
        return false;
    it->colour = colour;
    return true;
}

PriceBoard& priceBoard()
{
    // Built on the first call; C++ makes that initialisation thread-safe.
    static PriceBoard board;
    return board;
}
