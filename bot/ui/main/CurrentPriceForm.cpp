#include "ui/main/CurrentPriceForm.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "services/views/Colours.h"
#include "services/views/PriceBoard.h"
#include "trading/openorders/BalanceView.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "ui/main/CoinIcons.h"
#include "ui/main/ModelFollower.h"
#include "ui/WindowPlacement.h"

namespace {

// How far from the status lines the board still counts as docked on them (a window manager may round its place).
constexpr int DockSlack = 2;

const char* const TagProperty = "Tag";
constexpr int RowTag = 1;
constexpr int HeaderTop = 4;
constexpr int ScrollBoxTop = 24;
constexpr int CellHeight = 17;
constexpr int IconSize = 16;
constexpr int NameLeft = 22;
constexpr int IconLeft = 3;
constexpr int WheelStep = 25;
constexpr int StartWidth = 210;
// Where the first price column stands (the pair names fill the room left of it).
constexpr int FirstColumnLeft = 113;
constexpr int StartClientHeight = 80;

struct Header
{
    const char* name;
    const char16_t* caption;
    const char16_t* hint;
};
constexpr std::array<Header, pricelayout::ColumnCount> Headers = {{
    {"lblBuy", u"Покупка", u"Текущая цена покупки (по бирже)"},
    {"lblSell", u"Продажа", u"Текущая цена продажи (по бирже)"},
    {"lblFreez", u"Заморозка", u"Цена при которой сработает\r\nзаморозка валютной пары\r\n\r\n!Проверка - Цена покупки"},
    {"lblFreezoff", u"Разморозка",
     u"Цена при которой сработает\r\nразморозка валютной пары\r\n\r\n!Проверка - Цена покупки"},
    {"lblShort", u"Активация short", u"Цена при которой будет \r\nактивирован short\r\n\r\n!Проверка - Цена покупки"},
    {"lblShorttolong", u"Short → Long",
     u"Цена при которой бот \r\nпереключит short в long\r\n\r\n!Проверка - Цена продажи"},
    {"lblTrailingstop", u"TrailingStop",
     u"Цена при которой бот \r\nпереключит следующий уровень TrailingStop\r\n\r\n!Проверка - Цена покупки"},
    {"lblProfit", u"Профит",
     u"Текущий профит\r\nв случае если продать ордер моментально \r\n\r\n!Проверка - Цена продажи"},
}};

QFont cellFont()
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(10);
    return font;
}

// A board colour is a stored colour number; 0 keeps the window's text colour. Set through the palette: a style
// sheet would give each of the board's thousands of labels a style object of its own, some 7 KB apiece.
void showColour(QLabel* label, qint64 colour)
{
    const bool own = label->testAttribute(Qt::WA_SetPalette);
    if (colour == 0) {
        if (own)
            label->setPalette(QPalette());
        return;
    }
    const QColor wanted = QColor::fromRgb(QRgb(colours::colourRgb(QString::number(colour))));
    if (own && label->palette().color(QPalette::WindowText) == wanted)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, wanted);
    label->setPalette(palette);
}

// Hints keep the system's "\r" line breaks; a tool tip breaks at "\n".
QString hintText(const QString& hint)
{
    QString text = hint;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void showCell(QLabel* label, const PriceBoard::Cell& cell, bool nameCell)
{
    if (label->text() != cell.caption)
        label->setText(cell.caption);
    showColour(label, cell.colour);
    const QString tip = hintText(cell.hint);
    if (label->toolTip() != tip)
        label->setToolTip(tip);
    if (nameCell) {
        QFont font = label->font();
        if (font.bold() != cell.hovered || font.underline() != cell.hovered) {
            font.setBold(cell.hovered);
            font.setUnderline(cell.hovered);
            label->setFont(font);
        }
    }
}

} // namespace

TFormCurrentPriceValPair::TFormCurrentPriceValPair(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("FormCurrentPriceValPair"));
    setWindowTitle(QStringLiteral("Текущие цены"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Docked in the room the main window leaves it, it stays over the main window, also when the start-up window (the
    // one open as it first shows) has closed.
    ui::keepOverOwner(*this);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(13);
    setFont(font);

    for (std::size_t k = 0; k < Headers.size(); ++k) {
        auto* header = new QLabel(QString::fromUtf16(Headers[k].caption), this);
        header->setObjectName(QString::fromLatin1(Headers[k].name));
        header->setToolTip(hintText(QString::fromUtf16(Headers[k].hint)));
        header->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        header->setGeometry(113 + 100 * static_cast<int>(k), HeaderTop, pricelayout::CellWidths[k], CellHeight);
        header->setMouseTracking(true);
        header->installEventFilter(this);
        headers[k] = header;
    }

    lblVisibleFreeazValPair = new QLabel(PriceBoard::ToggleHide.toString(), this);
    lblVisibleFreeazValPair->setObjectName(PriceBoard::ToggleName.toString());
    QFont small = lblVisibleFreeazValPair->font();
    small.setPixelSize(10);
    lblVisibleFreeazValPair->setFont(small);
    lblVisibleFreeazValPair->setCursor(Qt::PointingHandCursor);
    lblVisibleFreeazValPair->setGeometry(3, HeaderTop, 108, CellHeight);
    lblVisibleFreeazValPair->installEventFilter(this);
    m_cells.insert(PriceBoard::ToggleName.toString(), lblVisibleFreeazValPair);

    ScrollBoxViewPrice = new QScrollArea(this);
    ScrollBoxViewPrice->setObjectName(QStringLiteral("ScrollBoxViewPrice"));
    ScrollBoxViewPrice->setFrameShape(QFrame::NoFrame);
    ScrollBoxViewPrice->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxViewPrice->setFocusPolicy(Qt::StrongFocus);
    ScrollBoxViewPrice->setGeometry(0, ScrollBoxTop, StartWidth - 14, StartClientHeight - ScrollBoxTop);
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("ScrollBoxViewPriceRows"));
    ScrollBoxViewPrice->setWidget(m_rows);
    ScrollBoxViewPrice->viewport()->setMouseTracking(true);
    ScrollBoxViewPrice->viewport()->installEventFilter(this);
    setFixedSize(StartWidth, StartClientHeight);

    m_follower = new ModelFollower([this] { showBoard(); }, this);
    priceBoard().setListener(m_follower);
    showBoard();
}

TFormCurrentPriceValPair::~TFormCurrentPriceValPair()
{
    priceBoard().setListener(nullptr);
}

int TFormCurrentPriceValPair::tagOf(const QObject* object)
{
    return object->property(TagProperty).toInt();
}

void TFormCurrentPriceValPair::setCurrentPriceButton(QPushButton* button)
{
    m_button = button;
    if (m_button)
        connect(m_button, &QPushButton::clicked, this, [this] { FormCurrentPriceValPairShowCorner(); });
}

void TFormCurrentPriceValPair::setKeepClear(QWidget* part, QWidget* room)
{
    m_keepClear = part;
    m_room = room;
}

void TFormCurrentPriceValPair::keepRoom(const QRect& board)
{
    if (!m_room)
        return;
    // Docked on the main window's status lines, the board takes the room above them; anywhere else it takes none.
    int height = 0;
    if (m_keepClear && m_keepClear->isVisible() && isVisible()) {
        const QWidget* window = m_keepClear->window();
        const QRect main = window->geometry().marginsAdded(ui::windowFrameMargins(*window));
        const int clearTop = m_keepClear->mapToGlobal(QPoint(0, 0)).y();
        if (board.intersects(main) && std::abs(board.bottom() - (clearTop - 1)) <= DockSlack)
            height = std::max(0, clearTop - board.top());
    }
    if (m_room->height() != height)
        m_room->setFixedHeight(height);
}

QSize TFormCurrentPriceValPair::outerSize() const
{
    return geometry().marginsAdded(ui::windowFrameMargins(*this)).size();
}

void TFormCurrentPriceValPair::moveToCorner()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frames as the window manager drew them: the widgets' own copies may still be frameless.
    const QMargins margins = ui::windowFrameMargins(*this);
    const QRect frame = geometry().marginsAdded(margins);
    const QSize outer = frame.size();
    QRect board(QPoint(area.left() + area.width() - outer.width(), area.top() + area.height() - outer.height()), outer);
    // Over the main window, the corner would hide its status lines: the board then docks just above them, in the room
    // the main window leaves there (its tabs end above the board).
    if (m_keepClear && m_keepClear->isVisible()) {
        const QWidget* window = m_keepClear->window();
        const QRect main = window->geometry().marginsAdded(ui::windowFrameMargins(*window));
        const QRect clear(QPoint(main.left(), m_keepClear->mapToGlobal(QPoint(0, 0)).y()), main.bottomRight());
        if (board.intersects(clear))
            board.moveBottom(std::max(clear.top() - 1, area.top() + outer.height() - 1));
    }
    keepRoom(board);
    m_dockedFrame = outer;
    // By the distance, which holds whichever frame the widget believes in.
    move(pos() + (board.topLeft() - frame.topLeft()));
    OldLeft = x();
    OldTop = y();
    ChangePosition = true;
}

void TFormCurrentPriceValPair::FormCurrentPriceValPairShowCorner()
{
    // Shown first: the window system places a new window itself, and the corner must win.
    show();
    moveToCorner();
    raise();
}

void TFormCurrentPriceValPair::showBoard()
{
    // The cells written since the last turn alone, unless the rows were built anew (or this is the first show).
    PriceBoard::Snapshot board = priceBoard().takeChanges(m_revision == UINT64_MAX);
    if (board.layoutRevision != m_layoutRevision) {
        m_layoutRevision = board.layoutRevision;
        rebuild(board.pairs, board.layout);
        if (!board.whole)
            board = priceBoard().takeChanges(true);
    }
    if (board.revision == m_revision)
        return;
    m_revision = board.revision;
    if (board.whole) {
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
            const auto cell = board.cells.constFind(it.key());
            if (cell != board.cells.cend())
                showCell(it.value(), *cell, m_namePairs.contains(it.value()));
        }
        return;
    }
    for (auto it = board.cells.cbegin(); it != board.cells.cend(); ++it) {
        const auto label = m_cells.constFind(it.key());
        if (label != m_cells.cend())
            showCell(*label, it.value(), m_namePairs.contains(*label));
    }
}

void TFormCurrentPriceValPair::rebuild(const QStringList& pairs, const pricelayout::Layout& layout)
{
    ++m_rebuilds;
    for (QWidget* widget : m_rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (tagOf(widget) == RowTag) {
            m_cells.remove(widget->objectName());
            m_namePairs.remove(widget);
            delete widget;
        }
    }
    const bool icons = CoinIcons::instance().balanceIconShown();
    // The columns stand 100 px apart where their headers allow it; a wider header ("Активация short" beside
    // "Short → Long") spreads every shown column, so that no two headers run into each other.
    constexpr int DesignStep = 100;
    constexpr int HeaderGap = 8;
    int step = DesignStep;
    for (std::size_t k = 0; k < headers.size(); ++k)
        if (layout.columns[k].shown)
            step = std::max(step, headers[k]->fontMetrics().horizontalAdvance(headers[k]->text()) + HeaderGap);
    const int spread = step - DesignStep;
    // How far a column moves: its place among the shown columns times the spread.
    const auto shiftOf = [&](const pricelayout::Column& column) {
        return (column.left - FirstColumnLeft) / DesignStep * spread;
    };
    int shownColumns = 0;
    for (const pricelayout::Column& column : layout.columns)
        shownColumns += column.shown ? 1 : 0;
    const auto make = [&](const QString& name, int top, bool shown) {
        auto* label = new QLabel(m_rows);
        label->setObjectName(name);
        label->setProperty(TagProperty, RowTag);
        label->setFont(cellFont());
        label->move(0, top);
        label->setVisible(shown);
        return label;
    };
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const QString& pair = pairs[i];
        const int top = i < layout.rowTops.size() ? layout.rowTops[i] : pricelayout::rowTop(static_cast<int>(i));
        const bool rowShown = top >= 0;
        const QString row = PriceBoard::rowName(pair);

        QLabel* name = make(row, top, rowShown);
        name->setGeometry(NameLeft, top, 113 - NameLeft - 2, CellHeight);
        name->setCursor(Qt::PointingHandCursor);
        name->setAttribute(Qt::WA_Hover);
        name->installEventFilter(this);
        m_cells.insert(row, name);
        m_namePairs.insert(name, pair);

        if (icons) {
            QLabel* icon = make(QStringLiteral("img") + row.mid(3), top, rowShown);
            icon->setGeometry(IconLeft, top, IconSize, IconSize);
            icon->setAlignment(Qt::AlignCenter);
            const QPixmap picture(balanceview::iconFile(pair.section(u'/', 0, 0)));
            if (!picture.isNull())
                icon->setPixmap(picture.scaled(IconSize, IconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        for (std::size_t k = 0; k < PriceBoard::CellSuffixes.size(); ++k) {
            const pricelayout::Column& column = layout.columns[k];
            QLabel* cell = make(row + PriceBoard::CellSuffixes[k].toString(), top, rowShown && column.shown);
            cell->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            cell->setGeometry(column.cellLeft + shiftOf(column), top, pricelayout::CellWidths[k], CellHeight);
            m_cells.insert(cell->objectName(), cell);
        }
    }
    for (std::size_t k = 0; k < headers.size(); ++k) {
        const pricelayout::Column& column = layout.columns[k];
        headers[k]->setVisible(column.shown);
        if (column.shown)
            headers[k]->move(column.left + shiftOf(column), HeaderTop);
    }
    if (!layout.caption.isEmpty())
        setWindowTitle(layout.caption);
    const int width = layout.windowWidth ? *layout.windowWidth + shownColumns * spread : this->width();
    const int clientHeight = layout.clientHeight.value_or(height());
    const int scrollWidth =
        layout.scrollBoxWidth ? *layout.scrollBoxWidth + shownColumns * spread : ScrollBoxViewPrice->width();
    const int scrollHeight = layout.scrollBoxHeight.value_or(ScrollBoxViewPrice->height());
    setFixedSize(width, clientHeight);
    ScrollBoxViewPrice->setGeometry(0, ScrollBoxTop, scrollWidth, scrollHeight);
    int contentHeight = 0;
    for (const int top : layout.rowTops)
        contentHeight = std::max(contentHeight, top + CellHeight + 3);
    m_rows->resize(scrollWidth - ScrollBoxViewPrice->verticalScrollBar()->sizeHint().width(),
                   std::max(contentHeight, scrollHeight));
    // Every cell shows its caption at once, whatever the revision.
    m_revision = UINT64_MAX;
    if (ChangePosition && isVisible())
        moveToCorner();
}

bool TFormCurrentPriceValPair::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == ScrollBoxViewPrice->viewport() || watched == headers[0]) {
        if (type == QEvent::MouseMove || type == QEvent::Enter)
            ScrollBoxViewPrice->setFocus();
        if (type == QEvent::Wheel && watched == ScrollBoxViewPrice->viewport()) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            QScrollBar* bar = ScrollBoxViewPrice->verticalScrollBar();
            bar->setValue(bar->value() + (wheel->angleDelta().y() < 0 ? WheelStep : -WheelStep));
            return true;
        }
        return false;
    }
    if (watched == lblVisibleFreeazValPair) {
        QFont font = lblVisibleFreeazValPair->font();
        if (type == QEvent::Enter || type == QEvent::Leave) {
            font.setUnderline(type == QEvent::Enter);
            lblVisibleFreeazValPair->setFont(font);
        } else if (type == QEvent::MouseButtonRelease) {
            lblVisibleFreeazValPairClick();
            return true;
        }
        return false;
    }
    const auto pair = m_namePairs.constFind(watched);
    if (pair == m_namePairs.cend())
        return QWidget::eventFilter(watched, event);
    const QString row = PriceBoard::rowName(*pair);
    if (type == QEvent::Enter) {
        priceBoard().setHovered(row, true);
    } else if (type == QEvent::Leave) {
        priceBoard().setHovered(row, false);
    } else if (type == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QString pairText = *pair; // the handler may rebuild the rows
        FormGenerateCurrentTradePriceMouseDown(pairText, mouse->button() == Qt::LeftButton);
        return true;
    }
    return false;
}

void TFormCurrentPriceValPair::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // The window manager's frame, drawn after the show, makes the docked board larger and moves it: it docks again.
    if (ChangePosition && isVisible() && outerSize() != m_dockedFrame) {
        moveToCorner();
        return;
    }
    ChangePosition = x() == OldLeft && y() == OldTop;
    // Moved away by the user, the board leaves the main window's tabs their room again.
    keepRoom(geometry().marginsAdded(ui::windowFrameMargins(*this)));
}

void TFormCurrentPriceValPair::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (ChangePosition && isVisible() && outerSize() != m_dockedFrame)
        moveToCorner();
}

void TFormCurrentPriceValPair::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_button)
        m_button->hide();
}

void TFormCurrentPriceValPair::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    keepRoom({});
    if (m_button)
        m_button->show();
}
