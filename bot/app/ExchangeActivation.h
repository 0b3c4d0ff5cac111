#pragma once
// The activation of the active exchange: the initialisation that makes it ready for trading (clock, pair and
// currency tables, balance and price windows, virtual pairs, first prices, limits, fee) and keeps the windows in line
// with it, the settings view, and the manual pair refresh.
// Window thread only: the routines block it and let it process its events between their steps; the windows get
// what concerns them as one ActivationRecord through the UiBridge.

#include <QtCore/qstring.h>

// Makes the exchange ready for trading; ends the program (status 1) when the exchange gives no time or 10 pairs or
// fewer. Marks start-up steps 16 to 19.
void InitializationActiveBirza(const QString& birzaName);

// Shows only the exchange's pages and options in the settings, pair and main windows.
void ActiveBirzaSettingsView(const QString& birzaName);

// The manual refresh of the active exchange's pairs and limits.
void RefreshValutnayaParaBirza(const QString& birzaName);
