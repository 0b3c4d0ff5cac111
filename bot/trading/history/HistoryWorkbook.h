#pragma once
// The workbook of the history export, written with libxlsxwriter: the sheet "История торгов" with its header,
// widths, text formats, colours, summary, page set-up and footers. Every cell is written as a text, into a file
// readable by the user alone. Any thread; nothing is shared.

#include <QtCore/qstring.h>

namespace historyexport {

struct Sheet;

// Writes `sheet` to `path`, replacing its contents. An error text, empty on success.
QString writeWorkbook(const Sheet& sheet, const QString& path);

struct WorkbookFile
{
    QString path{};  // the file written; empty after a failure
    QString error{}; // what failed; empty on success
};
// Writes `sheet` to `target` (mode 0600): the workbook is written whole under a new name beside it and then takes
// the target's name, so a failed write leaves an existing file as it was. With no target: a new file in the user's
// temporary folder.
WorkbookFile writeWorkbookFile(const Sheet& sheet, const QString& target = {});

} // namespace historyexport
