#pragma once
// The start of the pump status window: every band's value cells read "---", the price cell takes the exchange's buy
// colour, and the window is sized for the bands that run and shown. Main thread (the pump start).

// `count`: the pump threads started, 1 .. 5; the window takes 50 + 20 x count pixels (another count keeps its
// height).
void InitFormPumpNow(int count);
