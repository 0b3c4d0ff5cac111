#pragma once
// A one-line label whose text changes while its window is open (a status panel). It asks its layout for the room of
// the longest text it usually shows, whatever it shows now, so a longer text never widens its window: a text wider
// than the label is drawn cut with "…" and shows whole in the tooltip, below the label's own hint. text() stays the
// whole text. GUI thread only.

#include <QLabel>

namespace ui {

class CutLabel final : public QLabel
{
public:
    // `usual`: the longest text the label usually shows, measured in its font; `least`: the width it never gets less
    // than; `hint`: its own tooltip.
    CutLabel(const QString& usual, int least, const QString& hint, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as it is drawn at the label's present width.
    QString shownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRoom() const;
    int lineHeight() const;

    QString m_usual;
    QString m_hint;
};

} // namespace ui
