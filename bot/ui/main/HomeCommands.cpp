// THomeForm's commands: the buttons that show the other windows, the day-log menu, the auto-scroll boxes, the help
// keys and the connection state of status panel 0. GUI thread only.

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "exchanges/Activation.h"
#include "exchanges/Transport.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UrlOpener.h"
#include "services/log/DayLogs.h"
#include "services/log/Log.h"
#include "services/views/UiBridge.h"
#include "trading/commands/MainCommands.h"
#include "ui/main/HomeForm.h"
#include "ui/settings/Controls.h"

// Runs once, from the constructor, after the widgets, PopMenuLog and the two log timers exist,
// since it only connects them and fills the menu. The auto-scroll boxes got their first state
// before these connections, so that state alone does not reach the handlers below.
void THomeForm::buildCommands()
{
    // Never shown. Its F1 is given in the constructor, before the signal is connected, so building
    // it does not open the help window. A press of F1 in the main window is taken by keyPressEvent
    // instead.
    HotKey1 = new QKeySequenceEdit(QKeySequence(Qt::Key_F1), this);
    HotKey1->setObjectName(QStringLiteral("HotKey1"));
    HotKey1->hide();
    connect(HotKey1, &QKeySequenceEdit::keySequenceChanged, this, &THomeForm::HotKey1Change);

    connect(BitBtnSeveralPair, &QPushButton::clicked, this, &THomeForm::BitBtnSeveralPairClick);
    connect(btnSettings, &QPushButton::clicked, this, &THomeForm::btnSettingsClick);
    connect(BitBtnOrdersPump, &QPushButton::clicked, this, &THomeForm::BitBtnOrdersPumpClick);
    const std::pair<QPushButton*, Window> shows[] = {{BitBtnBuyOrder, Window::BuyOrder},
                                                     {BitBtnShortOrdersNotNuy, Window::ShortOrdersNotBuy},
                                                     {BitBtnOrdersMinimalLimits, Window::OrdersMinimal},
                                                     {BitBtnHistoryBalance, Window::MyBalance}};
    // Parallel to `shows` by index: a button added there needs its name at the same place here.
    // The name serves only the log line that open() writes when the window has no opener.
    const char* const names[] = {"TFormBuyOrder", "TFormShortOrdersNotBuy", "TFormOrdersMinimal", "TFormMyBalance"};
    // Window and name are captured by value, because both arrays are gone once this method
    // returns; the string literals themselves live on.
    for (std::size_t i = 0; i < std::size(shows); ++i)
        connect(shows[i].first, &QPushButton::clicked, this,
                [this, window = shows[i].second, name = names[i]] { open(window, name); });
    connect(btnLog, &QPushButton::clicked, this, &THomeForm::btnLogClick);

    MenuItem1 = PopMenuLog->addAction(QStringLiteral("Открыть папку с логом"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    connect(MenuItem1, &QAction::triggered, this, &THomeForm::MenuItem1Click);
    PopMenuLog->addSeparator();
    MenuItem5 = PopMenuLog->addAction(QStringLiteral("Открыть лог за сегодня"));
    MenuItem5->setObjectName(QStringLiteral("MenuItem5"));
    connect(MenuItem5, &QAction::triggered, this, &THomeForm::MenuItem5Click);
    PopMenuLog->addSeparator();
    N8 = PopMenuLog->addMenu(QStringLiteral("Открыть лог за"));
    N8->setObjectName(QStringLiteral("N8"));
    // These entries last until the first press of btnLog, when GeneratePopMenuLog clears the
    // submenu and lists the logs that are there.
    for (const QString& entry : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")})
        N8->addAction(entry);

    connect(chkboxAutoScroll, &QCheckBox::toggled, this, &THomeForm::chkboxAutoScrollClick);
    connect(chkboxAutoScrollPump, &QCheckBox::toggled, this, &THomeForm::chkboxAutoScrollPumpClick);

    TimerOnlineStatus = new QTimer(this);
    TimerOnlineStatus->setObjectName(QStringLiteral("TimerOnlineStatus"));
    // The flags behind panel 0 are polled four times a second; StatusBarDrawPanel returns early
    // while nothing changed, so a tick usually costs a few reads.
    TimerOnlineStatus->setInterval(250);
    connect(TimerOnlineStatus, &QTimer::timeout, this, &THomeForm::StatusBarDrawPanel);
    TimerOnlineStatus->start();
}

// One opener is kept per Window value, and a later call replaces the earlier one. An empty
// function counts as none: open() then writes a log line.
void THomeForm::setWindowOpener(Window window, std::function<void()> opener)
{
    m_openers[std::size_t(window)] = std::move(opener);
}

void THomeForm::setSettingsOpener(std::function<void(bool modal)> opener)
{
    m_settingsOpener = std::move(opener);
}

void THomeForm::open(Window window, const char* name)
{
    if (const auto& opener = m_openers[std::size_t(window)]) {
        opener();
        return;
    }
    AddLog(QStringLiteral("Окно %1 не подключено"), {QString::fromLatin1(name)});
}

// The check comes before the opener, so a refusal leaves the pair window unopened.
void THomeForm::BitBtnSeveralPairClick()
{
    if (maincommands::pairWindowAllowed())
        open(Window::SeveralPair, "TFormSeveralPair");
}

void THomeForm::btnSettingsClick()
{
    // The keys of the active exchange are loaded before the opener runs, whichever way the window
    // is then shown.
    LoadAPIKeysBirza(ActiveBirzaName.get());
    // The window is modal unless OverAllWindows is exactly "true"; a setting that is absent reads
    // as "false" and so gives a modal window.
    const bool modal = GetConfValue(conf::section::core, conf::key::OverAllWindows, u"false") != u"true";
    if (!m_settingsOpener) {
        AddLog(QStringLiteral("Окно %1 не подключено"), {QStringLiteral("TSettingUnit")});
        return;
    }
    m_settingsOpener(modal);
}

void THomeForm::BitBtnOrdersPumpClick()
{
    uiBridge().messageBox(QStringLiteral("Временно отключено"), QStringLiteral("Ошибка"), UiBridge::Icon::Error);
}

void THomeForm::btnOrdersPumpClick()
{
    open(Window::OrdersPump, "TFormPumpOrder");
}

// Takes the point in screen coordinates from eventFilter. A balance window that is already visible
// is left where it stands.
void THomeForm::lblMyBalanceAllClick(const QPoint& globalPosition)
{
    if (!m_viewBalance) {
        AddLog(QStringLiteral("Окно %1 не подключено"), {QStringLiteral("TFormViewBalance")});
        return;
    }
    if (m_viewBalance->isVisible())
        return;
    // Shown first: placed before its first showing, the window may be put where the window manager chooses (the
    // screen's corner once another window has been open), not at the mouse.
    m_viewBalance->show();
    settingskit::placeAt(m_viewBalance, settingskit::Corner::TopLeft, globalPosition);
}

void THomeForm::btnLogClick()
{
    // The submenu is rebuilt at each press, so that it lists the day logs as they are now.
    GeneratePopMenuLog();
    PopMenuLog->popup(QCursor::pos());
}

void THomeForm::GeneratePopMenuLog()
{
    // Clearing also deletes the old actions, which the submenu owns, and their connections go with
    // them; no handler from an earlier build is left.
    N8->clear();
    const QStringList names = daylogs::dayLogNames();
    for (const QString& caption : daylogs::menuCaptions(names)) {
        QAction* entry = N8->addAction(caption);
        connect(entry, &QAction::triggered, this, [this, entry] { GeneratePopMenuLogClick(entry->text()); });
    }
    // Without day logs the submenu would open empty, so its entry is greyed instead.
    N8->menuAction()->setEnabled(!names.isEmpty());
}

void THomeForm::GeneratePopMenuLogClick(const QString& caption)
{
    const QString path = daylogs::pathOfCaption(caption);
    // The parts are joined before the file is handed to the desktop; the order matters, because
    // the other program reads the file on its own from then on.
    daylogs::joinParts(path);
    openLocalFile(path);
}

void THomeForm::MenuItem5Click()
{
    const QString path = daylogs::todayLogPath();
    daylogs::joinParts(path);
    openLocalFile(path);
}

void THomeForm::MenuItem1Click()
{
    openLocalFile(daylogs::logFolderPath());
}

// The model's own toggle handler was connected earlier, in logBrowser, and Qt calls slots in the
// order of connection. The model therefore already holds the new state here, and the one refresh
// after the stop runs with it.
void THomeForm::chkboxAutoScrollClick(bool checked)
{
    if (checked) {
        TimerWBLog->start();
        return;
    }
    TimerWBLog->stop();
    TimerWBLogTimer();
}

void THomeForm::chkboxAutoScrollPumpClick(bool checked)
{
    if (checked) {
        TimerWBLogPump->start();
        return;
    }
    TimerWBLogPump->stop();
    TimerWBLogPumpTimer();
}

void THomeForm::HotKey1Change()
{
    open(Window::WebFAQ, "TFormWebFAQ");
}

void THomeForm::StatusBarDrawPanel()
{
    // The run's state and the connection's apart: a stopped bot whose exchange answers is no failure.
    const bool running = BotRunning.load();
    const bool online = HomeForm.OnlineStatus.load();
    const exchanges::Link link = exchanges::lastLink();
    // Packs three values into one number so that a single comparison finds a change: running and
    // online with a link of value 1 gives 111, the same link while stopped and offline gives 1.
    // Link values have to stay below 10 to keep the sums distinct.
    const int state = (running ? 100 : 0) + (online ? 10 : 0) + int(link);
    if (m_onlineShown == state)
        return;
    m_onlineShown = state;
    QLabel* panel = StatusPanels[0];
    panel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (running) {
        // ONLINE judges the exchange's last answer too: a network that works for an exchange that answers nothing
        // is no connection to trade on.
        const bool connected = online && link != exchanges::Link::NoAnswer;
        // A link that is neither Answered nor NoAnswer counts in favour of the connection: with
        // the online flag set, the panel shows ONLINE.
        panel->setText(connected ? QStringLiteral("  ONLINE") : QStringLiteral("  OFFLINE"));
        panel->setStyleSheet(connected ? QStringLiteral("color: green; font-weight: bold;")
                                       : QStringLiteral("color: red; font-weight: bold;"));
    } else {
        // While stopped, the text depends on the link alone. The online flag still enters the
        // state number, so its change redraws the same words.
        QString text = QStringLiteral("  Остановлен");
        if (link == exchanges::Link::Answered)
            text += QStringLiteral(", биржа отвечает");
        else if (link == exchanges::Link::NoAnswer)
            text += QStringLiteral(", биржа не отвечает");
        panel->setText(text);
        panel->setStyleSheet(link == exchanges::Link::NoAnswer ? QStringLiteral("color: red;") : QString());
    }
}
