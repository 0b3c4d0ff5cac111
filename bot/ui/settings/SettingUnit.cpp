/*
 * Builds the settings dialog and runs its life from opening to closing. The constructor makes the
 * frame, fills the six page panels and then wires the controls, many of which are found by object
 * name. Showing the window masks the secrets and loads the values; a hide that is not a minimise
 * runs FormClose, which stores the debug flag and starts a pending exchange switch. Clicks on link
 * labels arrive through eventFilter, while the support menu uses action signals, and both look up
 * addresses by control name. The windows opened from here are handed in by setCompanions, and a
 * missing one is only logged.
 */
#include "ui/settings/SettingUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include "app/ExchangeActivation.h"
#include "database/DatabaseError.h"
#include "exchanges/Activation.h"
#include "exchanges/ActivationRecord.h"
#include "services/Globals.h"
#include "services/SettingsKeys.h"
#include "services/UrlOpener.h"
#include "services/log/Log.h"
#include "services/notifications/Messengers.h"
#include "settings/SettingUnitState.h"
#include "ui/OffGuiWork.h"
#include "ui/history/FormMyBalanceSettings.h"
#include "ui/main/CurrentPriceFormEdit.h"
#include "ui/main/FormAutoBuyBNB.h"
#include "ui/main/FormBinanceKomissiyaBNB.h"
#include "ui/settings/Controls.h"
#include "ui/settings/KeyFilters.h"
#include "ui/settings/SettingUnitBuild.h"
#include "ui/settings/SettingUnitClearing.h"
#include "ui/settings/SettingsKit.h"
#include "ui/startup/AboutForm.h"
#include "ui/startup/WebFAQForm.h"

namespace {

using namespace settingunitbuild;

// The page area in pixels. The window size follows from it: ContentLeft + 640 + 8 wide and
// ContentTop + 500 + 44 high.
constexpr int PageWidth = 640;
constexpr int PageHeight = 500;

// One page of the window. The caption is also the key by which TreeViewMenuClick finds the page,
// so no two pages may share one.
struct Page
{
    const char16_t* caption;
    const char* panel;
};
// The order is fixed by the constructor, which fills panels[0] to panels[5] by number; moving a
// row here alone would put a page's controls under another caption.
constexpr Page Pages[TSettingUnit::PageCount] = {
    {u"Подключение к бирже", "PanelConnectBirza"}, {u"Интерфейс", "PanelInterface"},
    {u"Настройка бота", "PanelSettingsBot"},       {u"Резервные копии", "PanelBackup"},
    {u"Настройка лога", "PanelSettingsLog"},       {u"Оповещение", "PanelNotification"}};

// The underlined looks repeat the base weight or slant, because a style sheet set on a widget
// replaces its earlier one as a whole.
const QString Bold = QStringLiteral("font-weight: bold;");
const QString BoldUnderlined = QStringLiteral("font-weight: bold; text-decoration: underline;");
const QString Underlined = QStringLiteral("text-decoration: underline;");
const QString Italic = QStringLiteral("font-style: italic;");
const QString ItalicUnderlined = QStringLiteral("font-style: italic; text-decoration: underline;");

} // namespace

// Returns void so that a handler can log and leave in one statement, "return notConnected(...)".
void TSettingUnit::notConnected(const char* window)
{
    AddLog(QStringLiteral("Окно %1 не подключено"), {QString::fromLatin1(window)});
}

// Blocks the caller in a nested event loop until the window is hidden. Waiting for more events
// lets the thread sleep between passes. The window must outlive the loop, which reads its
// visibility after each pass.
void TSettingUnit::showModally(QWidget* window)
{
    settingskit::showOver(window, this, Qt::ApplicationModal);
    while (window->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The frame comes first because it creates the panels that the page builders receive. The wiring
// comes last because it looks up controls those builders have named. Both stored functions have
// working defaults, so the window can be used before setExchangeInitialiser is called.
TSettingUnit::TSettingUnit(QWidget* parent)
    : QDialog(parent), m_initialise([this](const QString& exchange) { initialiseOffGui(exchange); }),
      m_settingsView([](const QString& exchange) { ActiveBirzaSettingsView(exchange); })
{
    setObjectName(QStringLiteral("TSettingUnit"));
    setWindowTitle(S(u"Настройка"));
    buildFrame();
    buildConnectPage(panels[0]);
    buildInterfacePage(panels[1]);
    buildBotPage(panels[2]);
    buildBackupPage(panels[3]);
    buildLogPage(panels[4]);
    buildNotificationPage(panels[5]);
    buildSupportMenu();
    wireFrame();
    wireRules();
    wireLive();
}

// The reports given to the companion windows capture this object; taking them back keeps a window
// that lives longer from calling into a destroyed one.
TSettingUnit::~TSettingUnit()
{
    setCompanions({});
}

// The page must lie in 0 to PageCount - 1; there is no range check.
QString TSettingUnit::pageCaption(int page)
{
    return S(Pages[page].caption);
}

void TSettingUnit::buildFrame()
{
    TreeViewMenu = new QTreeWidget(this);
    TreeViewMenu->setObjectName(QStringLiteral("TreeViewMenu"));
    TreeViewMenu->setHeaderHidden(true);
    TreeViewMenu->setRootIsDecorated(false);
    // The tree ends 60 pixels above the bottom of the pages, which leaves room for the support
    // label (36 high) and the debug box under it.
    TreeViewMenu->setGeometry(8, 8, ContentLeft - 16, PageHeight + ContentTop - 8 - 60);
    for (const Page& page : Pages)
        new QTreeWidgetItem(TreeViewMenu, {S(page.caption)});

    PanelNameMenu =
        label(this, QStringLiteral("PanelNameMenu"), pageCaption(0), QRect(ContentLeft, 8, PageWidth, ContentTop - 14));
    PanelNameMenu->setAlignment(Qt::AlignCenter);
    PanelNameMenu->setAutoFillBackground(true);
    PanelNameMenu->setStyleSheet(QStringLiteral("background-color: #A6CAF0; color: white; font-weight: bold;"));

    // Only the first page starts visible, in step with the header, which was given the caption of
    // page 0.
    for (int k = 0; k < PageCount; ++k) {
        auto* panel = new QWidget(this);
        panel->setObjectName(QString::fromLatin1(Pages[k].panel));
        panel->setGeometry(ContentLeft, ContentTop, PageWidth, PageHeight);
        panel->setVisible(k == 0);
        panels[std::size_t(k)] = panel;
    }

    const int bottom = ContentTop + PageHeight;
    chkboxAutorun = check(this, QStringLiteral("chkboxAutorun"), S(u"Автозапуск бота сразу после открытия (скрыт)"),
                          QRect(8, bottom, 10, 10));
    chkboxAutorun->hide();
    // Shown on the bot page's first tab (buildBotPage).
    chkboxEmulyator = check(this, QStringLiteral("chkboxEmulyator"), S(u"Эмуляция торгов (виртуальные ордера)"),
                            QRect(8, bottom, 10, 10));
    // QRect::bottom() is top + height - 1, so the tree's last pixel row is bottom - 61. The label
    // then covers bottom - 55 up to bottom - 19, clear of the debug box at bottom - 8.
    const int treeBottom = TreeViewMenu->geometry().bottom();
    lblPopMenuSupport = label(this, QStringLiteral("lblPopMenuSupport"), S(u"Тех. поддержка и полезные ссылки"),
                              QRect(8, treeBottom + 6, ContentLeft - 10, 36));
    lblPopMenuSupport->setWordWrap(true);
    lblPopMenuSupport->setCursor(Qt::PointingHandCursor);
    chkboxDeb = check(this, QStringLiteral("chkboxDeb"), {}, QRect(8, bottom - 8, 20, 20));
    lblDeb = label(this, QStringLiteral("lblDeb"), S(u"DEBUG режим"), QRect(30, bottom - 8, 120, 20));
    btnSave = button(this, QStringLiteral("btnSave"), S(u"Сохранить и закрыть"),
                     QRect(ContentLeft + PageWidth - 180, bottom + 8, 180, 28));
    // 44 is the gap of 8 above the save button, its height of 28 and a margin of 8 below it.
    setFixedSize(ContentLeft + PageWidth + 8, bottom + 44);
}

void TSettingUnit::buildSupportMenu()
{
    PopupMenuSupport = new QMenu(this);
    PopupMenuSupport->setObjectName(QStringLiteral("PopupMenuSupport"));
    // Adds an entry whose object name doubles as its link key: openLink resolves it on a click and
    // refreshLinks finds the action by it. The name is captured by value, as the lambda runs long
    // after this call has returned.
    const auto item = [this](QMenu* menu, const char* name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        const QString control = action->objectName();
        connect(action, &QAction::triggered, this, [this, control] { openLink(control); });
        return action;
    };
    item(PopupMenuSupport, "N1", S(u"Тех. поддержка"));
    PopupMenuSupport->addSeparator();
    QMenu* groups = PopupMenuSupport->addMenu(S(u"Группы"));
    groups->setObjectName(QStringLiteral("N6"));
    item(groups, "N7", S(u"Телеграм"));
    item(groups, "N8", S(u"VK (старая группа)"));
    item(groups, "N9", S(u"VK (новая группа)"));
    QMenu* forums = PopupMenuSupport->addMenu(S(u"Темы на форумах"));
    forums->setObjectName(QStringLiteral("N10"));
    const char* const forumItems[] = {"NForum1", "NForum2", "NForum3", "NForum4", "NForum5"};
    for (int k = 0; k < 5; ++k)
        item(forums, forumItems[k], S(u"Форум ") + QString::number(k + 1));
    PopupMenuSupport->addSeparator();
    QAction* developer = PopupMenuSupport->addAction(S(u"Разработчик"));
    developer->setObjectName(QStringLiteral("N5"));
    // The companion is looked up at the click, not here, because setCompanions runs after the
    // constructor.
    connect(developer, &QAction::triggered, this, [this] {
        if (!m_companions.about)
            return notConnected("TFormAbout");
        showModally(m_companions.about);
    });
}

// Connects controls that the page builders have already created. Several lookups by object name
// are used without a null test, so a control renamed in a builder must be renamed here too.
void TSettingUnit::wireFrame()
{
    connect(TreeViewMenu, &QTreeWidget::itemClicked, this, [this] { TreeViewMenuClick(); });
    connect(btnCurrentPriceSetting, &QPushButton::clicked, this, &TSettingUnit::btnCurrentPriceSettingClick);
    connect(Button3, &QPushButton::clicked, this, &TSettingUnit::Button3Click);
    connect(btnSave, &QPushButton::clicked, this, &TSettingUnit::btnSaveClick);
    connect(findChild<QPushButton*>(QStringLiteral("btnOstrelle")), &QPushButton::clicked, this,
            &TSettingUnit::BitBtn1Click);
    connect(findChild<QPushButton*>(QStringLiteral("btnClaerBD")), &QPushButton::clicked, this,
            [] { settingunit::btnClaerBDClick(); });
    connect(findChild<QPushButton*>(QStringLiteral("btnClearDynamicPrice")), &QPushButton::clicked, this,
            [] { settingunit::btnClearDynamicPriceClick(); });

    // Hover looks of the link labels.
    for (const char* name :
         {"lblPopMenuSupport", "lblWebInfo", "lblOldVersionBotLink", "STTelegramNotification", "STVKNotification"}) {
        auto* w = findChild<QLabel*>(QString::fromLatin1(name));
        w->setStyleSheet(Bold);
        settingskit::installHoverStyle(w, BoldUnderlined, Bold);
    }
    // These labels have no style sheet of their own at rest, so the look after hovering is the
    // empty one.
    for (const char* name : {"lblKomissiyaBNBShow", "STLogDefault"})
        settingskit::installHoverStyle(findChild<QLabel*>(QString::fromLatin1(name)), BoldUnderlined, {});
    for (const char* name : {"lblVKSuite", "lblTelegramSuite", "lblSMSSite"}) {
        auto* w = findChild<QLabel*>(QString::fromLatin1(name));
        w->setCursor(Qt::PointingHandCursor);
        settingskit::installHoverStyle(w, Underlined, {});
    }
    lblMultiBirza->setStyleSheet(Italic);
    settingskit::installHoverStyle(lblMultiBirza, ItalicUnderlined, Italic);

    // The clicks of the link labels.
    for (const settingunit::Link& link : settingunit::links())
        if (auto* w = findChild<QLabel*>(link.control.toString())) {
            // A link whose control is a menu entry has no QLabel of that name and is passed over
            // here; its action already opens it. The list lets eventFilter tell these labels from
            // the other watched widgets.
            w->installEventFilter(this);
            m_linkLabels.append(w);
        }
    for (QLabel* w : {lblPopMenuSupport, lblMultiBirza, lblOldVersionBotLink})
        w->installEventFilter(this);

    // Key filters: clipboard keys do nothing in these fields.
    using settingskit::ControlKeys;
    using settingskit::KeyFamily;
    // A length of 0 sets no limit. The filter bounds the number of digits, not the value: three
    // digits allow a delay of 0 to 999.
    for (const auto& [name, length] : {std::pair{"edtCheckInternetTime", 0}, std::pair{"edtDelay", 3},
                                       std::pair{"edtVKID", 0}, std::pair{"edtWebServerPort", 5}})
        settingskit::installKeyFilter(findChild<QLineEdit*>(QString::fromLatin1(name)), KeyFamily::Digits,
                                      ControlKeys::Swallow, length);
    for (const char* name :
         {"edtFee_EXMO", "edtFee_BINANCE", "edtFee_YOBIT", "edtFee_HITBTC", "edtFee_KUNA", "edtChangeProfitProcent",
          "edtMinProcentDownShort", "edtProcentFirstTrailingStop", "edtProcentPumpFirstTrailingStop"})
        settingskit::installKeyFilter(findChild<QLineEdit*>(QString::fromLatin1(name)), KeyFamily::Decimal,
                                      ControlKeys::Swallow);

    // The secrets show only while the user asks: a click reveals, leaving the field masks.
    for (QLineEdit* secret : m_secrets)
        secret->installEventFilter(this);

    // The messengers' test sends read the four fields.
    connect(edtVKID, &QLineEdit::textChanged, this,
            [](const QString& text) { SettingUnitMessengerFields.edtVKID.set(text); });
    connect(edtTelegramUserName, &QLineEdit::textChanged, this,
            [](const QString& text) { SettingUnitMessengerFields.edtTelegramUserName.set(text); });
    connect(edtSMSAPIID, &QLineEdit::textChanged, this,
            [](const QString& text) { SettingUnitMessengerFields.edtSMSAPIID.set(text); });
    connect(edtMyNumberPhone, &QLineEdit::textChanged, this,
            [](const QString& text) { SettingUnitMessengerFields.edtMyNumberPhone.set(text); });
}

// Swaps the set of companion windows. The old windows lose their reports before the new set is
// stored, since afterwards they could no longer be reached; an empty set therefore simply detaches
// everything.
void TSettingUnit::setCompanions(const Companions& companions)
{
    if (m_companions.bnbFee)
        m_companions.bnbFee->setSettingsReport({});
    if (m_companions.autoBuyBNB)
        m_companions.autoBuyBNB->setSettingsReport({});
    m_companions = companions;
    // The outcome reported by the fee window decides the box: saved ticks it, not saved unticks
    // it. The state flag is cleared first, so that code reacting to the box already sees the new
    // state.
    if (m_companions.bnbFee)
        m_companions.bnbFee->setSettingsReport([this](bool saved) {
            if (saved)
                SettingUnitState.ShowFormBinanceKomissiyaBNB = false;
            chkboxBINANCEFeeBNB->setChecked(saved);
        });
    if (m_companions.autoBuyBNB)
        m_companions.autoBuyBNB->setSettingsReport([this](bool saved) {
            if (saved)
                SettingUnitState.ShowFormBNB = false;
            chkboxBinanceAutoBuyBNB->setChecked(saved);
        });
}

// Replaces the default that works off the GUI thread. It is used at the next closing that finds an
// exchange switch pending.
void TSettingUnit::setExchangeInitialiser(std::function<void(const QString&)> initialise)
{
    m_initialise = std::move(initialise);
}

// The modal way returns only after the window has closed, the other at once. Raising and
// activating matter when the window is already open behind others.
void TSettingUnit::open(bool modal)
{
    if (modal) {
        exec();
        return;
    }
    show();
    raise();
    activateWindow();
}

void TSettingUnit::TreeViewMenuClick()
{
    const QTreeWidgetItem* node = TreeViewMenu->currentItem();
    // A click with Ctrl held can deselect the current node; the shown page then stays.
    if (!node || !node->isSelected())
        return;
    const QString text = node->text(0);
    // Finds the page by comparing captions. For "Резервные копии" pages 0 to 2 differ and page 3
    // matches, so panels[3] alone is shown; without a match the count ends at PageCount.
    int page = 0;
    while (page < PageCount && text != pageCaption(page))
        ++page;
    // A node of no page would hide every page and leave the window empty: the shown page stays.
    if (page == PageCount)
        return;
    PanelNameMenu->setText(text);
    for (int k = 0; k < PageCount; ++k)
        panels[std::size_t(k)]->setVisible(k == page);
    panels[std::size_t(page)]->move(ContentLeft, ContentTop);
}

// The initialisation asks the exchange: off the window's thread, the window busy and painting meanwhile.
void TSettingUnit::initialiseOffGui(const QString& exchange)
{
    // A failure stops here with a log entry and a box. Let through, it could travel out of
    // hideEvent into Qt's event delivery, which does not support exceptions.
    try {
        uiwork::busyOffGui(this, [&] { InitializationActiveBirza(exchange); });
    } catch (const std::exception& error) {
        AddLog(QStringLiteral("ОШИБКА! Не удалось инициализировать биржу %1. %2"), {exchange, databaseErrorText(error)});
        uiBridge().messageBox(S(u"Не удалось инициализировать биржу ") + exchange +
                                  S(u". Подробности смотрите в логе"),
                              settingskit::CaptionError.toString(), UiBridge::Icon::Error);
    }
}

// The closing work, run from hideEvent whether or not the user saved. The debug flag is therefore
// stored on each closing. The exchange switch comes last because it can take long and can show an
// error box; by then the companion windows have been told to close.
void TSettingUnit::FormClose()
{
    settingskit::writeSetting(conf::section::deb, conf::key::enabled, chkboxDeb->isChecked() ? u"true" : u"false");
    // Emulation is stored by the save alone, as every trading setting of this window: closed unsaved, the window
    // leaves the mode the title and the status page show.
    if (m_companions.columns)
        m_companions.columns->close();
    SettingUnitState.ProcentFirstTrailingStopEdit = false;
    if (m_companions.balanceSettings && m_companions.balanceSettings->isVisible())
        m_companions.balanceSettings->close();
    // Without a pending switch the exchange is not started again and the closing stays quick. The
    // braces end the hourglass as soon as the work returns or throws.
    if (settingunit::exchangeSwitchPending()) {
        settingskit::HourglassCursor hourglass;
        settingunit::reinitialiseChosenExchange(m_initialise);
    }
}

void TSettingUnit::showEvent(QShowEvent* event)
{
    // Masked before anything is loaded, so that no field opens with its secret readable.
    maskSecrets();
    refreshLinks();
    refreshAudioPanel();
    // Also takes the debug and emulation boxes from the file (the closing writes the debug box back).
    FormShow();
    rememberWebServer();
    // The run in progress keeps the mode it started with.
    chkboxEmulyator->setEnabled(!BotRunning.load());
    QDialog::showEvent(event);
}

// The title bar and Escape both end in a hide, so the closing work hangs on this event rather than
// on closeEvent. The secrets are masked on a minimise too.
void TSettingUnit::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    maskSecrets();
    // A minimised window is not closed.
    if (!event->spontaneous())
        FormClose();
}

void TSettingUnit::closeEvent(QCloseEvent* event)
{
    // The save waits for the exchange off this thread: the window stays until it has its answer.
    if (m_saving) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape gets here without a close event, so the guard of closeEvent has to be repeated.
void TSettingUnit::reject()
{
    if (m_saving)
        return;
    QDialog::reject();
}

// Escape closes the window only when no control inside it has the focus. With the caret in
// edtVKID, for example, the key reaches this method from the edit and is dropped; QDialog's own
// handling would close the window.
void TSettingUnit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        const QWidget* focus = QApplication::focusWidget();
        if (!focus || focus == this)
            reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The rules get the event first and may consume it. Secrets come next, then left-button releases
// on link labels; the rest goes to the base class.
bool TSettingUnit::eventFilter(QObject* watched, QEvent* event)
{
    if (ruleEvent(watched, event))
        return true;
    if (auto* secret = qobject_cast<QLineEdit*>(watched); secret && m_secrets.contains(secret)) {
        if (event->type() == QEvent::MouseButtonPress)
            secret->setEchoMode(QLineEdit::Normal);
        else if (event->type() == QEvent::Leave)
            secret->setEchoMode(QLineEdit::Password);
        // Not consumed: the edit still needs the press to take the focus and place the caret.
        return false;
    }
    if (event->type() != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    // refreshLinks disables a label that has no address, and a disabled label must not react. The
    // cast is valid because the event type was checked above.
    if (!w || !w->isEnabled() || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return QDialog::eventFilter(watched, event);
    if (w == lblPopMenuSupport)
        lblPopMenuSupportClick();
    else if (w == lblMultiBirza)
        lblMultiBirzaClick();
    else if (w == lblOldVersionBotLink)
        lblOldVersionBotLinkClick();
    else if (m_linkLabels.contains(w))
        openLink(w->objectName());
    else
        return QDialog::eventFilter(watched, event);
    return true;
}

// Changes only how the text is drawn; text() keeps returning the real secret.
void TSettingUnit::maskSecrets()
{
    for (QLineEdit* secret : m_secrets)
        secret->setEchoMode(QLineEdit::Password);
}

// Matches each link to its present address: one without an address is greyed out. Runs on each
// showing and again before the support menu opens, so both follow an address that has changed
// since.
void TSettingUnit::refreshLinks()
{
    for (QWidget* w : m_linkLabels)
        w->setEnabled(!settingunit::linkAddress(w->objectName()).isEmpty());
    // findChild searches the whole tree below the menu, so entries of the two submenus are found
    // as well.
    for (const settingunit::Link& link : settingunit::links())
        if (auto* action = PopupMenuSupport->findChild<QAction*>(link.control.toString()))
            action->setEnabled(!settingunit::linkAddress(link.control).isEmpty());
    // The two notice labels show their address.
    for (const char* name : {"STTelegramNotification", "STVKNotification"}) {
        auto* w = findChild<QLabel*>(QString::fromLatin1(name));
        w->setText(settingunit::linkAddress(w->objectName()));
    }
    lblOldVersionBotLink->setVisible(!settingunit::previousVersionAddress().isEmpty());
}

// Shared by link labels and menu entries. The address is read again at the click, and an empty one
// opens nothing.
void TSettingUnit::openLink(const QString& control)
{
    const QString address = settingunit::linkAddress(control);
    if (!address.isEmpty())
        openWebAddress(address);
}

void TSettingUnit::lblPopMenuSupportClick()
{
    refreshLinks();
    PopupMenuSupport->popup(QCursor::pos());
}

void TSettingUnit::lblOldVersionBotLinkClick()
{
    const QString address = settingunit::previousVersionAddress();
    if (!address.isEmpty())
        openWebAddress(address);
}

void TSettingUnit::lblMultiBirzaClick()
{
    if (!m_companions.webFAQ)
        return notConnected("TFormWebFAQ");
    // Set before show(), so that whatever runs on showing already finds it.
    m_companions.webFAQ->TypeOpenWeb = 5;
    m_companions.webFAQ->show();
    m_companions.webFAQ->raise();
}

// Shared by the two buttons that open a companion window, which check it for null before calling.
// Refused while the bot runs.
void TSettingUnit::showCompanionAtMouse(QWidget* window)
{
    if (settingskit::refuseWhileBotRunning())
        return;
    settingskit::showOver(window, this);
    settingskit::placeAtCursor(window, settingskit::Corner::BottomRight);
}

void TSettingUnit::btnCurrentPriceSettingClick()
{
    if (!m_companions.columns)
        return notConnected("TFormCurrentPriceFormEdit");
    showCompanionAtMouse(m_companions.columns);
}

void TSettingUnit::Button3Click()
{
    if (!m_companions.balanceSettings)
        return notConnected("TFormMyBalanceSettings");
    showCompanionAtMouse(m_companions.balanceSettings);
}

// Brings the window in line with an exchange activation. Each of the three parts of the record is
// optional, and a missing one leaves its controls untouched. The record names many of its
// controls, and a name found nowhere in the window is skipped.
void TSettingUnit::applyActivationRecord(const ActivationRecord& record)
{
    if (const auto& view = record.settingsView) {
        // Both tab controls keep only the tabs whose caption equals the one in the record; the
        // rest are hidden, not removed, and can return with the next activation.
        for (QTabWidget* tabs : {PageControlTypeBirza, PageControlVisibleBalanse})
            for (int i = 0; i < tabs->count(); ++i)
                tabs->setTabVisible(i, tabs->tabText(i) == view->shownTabCaption);
        for (const QString& name : view->balanceRadioNames)
            if (auto* radio = findChild<QRadioButton*>(name)) {
                // Auto-exclusive buttons cannot be cleared one by one.
                radio->setAutoExclusive(false);
                radio->setChecked(name == view->checkedBalanceRadio);
                radio->setAutoExclusive(true);
            }
        if (auto* spin = findChild<QSpinBox*>(view->balanceCommaSpinName))
            spin->setValue(view->balanceCommaSpinValue);
    }
    if (const auto& a = record.adaptation) {
        // Recolours a label's text through its palette. The palette is copied, changed in one role
        // and set back, so its other colours stay.
        const auto colour = [this](const char* name, qint64 stored) {
            if (auto* w = findChild<QLabel*>(QString::fromLatin1(name))) {
                QPalette palette = w->palette();
                palette.setColor(QPalette::WindowText, settingskit::colourOfStored(stored));
                w->setPalette(palette);
            }
        };
        colour("lblBuyColor", a->buyColour);
        colour("lblBuyOrderPlay", a->buyColour);
        colour("lblSellColor", a->sellColour);
        colour("lblSellOrderPlay", a->sellColour);
        colour("lblFreezOrderPlay", a->freezColour);
        // Cleared first, or each activation would append the items again. Refilling also drops the
        // user's choice, and the first item becomes the current one.
        for (const char* name : {"comboxLimitPeriodTimeLog", "comboxLimitPeriodTimeBackup"}) {
            auto* combo = findChild<QComboBox*>(QString::fromLatin1(name));
            combo->clear();
            combo->addItems(a->limitPeriodItems);
        }
        // An empty caption means no change, not a box without text.
        if (!a->chkboxProxyEnableBirzaCaption.isEmpty())
            chkboxProxyEnableBirza->setText(a->chkboxProxyEnableBirzaCaption);
        if (auto* fee = findChild<QLineEdit*>(a->feeEditName))
            fee->setText(a->feeText);
    }
    if (const auto& keys = record.apiKeys) {
        auto* key = findChild<QLineEdit*>(keys->keyEditName);
        auto* secret = findChild<QLineEdit*>(keys->secretEditName);
        // The pairs hold pointers to the record's texts, so the keys are not copied for the loop.
        for (auto [edit, text] : {std::pair{key, &keys->key}, std::pair{secret, &keys->secret}}) {
            if (!edit)
                continue;
            // An empty key leaves the edit's present text alone, yet the read-only state below is
            // still applied.
            if (!text->isEmpty())
                edit->setText(*text);
            edit->setReadOnly(!keys->editsEnabled);
        }
        STBlockApiInfo->setVisible(keys->blockInfoVisible);
    }
}
