# The open-orders tab of the main window on a real database.
target_sources(test_ui PRIVATE ui/OpenOrdersGridViewTest.cpp)
