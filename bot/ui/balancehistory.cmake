# The balance-history windows and the Binance BNB fee windows (botui).
target_sources(botui PRIVATE
    ui/main/FormMyBalance.cpp
    ui/main/FormMyBalanceSettings.cpp
    ui/main/FormBinanceKomissiyaBNB.cpp
    ui/main/FormAutoBuyBNB.cpp
)
