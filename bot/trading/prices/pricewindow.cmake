# The current-price window's engine side and its layout, in botengine; the window itself in botui.
target_sources(botengine PRIVATE
    services/views/PriceBoardLayout.cpp
    trading/prices/CurrentPriceWindow.cpp
)
target_sources(botui PRIVATE
    ui/main/CurrentPriceForm.cpp
    ui/main/CurrentPriceFormEdit.cpp
)
