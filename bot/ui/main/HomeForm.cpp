/*
 * Builds the main window from its child widgets, mirrors the shared MainStatus texts onto them and
 * controls how the window closes. The constructor makes the sheets, panels and timers first, then
 * connects the commands, and registers for MainStatus last, because showStatus writes to widgets
 * from all the earlier steps. A change of MainStatus reaches showStatus through the ModelFollower,
 * while log text arrives separately through the handlers set on the two log view models. Closing
 * first waits for work off the GUI thread and then leaves the decision to homeexit.
 */
#include "ui/main/HomeForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <sched.h>

#include "exchanges/ActivationRecord.h"
#include "exchanges/virtual/VirtualRequests.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/SystemHelpers.h"
#include "services/VersionStatus.h"
#include "services/log/Log.h"
#include "services/log/LogViews.h"
#include "services/views/Colours.h"
#include "services/views/MainStatus.h"
#include "services/views/UiBridge.h"
#include "ui/CutLabel.h"
#include "ui/OffGuiWork.h"
#include "ui/main/CheckBoxMessageDialog.h"
#include "ui/main/HomeExit.h"
#include "ui/main/ModelFollower.h"
#include "ui/main/StartStop.h"
#include "ui/orders/OpenOrdersCommands.h"
#include "ui/orders/OpenOrdersGridView.h"
#include "ui/orders/OpenOrdersWorkTableModel.h"

namespace {

QPushButton* commandButton(QWidget* parent, const char* name, const QString& caption, const QString& hint = {})
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    return button;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, const QString& hint = {})
{
    auto* result = new QLabel(caption, parent);
    result->setObjectName(QString::fromLatin1(name));
    result->setToolTip(hint);
    return result;
}

// With a fixed height and both scroll bars off it shows a single line, and text beyond its room is
// cut. A QTextEdit is used rather than a label so that showColouredLine can colour ranges of
// characters.
QTextEdit* richEdit(QWidget* parent, const char* name)
{
    auto* edit = new QTextEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setFixedHeight(24);
    return edit;
}

// A one-line panel text with its coloured parts; rewritten only when the text changed. No caret shows.
void showColouredLine(QTextEdit* edit, const QString& text, const QList<MainStatusTexts::ColouredPart>& parts)
{
    // A fingerprint of the colouring: a part at 6 of length 5 with colour 255 adds "6:5:255;". It
    // is kept on the widget as a property, so that the same text with other colours is still
    // redrawn.
    QString look;
    for (const MainStatusTexts::ColouredPart& part : parts)
        look += QStringLiteral("%1:%2:%3;").arg(part.start).arg(part.length).arg(part.colour);
    // Before the first write the property is unset and reads as an empty string, which equals the
    // look of a text without parts.
    if (edit->toPlainText() == text && edit->property("parts").toString() == look)
        return;
    edit->setPlainText(text);
    edit->setProperty("parts", look);
    QTextCursor cursor(edit->document());
    for (const MainStatusTexts::ColouredPart& part : parts) {
        // A part that does not fit the text is skipped and the others are still drawn: in a text
        // of 10 characters, start 8 with length 3 ends at 11 and is left uncoloured.
        if (part.start < 0 || part.start + part.length > text.size())
            continue;
        // The first call moves cursor and anchor together, the second leaves the anchor behind,
        // which selects exactly the part. The cursor is a separate one on the document, so the
        // widget's own cursor is left without a selection.
        cursor.setPosition(part.start);
        cursor.setPosition(part.start + part.length, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(QColor::fromRgb(colours::colourRgb(QString::number(part.colour))));
        cursor.mergeCharFormat(format);
    }
    edit->setCursorWidth(0);
}

// The timer is returned stopped; the caller connects it, and it ticks once a second after
// something starts it.
QTimer* timer(QObject* parent, const char* name)
{
    auto* result = new QTimer(parent);
    result->setObjectName(QString::fromLatin1(name));
    result->setInterval(1000);
    return result;
}

// The day log writes its colours as bare hex digits (color="BB0004"), which Qt's rich text does not read: the view
// is given them with "#" in front, while the file keeps its bytes.
QString withHashColours(const QString& html)
{
    static const QString Attribute = QStringLiteral("color=\"");
    QString out;
    out.reserve(html.size() + html.size() / 16);
    // `from` marks the first character not yet copied. Each round copies up to and including the
    // opening quote, adds "#" where it is needed and leaves the value for the next copy, so
    // color="BB0004" comes out as color="#BB0004" and no other text changes.
    qsizetype from = 0;
    for (qsizetype at = html.indexOf(Attribute); at >= 0; at = html.indexOf(Attribute, from)) {
        const qsizetype value = at + Attribute.size();
        out += QStringView(html).mid(from, value - from);
        from = value;
        // The sixth place after the quote must be the closing quote. The length test comes first,
        // to keep at() inside the text when it is cut short. A value that already reads "#BB0004"
        // has seven characters, fails here and is copied unchanged.
        if (value + 6 >= html.size() || html.at(value + 6) != u'"')
            continue;
        const auto hexDigit = [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        };
        // Six characters are not yet a hex colour: names such as "silver" or "purple" are as long,
        // and they must stay without "#" to be understood.
        const QStringView digits = QStringView(html).mid(value, 6);
        if (std::all_of(digits.begin(), digits.end(), hexDigit))
            out += u'#';
    }
    out += QStringView(html).mid(from);
    return out;
}

// A log browser over its view model: the document the model writes, no context menu, the check box's state.
QTextBrowser* logBrowser(QWidget* parent, const char* name, LogViewModel& model, QCheckBox* autoScroll)
{
    auto* browser = new QTextBrowser(parent);
    browser->setObjectName(QString::fromLatin1(name));
    browser->setContextMenuPolicy(Qt::NoContextMenu);
    // A click on a link in the log must not make the browser load the target in place of the log.
    browser->setOpenLinks(false);
    // The model keeps this handler with a bare pointer to the browser and a reference to itself.
    // The window's destructor therefore replaces it with an empty one before the browser is
    // deleted.
    model.setChangedHandler([browser, &model](const QString& html) {
        browser->setHtml(withHashColours(html));
        // The document is there as soon as it was set: what the browser's "document complete" meant.
        if (!model.documentLoaded())
            model.setDocumentLoaded(true);
    });
    // The state is taken from the model before the signal is connected, so that setting it is not
    // written straight back.
    autoScroll->setChecked(model.autoScroll());
    QObject::connect(autoScroll, &QCheckBox::toggled, browser,
                     [&model](bool checked) { model.setAutoScroll(checked); });
    return browser;
}

} // namespace

// The order of the steps matters: buildOpenOrdersSheet and buildLogSheets add their pages to
// GlobalPage and so need it made, and buildCommands needs the buttons, the log menu and the
// timers.
THomeForm::THomeForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("HomeForm"));
    setWindowTitle(QStringLiteral("Korvex v1.0"));
    QFont formFont(QStringLiteral("Times New Roman"));
    formFont.setPixelSize(16);
    setFont(formFont);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* top = new QWidget(central);
    // This also makes Panel1 but leaves it out of the button row; the tab widget takes it over as
    // its corner widget below.
    buildButtons(top);
    layout->addWidget(top);

    GlobalPage = new QTabWidget(central);
    GlobalPage->setObjectName(QStringLiteral("GlobalPage"));
    buildOpenOrdersSheet();
    buildLogSheets();
    // The open-orders sheet is added first and would otherwise be the current one.
    GlobalPage->setCurrentWidget(SheetLog);
    // The balance stands right of the tabs: beside the command buttons, with the new-version notice, the row grew
    // wider than a small laptop's screen.
    GlobalPage->setCornerWidget(Panel1, Qt::TopRightCorner);
    layout->addWidget(GlobalPage, 1);

    // At height zero it holds a place between the tabs and the status panel without taking room;
    // whoever uses it has to set a height.
    PriceBoardRoom = new QWidget(central);
    PriceBoardRoom->setObjectName(QStringLiteral("PriceBoardRoom"));
    PriceBoardRoom->setFixedHeight(0);
    layout->addWidget(PriceBoardRoom);
    Panel3 = new QFrame(central);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    buildStatusPanel(Panel3);
    layout->addWidget(Panel3);
    setCentralWidget(central);
    buildStatusBar();

    // These are made before buildCommands, which connects the auto-scroll boxes that start and
    // stop the two log timers.
    TimerCheckMonitoring = timer(this, "TimerCheckMonitoring");
    TimerWBLog = timer(this, "TimerWBLog");
    TimerWBLogPump = timer(this, "TimerWBLogPump");
    connect(TimerCheckMonitoring, &QTimer::timeout, this, &THomeForm::TimerCheckMonitoringTimer);
    connect(TimerWBLog, &QTimer::timeout, this, &THomeForm::TimerWBLogTimer);
    connect(TimerWBLogPump, &QTimer::timeout, this, &THomeForm::TimerWBLogPumpTimer);

    // Start and Stop both go through the same StartStop object and hand it
    // refreshEmulationCaption, so that the mark in the title can follow a press.
    m_startStop = std::make_unique<StartStop>();
    connect(btnStart, &QPushButton::clicked, this,
            [this] { m_startStop->press(StartStop::Press::Start, [this] { refreshEmulationCaption(); }); });
    connect(btnStop, &QPushButton::clicked, this,
            [this] { m_startStop->press(StartStop::Press::Stop, [this] { refreshEmulationCaption(); }); });

    buildCommands();
    // The follower is registered only when the widgets exist, since showStatus touches nearly all
    // of them. The direct call after it brings in the texts set before the registration, for which
    // no notice comes.
    m_statusFollower = new ModelFollower([this] { showStatus(); }, this);
    MainStatus.setListener(m_statusFollower);
    showStatus();
    // This is the design size; showEvent enlarges it once the fonts and the frame are known.
    resize(1022, 665);
}

// MainStatus and the two log models live outside the window and could still report a change after
// it is gone. They are let go here, in the body, because the child widgets are deleted only after
// it.
THomeForm::~THomeForm()
{
    MainStatus.setListener(nullptr);
    ::WBLog().setChangedHandler({});
    ::WBLogPump().setChangedHandler({});
}

// The event is never accepted. An end goes through TerminateBot, and in the other cases the window
// stays open.
void THomeForm::closeEvent(QCloseEvent* event)
{
    // A window's work in flight (a grid command, Stop's balance read) ends and is booked before the exit is asked.
    if (uiwork::workRunning()) {
        event->ignore();
        // One waiting close is enough: further attempts meanwhile neither log again nor queue a
        // second callback.
        if (m_exitWaiting)
            return;
        m_exitWaiting = true;
        AddLog(QStringLiteral("Ожидание завершения операции…"));
        // The flag is cleared before close(), which enters closeEvent from the top. Work started
        // in the meantime is thus found by the same check and waited for again.
        uiwork::afterWork([this] {
            m_exitWaiting = false;
            close();
        });
        return;
    }
    // FormCloseDecision may show its questions, back up and cancel orders before it returns, so
    // this call can take long. On Cancel control falls through to the ignore below.
    if (homeexit::FormCloseDecision(*this) == homeexit::Decision::End)
        TerminateBot(0);
    event->ignore();
}

// Escape acts like the window's close button, with the same wait and questions. Both keys count
// only without modifiers; other presses go on to QMainWindow.
void THomeForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        // The topic is set before the help window opens, so that it is in place by then. Without a
        // topic handler the window is opened all the same.
        if (m_helpTopic)
            m_helpTopic(0);
        open(Window::WebFAQ, "TFormWebFAQ");
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void THomeForm::buildButtons(QWidget* top)
{
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    btnStart = commandButton(top, "btnStart", QStringLiteral("▶"), QStringLiteral("Запустить"));
    btnStop = commandButton(top, "btnStop", QStringLiteral("■"), QStringLiteral("Остановить"));
    // Start and Stop share one place in the row: showStatus shows exactly one of them, by
    // btnStopVisible.
    btnStop->hide();
    btnSettings = commandButton(top, "btnSettings", {}, QStringLiteral("Настройка"));
    btnSettings->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    BitBtnSeveralPair = commandButton(top, "BitBtnSeveralPair", QStringLiteral("Настройка валютных пар"));
    BitBtnBuyOrder = commandButton(top, "BitBtnBuyOrder", QStringLiteral("История торгов"));
    BitBtnShortOrdersNotNuy = commandButton(top, "BitBtnShortOrdersNotNuy", QStringLiteral("Ордера   short"));
    BitBtnOrdersPump = commandButton(top, "BitBtnOrdersPump", QStringLiteral("Ордера  pump (не используется)"));
    BitBtnOrdersPump->hide();
    BitBtnOrdersMinimalLimits =
        commandButton(top, "BitBtnOrdersMinimalLimits", QStringLiteral("Ордера меньше лимита"));
    BitBtnHistoryBalance = commandButton(top, "BitBtnHistoryBalance", QStringLiteral("История баланса"));
    btnCurrentPrice = commandButton(top, "btnCurrentPrice", QStringLiteral("Текущие цены"));
    Button1 = commandButton(top, "Button1", QStringLiteral("запрос"));
    Button1->hide();
    // Each button keeps its whole caption (its size hint): the window grows beyond its design width where needed.
    for (QPushButton* button :
         {btnStart, btnStop, btnSettings, BitBtnSeveralPair, BitBtnBuyOrder, BitBtnShortOrdersNotNuy, BitBtnOrdersPump,
          BitBtnOrdersMinimalLimits, BitBtnHistoryBalance, btnCurrentPrice, Button1})
        row->addWidget(button);
    row->addStretch(1);

    lblNewVersion =
        label(top, "lblNewVersion", QStringLiteral("доступна новая версия"), QStringLiteral("Нажите для скачивания"));
    QFont versionFont(QStringLiteral("Times New Roman"));
    versionFont.setPixelSize(16);
    versionFont.setBold(true);
    lblNewVersion->setFont(versionFont);
    // The version text comes from the service: shown as it is, never as markup.
    lblNewVersion->setTextFormat(Qt::PlainText);
    lblNewVersion->setStyleSheet(QStringLiteral("color: #800000;"));
    lblNewVersion->setCursor(Qt::PointingHandCursor);
    lblNewVersion->hide();
    // A QLabel has no clicked signal, so the click and the hover underline come through
    // eventFilter.
    lblNewVersion->installEventFilter(this);
    // Right of the command buttons there is room for little: the notice breaks between its words and the
    // download's progress stands under it, so the row stays within a small laptop's screen.
    lblNewVersion->setWordWrap(true);
    auto* version = new QVBoxLayout();
    version->setSpacing(0);
    version->addWidget(lblNewVersion);
    ProgressBarNewVersion = new QProgressBar(top);
    ProgressBarNewVersion->setObjectName(QStringLiteral("ProgressBarNewVersion"));
    ProgressBarNewVersion->setFixedWidth(120);
    ProgressBarNewVersion->hide();
    version->addWidget(ProgressBarNewVersion);
    row->addLayout(version);

    Panel1 = new QFrame(top);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* balance = new QHBoxLayout(Panel1);
    balance->setContentsMargins(4, 0, 4, 0);
    ImgBalanceIco = label(Panel1, "ImgBalanceIco", {});
    ImgBalanceIco->setFixedSize(16, 16);
    lblMyBalanceAll = label(Panel1, "lblMyBalanceAll", QStringLiteral("Баланс биржи"),
                            QStringLiteral("Показать окно с балансом (биржи)"));
    // The hand cursor marks the label as clickable; its click also arrives through eventFilter,
    // which passes on the mouse position for placing the balance window.
    lblMyBalanceAll->setCursor(Qt::PointingHandCursor);
    lblMyBalanceAll->installEventFilter(this);
    balance->addWidget(ImgBalanceIco);
    balance->addWidget(lblMyBalanceAll);
}

void THomeForm::buildOpenOrdersSheet()
{
    SheetOpenOrders = new QWidget(GlobalPage);
    SheetOpenOrders->setObjectName(QStringLiteral("SheetOpenOrders"));
    auto* layout = new QVBoxLayout(SheetOpenOrders);
    DBGridOpenOrder = new QTableView(SheetOpenOrders);
    DBGridOpenOrder->setObjectName(QStringLiteral("DBGridOpenOrder"));
    DBGridOpenOrder->verticalHeader()->hide();
    DBGridOpenOrder->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(DBGridOpenOrder, 1);
    // The label is a child of the sheet but is not added to its layout, so it can lie over the
    // grid without moving it. Its size is fixed here and its position is not.
    STNoOpenOrders = label(SheetOpenOrders, "STNoOpenOrders", QStringLiteral("Ордеров нет :("));
    STNoOpenOrders->setFixedSize(200, 35);
    STNoOpenOrders->setAlignment(Qt::AlignCenter);
    STNoOpenOrders->setStyleSheet(QStringLiteral("color: silver; background: white; font-size: 27px;"));
    STNoOpenOrders->hide();

    // This second table shows HomeForm.SG through its own model and stays hidden. The model is a
    // child of the view and is deleted with it.
    SG = new QTableView(SheetOpenOrders);
    SG->setObjectName(QStringLiteral("SG"));
    m_sgModel = new OpenOrdersWorkTableModel(HomeForm.SG, SG);
    SG->setModel(m_sgModel);
    SG->hide();

    auto* sortRow = new QHBoxLayout();
    sortRow->addWidget(label(SheetOpenOrders, "lblSortOpenOrders", QStringLiteral("Сортировка")));
    comboxSortOpenOrders = new QComboBox(SheetOpenOrders);
    comboxSortOpenOrders->setObjectName(QStringLiteral("comboxSortOpenOrders"));
    sortRow->addWidget(comboxSortOpenOrders);
    ImgSortAZ = label(SheetOpenOrders, "ImgSortAZ", QStringLiteral("↑"), QStringLiteral("упорядочить по возрастанию"));
    ImgSortZA = label(SheetOpenOrders, "ImgSortZA", QStringLiteral("↓"), QStringLiteral("упорядочить по убыванию"));
    for (QLabel* image : {ImgSortAZ, ImgSortZA}) {
        // 16 by 16 is the least size, and an arrow that needs more in the current font gets it: a
        // hint of 8 by 20 gives 16 by 20.
        image->setFixedSize(QSize(16, 16).expandedTo(image->sizeHint()));
        image->setCursor(Qt::PointingHandCursor);
        sortRow->addWidget(image);
    }
    sortRow->addStretch(1);
    layout->addLayout(sortRow);
    PopupMenuStopLoss = new QMenu(this);
    PopupMenuStopLoss->setObjectName(QStringLiteral("PopupMenuStopLoss"));
    GlobalPage->addTab(SheetOpenOrders, QStringLiteral("Открытые ордера"));
    // Both helpers receive the whole form, so they are created last, when the grid, the sort
    // controls and the stop-loss menu exist.
    openOrdersGrid = new OpenOrdersGrid(*this);
    openOrdersCommands = new OpenOrdersCommands(*this);
}

void THomeForm::buildLogSheets()
{
    // One row describes one log page. The double pointers are the addresses of the form's members,
    // which the loop fills, so that both pages are built by the same code.
    struct Sheet
    {
        QWidget** sheet;
        const char* sheetName;
        QString caption;
        QTextBrowser** browser;
        const char* browserName;
        LogViewModel& model;
        QCheckBox** autoScroll;
        const char* autoScrollName;
    };
    // Two things share each name here: `&WBLog` is the form's browser member, while `::WBLog()` is
    // the view model at global scope. The same holds for WBLogPump.
    const Sheet sheets[] = {
        {&SheetLog, "SheetLog", QStringLiteral("Лог (основной)"), &WBLog, "WBLog", ::WBLog(), &chkboxAutoScroll,
         "chkboxAutoScroll"},
        {&SheetLogPump, "SheetLogPump", QStringLiteral("Лог (Pump)"), &WBLogPump, "WBLogPump", ::WBLogPump(),
         &chkboxAutoScrollPump, "chkboxAutoScrollPump"},
    };
    for (const Sheet& sheet : sheets) {
        auto* page = new QWidget(GlobalPage);
        page->setObjectName(QString::fromLatin1(sheet.sheetName));
        auto* layout = new QVBoxLayout(page);
        auto* autoScroll = new QCheckBox(QStringLiteral("Автоматическая прокрутка лога"), page);
        autoScroll->setObjectName(QString::fromLatin1(sheet.autoScrollName));
        auto* browser = logBrowser(page, sheet.browserName, sheet.model, autoScroll);
        layout->addWidget(browser, 1);
        auto* bottom = new QHBoxLayout();
        bottom->addWidget(autoScroll);
        bottom->addStretch(1);
        // Only the main log's page gets the button and menu for the log files. The menu is left
        // empty here and is filled by buildCommands, which has to run later.
        if (sheet.browser == &WBLog) {
            btnLog = commandButton(page, "btnLog", QStringLiteral("лог файлы"));
            PopMenuLog = new QMenu(this);
            PopMenuLog->setObjectName(QStringLiteral("PopMenuLog"));
            bottom->addWidget(btnLog);
        }
        layout->addLayout(bottom);
        *sheet.sheet = page;
        *sheet.browser = browser;
        *sheet.autoScroll = autoScroll;
        GlobalPage->addTab(page, sheet.caption);
    }
}

void THomeForm::buildStatusPanel(QWidget* bottom)
{
    auto* layout = new QHBoxLayout(bottom);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout();
    lblSpeedValPair = label(bottom, "lblSpeedValPair", QStringLiteral("Время обработки: "));
    lblSpeedDynamicPrice = label(bottom, "lblSpeedDynamicPrice", {});
    lblSpeedDynamicPrice->hide();
    lblInCountOrdersLimit = label(bottom, "lblInCountOrdersLimit", {});
    left->addWidget(lblSpeedValPair);
    left->addWidget(lblSpeedDynamicPrice);
    left->addWidget(lblInCountOrdersLimit);
    layout->addLayout(left);
    auto* middle = new QVBoxLayout();
    RECurrentPriceSellValPair = richEdit(bottom, "RECurrentPriceSellValPair");
    RECurrentOrdersCount = richEdit(bottom, "RECurrentOrdersCount");
    middle->addWidget(RECurrentPriceSellValPair);
    middle->addWidget(RECurrentOrdersCount);
    // The middle column alone has a stretch, so the two coloured lines take the width left over by
    // the speed labels and the clocks.
    layout->addLayout(middle, 1);
    auto* clocks = new QVBoxLayout();
    STTimeServer = label(bottom, "STTimeServer", QStringLiteral("Время биржи:"));
    STTimeHome = label(bottom, "STTimeHome", QStringLiteral("Время бота:"));
    clocks->addWidget(STTimeServer);
    clocks->addWidget(STTimeHome);
    layout->addLayout(clocks);
}

void THomeForm::buildStatusBar()
{
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    // The system's font, as a status bar shows: the panels' designed widths are for it, not for the window's large
    // face, in which the usual texts need more than a small laptop's screen.
    bar->setFont(QApplication::font(bar));
    // A figure alone does not say what it counts.
    const QString hints[8] = {QStringLiteral("Состояние бота и ответы биржи"),
                              QStringLiteral("Количество работающих ботов"),
                              QStringLiteral("Статус резервной копии"),
                              QStringLiteral("Ping до API биржи"),
                              QStringLiteral("Записей изменения цен | записей лога | размер БД"),
                              QStringLiteral("Память, занятая ботом"),
                              QStringLiteral("Web сервер"),
                              QStringLiteral("Время работы")};
    // The room each panel asks for: its longest usual text. A longer one is cut in its panel, and a narrow window
    // shortens the panels down to their designed widths, so the window keeps the size it was given.
    const QString usual[8] = {QStringLiteral("  Остановлен, биржа не отвечает"),
                              QStringLiteral("Онлайн: 999"),
                              QStringLiteral("Cоздана резервная копия backup_16.12.2026_23.59.59.zip"),
                              QStringLiteral("999 ms"),
                              QStringLiteral("123456 | 123456 | 999,99 Mb"),
                              QStringLiteral("999,99 Mb"),
                              QStringLiteral("Web сервер: OFF"),
                              QStringLiteral("23 ч. 59 мин. 59 сек.")};
    // The panel number ties together the hint, the usual text, the designed width and the text
    // that showStatus later puts in; a panel that moves has to move in all of them.
    for (int panel = 0; panel < 8; ++panel) {
        auto* text = new ui::CutLabel(usual[panel], StatusPanelWidths[panel], hints[panel], bar);
        text->setObjectName(QStringLiteral("StatusPanel%1").arg(panel));
        bar->addWidget(text);
        StatusPanels[panel] = text;
    }
    setStatusBar(bar);
}

void THomeForm::showStatus()
{
    // One copy is taken for the whole pass, so the widgets show the texts of a single moment even
    // if MainStatus changes while they are being set.
    const MainStatusTexts status = MainStatus.get();
    for (int panel = 1; panel < MainStatusTexts::PanelCount; ++panel) {
        QString text = status.panels[std::size_t(panel)];
        // The bare caption "Онлайн" beside "Остановлен" reads as a connection: the panel shows only its count.
        if (panel == 1 && text == MainStatusTexts{}.panels[1])
            text.clear();
        StatusPanels[panel]->setText(text);
    }
    // Panel 0 is drawn by the connection state, whatever its text.
    m_onlineShown = -1;
    // The -1 set just before matches none of the states that are sums of running, online and link,
    // so panel 0 is drawn again even if nothing about the connection changed.
    StatusBarDrawPanel();
    lblSpeedValPair->setText(status.lblSpeedValPair);
    lblSpeedValPair->setToolTip(status.lblSpeedValPairHint);
    lblSpeedDynamicPrice->setText(status.lblSpeedDynamicPrice);
    showColouredLine(RECurrentPriceSellValPair, status.RECurrentPriceSellValPair,
                     status.RECurrentPriceSellValPairParts);
    showColouredLine(RECurrentOrdersCount, status.RECurrentOrdersCount, status.RECurrentOrdersCountParts);
    lblInCountOrdersLimit->setText(status.lblInCountOrdersLimit);
    lblMyBalanceAll->setText(status.lblMyBalanceAll);
    lblMyBalanceAll->setToolTip(status.lblMyBalanceAllHint);
    // The update's texts break their two lines with "\r".
    lblNewVersion->setText(boxText(status.lblNewVersion));
    lblNewVersion->setVisible(status.lblNewVersionVisible);
    btnStop->setVisible(status.btnStopVisible);
    btnStart->setVisible(!status.btnStopVisible);
    // A label leaves its background unpainted by default, and the highlight colour would not show
    // without this. With no highlight it takes the window's button colour.
    lblNewVersion->setAutoFillBackground(true);
    QPalette versionPalette = lblNewVersion->palette();
    versionPalette.setColor(QPalette::Window, status.lblNewVersionHighlight ? QColor(0xC0, 0xDC, 0xC0)
                                                                            : palette().color(QPalette::Button));
    lblNewVersion->setPalette(versionPalette);
    // The counts are 64-bit and the bar takes int, hence the clamps. The maximum is at least 1,
    // because a range of 0 to 0 makes Qt show a busy bar: a maximum of 0 gives the range 0 to 1.
    // The range is set first, since the position is clamped to it.
    ProgressBarNewVersion->setRange(0, int(std::clamp<qint64>(status.ProgressBarNewVersionMaximum, 1, INT_MAX)));
    ProgressBarNewVersion->setValue(
        int(std::clamp<qint64>(status.ProgressBarNewVersionPosition, 0, ProgressBarNewVersion->maximum())));
    ProgressBarNewVersion->setVisible(status.ProgressBarNewVersionVisible);
    STTimeServer->setText(status.STTimeServer);
    STTimeHome->setText(status.STTimeHome);
}

// Clicks on the two labels end here by returning true. Hover events only change the underline and
// still go on to the base class, as does everything else.
bool THomeForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblNewVersion && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lblNewVersionClick();
        return true;
    }
    if (watched == lblMyBalanceAll && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The position is in screen coordinates, because the balance window is placed on its own
        // and not inside this one.
        lblMyBalanceAllClick(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    // The setting is read at each entry and exit, so a change takes effect without a restart. An
    // absent value counts as "true" and leaves the font alone.
    if (watched == lblNewVersion && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        // With automatic update on, hovering changes nothing.
        if (GetConfValue(conf::section::core, conf::key::AutoUpdate, u"true") != u"true") {
            QFont font = lblNewVersion->font();
            font.setUnderline(event->type() == QEvent::Enter);
            lblNewVersion->setFont(font);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// While the startup window is visible, no check time is recorded.
void THomeForm::TimerCheckMonitoringTimer()
{
    // The timer ticks every second; the write, a synced copy of the whole settings file, need not.
    if (!uiBridge().startupWindowVisible())
        SetMonitoringLastCheckAtMostEvery(MonitoringHeartbeatEveryMs);
}

// Runs on each tick, and once directly when auto-scroll is switched off. Exceptions are held here,
// because Qt does not support letting them pass from a slot into its event loop.
void THomeForm::TimerWBLogTimer()
{
    try {
        UpdateWBLog();
    } catch (...) {
        // A failed refresh leaves the view as it was; the next tick tries again.
    }
}

void THomeForm::TimerWBLogPumpTimer()
{
    try {
        UpdateWBLogPump();
    } catch (...) {
        // As above.
    }
}

void THomeForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Centred once, when the frame around the client area is known.
    if (m_centred)
        return;
    // The flag is set before the resize, so the sizing happens once; a window hidden and shown
    // again keeps the size and place the user gave it.
    m_centred = true;
    // The captions take the face "Times New Roman" resolves to on this machine, known only once polished: the
    // designed size grows to what they need, and to the room of the usual status texts where the screen has it. The
    // window keeps that width: a longer status text is cut in its panel.
    QSize opening = size().expandedTo(minimumSizeHint());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        opening.setWidth(std::max(opening.width(),
                                  std::min(statusBar()->sizeHint().width(),
                                           screen->availableGeometry().width() - (frameGeometry().width() - width()))));
    // The status bar's wish is limited to what fits the screen with the frame. With an opening
    // width of 1022, a hint of 1500, a screen of 1366 and a frame 2 wider than the client area,
    // the limit is 1364 and the window opens 1364 wide; a hint of 1200 would give 1200.
    resize(opening);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The frame is read again after the resize, and it is the frame that is centred, so the
        // title bar counts too.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// 0x14 is binary 10100, so bits 2 and 4 are set. Four processors are numbered 0 to 3 and have no
// number 4, so the answer there is 0, which the caller takes as "leave the affinity alone".
unsigned long homeFormAffinityMask(int processorCount)
{
    // Processors 2 and 4 (counted from 0) both exist only from five processors on.
    return processorCount > 4 ? 0x14UL : 0UL;
}

void applyHomeFormAffinity()
{
    const unsigned long mask = homeFormAffinityMask(QThread::idealThreadCount());
    if (mask == 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    // Walks over every bit of the mask, 64 where an unsigned long has 8 bytes, and carries the set
    // ones into the form the system call takes.
    for (int cpu = 0; cpu < int(sizeof(mask) * 8); ++cpu)
        if (mask & (1UL << cpu))
            CPU_SET(cpu, &set);
    // Every thread of the process: the threads started later inherit the mask of their creator.
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The directory names are thread ids, and the call changes one thread at a time. A thread that
    // ended since the listing makes only its own call fail, and the loop goes on.
    for (const QString& task : tasks)
        sched_setaffinity(task.toInt(), sizeof(set), &set);
}

namespace {

// Tabs are found by their exact caption, so a renamed tab is no longer matched and nothing
// happens. Hiding keeps the page and its index, so the loop can go on counting.
void setCaptionedTabsVisible(QTabWidget* pages, QStringView caption, bool visible)
{
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabText(i) == caption)
            pages->setTabVisible(i, visible);
}

} // namespace

// The tab needs both conditions: a pump exchange with the log switched off hides it, and so does
// any other exchange. The caption has to equal the one given in buildLogSheets.
void THomeForm::applyPumpStatus(bool pumpExchange, bool enabled)
{
    setCaptionedTabsVisible(GlobalPage, u"Лог (Pump)", pumpExchange && enabled);
}

void THomeForm::applyActivationRecord(const ActivationRecord& record)
{
    // Each part of the record is optional, and one that is absent leaves its widgets as they are.
    if (const auto& a = record.adaptation) {
        chkboxAutoScroll->setEnabled(a->chkboxAutoScrollEnabled);
        // The pump log's box is only ever switched off here; with the log on it stays as it is.
        if (!a->chkboxAutoScrollPumpEnabled)
            chkboxAutoScrollPump->setEnabled(false);
        setCaptionedTabsVisible(GlobalPage, a->pumpLogTabCaption, a->pumpLogTabVisible);
    }
    if (const auto& v = record.settingsView) {
        // Here the tabs are chosen by a piece of the page's object name, such as "SheetLogPump",
        // and not by caption. The loop only hides; it never brings a tab back.
        for (int i = 0; i < GlobalPage->count(); ++i)
            if (GlobalPage->widget(i)->objectName().contains(v->hiddenMainTabsContaining))
                GlobalPage->setTabVisible(i, false);
        setWindowTitle(mainCaptionFor(windowTitle(), v->mainCaptionExchange));
    }
    // This comes last, because the title may just have been rewritten and the emulation mark has
    // to stand at its end. It also runs when the record holds neither part.
    refreshEmulationCaption();
}

void THomeForm::refreshEmulationCaption()
{
    static const QString Mark = QStringLiteral(" - Эмуляция");
    const bool on = virtualorders::emulationShown();
    QString caption = windowTitle();
    // An old mark is taken off before a new one is added, so repeated calls do not pile marks up:
    // with emulation on, a marked title comes out the same, and with it off only the mark goes.
    if (caption.endsWith(Mark))
        caption.chop(Mark.size());
    setWindowTitle(on ? caption + Mark : caption);
}
