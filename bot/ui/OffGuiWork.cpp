#include "ui/OffGuiWork.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>

#include <vector>

namespace uiwork {

namespace {

// GUI thread only.
int g_working = 0;
std::vector<std::function<void()>> g_afterWork;

void runQueued()
{
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (g_working > 0)
            return; // a new work began meanwhile; its end runs them
        std::vector<std::function<void()>> queued;
        queued.swap(g_afterWork);
        for (const std::function<void()>& then : queued)
            then();
    });
}

// Eats what would close a busy dialog: Esc (QDialog rejects on it without a close event) and the close request.
class CloseKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                event->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

Working::Working()
{
    ++g_working;
}

Working::~Working()
{
    if (--g_working == 0 && !g_afterWork.empty())
        runQueued();
}

bool workRunning()
{
    return g_working > 0;
}

void afterWork(std::function<void()> then)
{
    g_afterWork.push_back(std::move(then));
    if (g_working == 0)
        runQueued();
}

Busy::Busy(QWidget* window)
{
    if (!window)
        return;
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && child->isEnabled()) {
            child->setEnabled(false);
            m_disabled.append(child);
        }
    // The menu items and shortcuts reach the commands without the greyed controls.
    for (QAction* action : window->findChildren<QAction*>())
        if (action->isEnabled()) {
            action->setEnabled(false);
            m_actions.append(action);
        }
    for (QShortcut* shortcut : window->findChildren<QShortcut*>())
        if (shortcut->isEnabled()) {
            shortcut->setEnabled(false);
            m_shortcuts.append(shortcut);
        }
    if (qobject_cast<QDialog*>(window)) {
        auto* keeper = new CloseKeeper(window);
        window->installEventFilter(keeper);
        m_keeper = keeper;
    }
}

Busy::~Busy()
{
    delete m_keeper.data();
    for (const QPointer<QShortcut>& shortcut : m_shortcuts)
        if (shortcut)
            shortcut->setEnabled(true);
    for (const QPointer<QAction>& action : m_actions)
        if (action)
            action->setEnabled(true);
    for (const QPointer<QWidget>& child : m_disabled)
        if (child)
            child->setEnabled(true);
}

} // namespace uiwork
