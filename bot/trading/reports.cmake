# The history export to a spreadsheet and the profit chart's data, in botengine; the workbook is written with
# libxlsxwriter.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
target_sources(botengine PRIVATE
    trading/HistoryExport.cpp
    trading/HistoryWorkbook.cpp
    trading/ProfitChart.cpp
)
target_link_libraries(botengine PRIVATE PkgConfig::XLSXWRITER)
