#include "WindowFit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <vector>

#include "ui/WindowFit.h"

namespace uitest {

namespace {

QString describe(const QWidget* widget)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                  : widget->objectName();
    if (!text.isEmpty())
        name += QStringLiteral(" \"") + text.simplified().left(60) + QStringLiteral("\"");
    return name;
}

bool insideScrolledContent(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* p = widget->parentWidget(); p && p != window; p = p->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
            return true;
    return false;
}

// The part of `rect` (the widget's coordinates) that its ancestors up to the window let show. What lies inside a
// scroll area's content is meant to scroll out of sight: the clipping stops at the viewport.
QRect shownPart(const QWidget* widget, QRect rect, const QWidget* window)
{
    QRect r(widget->mapTo(window, rect.topLeft()), rect.size());
    for (const QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget()); area && area->viewport() == p)
            break;
        r &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
        if (p == window)
            break;
    }
    return QRect(widget->mapFrom(window, r.topLeft()), r.size());
}

// Where a caption of size `need` stands in the widget, as its alignment puts it.
QRect textPlace(const QWidget* widget, QSize need, Qt::Alignment alignment, QRect area)
{
    return QStyle::alignedRect(widget->layoutDirection(), alignment, need, area);
}

struct Seen
{
    const QWidget* widget;
    QRect place; // in the window's coordinates
};

class Checker
{
public:
    explicit Checker(QWidget& window) : m_window(window) {}

    void checkNow()
    {
        std::vector<Seen> seen;
        for (QWidget* w : m_window.findChildren<QWidget*>()) {
            if (!w->isVisible() || w->isWindow() || skipped(w))
                continue;
            if (auto* label = qobject_cast<QLabel*>(w))
                checkLabel(label, seen);
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                checkButton(button, seen);
            else if (isInput(w))
                checkInput(w, seen);
            else if (auto* tabs = qobject_cast<QTabBar*>(w))
                checkTabs(tabs);
            else if (auto* header = qobject_cast<QHeaderView*>(w))
                checkHeader(header);
            else if (auto* box = qobject_cast<QGroupBox*>(w))
                checkGroupTitle(box, seen);
        }
        checkOverlaps(seen);
        checkScreen();
    }

    QStringList findings() const { return m_findings; }

private:
    bool skipped(const QWidget* w) const
    {
        // The inner parts of compound controls (a spin box's edit, a tab bar's scroll buttons, a grid's corner).
        const QWidget* parent = w->parentWidget();
        if (qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QComboBox*>(parent) ||
            qobject_cast<const QTabBar*>(parent))
            return true;
        if (qobject_cast<const QToolButton*>(w) && qobject_cast<const QAbstractScrollArea*>(parent))
            return true;
        // The cells' own widgets of a grid.
        for (const QWidget* p = parent; p && p != &m_window; p = p->parentWidget())
            if (qobject_cast<const QAbstractItemView*>(p) && !qobject_cast<const QHeaderView*>(w))
                return true;
        return false;
    }

    static bool isInput(const QWidget* w)
    {
        return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
               qobject_cast<const QComboBox*>(w);
    }

    void add(const QString& finding)
    {
        if (!m_findings.contains(finding))
            m_findings << finding;
    }

    // A caption needs `place` (the widget's coordinates, as its alignment puts it): the widget must hold it and its
    // ancestors leave it whole.
    void checkCaption(const QWidget* w, QRect place, std::vector<Seen>& seen)
    {
        const QRect inside = place & w->rect();
        const QRect shown = inside.isEmpty() ? QRect() : shownPart(w, inside, &m_window);
        if (inside != place || shown != place)
            add(QStringLiteral("%1: caption %2x%3 shows %4x%5")
                    .arg(describe(w))
                    .arg(place.width())
                    .arg(place.height())
                    .arg(shown.width())
                    .arg(shown.height()));
        if (!shown.isEmpty())
            seen.push_back({w, QRect(w->mapTo(&m_window, shown.topLeft()), shown.size())});
    }

    void checkLabel(QLabel* label, std::vector<Seen>& seen)
    {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            return;
        const int m = label->margin();
        const QRect area = label->contentsRect().adjusted(m, m, -m, -m);
        const QSize frame = label->size() - area.size();
        QSize need = label->minimumSizeHint() - frame;
        if (label->wordWrap())
            need = QSize(std::min(need.width(), area.width()), label->heightForWidth(label->width()) - frame.height());
        checkCaption(label, textPlace(label, need, label->alignment(), area), seen);
    }

    void checkButton(QAbstractButton* button, std::vector<Seen>& seen)
    {
        if (button->text().isEmpty())
            return;
        const QSize text = QFontMetrics(button->font()).size(Qt::TextShowMnemonic, button->text());
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
            const QSize need(button->sizeHint().width(), text.height());
            checkCaption(button, textPlace(button, need, Qt::AlignLeft | Qt::AlignVCenter, button->rect()), seen);
            return;
        }
        const int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        // Qt's own size for the button holds its caption whole.
        const QSize need(std::min(text.width() + iconWidth + 6, button->sizeHint().width()), text.height() + 2);
        checkCaption(button, textPlace(button, need, Qt::AlignCenter, button->rect()), seen);
    }

    // A group box's title where the style draws it (after the frame's indent, in the box's font): whole inside the
    // box and its ancestors.
    void checkGroupTitle(QGroupBox* box, std::vector<Seen>& seen)
    {
        if (!box->title().isEmpty())
            checkCaption(box, ui::groupBoxTitleRect(*box), seen);
    }

    void checkInput(QWidget* input, std::vector<Seen>& seen)
    {
        const QSize need = input->minimumSizeHint();
        if (input->width() < need.width() || input->height() < need.height())
            add(QStringLiteral("%1: input %2x%3 below its minimum %4x%5").arg(describe(input)).arg(input->width())
                    .arg(input->height()).arg(need.width()).arg(need.height()));
        if (shownPart(input, input->rect(), &m_window) != input->rect())
            add(QStringLiteral("%1: input cut by its container").arg(describe(input)));
        seen.push_back({input, QRect(input->mapTo(&m_window, QPoint(0, 0)), input->size())});
    }

    void checkTabs(QTabBar* bar)
    {
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            const QRect tab = bar->tabRect(i);
            // The caption and a little room beside it (the style's own padding comes on top where it fits).
            const QSize need = bar->fontMetrics().size(Qt::TextShowMnemonic, bar->tabText(i)) + QSize(8, 0);
            if (tab.width() < need.width() || !bar->rect().contains(tab) ||
                shownPart(bar, tab, &m_window) != tab)
                add(QStringLiteral("%1: tab \"%2\" shows %3 of %4 px")
                        .arg(describe(bar->parentWidget()), bar->tabText(i))
                        .arg((tab & bar->rect()).width())
                        .arg(need.width()));
        }
    }

    void checkHeader(QHeaderView* header)
    {
        if (header->orientation() != Qt::Horizontal || !header->model())
            return;
        const bool wraps = (header->defaultAlignment().toInt() & Qt::TextWordWrap) != 0;
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section))
                continue;
            const QString title = header->model()->headerData(section, Qt::Horizontal).toString();
            if (title.isEmpty())
                continue;
            const auto sizeOf = [&](const QString& text) {
                QStyleOptionHeader option;
                option.initFrom(header);
                option.section = section;
                option.text = text;
                option.fontMetrics = header->fontMetrics();
                return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
            };
            int need = 0;
            if (wraps) {
                for (const QString& word : title.split(u' ', Qt::SkipEmptyParts))
                    need = std::max(need, sizeOf(word).width());
                const int margin = sizeOf(QString()).width();
                const QRect lines = header->fontMetrics().boundingRect(
                    QRect(0, 0, std::max(1, header->sectionSize(section) - margin), 10000), Qt::TextWordWrap, title);
                if (lines.height() > header->height())
                    add(QStringLiteral("%1: column title \"%2\" needs %3 px high, header %4")
                            .arg(describe(header->parentWidget()), title)
                            .arg(lines.height())
                            .arg(header->height()));
            } else {
                need = sizeOf(title).width();
            }
            if (header->sectionSize(section) < need)
                add(QStringLiteral("%1: column \"%2\" %3 px, its title %4")
                        .arg(describe(header->parentWidget()), title)
                        .arg(header->sectionSize(section))
                        .arg(need));
        }
    }

    void checkOverlaps(const std::vector<Seen>& seen)
    {
        for (std::size_t a = 0; a < seen.size(); ++a)
            for (std::size_t b = a + 1; b < seen.size(); ++b) {
                const Seen& one = seen[a];
                const Seen& two = seen[b];
                if (one.widget->isAncestorOf(two.widget) || two.widget->isAncestorOf(one.widget))
                    continue;
                if (insideScrolledContent(one.widget, &m_window) != insideScrolledContent(two.widget, &m_window))
                    continue;
                if (one.place.intersects(two.place))
                    add(QStringLiteral("%1 and %2 overlap").arg(describe(one.widget), describe(two.widget)));
            }
    }

    void checkScreen()
    {
        const QScreen* screen = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
        const QRect area = screen->availableGeometry();
        if (!area.contains(m_window.frameGeometry()))
            add(QStringLiteral("window at %1,%2 %3x%4 beyond the screen's available %5x%6")
                    .arg(m_window.frameGeometry().x())
                    .arg(m_window.frameGeometry().y())
                    .arg(m_window.frameGeometry().width())
                    .arg(m_window.frameGeometry().height())
                    .arg(area.width())
                    .arg(area.height()));
    }

    QWidget& m_window;
    QStringList m_findings;
};

// The tab widgets from the outside in, so that a page is current before the tabs inside it are turned.
std::vector<QTabWidget*> tabWidgets(QWidget& window)
{
    std::vector<QTabWidget*> all;
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>())
        all.push_back(tabs);
    const auto depth = [](const QWidget* w) {
        int d = 0;
        for (; w; w = w->parentWidget())
            ++d;
        return d;
    };
    std::stable_sort(all.begin(), all.end(), [&](QTabWidget* a, QTabWidget* b) { return depth(a) < depth(b); });
    return all;
}

// Visible once the tab pages around it are current.
bool shownWithItsPages(const QWidget* widget, const QWidget& window)
{
    for (const QWidget* w = widget; w && w != &window; w = w->parentWidget()) {
        const bool page = qobject_cast<const QStackedWidget*>(w->parentWidget()) &&
                          qobject_cast<const QTabWidget*>(w->parentWidget()->parentWidget());
        if (w->isHidden() && !page)
            return false;
    }
    return true;
}

// Makes the pages holding `widget` current in every tab widget around it.
void bringForward(QWidget* widget, QWidget& window)
{
    std::vector<std::pair<QTabWidget*, QWidget*>> path;
    for (QWidget* w = widget; w && w != &window; w = w->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget()))
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                path.emplace_back(tabs, w);
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        it->first->setCurrentWidget(it->second);
}

} // namespace

QStringList windowFitFindings(QWidget& window)
{
    Checker checker(window);
    QCoreApplication::processEvents();
    checker.checkNow();
    for (QTabWidget* tabs : tabWidgets(window)) {
        if (!shownWithItsPages(tabs, window))
            continue;
        const int was = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i) || i == was)
                continue;
            bringForward(tabs, window);
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            checker.checkNow();
        }
        tabs->setCurrentIndex(was);
        QCoreApplication::processEvents();
    }
    return checker.findings();
}

} // namespace uitest
