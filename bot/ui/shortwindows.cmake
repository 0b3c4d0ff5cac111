# The dialog that ends an active short by hand and the short orders window.
target_sources(botui PRIVATE
    ui/orders/FormManualDisableActiveShort.cpp
    ui/orders/ShortOrdersModel.cpp
    ui/orders/FormShortOrdersNotBuy.cpp
)
