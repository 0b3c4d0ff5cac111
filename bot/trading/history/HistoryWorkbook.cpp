#include "trading/history/HistoryWorkbook.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <unistd.h>
#include <xlsxwriter.h>

#include "core/Core.h"
#include "trading/history/HistoryExport.h"

namespace historyexport {

namespace {

constexpr lxw_color_t Red = 0xFF0000;        // colour index 3 of the default palette
constexpr lxw_color_t LightGreen = 0xCCFFCC; // colour index 35
constexpr lxw_color_t White = 0xFFFFFF;      // 16777215

enum class Fill { None, Loss, Profit };

// One format per combination of the table's settings; libxlsxwriter keeps them until the workbook closes.
class Formats
{
public:
    explicit Formats(lxw_workbook* book) : m_book(book) {}

    // The six settings of the table and summary ranges (wrapping, centring both ways, continuous borders, Times New
    // Roman 10), with the bold header, a number format and a fill on top.
    lxw_format* cell(bool bold, const char* numberFormat, Fill fill)
    {
        const auto key = std::make_tuple(bold, numberFormat ? std::string(numberFormat) : std::string(), fill);
        const auto found = m_cache.find(key);
        if (found != m_cache.end())
            return found->second;
        lxw_format* f = workbook_add_format(m_book);
        format_set_text_wrap(f);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_font_size(f, 10);
        format_set_font_name(f, "Times New Roman");
        if (bold)
            format_set_bold(f);
        if (numberFormat)
            format_set_num_format(f, numberFormat);
        if (fill == Fill::Loss) {
            format_set_bg_color(f, Red);
            format_set_font_color(f, White);
        } else if (fill == Fill::Profit) {
            format_set_bg_color(f, LightGreen);
        }
        m_cache.emplace(key, f);
        return f;
    }

private:
    lxw_workbook* m_book;
    std::map<std::tuple<bool, std::string, Fill>, lxw_format*> m_cache;
};

// Columns M, O, Q, R and, with fees, S, T and U of the data rows hold texts.
bool textColumn(int column)
{
    return column == 12 || column == 14 || column >= 16;
}

QString errorText(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

} // namespace

QString writeWorkbook(const Sheet& sheet, const QString& path)
{
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    if (!book)
        return QStringLiteral("workbook_new");
    lxw_worksheet* ws = workbook_add_worksheet(book, "История торгов");
    if (!ws) {
        workbook_close(book);
        return QStringLiteral("workbook_add_worksheet");
    }
    Formats formats(book);
    const int columns = sheet.withFees ? 21 : 18;
    const lxw_row_t n = static_cast<lxw_row_t>(sheet.rows.size());

    // Page set-up as the automation gave it: margins in points become inches, PageSetup's Zoom is the print scale.
    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, 9);
    const std::string version = core::GetCurrentBotVersion();
    worksheet_set_footer(ws, ("&L\n&7История торгов&R\n&7Korvex v." + version).c_str());
    worksheet_set_margins(ws, 10.0 / 72, 10.0 / 72, 15.0 / 72, 10.0 / 72);
    worksheet_set_print_scale(ws, 90);

    for (int c = 0; c < columns; ++c) {
        worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), columnWidths()[c], nullptr);
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), headerTexts()[c].toUtf8().constData(),
                               formats.cell(true, nullptr, Fill::None));
    }
    const int coloured = sheet.withFees ? 20 : 16; // U with fees, Q without
    for (lxw_row_t r = 0; r < n; ++r) {
        const QStringList& cells = sheet.rows[static_cast<qsizetype>(r)];
        for (int c = 0; c < columns && c < cells.size(); ++c) {
            const Fill fill = c != coloured                           ? Fill::None
                              : sheet.loss[static_cast<qsizetype>(r)] ? Fill::Loss
                                                                      : Fill::Profit;
            worksheet_write_string(ws, r + 1, static_cast<lxw_col_t>(c), cells[c].toUtf8().constData(),
                                   formats.cell(false, textColumn(c) ? "@" : nullptr, fill));
        }
    }

    if (sheet.withFees) {
        // Rows counted from 0: the table ends at row n, s = n + 1 is the first row below it.
        const lxw_row_t s = n + 1;
        lxw_format* titleFormat = workbook_add_format(book);
        format_set_bold(titleFormat);
        worksheet_merge_range(ws, s + 3, 1, s + 3, 7, sheet.summaryTitle.toUtf8().constData(), titleFormat);
        static const char* const heads[] = {"Валютная пара",   "Количество сделок",   "Сумма профита", "Сумма комиссии",
                                            "Итоговый профит", "Итоговый профит (%)", "Профит в"};
        for (lxw_col_t c = 0; c < 7; ++c)
            worksheet_write_string(ws, s + 4, c + 1, heads[c], formats.cell(false, nullptr, Fill::None));
        static const char* const numberFormats[] = {nullptr, nullptr, "@", "@", "# ##0,00000000", "# ##0,00", nullptr};
        lxw_row_t r = s + 5;
        for (const Sheet::PairSummary& pair : sheet.summary) {
            for (lxw_col_t c = 0; c < 7; ++c) {
                const Fill fill = c != 4 ? Fill::None : pair.loss ? Fill::Loss : Fill::Profit;
                worksheet_write_string(ws, r, c + 1, pair.cells[c].toUtf8().constData(),
                                       formats.cell(false, numberFormats[c], fill));
            }
            ++r;
        }
    }
    worksheet_freeze_panes(ws, 1, 0);
    const lxw_error closed = workbook_close(book);
    return closed == LXW_NO_ERROR ? QString() : errorText(closed);
}

WorkbookFile writeWorkbookFile(const Sheet& sheet, const QString& target)
{
    const QString folder = target.isEmpty() ? QDir::tempPath() : QFileInfo(target).absolutePath();
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/Korvex-history-XXXXXX.xlsx"));
    // mkstemps creates the name new (O_EXCL) with mode 0600: no other user reads the history or plants the file.
    const int fd = mkstemps(name.data(), 5);
    if (fd < 0)
        return {.error = QString::fromLocal8Bit(std::strerror(errno))};
    ::close(fd);
    const QString path = QFile::decodeName(name);
    const QString error = writeWorkbook(sheet, path);
    if (!error.isEmpty()) {
        QFile::remove(path);
        return {.error = error};
    }
    if (target.isEmpty())
        return {.path = path};
    if (std::rename(name.constData(), QFile::encodeName(target).constData()) != 0) {
        const QString renameError = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(path);
        return {.error = renameError};
    }
    return {.path = target};
}

} // namespace historyexport
