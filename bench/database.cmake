# Benchmarks of the local-database layer.
