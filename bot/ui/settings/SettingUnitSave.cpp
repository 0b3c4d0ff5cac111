// The settings window's save and its exchange switch: the snapshot of the controls for the save, and what the save's
// outcome changes in this window and in the main window.

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>

#include <algorithm>
#include <atomic>
#include <optional>

#include "exchanges/Activation.h"
#include "exchanges/ActiveBirza.h"
#include "positions/StopLoss.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/MainStatus.h"
#include "services/views/WindowCommand.h"
#include "settings/ActiveBirzaChoice.h"
#include "settings/SettingUnitState.h"
#include "settings/SettingsSave.h"
#include "trading/openorders/BalanceValuation.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "ui/main/CoinIcons.h"
#include "ui/main/FormBinanceKomissiyaBNB.h"
#include "ui/OffGuiWork.h"
#include "ui/main/HomeForm.h"
#include "ui/settings/Controls.h"
#include "ui/settings/SettingUnit.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/WebServerSwitch.h"

namespace {

// Walks the window's widgets, nested ones included, and files each one's state under its object
// name, sorted by kind: ticks, texts, numbers and label colours. The save then works on these
// plain values and needs no widget.
settingssave::Controls snapshot(const QWidget& window, const THomeForm* home, const QWidget* bnbFee)
{
    settingssave::Controls c;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const QString name = w->objectName();
        // The object name is the only key of an entry, so a widget without one has nothing to be
        // stored under.
        if (name.isEmpty())
            continue;
        // The first matching kind wins. A plain push button is not checkable, matches none of the
        // later kinds either, and so leaves no entry.
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable())
            c.checked.insert(name, button->isChecked());
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            c.texts.insert(name, edit->text());
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            c.texts.insert(name, combo->currentText());
        else if (auto* spin = qobject_cast<QSpinBox*>(w))
            c.values.insert(name, spin->value());
        else if (auto* slider = qobject_cast<QAbstractSlider*>(w))
            c.values.insert(name, slider->value());
        else if (qobject_cast<QLabel*>(w))
            c.colours.insert(name, settingskit::storedOfColour(w->palette().color(QPalette::WindowText)));
    }
    // A missing fee window counts as one that is not showing.
    c.bnbFeeWindowShowing = bnbFee && bnbFee->isVisible();
    // Without a main window the two sizes keep the defaults of the Controls structure.
    if (home) {
        c.homeWidth = home->width();
        c.homeHeight = home->height();
    }
    return c;
}

// While the save waits for the exchange, the window says what it waits for and how far it is, and offers to stop.
class ExchangeWaitPanel
{
public:
    // Builds the bar by hand as a child of the window, outside its layout, and shows it at once.
    // The window owns the frame, and the frame owns the label and the button.
    ExchangeWaitPanel(QWidget& window, const QString& exchange) : m_exchange(exchange)
    {
        m_panel = new QFrame(&window);
        m_panel->setObjectName(QStringLiteral("PanelWaitExchange"));
        m_panel->setFrameShape(QFrame::StyledPanel);
        m_panel->setAutoFillBackground(true);
        auto* row = new QHBoxLayout(m_panel);
        m_label = new QLabel(m_panel);
        m_label->setObjectName(QStringLiteral("lblWaitExchange"));
        auto* cancel = new QPushButton(QStringLiteral("Отмена"), m_panel);
        cancel->setObjectName(QStringLiteral("btnCancelWaitExchange"));
        // The stop takes a moment: the button says at once that it is under way.
        QObject::connect(cancel, &QPushButton::clicked, m_panel, [this, cancel] {
            // The click is handled on the window's thread while the waiting code reads the flag
            // from its own, hence the atomic. Nothing sets it back: a cancelled panel stays
            // cancelled.
            m_cancelled = true;
            cancel->setText(QStringLiteral("Отмена…"));
            cancel->setEnabled(false);
        });
        row->addWidget(m_label, 1);
        row->addWidget(cancel);
        // The label gets its text before the height is taken below, so the size hint measures the
        // filled row. The first total is the smaller of the two limits; later totals come with
        // each attempt.
        show(1, std::min(UnreachableTries, CountRepeatAPI)); // no try answered yet
        const int height = m_panel->sizeHint().height();
        // The bar spans the full width along the bottom edge: in a window 600 high, a bar 40 high
        // starts at 560.
        m_panel->setGeometry(0, window.height() - height, window.width(), height);
        // A child created after its window is already on screen stays hidden until it is shown
        // explicitly.
        m_panel->show();
        m_panel->raise();
    }
    // If the window has already destroyed the frame, the guarded pointer is null and the delete
    // does nothing.
    ~ExchangeWaitPanel() { delete m_panel.data(); }
    // The click handler and both callbacks from wait() hold this object's address, so it must not
    // be copied and has to outlive them.
    ExchangeWaitPanel(const ExchangeWaitPanel&) = delete;
    ExchangeWaitPanel& operator=(const ExchangeWaitPanel&) = delete;

    // Any thread.
    BalanceWait wait()
    {
        // The label may be touched on the GUI thread only, so the progress is handed over there.
        // The inner lambda refers to this call's arguments, so it has to run before the call
        // returns.
        return {.attempt = [this](int attempt, int attempts) { uiwork::onGuiThread([&] { show(attempt, attempts); }); },
                .cancelled = [this] { return m_cancelled.load(); }};
    }

private:
    void show(int attempt, int attempts)
    {
        if (m_label)
            m_label->setText(QStringLiteral("Проверка ключей на бирже %1: попытка %2 из %3")
                                 .arg(m_exchange, QString::number(attempt), QString::number(attempts)));
    }

    QString m_exchange;
    // Guarded pointers, because the window as parent may delete the widgets before this object
    // goes.
    QPointer<QFrame> m_panel;
    QPointer<QLabel> m_label;
    std::atomic<bool> m_cancelled{false};
};

// The total asks the exchange: off the window's thread, the window disabled and still painting meanwhile.
QString totalBalance(QWidget* window, const std::function<QString(const QString&, const QString&)>& custom,
                     const QString& currency, const QString& exchange)
{
    // Declared before the panel and so destroyed after it: the bar is gone by the time the busy
    // state ends.
    const uiwork::Busy busy(window);
    std::optional<ExchangeWaitPanel> panel;
    if (window)
        panel.emplace(*window, exchange);
    // Without a window there is no bar, and the default BalanceWait carries neither progress nor a
    // stop.
    const BalanceWait wait = panel ? panel->wait() : BalanceWait{};
    // The lambda refers to locals of this function, which works because the call comes back only
    // with the result. A custom total replaces the exchange request and is not given the wait, so
    // it reports no attempts and sees no cancel.
    return uiwork::awaitOffGui(
        [&] { return custom ? custom(currency, exchange) : GetMyBalanceAll(currency, exchange, wait); });
}

} // namespace

void TSettingUnit::setBalanceTotal(std::function<QString(const QString&, const QString&)> total)
{
    // An empty function brings back the request through GetMyBalanceAll.
    m_balanceTotal = std::move(total);
}

void TSettingUnit::setExchangeDialog(std::function<void()> showModal)
{
    m_exchangeDialog = std::move(showModal);
}

// Takes a snapshot of the controls, lets saveSettings do the work, then applies the returned
// outcome to the widgets. The outcome's optional parts are applied whenever they are present, even
// after a refusal; only the board refresh and the close require a save without one.
void TSettingUnit::btnSaveClick()
{
    // A box's event loop could deliver a second click while the first save still runs.
    if (m_saving)
        return;
    m_saving = true;
    // Clears the flag on every way out, an exception included; otherwise the button would stay
    // dead after a failed save.
    struct Saved
    {
        bool& saving;
        ~Saved() { saving = false; }
    } saved{m_saving};
    // Null when the parent is not the main window; the steps below that need it check for that.
    auto* home = qobject_cast<THomeForm*>(parentWidget());
    WebServerSwitch& server = webServer();
    const settingssave::WebServer ops{
        .active = [&] { return server.active(); },
        .activate = [&](const QString& address, const QString& port) { return server.activate(address, port); },
        .deactivate = [&] { server.deactivate(); },
        .address = [&] { return server.address(); },
        .port = [&] { return server.port(); }};
    // Declared outside the block so that it outlives the hourglass, which ends before the outcome
    // is applied.
    settingssave::Outcome out;
    {
        settingskit::HourglassCursor hourglass;
        // The snapshot is an argument and so is complete before the save begins; a control changed
        // during the wait for the exchange does not affect this save.
        out = settingssave::saveSettings(
            snapshot(*this, home, m_companions.bnbFee), ops,
            {.initialise = m_initialise, .balanceTotal = [this](const QString& currency, const QString& exchange) {
                 return totalBalance(this, m_balanceTotal, currency, exchange);
             }});
    }
    m_saving = false;
    if (!out.refusal.isEmpty())
        restoreWebServer();
    if (out.firstTrailingStopMode)
        positions::UpdateFirstTrailingStop(*out.firstTrailingStopMode, ActiveBirzaName.get());
    // The board re-applies its frozen rows with the new freeze colour; the main window's title names the mode the
    // next start makes.
    if (out.refusal.isEmpty()) {
        CurrentPriceValPairVisibleFreez(currentPriceShowsFrozen());
        if (home)
            home->refreshEmulationCaption();
    }

    if (out.untickWebServer)
        chkboxWebServer->setChecked(false);
    if (out.webServerPasswordText)
        edtWebServerPassword->setText(*out.webServerPasswordText);
    if (out.changeProfitText)
        findChild<QLineEdit*>(QStringLiteral("edtChangeProfitProcent"))->setText(*out.changeProfitText);
    if (out.balanceIconCoin)
        CoinIcons::instance().loadIconBalance(*out.balanceIconCoin);
    // This tests whether the save gave a value at all, not what it is. No value leaves the log
    // views alone; a value of false disables the autoscroll boxes and hides both logs.
    if (home && out.logViews) {
        for (QWidget* w :
             {static_cast<QWidget*>(home->chkboxAutoScroll), static_cast<QWidget*>(home->chkboxAutoScrollPump)})
            if (w)
                w->setEnabled(*out.logViews);
        for (QWidget* w : {static_cast<QWidget*>(home->WBLog), static_cast<QWidget*>(home->WBLogPump)})
            if (w)
                w->setVisible(*out.logViews);
    }
    // The close asked after the keys were stored takes effect only when the save ended without a refusal.
    if (out.refusal.isEmpty() && (out.closeWindow || out.keysStored))
        close();
}

void TSettingUnit::BitBtn1Click()
{
    if (settingskit::refuseWhileBotRunning())
        return;
    // BotRunning may already be clear while the last pass winds down. Any text after the bare
    // prefix in this status line counts as still stopping.
    if (MainStatus.get().lblSpeedValPair != u"Время обработки: ") {
        uiBridge().messageBox(QStringLiteral("Бот останавливается, подождите..."),
                              settingskit::CaptionInformation.toString(), UiBridge::Icon::Information);
        return;
    }
    // Both flags are kept so that leaving the dialog without a choice can put them back.
    const bool requestedBefore = BirzaChangeRequested;
    const bool chosenBefore = SettingUnitState.SelectedBirza;
    BirzaChangeRequested = true;
    const QString previous = GetActiveBirza();
    ActiveBirzaName.set(previous);
    if (!m_exchangeDialog) {
        AddLog(QStringLiteral("Окно %1 не подключено"), {QStringLiteral("TFormActiveBirza")});
        return;
    }
    // Only this dialog's choice goes on; left without one (Esc, "Отмена"), everything stays as it was.
    SettingUnitState.SelectedBirza = false;
    m_exchangeDialog();
    if (!SettingUnitState.SelectedBirza) {
        SettingUnitState.SelectedBirza = chosenBefore;
        BirzaChangeRequested = requestedBefore;
        return;
    }
    // Called with the exchange being left, before the name and the keys of the new one are set.
    activebirza::beginSwitch(previous);

    settingskit::HourglassCursor hourglass;
    // The dialog reports only that a choice was made; which exchange it was is read again here.
    const QString exchange = GetActiveBirza();
    ActiveBirzaName.set(exchange);
    m_settingsView(exchange);
    LoadAPIKeysBirza(exchange);
    m_settingsView(exchange);
    // The edits are found by prefix plus exchange name. A missing one counts as an empty key and
    // ends in the error box below.
    auto* key = settingskit::controlByName<QLineEdit>(*this, {u"edtAPIKey_", exchange});
    auto* secret = settingskit::controlByName<QLineEdit>(*this, {u"edtAPISecret_", exchange});
    BirzaAPIKey.set(key ? key->text() : QString());
    BirzaAPISecret.set(secret ? secret->text() : QString());
    if (BirzaAPIKey.get().isEmpty() || BirzaAPISecret.get().isEmpty()) {
        // Restored early so that the box appears with the normal cursor; the destructor then has
        // nothing left to undo.
        hourglass.restore();
        uiBridge().messageBox(QStringLiteral("Нет данных API биржи ") + exchange + QStringLiteral("\r\r") +
                                  QStringLiteral("Введите API"),
                              settingskit::CaptionDataError.toString(), UiBridge::Icon::Error);
        return;
    }
    const services::WindowCommandScope scope(1);
    m_initialise(exchange);
    activebirza::finishSwitch();
    // The returned total is dropped here; the call is made for what the request itself does. The
    // currency is stored per exchange, with BTC when none is set.
    if (!BotRunning)
        totalBalance(
            this, m_balanceTotal,
            GetConfValue(conf::section::core, QStringLiteral("MyBalanceView_") + exchange, QStringLiteral("BTC")),
            exchange);
}
