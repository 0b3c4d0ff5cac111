# The worker-thread frame and the balance, backup, clock and housekeeping threads, in botengine.
target_sources(botengine PRIVATE
    trading/WorkerThread.cpp
    trading/BalanceBackupThreads.cpp
    trading/ClockThread.cpp
    trading/HistoryMoveThread.cpp
    trading/HousekeepingThread.cpp
    trading/WorkerThreads.cpp
    trading/FreezeAutoUpdateThreads.cpp
    trading/CriticalErrorCountdown.cpp
)
