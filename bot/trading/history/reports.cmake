# The history export to a spreadsheet and the profit chart's data, in botengine; the workbook is written with
# libxlsxwriter.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
target_sources(botengine PRIVATE
    trading/history/HistoryExport.cpp
    trading/history/HistoryWorkbook.cpp
    trading/history/ProfitChart.cpp
)
target_link_libraries(botengine PRIVATE PkgConfig::XLSXWRITER)
