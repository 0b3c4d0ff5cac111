# The pair search box, the order history window and the manual sell dialog (test_ui).
target_sources(test_ui PRIVATE ui/PairSearchTest.cpp ui/FormBuyOrderTest.cpp ui/ManualOrderSellFormTest.cpp)
