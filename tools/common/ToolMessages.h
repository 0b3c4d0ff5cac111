#pragma once
// The companion tools' message boxes in one place: the windows call showMessage; tests put a recorder in place
// of the boxes. Main thread.

#include <QtCore/qstring.h>

#include <functional>

class QWidget;

namespace toolui {

enum class MessageIcon { Error, Information };

using MessageSink = std::function<void(const QString& text, const QString& caption, MessageIcon icon)>;

// An empty sink brings back the modal boxes.
void setMessageSink(MessageSink sink);
void showMessage(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon);

} // namespace toolui
