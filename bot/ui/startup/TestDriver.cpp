#include "ui/startup/TestDriver.h"

#include "services/views/WindowCommand.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <exception>

#include <unistd.h>

namespace startup {

namespace {

void answer(const QString& id, bool ok, QString detail)
{
    detail.replace(u'\r', u' ').replace(u'\n', u' ').replace(u'\t', u' ');
    std::fprintf(stderr, "KORVEX-DRIVER\t%s\t%s\t%s\n", id.toUtf8().constData(), ok ? "ok" : "fail",
                 detail.toUtf8().constData());
    std::fflush(stderr);
}

// The visible top-level windows, the active modal one first.
QList<QWidget*> visibleWindows()
{
    QList<QWidget*> windows;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        windows << modal;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !windows.contains(window))
            windows << window;
    return windows;
}

// A visible control of that name, looked for in the active modal window first: what a user can reach.
QWidget* visibleControl(const QString& name)
{
    for (QWidget* window : visibleWindows()) {
        if (window->objectName() == name)
            return window;
        for (QWidget* control : window->findChildren<QWidget*>(name))
            if (control->isVisible())
                return control;
    }
    return nullptr;
}

QString withoutMnemonic(QString caption)
{
    return caption.remove(u'&');
}

QString textOf(QWidget* control)
{
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return withoutMnemonic(button->text());
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentText();
    if (auto* browser = qobject_cast<QTextEdit*>(control))
        return browser->toPlainText();
    return control->isWindow() ? control->windowTitle() : QString();
}

// Where a mouse press lands on the button: a check box's or radio button's mark (the middle of a wide one may lie past
// its caption, where a press does nothing), else the middle.
QPoint hitPoint(QAbstractButton& button)
{
    const bool radio = qobject_cast<QRadioButton*>(&button) != nullptr;
    if (!radio && !qobject_cast<QCheckBox*>(&button))
        return button.rect().center();
    QStyleOptionButton option;
    option.initFrom(&button);
    return button.style()
        ->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, &button)
        .center();
}

// Presses the button as the mouse does: the press and the release reach the program as the user's input (what follows
// the window the user works in sees it); the release's click may open a modal window, so this may return late.
void press(QAbstractButton& button)
{
    const QPoint point = hitPoint(button);
    const QPointF at(point);
    const QPointF global(button.mapToGlobal(point));
    QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &up);
}

// Sets a control as a user would; empty when done, else why not.
QString setControl(QWidget* control, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (edit->isReadOnly() || !edit->isEnabled())
            return QStringLiteral("the edit takes no input");
        edit->setFocus();
        edit->selectAll();
        edit->insert(text); // as typed: textEdited follows
        return {};
    }
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        const int index = combo->findText(text);
        if (index < 0 || !combo->isEnabled())
            return QStringLiteral("no item %1 among %2").arg(text).arg(combo->count());
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
        return {};
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(control)) {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i) && tabs->isTabEnabled(i) && withoutMnemonic(tabs->tabText(i)) == text) {
                tabs->setCurrentIndex(i); // as a click on the tab
                return {};
            }
        return QStringLiteral("no tab %1").arg(text);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control); button && button->isCheckable()) {
        if (!button->isEnabled())
            return QStringLiteral("the button is greyed");
        if (button->isChecked() != (text == u"1"))
            press(*button);
        return {};
    }
    return QStringLiteral("not a control that takes a value");
}

// A user's click gives the button's window the keys before it presses it: the press waits for them, a little at the
// most, so that what it opens opens from that window.
void pressInItsWindow(QAbstractButton* button)
{
    QWidget* window = button->window();
    if (QApplication::activeWindow() == window || QApplication::activeModalWidget()) {
        press(*button);
        return;
    }
    window->raise();
    window->activateWindow();
    auto* poll = new QTimer(window);
    poll->setInterval(20);
    QObject::connect(
        poll, &QTimer::timeout, window,
        [poll, window, pressed = QPointer<QAbstractButton>(button), since = QDateTime::currentMSecsSinceEpoch()] {
            if (QApplication::activeWindow() != window && QDateTime::currentMSecsSinceEpoch() - since < 2000)
                return;
            poll->deleteLater();
            if (pressed && pressed->isEnabled())
                press(*pressed);
        });
    poll->start();
}

void run(const QString& line)
{
    const QString id = line.section(u' ', 0, 0);
    const QString verb = line.section(u' ', 1, 1);
    const QString name = line.section(u' ', 2, 2);
    const QString text = line.section(u' ', 3);
    try {
        if (verb == u"windows") {
            QStringList shown;
            for (QWidget* window : visibleWindows()) {
                QString entry = window->objectName() + u'|' + window->windowTitle();
                if (auto* box = qobject_cast<QMessageBox*>(window))
                    entry += u'|' + box->text();
                shown << entry;
            }
            answer(id, true, shown.join(u';'));
            return;
        }
        if (verb == u"busy") {
            // The driver's lines are read in the event loops a window's command turns, so this asks whether one runs.
            answer(id, true, services::currentWindowCommand() ? QStringLiteral("1") : QStringLiteral("0"));
            return;
        }
        if (verb == u"active") {
            const QWidget* active = QApplication::activeWindow();
            answer(id, true, active ? active->objectName() : QString());
            return;
        }
        if (verb == u"answer") {
            const QString caption = line.section(u' ', 2);
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                answer(id, false, QStringLiteral("no modal window"));
                return;
            }
            for (QAbstractButton* button : modal->findChildren<QAbstractButton*>())
                if (button->isVisible() && withoutMnemonic(button->text()) == caption) {
                    answer(id, true, modal->objectName());
                    press(*button);
                    return;
                }
            answer(id, false, QStringLiteral("no button %1 in %2").arg(caption, modal->objectName()));
            return;
        }
        if (verb == u"trigger") {
            for (QWidget* window : visibleWindows())
                if (auto* action = window->findChild<QAction*>(name); action && action->isEnabled()) {
                    answer(id, true, {});
                    action->trigger();
                    return;
                }
            answer(id, false, QStringLiteral("no command %1 in a visible window").arg(name));
            return;
        }
        QWidget* control = visibleControl(name);
        if (!control) {
            answer(id, false, QStringLiteral("no visible control %1").arg(name));
            return;
        }
        if (verb == u"text") {
            answer(id, true, textOf(control));
        } else if (verb == u"rows") {
            auto* view = qobject_cast<QAbstractItemView*>(control);
            if (!view || !view->model()) {
                answer(id, false, QStringLiteral("not a grid or list"));
                return;
            }
            const QAbstractItemModel& model = *view->model();
            QStringList rows;
            for (int row = 0; row < model.rowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < model.columnCount(); ++column)
                    cells << model.index(row, column).data().toString();
                rows << cells.join(u'|');
            }
            answer(id, true, rows.join(u';'));
        } else if (verb == u"set") {
            const QString why = setControl(control, text);
            answer(id, why.isEmpty(), why);
        } else if (verb == u"click") {
            auto* button = qobject_cast<QAbstractButton*>(control);
            if (!button || !button->isEnabled()) {
                answer(id, false, QStringLiteral("not a button that can be pressed"));
                return;
            }
            answer(id, true, {});
            pressInItsWindow(button);
        } else if (verb == u"enabled") {
            answer(id, true, control->isEnabled() ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (verb == u"owner" && control->isWindow()) {
            const QWidget* owner = control->parentWidget() ? control->parentWidget()->window() : nullptr;
            answer(id, true, owner ? owner->objectName() : QString());
        } else if (verb == u"place") {
            // A window's frame as the window manager drew it; a control's place on the screen.
            const QRect place = control->isWindow() && control->windowHandle()
                                    ? control->windowHandle()->frameGeometry()
                                    : QRect(control->mapToGlobal(QPoint(0, 0)), control->size());
            answer(id, true,
                   QStringLiteral("%1,%2 %3x%4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height()));
        } else if (verb == u"close" && control->isWindow()) {
            answer(id, true, {});
            control->close();
        } else {
            answer(id, false, QStringLiteral("unknown command"));
        }
    } catch (const std::exception& e) {
        answer(id, false, QString::fromUtf8(e.what()));
    }
}

} // namespace

void installTestDriver(WindowRegistry&)
{
    if (qEnvironmentVariable("KORVEX_TEST_DRIVER") != u"1")
        return;
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    auto* pending = new QByteArray;
    QObject::connect(input, &QSocketNotifier::destroyed, [pending] { delete pending; });
    QObject::connect(input, &QSocketNotifier::activated, qApp, [input, pending] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input->setEnabled(false);
            return;
        }
        pending->append(buffer, got);
        qsizetype end;
        while ((end = pending->indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending->left(end)).trimmed();
            pending->remove(0, end + 1);
            // Each command runs from the event loop, so a press that opens a modal window leaves this reader free
            // for the commands that answer it.
            if (!line.isEmpty())
                QTimer::singleShot(0, qApp, [line] { run(line); });
        }
    });
}

} // namespace startup
