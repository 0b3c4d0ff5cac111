# The web status page and its server.
target_sources(test_ui PRIVATE
)
