/*
 * Hands a message to the installed sink if there is one; otherwise shows a modal box and returns
 * once the user has closed it.
 */
#include "ToolMessages.h"

#include <QMessageBox>

namespace toolui {

namespace {
MessageSink g_sink; // main thread only
}

void setMessageSink(MessageSink sink)
{
    g_sink = std::move(sink);
}

void showMessage(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon)
{
    if (g_sink) {
        g_sink(text, caption, icon);
        return;
    }
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information, caption, text,
                    QMessageBox::Ok, parent);
    box.exec();
}

} // namespace toolui
