#pragma once
// The pump status model: per band the five cells of the pump status window, each with its caption and font colour,
// named by the band's thread name + "_ValPair", "_StopLoss", "_TrailingStop", "_CurrentPrice", "_LastUpdate".
// Worker threads write it; the window shows it (a listener learns of each write).
// Any thread: the Watched value's mutex guards every cell.

#include <QtCore/qstring.h>

#include <array>

#include "services/Watched.h"

namespace pump {

enum class StatusCell { ValPair, StopLoss, TrailingStop, CurrentPrice, LastUpdate };
inline constexpr int StatusCellCount = 5;

struct StatusLabel
{
    QString caption;
    qint64 colour = 0;
};

using BandStatus = std::array<StatusLabel, StatusCellCount>;
using PumpStatusRows = std::array<BandStatus, 5>; // one row per band in table order

// The label name of a band's cell: thread name + "_ValPair" ...
QString statusLabelName(QStringView threadName, StatusCell cell);

// The program's model.
Watched<PumpStatusRows>& pumpStatus();

// Reads and writes by thread name; a name that is no band's reads as empty and ignores writes.
StatusLabel statusLabel(QStringView threadName, StatusCell cell);
void setStatusCaption(QStringView threadName, StatusCell cell, const QString& caption);
void setStatusColour(QStringView threadName, StatusCell cell, qint64 colour);

// The end of a band's pump: its four trade cells read "---"; the time of the last update stays.
void resetStatusLabels(QStringView threadName);

} // namespace pump
