# The program's orchestration in the engine: the start-up sequence and the activation of the exchange.
target_sources(botengine PRIVATE
    app/ExchangeActivation.cpp
    app/StartupSequence.cpp
)
