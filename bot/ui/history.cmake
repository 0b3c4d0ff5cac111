# The pair search box shared by the windows that list pairs, the order history window and the manual sell dialog.
target_sources(botui PRIVATE
    ui/main/PairSearch.cpp
)
target_sources(botui PRIVATE
    ui/history/OrderHistoryModel.cpp
    ui/history/FormBuyOrder.cpp
    ui/orders/ManualOrderSellForm.cpp
)
