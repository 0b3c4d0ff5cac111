#pragma once
// The pump strategy's settings per exchange (PUMP_SETTINGS0), per exchange and tick-size group (PUMP_SETTINGS) and
// per monitored pair (PUMP_SETTINGS_VALPAIR), and the price decimals of a pair for the pump code.
//
// Thread-dependent members take the calling pump thread's name ("Pump0_100" .. "Pump400_500") and read through its
// band pair; members "without a plain pair" run nothing for the empty name. Any thread (see Accessor.h).

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

// True exactly when PUMPENABLED is "да"; false without a statement while the bot is stopped or a manual action on
// the open orders holds the trading thread (MarketSellEnabled).
bool GetPumpEnabled(const QString& exchange);
// The same stored switch whatever the state of trading (the windows that work while the bot is stopped).
bool pumpEnabledStored(const QString& exchange);
bool GetPumpTempDisabled(const QString& exchange);
// No default: a Null or missing row throws fb::ConversionError to the caller.
QString GetPumpType(const QString& exchange, const QString& threadName);
QString GetDepoPump(const QString& exchange, const QString& group);
// The deposit text split into its entries: as many entries as the text has blanks, each up to the next ",".
QStringList GetDepoPumpPotok(const QString& threadName, const QString& exchange, const QString& group);
QString GetRostPump(const QString& exchange, const QString& group);
QString GetRostPumpPotok(const QString& exchange, const QString& group, const QString& threadName);
QString GetStopLossPump(const QString& exchange, const QString& group, const QString& threadName);
QString GetDeltaPump(const QString& exchange, const QString& group, const QString& threadName);
QString GetTrailingStopPump(const QString& exchange, const QString& group, const QString& threadName);
QString GetMultiDepoPump(const QString& exchange, const QString& group);
int GetPumpRazdelenieDepo(const QString& threadName, const QString& exchange, const QString& group);
// The monitored pairs of the exchange; those of the last group "0.00000001" only when [core]
// LastGroupRazryadnostPumpEnabled is other than "false".
QStringList GetValPairPump(const QString& exchange);
QString GetPumpGroupRazradnostValPair(const QString& threadName, const QString& exchange, const QString& pair);
// The number of price decimals (0 to 8) of the pair's tick size in the exchange's limits table.
int GetLimitsTickSizePump(const QString& pair, const QString& exchange, const QString& threadName);
