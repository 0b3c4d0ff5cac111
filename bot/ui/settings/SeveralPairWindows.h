#pragma once
// Windows of other parts that the pair settings window opens or closes, installed by their owners once those
// windows exist. A button whose window is not installed logs one line and opens nothing; a close with nothing
// installed has nothing to close. GUI thread only.

#include <functional>

struct SeveralPairWindowHooks
{
    std::function<void()> showShortEmulation;           // TFormShortEmulation, modal
    std::function<void()> showPumpSettings;             // TFormPumpSettings, modal
    std::function<void()> closeAddDepoShort;            // TFormAddDepoShort, when showing
    std::function<void()> closeAddDepoShortRandomSetka; // TFormAddDepoShortRandomSetka, when showing
};
void setSeveralPairWindowHooks(SeveralPairWindowHooks hooks);
const SeveralPairWindowHooks& severalPairWindowHooks();
