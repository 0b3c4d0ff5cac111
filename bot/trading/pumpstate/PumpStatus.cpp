/*
 * Holds the captions and colours as a table with one row per band and one column per StatusCell.
 * The setters and the reset go through writeBand, which turns a thread name into a row and applies
 * the change inside one write; statusLabel does the same lookup and returns a copy. The row number
 * is Band::index, so the rows follow the order of pump::bands().
 */
#include "trading/pumpstate/PumpStatus.h"

#include "trading/pumpstate/PumpBands.h"

namespace pump {

namespace {

std::size_t cellIndex(StatusCell cell)
{
    return static_cast<std::size_t>(cell);
}

template <typename F> void writeBand(QStringView threadName, F&& change)
{
    const Band* band = bandOf(threadName);
    // An unknown name returns before the write, so no listener is woken for it.
    if (!band)
        return;
    pumpStatus().write([&](PumpStatusRows& rows) { change(rows[static_cast<std::size_t>(band->index)]); });
}

} // namespace

QString statusLabelName(QStringView threadName, StatusCell cell)
{
    // The suffixes stand in the order of StatusCell, whose value is the index: StopLoss is 1 and
    // gives "Pump0_100_StopLoss".
    static constexpr QStringView Suffixes[StatusCellCount] = {u"_ValPair", u"_StopLoss", u"_TrailingStop",
                                                              u"_CurrentPrice", u"_LastUpdate"};
    return threadName.toString() + Suffixes[cellIndex(cell)].toString();
}

Watched<PumpStatusRows>& pumpStatus()
{
    static Watched<PumpStatusRows> model;
    return model;
}

StatusLabel statusLabel(QStringView threadName, StatusCell cell)
{
    const Band* band = bandOf(threadName);
    if (!band)
        return {};
    return pumpStatus().read(
        [&](const PumpStatusRows& rows) { return rows[static_cast<std::size_t>(band->index)][cellIndex(cell)]; });
}

void setStatusCaption(QStringView threadName, StatusCell cell, const QString& caption)
{
    writeBand(threadName, [&](BandStatus& row) { row[cellIndex(cell)].caption = caption; });
}

void setStatusColour(QStringView threadName, StatusCell cell, qint64 colour)
{
    writeBand(threadName, [&](BandStatus& row) { row[cellIndex(cell)].colour = colour; });
}

void resetStatusLabels(QStringView threadName)
{
    // The four captions change in a single write, so a reader sees the row before or after the
    // reset, not halfway. Colours keep their values.
    writeBand(threadName, [](BandStatus& row) {
        for (StatusCell cell :
             {StatusCell::ValPair, StatusCell::StopLoss, StatusCell::TrailingStop, StatusCell::CurrentPrice})
            row[cellIndex(cell)].caption = QStringLiteral("---");
    });
}

} // namespace pump
