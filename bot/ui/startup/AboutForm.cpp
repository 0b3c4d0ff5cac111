/*
 * Shows the version, the exchange names and two contact entries, one copied on a click and the
 * other opened as a web page. Each show event runs FormShow, which rereads the texts and both
 * settings, so a changed address takes effect at the next show. Whether a label can be clicked is
 * held in its dynamic "link" property: FormShow sets it through setLinkLook, and eventFilter
 * checks it before it underlines the label or passes a click to lblPostClick or lblVKClick. Until
 * the first show both labels are plain text.
 */
#include "ui/startup/AboutForm.h"

#include <QClipboard>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "core/Core.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UrlOpener.h"
#include "services/views/UiBridge.h"

namespace {

QLabel* namedLabel(QWidget* parent, const char* name, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A label is a link only while it has an address behind it: hand cursor and hover underline then.
void setLinkLook(QLabel* label, bool link)
{
    label->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    label->setProperty("link", link);
    // An underline left by hovering has to go here: once the property is false, eventFilter
    // ignores the Leave event that would have removed it.
    if (!link) {
        QFont font = label->font();
        font.setUnderline(false);
        label->setFont(font);
    }
}

} // namespace

TFormAbout::TFormAbout(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TFormAbout"));
    setWindowTitle(QStringLiteral("Связь с разработчиком"));
    lblVersion = namedLabel(this, "lblVersion");
    lblConnectBirza = namedLabel(this, "lblConnectBirza");
    lblConnectBirza->setWordWrap(true);
    GroupBoxContact = new QGroupBox(QStringLiteral(" Связь с разработчиком "), this);
    GroupBoxContact->setObjectName(QStringLiteral("GroupBoxContact"));
    lblPost = namedLabel(GroupBoxContact, "lblPost");
    lblPost->setToolTip(QStringLiteral("скопировать в буфер"));
    lblVK = namedLabel(GroupBoxContact, "lblVK", QStringLiteral("клац..."));
    for (QLabel* link : {lblPost, lblVK}) {
        link->installEventFilter(this);
        setLinkLook(link, false);
    }
    auto* contact = new QFormLayout(GroupBoxContact);
    contact->addRow(QStringLiteral("Почта"), lblPost);
    contact->addRow(QStringLiteral("ВК"), lblVK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblVersion);
    layout->addWidget(lblConnectBirza);
    layout->addWidget(GroupBoxContact);
    resize(360, 180);
}

void TFormAbout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TFormAbout::FormShow()
{
    lblVersion->setText(QStringLiteral("Korvex v.") + QString::fromStdString(core::GetCurrentBotVersion()));
    lblConnectBirza->setText(QStringLiteral("бот для бирж ") + ConnectedBirzaText.get());
    // Trimming makes a setting of nothing but blanks count as empty, so it gives no link.
    lblPost->setText(GetConfValue(conf::section::core, conf::key::SupportAddress, u"").trimmed());
    m_community = GetConfValue(conf::section::core, conf::key::CommunityPage, u"").trimmed();
    setLinkLook(lblPost, !lblPost->text().isEmpty());
    setLinkLook(lblVK, !m_community.isEmpty());
}

// Copies the address as the label shows it, already trimmed by FormShow, and reports the outcome
// in a message box. An empty label ends the call without a message.
void TFormAbout::lblPostClick()
{
    const QString address = lblPost->text();
    if (address.isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard) {
        clipboard->clear();
        clipboard->setText(address);
    }
    // Success is judged by reading the clipboard back: setText returns nothing, so a copy that did
    // not take shows up as a different text. A missing clipboard leads to the same error box.
    if (clipboard && clipboard->text() == address) {
        uiBridge().messageBox(QStringLiteral("почтовый адрес скопирован в буфер обмена"),
                              QStringLiteral("почтовый адрес скопирован"), UiBridge::Icon::Information);
        return;
    }
    uiBridge().messageBox(QStringLiteral("Ошибка доступа к буферу обмена, попробуйте еще раз"),
                          QStringLiteral("Ошибка"), UiBridge::Icon::Error);
}

void TFormAbout::lblVKClick()
{
    if (!m_community.isEmpty())
        openWebAddress(m_community);
}

void TFormAbout::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* event)
{
    // The cast gives null for a watched object that is not a label; null matches neither field, so
    // its property is not asked for.
    auto* label = qobject_cast<QLabel*>(watched);
    if ((label == lblPost || label == lblVK) && label->property("link").toBool()) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            QFont font = label->font();
            font.setUnderline(event->type() == QEvent::Enter);
            label->setFont(font);
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (label == lblPost)
                lblPostClick();
            else
                lblVKClick();
            // The handled click stops here, while hover events go on to the base class and still
            // reach the label.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
