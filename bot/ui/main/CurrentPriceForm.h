#pragma once
// TFormCurrentPriceValPair ("Текущие цены"): one row per configured pair with its price cells, shown from the
// current-price board (services/views/PriceBoard.h). The engine builds the rows and computes where they stand; this
// window rebuilds its widgets only when the rows or their layout changed, at most once per event-loop turn, and
// otherwise copies captions, colours and hints. Widgets keep the board's cell names as objectName.
// GUI thread only; the board tells it of writes from any thread through a ModelFollower.

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>

#include "services/views/PriceBoardLayout.h"

class QLabel;
class QScrollArea;
class QPushButton;
class ModelFollower;

class TFormCurrentPriceValPair : public QWidget
{
    Q_OBJECT

public:
    explicit TFormCurrentPriceValPair(QWidget* parent = nullptr);
    ~TFormCurrentPriceValPair() override;

    // The main window's button that shows this window; hidden while the window shows.
    void setCurrentPriceButton(QPushButton* button);
    // A part of the main window the docked board leaves free, and all of its window below it (the status lines);
    // `room` (just above `part`) takes the docked board's height, so that the board covers nothing above it either.
    void setKeepClear(QWidget* part, QWidget* room = nullptr);
    // Places the window in the lower right corner of the work area and shows it.
    void FormCurrentPriceValPairShowCorner();
    // Shows the board as it is now (the follower calls it once per turn after writes).
    void showBoard();
    // Widget rebuilds so far (for tests and the benchmark).
    std::uint64_t rebuilds() const { return m_rebuilds; }
    // The Tag of a component: 1 for the parts of the last build.
    static int tagOf(const QObject* object);

    int OldLeft = 0;
    int OldTop = 0;
    bool ChangePosition = true;

    QLabel* lblVisibleFreeazValPair = nullptr;
    QScrollArea* ScrollBoxViewPrice = nullptr;
    std::array<QLabel*, pricelayout::ColumnCount> headers{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild(const QStringList& pairs, const pricelayout::Layout& layout);
    void moveToCorner();
    // The room in the main window under the board standing at `board` (its frame): the board's height while it is
    // docked on the main window's status lines, else none.
    void keepRoom(const QRect& board);
    // The size with the frame the window manager drew.
    QSize outerSize() const;

    QWidget* m_rows = nullptr;
    QPushButton* m_button = nullptr;
    QPointer<QWidget> m_keepClear;
    QPointer<QWidget> m_room;
    QSize m_dockedFrame; // the size with the window manager's frame when the board was docked
    ModelFollower* m_follower = nullptr;
    QHash<QString, QLabel*> m_cells; // every generated label and the toggle, by cell name
    QHash<QObject*, QString> m_namePairs; // pair name labels -> their pair
    std::uint64_t m_layoutRevision = UINT64_MAX;
    std::uint64_t m_revision = UINT64_MAX;
    std::uint64_t m_rebuilds = 0;
};
