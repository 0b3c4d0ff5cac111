#pragma once
// The small wait window of a routine (UiBridge::showInitializationWindow): shown when the scope begins, freed once,
// on the first close() or when the scope ends, so that no way out of the routine leaves it on the screen. The
// routine's thread only.

#include <QtCore/qstring.h>

#include "services/views/UiBridge.h"

class InitializationWindowScope
{
public:
    InitializationWindowScope(const QString& caption, int fontSize)
    {
        uiBridge().showInitializationWindow(caption, fontSize);
    }
    ~InitializationWindowScope() { close(); }
    InitializationWindowScope(const InitializationWindowScope&) = delete;
    InitializationWindowScope& operator=(const InitializationWindowScope&) = delete;

    // The label's text.
    void text(const QString& text) { uiBridge().setInitializationWindowText(text); }
    void close()
    {
        if (m_open)
            uiBridge().freeInitializationWindow();
        m_open = false;
    }

private:
    bool m_open = true;
};
