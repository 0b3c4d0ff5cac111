/*
 * Lets the user enter, try and save the settings of a SOCKS proxy. The constructor builds the
 * widgets and wires their signals; each show by the program then loads the stored settings into
 * the fields, and saving reads the fields back and leaves through m_exit. Server and port can be
 * typed or taken from a row of the grid, which is filled from web pages on request. m_harvested
 * ties the proxy list together: loading empties it, the create button fills it, and both the list
 * editor and saving receive it. Everything runs in the window's own thread, so the longer actions
 * process events to keep the screen up to date.
 */
#include "HomeForm.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "MonitorStop.h"
#include "ProxySettings.h"
#include "ProxySites.h"
#include "SmallForms.h"
#include "ToolMessages.h"
#include "services/http/Waits.h"

namespace velmora {

using toolui::MessageIcon;
using toolui::showMessage;

namespace {

// Also sets the gauge's steps in fillServerGrid(): 100 for each page, so 200 at the last one.
constexpr int ServerPages = 2;
const QString LinkHint = QStringLiteral("откроется в окне браузера");

// Returns the widget with its own type, so that creating, naming and storing it fit in one
// expression.
template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Starts from the label's current font, so only weight and underline change; the underline is
// there just while the mouse is over the link.
void setLinkLook(QLabel* label, bool hovered)
{
    QFont font = label->font();
    font.setBold(true);
    font.setUnderline(hovered);
    label->setFont(font);
}

// Opens an https page in the user's browser; any other address opens nothing.
void openPage(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && url.scheme() == u"https" && !url.host().isEmpty())
        QDesktopServices::openUrl(url);
}

} // namespace

// The three forms are kept by reference and must outlive this window. m_exit starts as the real
// program exit, until setExit() replaces it.
TFormHome::TFormHome(TFormPleaseWait& pleaseWait, TFormActiveBirza& activeBirza, TFormEdtProxyList& edtProxyList,
                     QWidget* parent)
    : QWidget(parent), m_pleaseWait(pleaseWait), m_activeBirza(activeBirza), m_edtProxyList(edtProxyList),
      m_exit([] { KillMonitorAndExit(); })
{
    setObjectName(QStringLiteral("TFormHome"));
    buildWindow();
}

TFormHome::~TFormHome() = default;

// Must not be given an empty function: btnSaveClick() calls m_exit without testing it, and an
// empty std::function throws when called.
void TFormHome::setExit(std::function<void()> exit)
{
    m_exit = std::move(exit);
}

// Runs once, from the constructor, since the other methods use these widgets without null checks.
// Each widget gets a parent directly or through its layout, and the parent deletes it.
void TFormHome::buildWindow()
{
    auto* proxyGroup = named(new QGroupBox(QStringLiteral(" Proxy Server "), this), "GBProxyServer");
    m_server = named(new QLineEdit(proxyGroup), "edtVelmora");
    m_port = named(new QLineEdit(proxyGroup), "edtProxyPort");
    m_socks4 = named(new QRadioButton(QStringLiteral("Socks4"), proxyGroup), "radiobtnSocks4");
    m_socks5 = named(new QRadioButton(QStringLiteral("Socks5"), proxyGroup), "radiobtnSocks5");
    // Radio buttons with the same parent exclude each other, so one checked here means exactly one
    // is checked from then on.
    m_socks4->setChecked(true);
    m_auth = named(new QCheckBox(QStringLiteral("Авторизация"), proxyGroup), "chkboxAuth");
    m_login = named(new QLineEdit(proxyGroup), "edtAuthLogin");
    m_password = named(new QLineEdit(proxyGroup), "edtAuthPwd");
    m_password->setEchoMode(QLineEdit::Password);
    // A box that starts unticked sends no toggled signal, so the fields are disabled by hand to
    // match it.
    m_login->setEnabled(false);
    m_password->setEnabled(false);
    auto* check = named(new QPushButton(QStringLiteral("Проверить Proxy"), proxyGroup), "btnVelmoraCheck");
    auto* proxyLayout = new QGridLayout(proxyGroup);
    proxyLayout->addWidget(new QLabel(QStringLiteral("Сервер"), proxyGroup), 0, 0);
    proxyLayout->addWidget(m_server, 0, 1);
    proxyLayout->addWidget(new QLabel(QStringLiteral("Порт"), proxyGroup), 1, 0);
    proxyLayout->addWidget(m_port, 1, 1);
    proxyLayout->addWidget(new QLabel(QStringLiteral("тип прокси"), proxyGroup), 2, 0);
    auto* socksRow = new QHBoxLayout;
    socksRow->addWidget(m_socks4);
    socksRow->addWidget(m_socks5);
    proxyLayout->addLayout(socksRow, 2, 1);
    proxyLayout->addWidget(m_auth, 3, 0, 1, 2);
    proxyLayout->addWidget(new QLabel(QStringLiteral("Логин"), proxyGroup), 4, 0);
    proxyLayout->addWidget(m_login, 4, 1);
    proxyLayout->addWidget(new QLabel(QStringLiteral("Пароль"), proxyGroup), 5, 0);
    proxyLayout->addWidget(m_password, 5, 1);
    proxyLayout->addWidget(check, 6, 0, 1, 2);

    m_listGroup = named(new QGroupBox(QStringLiteral(" Прокси-лист "), this), "GBProxy");
    m_useList = named(new QCheckBox(QStringLiteral("Использовать прокси-лист"), m_listGroup), "chkboxProxyList");
    m_addList = named(new QPushButton(QStringLiteral("Создать прокси-лист"), m_listGroup), "btnAddProxyList");
    m_editList = named(new QPushButton(QStringLiteral("Просмотр и редактирование"), m_listGroup), "btnEdtProxyList");
    // Disabled for the same reason as the login fields: the list box starts unticked and has sent
    // no signal yet.
    for (QPushButton* button : {m_addList, m_editList}) {
        button->setEnabled(false);
        button->setToolTip(QStringLiteral("При добавлении нового листа - текущий очищается"));
    }
    auto* listLayout = new QVBoxLayout(m_listGroup);
    listLayout->addWidget(m_useList);
    listLayout->addWidget(m_addList);
    listLayout->addWidget(m_editList);

    auto* save = named(new QPushButton(QStringLiteral("Сохранить и закрыть"), this), "btnSave");

    // The five columns follow the order in which fillServerGrid() writes a server: address, port,
    // country, speed, type. SGProxyListSelectCell() reads columns 0, 1 and 4 by number, so a
    // change of order has to be made in both.
    m_grid = named(new QTableWidget(1, 5, this), "SGProxyList");
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    const int widths[] = {144, 67, 156, 78, 64};
    for (int column = 0; column < 5; ++column)
        m_grid->setColumnWidth(column, widths[column]);
    auto* refresh = named(new QPushButton(QStringLiteral("Обновить список серверов"), this), "Button1");
    m_checkAll = named(new QPushButton(QStringLiteral("Проверить все прокси сервера"), this), "btnCheckAll");
    m_checkAll->setEnabled(false);
    m_countServers = named(new QLabel(QStringLiteral("Серверов"), this), "lblCountServers");
    m_link =
        named(new QLabel(QStringLiteral("Если не знаете где искать прокси - нажмите сюда..."), this), "lblProxyList");
    m_link2 = named(new QLabel(QStringLiteral("или сюда ... "), this), "lblProxyList2");
    m_link2->hide();
    for (QLabel* link : {m_link, m_link2}) {
        link->setToolTip(LinkHint);
        link->setCursor(Qt::PointingHandCursor);
        setLinkLook(link, false);
        // QLabel has no clicked signal, so hovering and clicks on the links are caught in
        // eventFilter().
        link->installEventFilter(this);
    }

    auto* left = new QVBoxLayout;
    left->addWidget(proxyGroup);
    left->addWidget(m_listGroup);
    left->addWidget(save);
    left->addWidget(m_link);
    left->addWidget(m_link2);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(m_grid);
    auto* gridButtons = new QHBoxLayout;
    gridButtons->addWidget(refresh);
    gridButtons->addWidget(m_checkAll);
    gridButtons->addWidget(m_countServers);
    right->addLayout(gridButtons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);
    resize(960, 460);

    // textEdited is sent for the user's edits but not for setText(), so writing the text back does
    // not call this again. It is written only when it differs, because setText() moves the cursor
    // to the end.
    connect(m_port, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString digits = digitsOnly(text);
        if (digits != text)
            m_port->setText(digits);
    });
    // toggled also follows setChecked(), so a setting loaded by FormShow() enables the fields just
    // as a click does.
    connect(m_auth, &QCheckBox::toggled, this, [this](bool on) {
        m_login->setEnabled(on);
        m_password->setEnabled(on);
    });
    connect(m_useList, &QCheckBox::toggled, this, [this](bool on) {
        m_addList->setEnabled(on);
        m_editList->setEnabled(on);
    });
    connect(save, &QPushButton::clicked, this, &TFormHome::btnSaveClick);
    connect(check, &QPushButton::clicked, this, &TFormHome::btnVelmoraCheckClick);
    connect(m_addList, &QPushButton::clicked, this, &TFormHome::btnAddProxyListClick);
    connect(m_editList, &QPushButton::clicked, this, &TFormHome::btnEdtProxyListClick);
    connect(refresh, &QPushButton::clicked, this, &TFormHome::Button1Click);
    // The signal carries four numbers; the lambda takes the first, the new current row. Moving by
    // keyboard counts as well as clicking, and the row is -1 when no cell is current.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) { SGProxyListSelectCell(row); });
}

void TFormHome::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored from the task bar shows again too: only the program's own show reloads the fields.
    if (!event->spontaneous())
        FormShow();
}

// Hover events change the look and still go on to the base class; a mouse release on a link opens
// its page and is consumed by returning true. For an object that is not a label the cast gives
// null and the event passes through.
bool TFormHome::eventFilter(QObject* watched, QEvent* event)
{
    auto* link = qobject_cast<QLabel*>(watched);
    if (link && (link == m_link || link == m_link2)) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
            setLinkLook(link, event->type() == QEvent::Enter);
        if (event->type() == QEvent::MouseButtonRelease) {
            if (link == m_link)
                lblProxyListClick();
            else
                lblProxyList2Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Fills the fields from the stored settings. An empty stored server or port leaves the field as it
// was, so it does not wipe what is already there.
void TFormHome::FormShow()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    setWindowTitle(QStringLiteral("Velmora v.2.6"));
    const ProxyOpening opening = loadProxyForm();
    const ProxyForm& form = opening.form;
    if (!form.server.isEmpty())
        m_server->setText(form.server);
    if (!form.port.isEmpty())
        m_port->setText(form.port);
    (form.socks4 ? m_socks4 : m_socks5)->setChecked(true);
    if (form.auth) {
        m_auth->setChecked(true);
        m_login->setText(form.login);
        m_password->setText(form.password);
    }
    // A list harvested during an earlier show is dropped; the caption below counts the stored
    // lines instead.
    m_harvested.clear();
    m_useList->setChecked(form.useList);
    m_listGroup->setTitle(openingListCaption(opening.listLines));
    raise();
    activateWindow();
    // Override cursors form a stack: each set needs its own restore, or the wait cursor would stay
    // for the whole application.
    QGuiApplication::restoreOverrideCursor();
}

// Passes the fields as they stand, together with the harvested list, to saveProxyForm(). Only a
// successful save leaves the program; after any other outcome the window stays open with the input
// intact, so the user can correct it and try again.
void TFormHome::btnSaveClick()
{
    ProxyForm form;
    form.server = m_server->text();
    form.port = m_port->text();
    form.socks4 = m_socks4->isChecked();
    form.auth = m_auth->isChecked();
    form.login = m_login->text();
    form.password = m_password->text();
    form.useList = m_useList->isChecked();
    switch (saveProxyForm(form, m_harvested)) {
    case SaveOutcome::Saved:
        // A function given to setExit() may return, so the return below is needed to keep control
        // out of the error cases.
        m_exit();
        return;
    case SaveOutcome::LoginMissing:
        showMessage(this, QStringLiteral("Не заполнены поля Логин или Пароль"), QStringLiteral("Ошибка"),
                    MessageIcon::Error);
        return;
    case SaveOutcome::SealFailed:
        showMessage(this, QStringLiteral("Не удалось зашифровать пароль: настройки авторизации не сохранены"),
                    QStringLiteral("Ошибка"), MessageIcon::Error);
        return;
    case SaveOutcome::WriteFailed:
        showMessage(this, QStringLiteral("Не удалось сохранить настройки прокси"), QStringLiteral("Ошибка"),
                    MessageIcon::Error);
        return;
    }
}

// Tries the values in the fields, saved or not; nothing is written to the settings here.
void TFormHome::btnVelmoraCheckClick()
{
    if (m_server->text().isEmpty() || m_port->text().isEmpty()) {
        showMessage(this, QStringLiteral("Не заполнены поля Сервер или Порт"), QStringLiteral("Результат"),
                    MessageIcon::Error);
        return;
    }
    http::ProxySettings proxy;
    proxy.host = m_server->text();
    // toUInt() gives 0 for text that is not a number. 70000 does parse, and the cast alone would
    // turn it into port 4464, so values above 65535 become 0 as well.
    const uint port = m_port->text().toUInt();
    proxy.port = port <= 65535 ? quint16(port) : 0; // no port: the test answers "не подходит"
    proxy.version = m_socks4->isChecked() ? http::SocksVersion::Socks4 : http::SocksVersion::Socks5;
    // The login fields keep their text when the box is unticked, so the box decides whether the
    // login goes along.
    if (m_auth->isChecked()) {
        proxy.login = m_login->text();
        proxy.password = m_password->text();
    }
    m_activeBirza.setProxy(m_server->text(), proxy);
    m_activeBirza.exec();
}

void TFormHome::btnAddProxyListClick()
{
    SearchProxyWindow search(this);
    search.show();
    // show() only schedules the painting; processing events here lets the search window appear
    // before the page is fetched.
    QCoreApplication::processEvents();
    // Emptied before the fetch: if that fails, no earlier harvest is left for the editor or for
    // saving.
    m_harvested.clear();
    const std::optional<QString> page = GetProxySitePage(siteAddress(SitePage::HarvestList));
    search.close();
    if (!page) {
        showMessage(this, QStringLiteral("Не удалось получить актуальный список с Proxy"), QStringLiteral("Ошибка"),
                    MessageIcon::Error);
        return;
    }
    m_harvested = harvestProxies(*page).lines;
    if (m_harvested.isEmpty()) {
        showMessage(this, QStringLiteral("Не удалось создать прокси-лист"), QStringLiteral("Ошибка"),
                    MessageIcon::Error);
        return;
    }
    const QString count = QString::number(m_harvested.size());
    showMessage(this, QStringLiteral("В прокси-лист добавлено: ") + count + QStringLiteral(" прокси"),
                QStringLiteral("Успех"), MessageIcon::Information);
    // With 12 harvested lines the caption reads " Прокси-лист (12) ".
    m_listGroup->setTitle(QStringLiteral(" Прокси-лист (") + count + QStringLiteral(") "));
}

// The list may be empty: nothing has been harvested since the window was last loaded, or the last
// attempt failed.
void TFormHome::btnEdtProxyListClick()
{
    m_edtProxyList.setHarvested(m_harvested);
    m_edtProxyList.exec();
}

void TFormHome::Button1Click()
{
    // Reset before showing, so the form does not open on the value left by the previous run.
    m_pleaseWait.gauge()->setValue(0);
    m_pleaseWait.show();
    fillServerGrid();
    m_pleaseWait.close();
    raise();
    activateWindow();
}

// Loads the server pages one after another and appends their rows. The grid starts with one blank
// row, which the sweep after the first page removes: 20 servers make 21 rows, then 20, and the
// second page continues at row 20. If no page brings servers, the grid ends with no rows.
void TFormHome::fillServerGrid()
{
    m_grid->clearContents();
    m_grid->setRowCount(1);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("IP"), QStringLiteral("Порт"), QStringLiteral("Страна"),
                                       QStringLiteral("Скорость"), QStringLiteral("Тип")});
    for (int page = 1; page <= ServerPages; ++page) {
        m_pleaseWait.gauge()->setValue(100 * page);
        QCoreApplication::processEvents();
        // A page that could not be fetched is passed over and the next one is still tried.
        if (const std::optional<QString> text = GetProxySitePage(serverListAddress(page))) {
            for (const ServerRow& server : parseServerPage(*text)) {
                const int row = m_grid->rowCount();
                m_grid->setRowCount(row + 1);
                const QString cells[] = {server.ip, server.port, server.country, server.speed, server.type};
                for (int column = 0; column < 5; ++column)
                    m_grid->setItem(row, column, new QTableWidgetItem(cells[column]));
            }
        }
        // Goes from the bottom up because removeRow() moves the rows below it up by one; counting
        // upwards would skip the row after each removal.
        for (int row = m_grid->rowCount() - 1; row >= 0; --row) {
            const QTableWidgetItem* ip = m_grid->item(row, 0);
            if (!ip || ip->text().isEmpty())
                m_grid->removeRow(row);
        }
        // Waits between requests while still handling events, so the windows keep repainting. The
        // pause follows the last page too.
        http::pauseFor(http::Wait::OneSecond, http::processingEvents({}));
    }
    m_checkAll->setEnabled(true);
    // The sweep has removed the rows without an address, so the row count is the number of
    // servers.
    m_countServers->setText(QStringLiteral("Серверов: ") + QString::number(m_grid->rowCount()));
}

// Copies the chosen server into the fields above, where it can be tried or saved like typed
// values. A type of exactly "socks4" selects Socks4 and any other text Socks5. The row test also
// covers -1, which the grid sends when no cell is current.
void TFormHome::SGProxyListSelectCell(int row)
{
    // The header counts as a row of the grid: more than three rows means at least three servers.
    if (m_grid->rowCount() + 1 <= 3 || row < 0 || row >= m_grid->rowCount())
        return;
    // A cell that was never filled has no item, so it reads as empty text.
    const auto cell = [this, row](int column) {
        const QTableWidgetItem* item = m_grid->item(row, column);
        return item ? item->text() : QString();
    };
    m_server->setText(cell(0));
    m_port->setText(cell(1));
    (cell(4) == u"socks4" ? m_socks4 : m_socks5)->setChecked(true);
}

void TFormHome::lblProxyListClick()
{
    openPage(siteAddress(SitePage::BrowserList));
}

void TFormHome::lblProxyList2Click()
{
    openPage(siteAddress(SitePage::BrowserSocksList));
}

} // namespace velmora
