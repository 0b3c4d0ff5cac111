# Tests of the worker-thread frame and the worker threads.
target_sources(test_engine PRIVATE
)
