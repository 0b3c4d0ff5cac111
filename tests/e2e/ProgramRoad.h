#pragma once
// The whole program on its own road against the fake exchange of one dialect: a temp program folder and database set
// up as a user would leave them, the installs of bot's main(), the main window offscreen, the start-up sequence with
// autorun pressing Start, the trading thread's runs released one at a time, and Stop through the status page.
// Test thread = the window thread; waits process the window's events and are bounded (they fail, never hang).

#include "FakeExchange.h"
#include "ProgramFolderFixture.h"
#include "TempDatabase.h"

#include "services/views/UiBridge.h"

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QProcess;
class UpdateUserInfo;
class WindowRegistry;

namespace e2e {

// One pair of the set-up: its strategy and deposit mode; `stopLoss` pairs have stop loss and trailing stop on and
// start with a bought long row whose sell order is open at the fake with its stop price stored.
struct PairPlan
{
    QString pair;
    QString strategy;
    bool fixedDeposit = true;
    bool stopLoss = false;
};

// A setting of conf.conf the exchange needs beside the common ones.
struct Setting
{
    QString section;
    QString key;
    QString value;
};

// A bought long as the program leaves it once its sell is placed: the buy filled at the fake, the sell open there.
struct BoughtLong
{
    std::string buyId;
    std::string sellId;
    QString pair;
    QString price;
    QString quantity;
    QString idNumber; // IDNUMBER of its ORDERBUY row
};

struct ExchangeSetup
{
    testsupport::ExchangeDialect dialect;
    QString name;
    std::vector<PairPlan> pairs;
    std::vector<Setting> settings;
    // The exchange's account beside the common set-up (its commission, its funds check); empty: as it is.
    std::function<void(testsupport::FakeState&)> account = {};
    // How the fake lays out its answers (compact by default).
    testsupport::FakeLayout layout = {};
};

// The account of the fake: values no log line, page or program file but the database and conf.conf may show.
inline const std::string ApiKey = "e2eKeyQ7w9Rt3Zp";
inline const std::string ApiSecret = "e2eSecretM4n8Bv2Lx";

// Passes every call on to the windows' bridge; a box, a question or the critical-error window is not passed on but
// noted (none is expected on this road).
class PassThroughBridge final : public UiBridge
{
public:
    explicit PassThroughBridge(UiBridge& windows) : m_windows(windows) {}

    QStringList unexpected() const;
    // On a road where the windows answer (a new user's first start): boxes and questions go on to the windows and
    // are noted in `shown()` as "caption|text" instead of failing the road.
    void passDialogs(bool on) { m_passDialogs = on; }
    QStringList shown() const;

    void messageBox(const QString& text, const QString& caption, Icon icon) override;
    bool askYesNo(const QString& text, const QString& caption, Icon icon) override;
    Answer buttonBox(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                     const QStringList& buttonCaptions) override;
    CheckedAnswer checkBoxButtonBox(const QString& text, const QString& caption, Icon icon,
                                    const QStringList& buttonCaptions, const QString& checkCaption,
                                    const CheckBoxLayout& layout) override;
    [[noreturn]] void damagedRecordQuestion(const QString& text, const QString& caption,
                                            const std::function<void()>& onYes, int exitStatus) override;
    void showCriticalError() override;

    bool startupWindowVisible() override { return m_windows.startupWindowVisible(); }
    QString startupStepLabel() override { return m_windows.startupStepLabel(); }
    void setStartStepStatus(const QString& status, const QString& labelText, int step) override
    {
        m_windows.setStartStepStatus(status, labelText, step);
    }
    void hideStartStepStatus() override { m_windows.hideStartStepStatus(); }
    void showStartupStep(const QString& caption) override { m_windows.showStartupStep(caption); }
    void restoreCursor() override { m_windows.restoreCursor(); }
    void setStatusPanelText(int panel, const QString& text) override { m_windows.setStatusPanelText(panel, text); }
    void setTimerCheckMonitoring(bool on) override { m_windows.setTimerCheckMonitoring(on); }
    void showProgress(const QString& caption) override { m_windows.showProgress(caption); }
    void setProgress(int percent) override { m_windows.setProgress(percent); }
    void closeProgress() override { m_windows.closeProgress(); }
    void refreshPumpStatus(const PumpStatus& status) override { m_windows.refreshPumpStatus(status); }
    void showPumpNowWindow(int height) override { m_windows.showPumpNowWindow(height); }
    void setProgressBarNewVersion(qint64 maximum, qint64 position) override
    {
        m_windows.setProgressBarNewVersion(maximum, position);
    }
    bool balanceIconShown() override { return m_windows.balanceIconShown(); }
    void rebuildBalanceRows(const QList<BalanceRow>& rows) override { m_windows.rebuildBalanceRows(rows); }
    void layoutBalanceRows(const QString& caption, const QList<BalanceRow>& rows) override
    {
        m_windows.layoutBalanceRows(caption, rows);
    }
    void setBalanceWindowHeights(int scrollBox, int client) override
    {
        m_windows.setBalanceWindowHeights(scrollBox, client);
    }
    void applyActivationRecord(const ActivationRecord& record) override { m_windows.applyActivationRecord(record); }
    void showInitializationWindow(const QString& caption, int fontSize) override
    {
        m_windows.showInitializationWindow(caption, fontSize);
    }
    void freeInitializationWindow() override { m_windows.freeInitializationWindow(); }
    void closeFormSeveralPair() override { m_windows.closeFormSeveralPair(); }
    void loadOpenOrdersGrid(const QString& exchange) override { m_windows.loadOpenOrdersGrid(exchange); }
    void loadOpenOrdersGridWhenEmpty(const QString& exchange) override
    {
        m_windows.loadOpenOrdersGridWhenEmpty(exchange);
    }
    void runOnGuiThread(const std::function<void()>& work) override { m_windows.runOnGuiThread(work); }
    void pressStartStop(bool start) override { m_windows.pressStartStop(start); }
    void setLogViewTimers(bool on) override { m_windows.setLogViewTimers(on); }

private:
    void note(const QString& line);
    void noteShown(const QString& caption, const QString& text);

    UiBridge& m_windows;
    std::atomic<bool> m_passDialogs{false};
    mutable std::mutex m_mutex;
    QStringList m_unexpected;
    QStringList m_shown;
};

class ProgramRoad : public ProgramFolderTest
{
protected:
    ProgramRoad();
    ~ProgramRoad() override;

    // The folder, conf.conf, the database and the fake for this exchange; nothing of the program runs yet.
    void setUp(const ExchangeSetup& setup);
    // A program folder as ./run.sh lays it out for a new user: the base database and no settings but the stand-ins
    // of this machine's network (the exchange's hosts on the fake, the other public hosts on a closed loopback
    // port); nothing chosen, no keys, no pair. The windows answer the start-up's questions (passDialogs).
    void setUpFirstStart(const ExchangeSetup& setup);
    // The program's own start: installs, main window shown, start-up, autorun's Start; returns once the trading
    // thread is held before its first run, or, without `untilTrading`, once the start-up has ended.
    void startProgram(bool untilTrading = true);
    // The same start, returning at once: the start-up runs at the next events.
    void launchProgram();
    // The program's windows and threads gone as at the end of the process (what Exit leaves behind, without ending
    // the test's process), then started again on the same folder; returns once the start-up has ended.
    void restartProgram();
    // Before startProgram: the program's SIGTERM handler is installed as main() installs it (a child road only: it
    // ends the process).
    void installTermSignal() { m_termSignal = true; }

    // A road that the test ends from outside runs in a child process: this executable again, running only the
    // disabled test `childTest`, on this road's folder (its conf.conf names this road's fake) and with the test CA;
    // the fake stays here. The child's output is merged into one channel.
    void startChildRoad(QProcess& child, const char* childTest);
    // In the child's test: takes the parent's folder, endpoint table and CA; false unless started as a child.
    static bool takeChildRole();
    // After Start pressed in the main window: waits until the trading thread is held before its first run.
    void waitTradingHeld() { waitHeld(0); }
    // Releases one run and waits until it is done and the thread is held before the next one.
    void oneRun();
    // Stop as the status page's button sends it; waits until the trading thread has parked.
    void stopThroughStatusPage();

    // A page of the status server (GET with the password), its body converted from windows-1251.
    QString statusPage(const std::string& path);

    // Rows of a statement on the test's own connection, fields joined by "|".
    QStringList rows(const QString& sql);
    QString scalar(const QString& sql);
    // Today's main day log.
    static QStringList logLines();
    static int logCount(const QString& part);
    // Its lines that hold "ОШИБКА", in the order of writing.
    static QStringList errorLines();

    // The fake's open orders as "pair|side|price|quantity", sorted.
    QStringList fakeOpenOrders() const;
    // The fake's orders placed after the set-up, in placement order.
    std::vector<testsupport::FakeOrder> placedOrders() const;

    testsupport::FakeExchange& fake() { return *m_fake; }
    const ExchangeSetup& setup() const { return m_setup; }
    WindowRegistry& windows() { return *m_windows; }
    PassThroughBridge& bridge() { return *m_bridge; }
    UpdateUserInfo* tradingThread() const { return m_trading.load(); }

    // Files of the program folder (relative paths) other than the database and conf.conf.
    QStringList programFiles() const;
    // Where the account's key or secret could leak: the main and pump day logs, the status pages, the program's own
    // files beside the database and conf.conf. None may hold either.
    void expectNoSecretShown();

    // The test's own connection to the program's database, for rows a set-up writes before the start (disconnect
    // it again before startProgram(): the start-up wants the file to itself).
    testsupport::TempDatabase& database() { return *m_database; }

    // After setUp, before the program starts: a long of the pair bought at `price` whose sell is open at the fake
    // at `sellPrice`, the base coins locked in it, and its ORDERBUY row as the program books a buy and then its sell
    // (SELL "Да", ORDERIDSELL, the stop price the pair's settings give). The seeded orders count as set-up; the buy
    // filled `ageSeconds` before the exchange's now.
    BoughtLong seedBoughtLong(const QString& pair, const QString& price, const QString& quantity,
                              const QString& sellPrice, long long ageSeconds = 600);
    // The long setUp seeded for the stop-loss pair; none without one.
    const std::optional<BoughtLong>& stopLossLong() const { return m_stopLossLong; }

private:
    void writeSettings();
    void prepareFake();
    void prepareDatabase();
    void waitHeld(int runs);

    ExchangeSetup m_setup;
    std::unique_ptr<testsupport::FakeExchange> m_fake;
    std::unique_ptr<testsupport::TempDatabase> m_database;
    std::unique_ptr<WindowRegistry> m_windows;
    std::unique_ptr<PassThroughBridge> m_bridge;
    void endProgram();

    std::atomic<UpdateUserInfo*> m_trading{nullptr};
    std::atomic<bool> m_startupEnded{false};
    bool m_firstStart = false;
    bool m_termSignal = false;
    std::size_t m_ordersAtSetUp = 0;
    std::optional<BoughtLong> m_stopLossLong;
};

// A bounded wait that runs the window's events meanwhile.
bool waitWithEvents(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

} // namespace e2e
