# The open-orders grid's popup menu and the manual stop-loss dialog (test_ui).
target_sources(test_ui PRIVATE ui/OpenOrdersCommandsTest.cpp)
# The window commands that ask the exchange, against one that does not answer (test_ui).
target_sources(test_ui PRIVATE ui/OffGuiRequestsTest.cpp ui/WindowsAtWorkTest.cpp)
