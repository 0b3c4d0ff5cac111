# The history export window and the profit chart window, in botui; the chart is drawn with Qt Charts.
find_package(Qt6 REQUIRED COMPONENTS Charts)
target_sources(botui PRIVATE
    ui/main/FormExcel.cpp
    ui/main/FormOrderBuyChart.cpp
    ui/main/ReportWidgets.cpp
)
target_link_libraries(botui PRIVATE Qt6::Charts)
