# Tests of the re-purchase and the cancels of buy orders.
target_sources(test_engine PRIVATE
)
