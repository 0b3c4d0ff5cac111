# Tests of the history export, the profit chart's data and the opening of local files (test_engine); the workbook
# is read back with libzip, which test_engine links already.
target_sources(test_engine PRIVATE
    trading/HistoryExportTest.cpp
    trading/ProfitChartTest.cpp
    services/UrlOpenerTest.cpp
)
