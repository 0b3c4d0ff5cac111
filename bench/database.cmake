# Benchmarks of the local-database layer.
add_executable(bench_database DatabaseBench.cpp DatabaseBenchMain.cpp)
target_link_libraries(bench_database PRIVATE botengine enginesupport benchmark::benchmark korvex_policy)
