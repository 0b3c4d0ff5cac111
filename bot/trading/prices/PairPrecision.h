#pragma once
// Which exchanges take prices and quantities only to the pair's own decimals (its limits table): their figures are
// cut to those decimals before use; YOBIT takes eight decimals for every pair.

#include <QtCore/qstringview.h>

inline bool cutsToPairPrecision(QStringView birza)
{
    return birza == u"EXMO" || birza == u"BINANCE" || birza == u"HITBTC" || birza == u"KUNA";
}
