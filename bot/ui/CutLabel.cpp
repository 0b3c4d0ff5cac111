#include "ui/CutLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace ui {

CutLabel::CutLabel(const QString& usual, int least, const QString& hint, QWidget* parent)
    : QLabel(parent), m_usual(usual), m_hint(hint)
{
    setMinimumWidth(least);
    setTextFormat(Qt::PlainText);
    setToolTip(hint);
}

int CutLabel::lineHeight() const
{
    const QMargins frame = contentsMargins();
    return fontMetrics().height() + frame.top() + frame.bottom() + 2 * margin();
}

QSize CutLabel::sizeHint() const
{
    // Measured upright: a state drawn in bold keeps the room, so its neighbours do not move as the state changes.
    QFont upright = font();
    upright.setBold(false);
    const QMargins frame = contentsMargins();
    const int usual = QFontMetrics(upright).horizontalAdvance(m_usual) + frame.left() + frame.right() + 2 * margin();
    return {std::max(minimumWidth(), usual), lineHeight()};
}

QSize CutLabel::minimumSizeHint() const
{
    return {minimumWidth(), lineHeight()};
}

QRect CutLabel::textRoom() const
{
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

QString CutLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, textRoom().width()));
}

bool CutLabel::event(QEvent* event)
{
    // The tooltip is made as it is asked for: the text and the width may both have changed since.
    if (event->type() == QEvent::ToolTip) {
        const QString whole = text();
        const bool cut = shownText() != whole;
        setToolTip(!cut ? m_hint : m_hint.isEmpty() ? whole : m_hint + u'\n' + whole);
    }
    return QLabel::event(event);
}

void CutLabel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    style()->drawItemText(&painter, textRoom(), QStyle::visualAlignment(layoutDirection(), alignment()).toInt(),
                          palette(), isEnabled(), shownText(), foregroundRole());
}

} // namespace ui
