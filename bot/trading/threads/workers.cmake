# The worker-thread frame and the balance, backup, clock and housekeeping threads, in botengine.
target_sources(botengine PRIVATE
    trading/threads/WorkerThread.cpp
    trading/threads/BalanceBackupThreads.cpp
    trading/threads/ClockThread.cpp
    trading/threads/HistoryMoveThread.cpp
    trading/threads/HousekeepingThread.cpp
    trading/threads/WorkerThreads.cpp
    trading/threads/FreezeAutoUpdateThreads.cpp
    trading/threads/CriticalErrorCountdown.cpp
)
