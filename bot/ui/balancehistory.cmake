# The balance-history windows and the Binance BNB fee windows (botui).
target_sources(botui PRIVATE
    ui/history/FormMyBalance.cpp
    ui/history/FormMyBalanceSettings.cpp
    ui/main/FormBinanceKomissiyaBNB.cpp
    ui/main/FormAutoBuyBNB.cpp
)
