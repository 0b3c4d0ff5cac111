# The dialog that ends an active short by hand and the short orders window.
target_sources(botui PRIVATE
    ui/main/FormManualDisableActiveShort.cpp
    ui/main/ShortOrdersModel.cpp
    ui/main/FormShortOrdersNotBuy.cpp
)
