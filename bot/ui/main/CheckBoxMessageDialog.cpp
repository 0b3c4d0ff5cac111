#include "ui/main/CheckBoxMessageDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {

constexpr UiBridge::Answer ButtonAnswers[3] = {UiBridge::Answer::Yes, UiBridge::Answer::No, UiBridge::Answer::Abort};
const char* const ButtonNames[3] = {"Yes", "No", "Abort"};
const char* const StandardTexts[3] = {"Yes", "No", "Abort"};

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

CheckBoxMessageDialog::CheckBoxMessageDialog(const QString& text, const QString& caption, QMessageBox::Icon icon,
                                             const QStringList& buttonCaptions, const QString& checkCaption,
                                             QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CheckBoxMessageDialog"));
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(Width, Height);

    // Icon and text at the top, the buttons under them, the check box at top 100 over the dialog's whole width.
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(standardPixmap(icon, style()));
    iconLabel->setGeometry(12, 12, 32, 32);
    auto* textLabel = new QLabel(text, this);
    textLabel->setObjectName(QStringLiteral("Message"));
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);
    textLabel->setGeometry(56, 12, Width - 68, 32);

    auto* buttonRow = new QWidget(this);
    auto* layout = new QHBoxLayout(buttonRow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(
            i < buttonCaptions.size() ? buttonCaptions[i] : QString::fromLatin1(StandardTexts[i]), buttonRow);
        button->setObjectName(QString::fromLatin1(ButtonNames[i]));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] {
            m_answer = {ButtonAnswers[i], m_checkBox->isChecked()};
            accept();
        });
        layout->addWidget(button);
        m_buttons[i] = button;
    }
    layout->addStretch();
    buttonRow->setGeometry(8, 56, Width - 16, 32);

    m_checkBox = new QCheckBox(checkCaption, this);
    m_checkBox->setObjectName(QStringLiteral("CheckBox"));
    m_checkBox->setChecked(true);
    m_checkBox->setGeometry(8, 100, Width, 30);
}

QPushButton* CheckBoxMessageDialog::button(UiBridge::Answer answer) const
{
    for (int i = 0; i < 3; ++i)
        if (ButtonAnswers[i] == answer)
            return m_buttons[i];
    return nullptr;
}
