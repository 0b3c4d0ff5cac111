/*
 * Keeps an edit's text within a character family by judging the text that a key press or a paste
 * would leave, not the key alone. The event filter works out that text from the caret and the
 * selection and swallows the event when the family's pattern does not match it. A validator with
 * the same pattern guards the edit as well, so both must be built from familyPattern.
 */
#include "ui/settings/KeyFilters.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace settingskit {

namespace {

QRegularExpression familyPattern(KeyFamily family)
{
    switch (family) {
    case KeyFamily::Digits:
        return QRegularExpression(QStringLiteral("[0-9]*"));
    case KeyFamily::Decimal:
        // Both digit runs may be empty, so "12,", ",5" and a lone "," match while a number is
        // being typed; "1,2.3" does not.
        return QRegularExpression(QStringLiteral("[0-9]*([,.][0-9]*)?"));
    case KeyFamily::Latin:
        break;
    }
    return QRegularExpression(QStringLiteral("[A-Za-z]*"));
}

// The edit's text with `inserted` in place of its selection or at its caret.
QString textAfterInsert(const QLineEdit& edit, const QString& inserted)
{
    QString text = edit.text();
    if (edit.hasSelectedText())
        text.replace(edit.selectionStart(), edit.selectedText().size(), inserted);
    else
        text.insert(edit.cursorPosition(), inserted);
    if (edit.maxLength() > 0 && text.size() > edit.maxLength())
        text.truncate(edit.maxLength()); // the edit cuts it the same way
    return text;
}

class KeyFilter final : public QObject
{
public:
    KeyFilter(QLineEdit* edit, KeyFamily family, ControlKeys controlKeys)
        : QObject(edit), m_family(family), m_controlKeys(controlKeys)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* edit = static_cast<const QLineEdit*>(watched);
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool control = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        // Tested before the other Ctrl keys: with ControlKeys::Pass a paste would otherwise go
        // through unchecked.
        if (key->matches(QKeySequence::Paste)) {
            if (m_controlKeys == ControlKeys::Swallow)
                return true;
            const QClipboard* clipboard = QGuiApplication::clipboard();
            return !admits(m_family, textAfterInsert(*edit, clipboard ? clipboard->text() : QString()));
        }
        if (control)
            return m_controlKeys == ControlKeys::Swallow;
        const QString text = key->text();
        if (text.isEmpty() || key->key() == Qt::Key_Backspace || !text.front().isPrint())
            return false; // navigation, Delete, Backspace, Enter, Esc, Tab
        return !admits(m_family, textAfterInsert(*edit, text));
    }

private:
    KeyFamily m_family;
    ControlKeys m_controlKeys;
};

} // namespace

bool admits(KeyFamily family, QStringView text)
{
    // Without anchors the pattern would find an empty match inside "12a" and admit it.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(familyPattern(family).pattern()));
    return pattern.match(text.toString()).hasMatch();
}

void installKeyFilter(QLineEdit* edit, KeyFamily family, ControlKeys controlKeys, int maxLength)
{
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    // The edit owns the filter, which is deleted with it.
    edit->installEventFilter(new KeyFilter(edit, family, controlKeys));
    // Pasting from the context menu and dropping text do not pass the key filter.
    edit->setValidator(new QRegularExpressionValidator(familyPattern(family), edit));
}

} // namespace settingskit
