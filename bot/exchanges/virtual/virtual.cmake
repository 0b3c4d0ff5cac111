# The virtual order book of emulation and its answers in each exchange's shapes.
target_sources(botengine PRIVATE
    exchanges/virtual/VirtualAnswers.cpp
    exchanges/virtual/VirtualOrderBook.cpp
    exchanges/virtual/VirtualRequests.cpp
)
