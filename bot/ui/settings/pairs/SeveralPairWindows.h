#pragma once
// Windows of other parts that the pair settings window opens or closes, installed by their owners once those
// windows exist. A button whose window is not installed logs one line and opens nothing; a close with nothing
// installed has nothing to close. GUI thread only.

#include <QtCore/qpoint.h>
#include <QtCore/qstring.h>

#include <functional>

// What the pair window hands the add-deposit dialog of a short: its texts and fields for the chosen pair.
struct AddDepoShortView
{
    QString lblOstatokDepo;       // "Свободное депо: " + free + " " + quote
    QString STVal2;               // the quote currency
    QString STValPairOneLevel;    // the quote currency
    QString edtOneLevelPriceHint; // "Текущая цена покупки - " + buy + " " + quote
    QString ExistDepo;            // the free quote balance
    QString CurrentValutnayaPara;
};

struct SeveralPairWindowHooks
{
    std::function<void()> showShortEmulation;           // TFormShortEmulation, modal
    std::function<void()> showPumpSettings;             // TFormPumpSettings, modal
    std::function<void()> closeAddDepoShort;            // TFormAddDepoShort, when showing
    std::function<void()> closeAddDepoShortRandomSetka; // TFormAddDepoShortRandomSetka, when showing
    // TFormAddDepoShort filled from the view, with its top left at the point, shown modeless. Missing: the button
    // logs and shows that the window is not there.
    std::function<void(const AddDepoShortView& view, QPoint topLeft)> showAddDepoShort = {};
};
void setSeveralPairWindowHooks(SeveralPairWindowHooks hooks);
const SeveralPairWindowHooks& severalPairWindowHooks();
