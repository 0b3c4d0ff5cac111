#pragma once
// The pair settings window's part of the trailing-stop hints: the panel or the hint, the switch unticked and the
// smallest trailing step its save accepts, as TrailingStopMinProfitInfo says for the window's profit and "Авто" box.
// GUI thread only.

#include <QtCore/qstring.h>

class TFormSeveralPair;

// A profit still being typed that reads as no number changes nothing.
void applyTrailingStopMinProfit(TFormSeveralPair& window, const QString& profitText, int mode);
