/*
 * Holds the tool's small dialogs: the choice of an exchange for the proxy test, the proxy list
 * editor and two plain waiting windows. The first two refill themselves in FormShow whenever the
 * program shows them, so what they display comes from the current state and not from the last
 * visit. The caller hands data in beforehand, through setProxy for the test and setHarvested for
 * the editor. The test runs in CheckProxyBirza; the editor passes its text through
 * checkProxyListText before writeProxyList stores it. The waiting windows have no logic of their
 * own.
 */
#include "SmallForms.h"

#include <QButtonGroup>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "ProxyCheck.h"
#include "ProxySites.h"
#include "ToolMessages.h"
#include "platform/Cp1251.h"
#include "services/ProgramFolder.h"
#include "services/http/Proxy.h"

namespace velmora {

using toolui::MessageIcon;
using toolui::showMessage;

namespace {

// The test's exchanges; the slot of the fifth exchange stays empty and is left out.
const QStringList TestExchanges{QStringLiteral("EXMO"), QStringLiteral("BINANCE"), QString(), QStringLiteral("YOBIT"),
                                QStringLiteral("HITBTC")};

QString proxyListPath()
{
    return services::programFolder() + QStringLiteral("proxy.list");
}

} // namespace

TFormActiveBirza::TFormActiveBirza(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormActiveBirza"));
    setWindowTitle(QStringLiteral("Активная биржа"));
    m_group = new QWidget(this);
    m_group->setObjectName(QStringLiteral("RGBirza"));
    m_group->setLayout(new QGridLayout);
    m_buttons = new QButtonGroup(this);
    auto* check = new QPushButton(QStringLiteral("Проверить"), this);
    check->setObjectName(QStringLiteral("btnSave"));
    connect(check, &QPushButton::clicked, this, &TFormActiveBirza::btnSaveClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_group);
    layout->addWidget(check);
    // Fills the group at once, so that exchanges() and choose() have buttons to work with before
    // the dialog is first shown.
    FormShow();
}

// The server text appears in the result messages, while the test connects with `proxy`; both must
// describe the same proxy. Call this before the user can start a test.
void TFormActiveBirza::setProxy(const QString& server, const http::ProxySettings& proxy)
{
    m_server = server;
    m_proxy = proxy;
}

void TFormActiveBirza::showEvent(QShowEvent* event)
{
    // A spontaneous event comes from the window system, for example when a minimised window
    // returns. Rebuilding the buttons then would lose the user's choice.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TFormActiveBirza::FormShow()
{
    // buttons() returns a list of its own, so the group can shrink during the loop. Deleting a
    // button also takes it out of the grid. A choice made before this point is gone afterwards, so
    // choose() has to follow the rebuild.
    for (QAbstractButton* button : m_buttons->buttons()) {
        m_buttons->removeButton(button);
        delete button;
    }
    QStringList names;
    for (const QString& name : TestExchanges)
        if (!name.isEmpty())
            names.append(name);
    std::sort(names.begin(), names.end());
    auto* grid = static_cast<QGridLayout*>(m_group->layout());
    // Rounds up, so an odd number of names puts the extra one in the first column. The four names
    // give 2 rows: BINANCE and EXMO on the left, HITBTC and YOBIT on the right.
    const int rows = int((names.size() + 1) / 2);
    for (int i = 0; i < names.size(); ++i) {
        auto* button = new QRadioButton(names.at(i), m_group);
        button->setObjectName(QStringLiteral("RGBirza_") + names.at(i));
        m_buttons->addButton(button);
        grid->addWidget(button, i % rows, i / rows); // two columns, filled downwards
    }
}

QStringList TFormActiveBirza::exchanges() const
{
    QStringList names;
    for (const QAbstractButton* button : m_buttons->buttons())
        names.append(button->text());
    return names;
}

void TFormActiveBirza::choose(const QString& exchange)
{
    // Checking one button clears the others, as the group is exclusive by default. A name without
    // a button changes nothing.
    for (QAbstractButton* button : m_buttons->buttons())
        if (button->text() == exchange)
            button->setChecked(true);
}

void TFormActiveBirza::btnSaveClick()
{
    const QAbstractButton* chosen = m_buttons->checkedButton();
    // Without a chosen exchange there is nothing to test, and the click ends without a message.
    if (!chosen)
        return;
    const QString exchange = chosen->text();
    // The request blocks the window until it is answered or times out, and the wait cursor shows
    // this. Override cursors form a stack, so the one set here needs its restore, which comes
    // before the message box opens.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool fits = CheckProxyBirza(m_proxy, exchange);
    QGuiApplication::restoreOverrideCursor();
    if (fits)
        showMessage(this,
                    QStringLiteral("Прокси сервер ") + m_server + QStringLiteral(" подходит для биржи ") + exchange,
                    QStringLiteral("Результат"), MessageIcon::Information);
    else
        showMessage(this,
                    QStringLiteral("Прокси сервер ") + m_server + QStringLiteral(" не подходит для биржи ") + exchange,
                    QStringLiteral("Результат"), MessageIcon::Error);
}

TFormEdtProxyList::TFormEdtProxyList(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormEdtProxyList"));
    setWindowTitle(QStringLiteral("Редактирование прокси-листа"));
    auto* label = new QLabel(QStringLiteral("Формат добавления в прокси-лист\r\nproxy;port;socks"), this);
    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("ProxyListRE"));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* save = new QPushButton(QStringLiteral("Сохранить и закрыть"), this);
    save->setObjectName(QStringLiteral("btnSave"));
    connect(save, &QPushButton::clicked, this, &TFormEdtProxyList::btnSaveClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_editor);
    layout->addWidget(save);
    resize(360, 400);
}

TFormEdtProxyList::~TFormEdtProxyList() = default;

// Stores the lines without touching the editor; they appear at the next FormShow, provided that no
// proxy.list exists.
void TFormEdtProxyList::setHarvested(const QStringList& lines)
{
    m_harvested = lines;
}

void TFormEdtProxyList::showEvent(QShowEvent* event)
{
    // Loading again on an event of the window system would throw away edits that are not saved
    // yet.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TFormEdtProxyList::FormShow()
{
    m_editor->clear();
    QFile file(proxyListPath());
    if (file.exists()) {
        if (file.open(QIODevice::ReadOnly))
            m_editor->setPlainText(codec::fromCp1251(file.readAll()).remove(u'\r'));
        // An existing file takes precedence over the harvested lines, even when it is empty or
        // cannot be opened; the editor then stays empty.
        return;
    }
    m_editor->setPlainText(m_harvested.join(u'\n'));
}

void TFormEdtProxyList::btnSaveClick()
{
    QStringList lines;
    // The text is checked as a whole before anything is written, so one bad line keeps the file as
    // it was and the dialog open with the user's text.
    if (!checkProxyListText(m_editor->toPlainText(), &lines)) {
        showMessage(this, QStringLiteral("В списке присутсвует некорректный формат прокси"), QStringLiteral("Ошибка"),
                    MessageIcon::Error);
        return;
    }
    if (!writeProxyList(lines)) {
        showMessage(this, QStringLiteral("Не удалось записать прокси-лист"), QStringLiteral("Ошибка"),
                    MessageIcon::Error);
        return;
    }
    // Reached only after the list was written, so an accepted dialog means a stored list.
    accept();
}

TFormPleaseWait::TFormPleaseWait(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormPleaseWait"));
    setWindowTitle(QStringLiteral("Поиск прокси серверов, подождите..."));
    // With CustomizeWindowHint the window gets just the parts named here: a title bar without a
    // close button, so the user is not offered one while the search runs.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName(QStringLiteral("Gauge"));
    // Progress has to be given on this scale of 0 to 200; QProgressBar ignores a value outside its
    // range.
    m_gauge->setRange(0, 200);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_gauge);
    resize(320, 40);
}

SearchProxyWindow::SearchProxyWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SearchProxyWindow"));
    setWindowTitle(QStringLiteral("Поиск proxy"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* label = new QLabel(QStringLiteral("Подождите ..."), this);
    label->setFont(QFont(QStringLiteral("Times New Roman"), 12));
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    // The fixed size keeps the user from resizing the window, which has just this one line of text
    // to show.
    setFixedSize(250, 35);
}

} // namespace velmora
