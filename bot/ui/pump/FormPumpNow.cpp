/*
 * Shows the pump status model as a fixed grid of labels, one row per band. The constructor builds
 * the labels, registers a follower as the model's listener and paints once; the follower's
 * callback then runs showStatus, which takes all rows from the model and touches only labels whose
 * text or colour differs. The destructor must unregister the follower, which is a child of the
 * window and dies with it. Placing the window is separate from filling it.
 */
#include "ui/pump/FormPumpNow.h"

#include <QColor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "services/views/Colours.h"
#include "trading/pumpstate/PumpBands.h"
#include "trading/pumpstate/PumpStatus.h"
#include "ui/main/ModelFollower.h"

namespace {

constexpr int FixedHeight = 50;
constexpr int RowHeight = 20;
constexpr int NameWidth = 120;
constexpr int CellWidth = 165;
constexpr int HeadTop = 6;
constexpr int FirstRowTop = 28;

constexpr std::array<QStringView, pump::StatusCellCount> Headings = {
    u"Валютная пара", u"StopLoss + профит", u"TrailingStop", u"Текущая цена", u"Последнее обновление"};

} // namespace

TFormPumpNow::TFormPumpNow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TFormPumpNow"));
    setWindowTitle(QStringLiteral("Активные ордера \"Памп\""));
    // With five cells the width is 120 + 165 * 5 + 10 = 955, and with five bands the height is 50
    // + 20 * 5 = 150.
    const int width = NameWidth + CellWidth * pump::StatusCellCount + 10;
    setFixedSize(width, FixedHeight + RowHeight * pump::BandCount);

    QFont bold = font();
    bold.setBold(true);
    for (int column = 0; column < pump::StatusCellCount; ++column) {
        auto* heading = new QLabel(Headings[std::size_t(column)].toString(), this);
        heading->setFont(bold);
        heading->setGeometry(NameWidth + CellWidth * column, HeadTop, CellWidth, RowHeight);
    }
    for (const pump::Band& band : pump::bands()) {
        // The band's index picks both the array row and the height on screen: index 2 lands at 28
        // + 20 * 2 = 68. It has to match the row order of the status model, because showStatus
        // addresses the labels by position.
        auto& row = labels[std::size_t(band.index)];
        const int top = FirstRowTop + RowHeight * band.index;
        row[0] = new QLabel(band.threadName.toString(), this);
        row[0]->setObjectName(band.threadName.toString() + QStringLiteral("_Name"));
        row[0]->setFont(bold);
        row[0]->setGeometry(5, top, NameWidth - 5, RowHeight);
        for (int cell = 0; cell < pump::StatusCellCount; ++cell) {
            QLabel* label = new QLabel(this);
            label->setObjectName(pump::statusLabelName(band.threadName, pump::StatusCell(cell)));
            label->setGeometry(NameWidth + CellWidth * cell, top, CellWidth, RowHeight);
            // Shifted by one, since slot 0 holds the thread name.
            row[std::size_t(cell) + 1] = label;
        }
    }

    m_follower = new ModelFollower([this] { showStatus(); }, this);
    // Registered before the first paint, so that a change between the two steps is not missed.
    pump::pumpStatus().setListener(m_follower);
    showStatus();
}

TFormPumpNow::~TFormPumpNow()
{
    // Done in the destructor body, before the base class deletes the child follower; otherwise the
    // model would keep a dangling pointer.
    pump::pumpStatus().setListener(nullptr);
}

void TFormPumpNow::showStatus()
{
    const pump::PumpStatusRows rows = pump::pumpStatus().get();
    for (std::size_t band = 0; band < rows.size(); ++band) {
        for (std::size_t cell = 0; cell < rows[band].size(); ++cell) {
            const pump::StatusLabel& status = rows[band][cell];
            QLabel* label = labels[band][cell + 1];
            // Comparing first spares the unchanged labels a needless repaint.
            if (label->text() != status.caption)
                label->setText(status.caption);
            const QColor colour = QColor::fromRgb(colours::colourRgb(QString::number(status.colour)));
            if (label->palette().color(QPalette::WindowText) != colour) {
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText, colour);
                label->setPalette(palette);
            }
        }
    }
}

void TFormPumpNow::showAtScreenBottom(int height)
{
    if (height > 0)
        setFixedHeight(height);
    // Shown first: the frame's size is known only then.
    show();
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        const int frameExtra = frameGeometry().height() - geometry().height();
        // QRect::bottom() is top + height - 1, hence the + 1. move() places the outer frame, so
        // the frame's extra height is subtracted too: a work area ending at 1039, a height of 150
        // and 31 pixels of frame give 1039 + 1 - 150 - 31 = 859.
        move(screen->geometry().left(), area.bottom() + 1 - this->height() - frameExtra);
    }
    raise();
}
