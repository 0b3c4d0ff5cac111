#pragma once
// The kit's small wait window ("Подождите ...") for the time of one of the pair window's exchange steps: shown, and
// painted, before the step begins; freed when it ends, also by an exception. Any thread (the bridge posts).

#include <QtCore/qcoreapplication.h>
#include <QtCore/qstring.h>

#include "services/views/UiBridge.h"

class PairWaitWindow
{
public:
    explicit PairWaitWindow(const QString& caption)
    {
        uiBridge().showInitializationWindow(caption, 12);
        QCoreApplication::processEvents();
    }
    ~PairWaitWindow() { uiBridge().freeInitializationWindow(); }
    PairWaitWindow(const PairWaitWindow&) = delete;
    PairWaitWindow& operator=(const PairWaitWindow&) = delete;
};
