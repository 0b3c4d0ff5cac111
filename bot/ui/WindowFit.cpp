#include "ui/WindowFit.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <vector>

namespace ui {

namespace {

constexpr const char* HeldCaptions = "heldCaptions";

bool isPlainContainer(const QWidget* w)
{
    const QMetaObject* meta = w->metaObject();
    return meta == &QWidget::staticMetaObject || meta == &QFrame::staticMetaObject ||
           meta == &QGroupBox::staticMetaObject;
}

QList<QWidget*> childWidgets(const QWidget* w)
{
    QList<QWidget*> children;
    for (QObject* o : w->children())
        if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow())
            children << static_cast<QWidget*>(o);
    return children;
}

// What a control needs to show its caption or take its input whole, never less than it has.
QSize leafNeed(QWidget* w)
{
    QSize need = w->size();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        const QStringList held = label->property(HeldCaptions).toStringList();
        if ((label->text().isEmpty() && held.isEmpty()) || !label->pixmap().isNull())
            return need;
        if (label->wordWrap()) {
            need = need.expandedTo(QSize(0, label->heightForWidth(label->width())));
            const int frame = label->height() - label->contentsRect().height() + 2 * label->margin();
            const QRect lines(0, 0, std::max(1, label->width() - frame), 10000);
            for (const QString& caption : held)
                need = need.expandedTo(
                    QSize(0, label->fontMetrics().boundingRect(lines, Qt::TextWordWrap, caption).height() + frame));
            return need;
        }
        need = need.expandedTo(label->minimumSizeHint());
        const QSize frame = label->minimumSizeHint() - label->fontMetrics().size(0, label->text());
        for (const QString& caption : held)
            need = need.expandedTo(label->fontMetrics().size(0, caption) + frame);
        return need;
    }
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        const QSize hint = w->sizeHint();
        return need.expandedTo(QSize(hint.width(), w->fontMetrics().height() + 2));
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        if (button->text().isEmpty())
            return need;
        const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return need.expandedTo(QSize(text.width() + icon + 12, text.height() + 6));
    }
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w))
        return need.expandedTo(w->minimumSizeHint());
    return need;
}

QSize fit(QWidget* w);
QSize fitPlaced(QWidget* container, bool keepSize);

QRect titleRect(const QGroupBox& box, const QRect& rect, Qt::Alignment alignment)
{
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.rect = rect;
    option.text = box.title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = alignment;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box.isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (box.isFlat())
        option.features |= QStyleOptionFrame::Flat;
    const QRect label = box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
    // The style's label holds a blank after the title; the title is what must show.
    const int title = box.fontMetrics().size(Qt::TextShowMnemonic, box.title()).width();
    return QRect(label.topLeft(), QSize(std::min(label.width(), title), label.height()));
}

// A group box holds its title with the frame's indent on both sides.
QSize withTitle(const QWidget* w, QSize need)
{
    const auto* box = qobject_cast<const QGroupBox*>(w);
    if (!box || box->title().isEmpty())
        return need;
    const QRect title = titleRect(*box, QRect(0, 0, 10000, box->height()), Qt::AlignLeft);
    return need.expandedTo(QSize(2 * title.left() + title.width(), 0));
}

} // namespace

namespace {

int headerSectionWidth(QHeaderView* header, int section, const QString& text)
{
    QStyleOptionHeader option;
    option.initFrom(header);
    option.section = section;
    option.text = text;
    option.fontMetrics = header->fontMetrics();
    return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
}

bool wrapsTitles(const QHeaderView* header)
{
    return (header->defaultAlignment().toInt() & Qt::TextWordWrap) != 0;
}

// A header whose titles wrap is as high as the lines of its titles at the columns' present widths.
void fitHeaderHeight(QTableView& grid)
{
    QHeaderView* header = grid.horizontalHeader();
    int height = 0;
    for (int section = 0; section < header->count(); ++section) {
        const QString title = header->model()->headerData(section, Qt::Horizontal).toString();
        if (title.isEmpty() || header->isSectionHidden(section))
            continue;
        const int margin = headerSectionWidth(header, section, QString());
        const QRect lines = header->fontMetrics().boundingRect(
            QRect(0, 0, std::max(1, header->sectionSize(section) - margin), 10000), Qt::TextWordWrap, title);
        height = std::max(height, lines.height() + 4);
    }
    if (header->minimumHeight() == header->maximumHeight()) {
        if (height <= header->height())
            return;
        header->setFixedHeight(height);
    } else {
        if (height == header->minimumHeight())
            return;
        header->setMinimumHeight(height);
    }
    QMetaObject::invokeMethod(&grid, "updateGeometries", Qt::QueuedConnection);
}

} // namespace

void fitColumnTitles(QTableView& grid)
{
    QHeaderView* header = grid.horizontalHeader();
    if (!header || !header->model())
        return;
    const bool wraps = wrapsTitles(header);
    int stretchedNeed = 0;
    for (int section = 0; section < header->count(); ++section) {
        const QString title = header->model()->headerData(section, Qt::Horizontal).toString();
        if (title.isEmpty() || header->isSectionHidden(section))
            continue;
        int need = 0;
        if (wraps) {
            for (const QString& word : title.split(u' ', Qt::SkipEmptyParts))
                need = std::max(need, headerSectionWidth(header, section, word));
        } else {
            need = headerSectionWidth(header, section, title);
        }
        // Stretched columns take no width from outside: their least width is the header's minimum.
        if (header->sectionResizeMode(section) == QHeaderView::Stretch)
            stretchedNeed = std::max(stretchedNeed, need);
        else if (header->sectionSize(section) < need)
            header->resizeSection(section, need);
    }
    if (stretchedNeed > header->minimumSectionSize())
        header->setMinimumSectionSize(stretchedNeed);
    if (!wraps)
        return;
    fitHeaderHeight(grid);
    // Stretched columns change their widths with the window's: the lines of their titles follow.
    if (!header->property("followsTitleLines").toBool()) {
        header->setProperty("followsTitleLines", true);
        QObject::connect(header, &QHeaderView::sectionResized, &grid, [grid = &grid] { fitHeaderHeight(*grid); });
    }
}

namespace {

class WholeContentScrollArea final : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        const QWidget* content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        return content->sizeHint().expandedTo(content->minimumSizeHint()) + QSize(frame, frame);
    }
    QSize minimumSizeHint() const override
    {
        // Room for the scroll bars and a little of the content beside them.
        const int bar = verticalScrollBar()->sizeHint().width();
        return QSize(4 * bar, 4 * bar);
    }
};

} // namespace

QScrollArea* scrollingPart(QWidget* content, QWidget* parent)
{
    auto* area = new WholeContentScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    // A page turned inside the content changes its height for its width (wrapped captions): the content is sized to
    // it at once, not some rounds of the event loop later with its controls crushed meanwhile.
    for (QTabWidget* tabs : content->findChildren<QTabWidget*>())
        QObject::connect(tabs, &QTabWidget::currentChanged, area, [area, content] {
            if (QLayout* layout = content->layout()) {
                layout->invalidate();
                layout->activate();
            }
            area->setWidgetResizable(true);
        });
    return area;
}

void holdCaptions(QLabel& label, const QStringList& captions)
{
    label.setProperty(HeldCaptions, captions);
}

QRect groupBoxTitleRect(const QGroupBox& box)
{
    return titleRect(box, box.rect(), box.alignment());
}

namespace {

// Children at fixed places: each grows to its need and pushes what stands right of it on its row, then what
// stands below it; the container holds them all with its former margins.
QSize fitPlaced(QWidget* container, bool keepSize)
{
    const QList<QWidget*> children = childWidgets(container);
    QRect before;
    std::vector<QRect> old;
    for (QWidget* child : children) {
        old.push_back(child->geometry());
        if (!child->isHidden())
            before |= child->geometry();
    }
    for (QWidget* child : children)
        child->resize(fit(child));

    std::vector<int> order(std::size_t(children.size()));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Widths, left to right: what starts right of a grown control on its row moves by its growth.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return old[std::size_t(a)].x() < old[std::size_t(b)].x(); });
    for (int i : order) {
        QWidget* grown = children[i];
        const int dx = grown->width() - old[std::size_t(i)].width();
        if (dx <= 0 || grown->isHidden())
            continue;
        const QRect was(grown->pos(), old[std::size_t(i)].size());
        // Rows as they were placed: a control grown higher does not reach into the row below it yet.
        for (qsizetype j = 0; j < children.size(); ++j) {
            QWidget* other = children[j];
            const QRect placed = old[std::size_t(j)];
            if (other != grown && other->x() >= was.right() - 2 && placed.top() < was.bottom() &&
                placed.bottom() > was.top())
                other->move(other->x() + dx, other->y());
        }
    }
    // Heights, top to bottom: what starts below a grown control moves down by its growth.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return old[std::size_t(a)].y() < old[std::size_t(b)].y(); });
    for (int i : order) {
        QWidget* grown = children[i];
        const int dy = grown->height() - old[std::size_t(i)].height();
        if (dy <= 0 || grown->isHidden())
            continue;
        const int bottom = grown->y() + old[std::size_t(i)].height() - 1;
        for (QWidget* other : children)
            if (other != grown && other->y() >= bottom - 2)
                other->move(other->x(), other->y() + dy);
    }
    QRect after;
    for (QWidget* child : children)
        if (!child->isHidden())
            after |= child->geometry();
    if (after.isNull())
        return keepSize ? container->size() : QSize();
    const int right = std::clamp(container->width() - 1 - before.right(), 2, 12);
    const int bottom = std::clamp(container->height() - 1 - before.bottom(), 2, 12);
    const QSize held(after.right() + 1 + right, after.bottom() + 1 + bottom);
    return keepSize ? container->size().expandedTo(held) : held;
}

// What the tab bar and the frame take of a tab control, from its style: the pages' stack of a control never shown
// keeps its first size, and the difference to it counted the pages' width twice (a group 888 px wide for 446 px).
QSize tabFrame(const QTabWidget& tabs)
{
    QStyleOptionTabWidgetFrame option;
    option.initFrom(&tabs);
    option.lineWidth = tabs.documentMode() ? 0 : tabs.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &tabs);
    const bool rounded = tabs.tabShape() == QTabWidget::Rounded;
    switch (tabs.tabPosition()) {
    case QTabWidget::North:
        option.shape = rounded ? QTabBar::RoundedNorth : QTabBar::TriangularNorth;
        break;
    case QTabWidget::South:
        option.shape = rounded ? QTabBar::RoundedSouth : QTabBar::TriangularSouth;
        break;
    case QTabWidget::West:
        option.shape = rounded ? QTabBar::RoundedWest : QTabBar::TriangularWest;
        break;
    case QTabWidget::East:
        option.shape = rounded ? QTabBar::RoundedEast : QTabBar::TriangularEast;
        break;
    }
    option.tabBarSize = tabs.tabBar()->isVisibleTo(&tabs) ? tabs.tabBar()->sizeHint() : QSize();
    option.rect = tabs.rect();
    const QRect contents = tabs.style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, &tabs);
    return tabs.size() - contents.size();
}

QSize fit(QWidget* w)
{
    if (auto* grid = qobject_cast<QTableView*>(w))
        fitColumnTitles(*grid);
    if (qobject_cast<QAbstractScrollArea*>(w))
        return w->size();
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        QSize pages;
        for (int i = 0; i < tabs->count(); ++i)
            pages = pages.expandedTo(fit(tabs->widget(i)));
        return tabs->size().expandedTo(pages + tabFrame(*tabs)).expandedTo(tabs->minimumSizeHint());
    }
    if (w->layout()) {
        // Under a layout: controls at fixed places inside it make their container's minimum size.
        for (QWidget* child : childWidgets(w)) {
            if (auto* area = qobject_cast<QScrollArea*>(child); area && area->widget())
                child = area->widget();
            if (auto* grid = qobject_cast<QTableView*>(child)) {
                fitColumnTitles(*grid);
            } else if (child->layout()) {
                fit(child);
            } else if (auto* tabs = qobject_cast<QTabWidget*>(child)) {
                for (int i = 0; i < tabs->count(); ++i) {
                    QWidget* page = tabs->widget(i);
                    if (page->layout())
                        fit(page);
                    else if (!childWidgets(page).isEmpty())
                        page->setMinimumSize(fitPlaced(page, false));
                }
            } else if (isPlainContainer(child) && !childWidgets(child).isEmpty()) {
                child->setMinimumSize(withTitle(child, fitPlaced(child, false)));
            }
        }
        return w->size().expandedTo(w->minimumSizeHint());
    }
    if (isPlainContainer(w) && !childWidgets(w).isEmpty())
        return withTitle(w, fitPlaced(w, true));
    return leafNeed(w);
}

} // namespace

// The window manager writes the title in a bold face and cuts a title it has no room for ("Нас…йка").
int titleBarWidth(const QWidget& window)
{
    if (window.windowTitle().isEmpty())
        return 0;
    constexpr int IconAndButtons = 120;
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + IconAndButtons;
}

void fitToFont(QWidget& window)
{
    const QString key = window.font().key();
    if (window.property("fittedToFont").toString() == key)
        return;
    window.setProperty("fittedToFont", key);
    const bool fixed = window.minimumSize() == window.maximumSize();
    const QSize titled(titleBarWidth(window), 0);
    if (window.layout()) {
        fit(&window);
        if (fixed)
            window.setFixedSize(window.size().expandedTo(window.layout()->totalMinimumSize()).expandedTo(titled));
        else
            window.resize(window.size().expandedTo(titled));
        return;
    }
    const QSize need = fitPlaced(&window, true).expandedTo(titled);
    if (fixed)
        window.setFixedSize(need);
    else
        window.resize(need.expandedTo(window.size()));
}

} // namespace ui
