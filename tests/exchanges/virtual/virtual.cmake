# Tests of the virtual order book in test_engine.
target_sources(test_engine PRIVATE
    exchanges/virtual/VirtualAnswersTest.cpp
    exchanges/virtual/VirtualOrdersTest.cpp
    exchanges/virtual/VirtualOrderCreateTest.cpp
)
