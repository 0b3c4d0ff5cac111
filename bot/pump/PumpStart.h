#pragma once
// The start of the pump strategy: the monitored pairs split into the bands, the recorder scripts written, the
// recorders and the band threads started. Main thread (Start).

#include <QtCore/qstring.h>

namespace pump {

// How many bands n monitored pairs need: 1 for 1..99, 2 for 100..199, 3, 4, 5 for 400..1000; 0 for 0 and for more
// than 1000.
int pumpBandsNeeded(int pairs);

// The log line of a start with `count` threads: "Создан 1 поток (" .. "Создано 5 потоков (" and the thread names.
QString threadsCreatedHead(int count);

} // namespace pump

// Starts the pump strategy of the active exchange when it is on there. `create`: the band threads in use are made
// anew (an old one stops after its current turn); otherwise the existing ones go on.
void StartPumpPotok(bool create);
