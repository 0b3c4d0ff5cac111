#pragma once
// What the exchange activation calls in windows that are installed later: the current-price board's rows, the
// balance-history window's rows, currencies and labels, and the short hint of the pair window. Each owner installs
// its hook once; until then a call does nothing (GetTypeCriptovalutaMyBalance answers an empty list).
// Any thread: each hook sits behind its own mutex and is called outside it.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <functional>

// Rebuilds the current-price window's rows for the exchange's pairs.
void GenerateCurrentPriceValPair(const QString& exchange);
void setGenerateCurrentPriceValPairHook(std::function<void(const QString& exchange)> hook);

// Builds the per-currency rows of the balance-history window (and loads SLTypeCriptovalutaMyBalance).
void GenerateFormMyBalance(const QString& exchange);
void setGenerateFormMyBalanceHook(std::function<void(const QString& exchange)> hook);

// The currencies tracked in the balance history of the exchange.
QStringList GetTypeCriptovalutaMyBalance(const QString& exchange);
void setGetTypeCriptovalutaMyBalanceHook(std::function<QStringList(const QString& exchange)> hook);

// Refills the balance-history labels for the moment ("NOW" for the present).
void UpdateMyBalanceLabels(const QString& moment);
void setUpdateMyBalanceLabelsHook(std::function<void(const QString& moment)> hook);

// Sets the hint of the pair window's short price-fall field from the minimum percent text.
void ShortMinProcentDownKursHint(const QString& minProcent);
void setShortMinProcentDownKursHintHook(std::function<void(const QString& minProcent)> hook);
