#pragma once
// The end of a pump on one pair: the pair's PUMP row goes back to its state before any detection, and the band that
// traded it is freed (flag, trade texts, its single-pair recorder and files, its status cells). Runs on the calling
// thread, normally a pump thread.

#include <QtCore/qstring.h>

// `threadName`: the owning band's thread name ("Pump0_100" ..), whose own query pair runs the reset; empty when the
// caller does not know the owner: the row's TYPEPUMP names it, and the shared update pair runs the reset. A failed
// reset of the row leaves every band as it was.
void ClearActivePump(const QString& threadName, const QString& pair, const QString& birza);
