# The history export window and the profit chart window, in botui; the chart is drawn with Qt Charts.
find_package(Qt6 REQUIRED COMPONENTS Charts)
target_sources(botui PRIVATE
    ui/history/FormExcel.cpp
    ui/history/FormOrderBuyChart.cpp
    ui/history/ReportWidgets.cpp
)
target_link_libraries(botui PRIVATE Qt6::Charts)
