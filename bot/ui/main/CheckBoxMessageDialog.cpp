#include "ui/main/CheckBoxMessageDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>

#include <algorithm>

namespace {

struct ButtonDef
{
    UiBridge::Answer answer;
    const char* name;
    const char* standardText;
};

constexpr ButtonDef Yes{UiBridge::Answer::Yes, "Yes", "Yes"};
constexpr ButtonDef No{UiBridge::Answer::No, "No", "No"};
constexpr ButtonDef Abort{UiBridge::Answer::Abort, "Abort", "Abort"};
constexpr ButtonDef Ok{UiBridge::Answer::Ok, "OK", "OK"};

QList<ButtonDef> buttonsOf(UiBridge::Buttons buttons)
{
    switch (buttons) {
    case UiBridge::Buttons::Ok:
        return {Ok};
    case UiBridge::Buttons::YesNo:
        return {Yes, No};
    case UiBridge::Buttons::YesNoAbort:
        break;
    }
    return {Yes, No, Abort};
}

QPixmap standardPixmap(QMessageBox::Icon icon, const QStyle* style)
{
    QStyle::StandardPixmap kind = QStyle::SP_MessageBoxInformation;
    switch (icon) {
    case QMessageBox::Warning:
        kind = QStyle::SP_MessageBoxWarning;
        break;
    case QMessageBox::Critical:
        kind = QStyle::SP_MessageBoxCritical;
        break;
    case QMessageBox::Question:
        kind = QStyle::SP_MessageBoxQuestion;
        break;
    case QMessageBox::Information:
        break;
    case QMessageBox::NoIcon:
    default:
        return {};
    }
    return style->standardIcon(kind).pixmap(32, 32);
}

} // namespace

bool defaultsToNo(const QString& text, const QString& caption)
{
    // "удалить", "удалено", "удаление", "удаляются"; not "не удалось".
    static const QRegularExpression deleting(QStringLiteral("удал[иея]"), QRegularExpression::CaseInsensitiveOption);
    return text.contains(deleting) || caption.contains(deleting) ||
           text.contains(QStringLiteral("Ордера будут выставляться на бирже"));
}

CheckBoxMessageDialog::CheckBoxMessageDialog(const QString& text, const QString& caption, QMessageBox::Icon icon,
                                             const QStringList& buttonCaptions, const QString& checkCaption,
                                             const UiBridge::CheckBoxLayout& layout, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CheckBoxMessageDialog"));
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(Width, layout.height);

    // Icon and text at the top, the buttons under them, the check box at the layout's top over the whole width.
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(standardPixmap(icon, style()));
    iconLabel->setGeometry(12, 12, 32, 32);
    auto* textLabel = new QLabel(boxText(text), this);
    textLabel->setObjectName(QStringLiteral("Message"));
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);
    textLabel->setGeometry(56, 12, Width - 68, std::max(32, layout.checkTop - 68));

    m_checkBox = new QCheckBox(checkCaption, this);
    m_checkBox->setObjectName(QStringLiteral("CheckBox"));
    m_checkBox->setChecked(layout.checked);
    m_checkBox->setGeometry(8, layout.checkTop, Width, 30);

    auto* buttonRow = new QWidget(this);
    auto* row = new QHBoxLayout(buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    m_yesNo = layout.buttons == UiBridge::Buttons::YesNo;
    const QList<ButtonDef> defs = buttonsOf(layout.buttons);
    for (qsizetype i = 0; i < defs.size(); ++i) {
        const ButtonDef def = defs[i];
        auto* button = new QPushButton(
            i < buttonCaptions.size() ? buttonCaptions[i] : QString::fromLatin1(def.standardText), buttonRow);
        button->setObjectName(QString::fromLatin1(def.name));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, def] {
            m_answer = {def.answer, m_checkBox->isChecked()};
            accept();
        });
        row->addWidget(button);
        m_buttons.append({def.answer, button});
    }
    row->addStretch();
    buttonRow->setGeometry(8, layout.checkTop - 44, Width - 16, 32);
    if (m_yesNo && defaultsToNo(text, caption))
        if (QPushButton* no = button(UiBridge::Answer::No)) {
            no->setDefault(true);
            no->setFocus();
        }
}

void CheckBoxMessageDialog::reject()
{
    if (m_yesNo && m_answer.answer == UiBridge::Answer::Closed)
        m_answer = {UiBridge::Answer::No, m_checkBox->isChecked()};
    QDialog::reject();
}

QPushButton* CheckBoxMessageDialog::button(UiBridge::Answer answer) const
{
    for (const auto& [a, button] : m_buttons)
        if (a == answer)
            return button;
    return nullptr;
}

QString boxText(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}
