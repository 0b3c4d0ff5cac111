#pragma once
// The workbook of the history export, written with libxlsxwriter: the sheet "История торгов" with its header,
// widths, text formats, colours, summary, page set-up and footers. Every cell is written as a text. The file is
// created new under a unique name, readable by the user alone, in the user's temporary folder; the user saves it
// where they like. Any thread; nothing is shared.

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
// Creates a new file (mode 0600, never an existing name) in the user's temporary folder and writes `sheet` to it.
WorkbookFile writeWorkbookFile(const Sheet& sheet);

} // namespace historyexport
