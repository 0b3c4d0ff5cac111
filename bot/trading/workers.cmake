# The worker-thread frame and the balance, backup, clock and housekeeping threads, in botengine.
target_sources(botengine PRIVATE
)
