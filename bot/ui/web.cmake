# The web status page and its server, in botui.
target_sources(botui PRIVATE
)
