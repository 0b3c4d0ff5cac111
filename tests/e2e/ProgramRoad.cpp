#include "ProgramRoad.h"

#include "LogAssert.h"
#include "TestCertificate.h"

#include "app/StartupSequence.h"
#include "core/Core.h"
#include "database/DataModule.h"
#include "database/fb/Environment.h"
#include "database/accessors/PairAccessors.h"
#include "database/fb/Query.h"
#include "database/fb/Transaction.h"
#include "exchanges/Activation.h"
#include "exchanges/Endpoints.h"
#include "platform/Cp1251.h"
#include "positions/StopLoss.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/TermSignal.h"
#include "services/http/Client.h"
#include "services/http/Waits.h"
#include "trading/ordercreate/OrderBookingRows.h"
#include "trading/ordercreate/OrderCreateBooking.h"
#include "trading/threads/TradingThread.h"
#include "trading/threads/WorkerThreads.h"
#include "ui/ProgramSetup.h"
#include "ui/main/HomeExit.h"
#include "ui/main/HomeForm.h"
#include "ui/main/StartStop.h"
#include "ui/main/WindowBridge.h"
#include "ui/main/WindowRegistry.h"
#include "ui/startup/StartupRunner.h"
#include "ui/web/WebServer.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qdiriterator.h>
#include <QtCore/qfile.h>
#include <QtCore/qprocess.h>
#include <QtCore/qregularexpression.h>
#include <QtCore/qtimer.h>
#include <QtTest/qtest.h>

#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <future>
#include <iostream>

namespace e2e {

namespace {

using namespace std::chrono_literals;
using testsupport::ExchangeDialect;

const std::string WebPassword = "e2e-status-pass";
// The stop-loss pair's bought long: bought a little above the fake's bid (its trailing stop not yet reached), its
// sell 1 % higher (the pair's profit percent), cut to the tick.
const QString StopLossBuyPrice = QStringLiteral("0.001010");
const QString StopLossSellPrice = QStringLiteral("0.001020");
const QString StopLossQuantity = QStringLiteral("2.000");
constexpr auto RoadWait = 120s; // one start-up or one run; fails rather than hangs
// What a child road takes from its parent's road.
constexpr char ChildFolderVariable[] = "KORVEX_E2E_CHILD_FOLDER";
constexpr char ChildCaVariable[] = "KORVEX_E2E_CHILD_CA";

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Start's threads as the program makes them; the trading thread is held before each of its runs.
class HoldingFactory final : public WorkerThreadFactory
{
public:
    explicit HoldingFactory(std::atomic<UpdateUserInfo*>& trading)
        : m_real(makeDefaultWorkerThreadFactory()), m_trading(trading)
    {
    }
    std::unique_ptr<WorkerThread> create(ThreadRole role) override
    {
        std::unique_ptr<WorkerThread> thread = m_real->create(role);
        if (role == ThreadRole::BotStart) {
            auto* trading = dynamic_cast<UpdateUserInfo*>(thread.get());
            if (trading) {
                trading->holdBeforeEachRun(true);
                m_trading = trading;
            }
        }
        return thread;
    }
    void resume(ThreadRole role, WorkerThread& thread, bool lowest) override { m_real->resume(role, thread, lowest); }

private:
    std::unique_ptr<WorkerThreadFactory> m_real;
    std::atomic<UpdateUserInfo*>& m_trading;
};

// One request to the status server on a thread of its own while this thread runs the window's events (a press
// runs on the window thread before the answer is built).
httplib::Result statusRequest(int port, const std::string& path, const httplib::Params* form)
{
    auto answer = std::async(std::launch::async, [port, path, form] {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(5);
        client.set_read_timeout(60);
        client.set_basic_auth("user", WebPassword);
        return form ? client.Post(path, *form) : client.Get(path);
    });
    EXPECT_TRUE(waitWithEvents([&] { return answer.wait_for(0s) == std::future_status::ready; }, 90s))
        << "the status server did not answer " << path;
    return answer.get();
}

// Every pause of the program's own at 0 ms; the worker threads' own steps (the clock thread's second among them,
// which moves the exchange clock) keep their time, so the threads idle between their passes as they do for a user.
http::Waits roadWaits()
{
    http::Waits w;
    for (std::chrono::milliseconds* wait :
         {&w.resend, &w.offline, &w.echoError, &w.nonceResync, &w.pauseApi, &w.maintenance, &w.oneMs, &w.tenMs,
          &w.fiveSeconds, &w.stepMark, &w.botWorkPass, &w.runEnd, &w.ladderLevel, &w.balanceRefreshRetry})
        *wait = 0ms;
    return w;
}

} // namespace

bool waitWithEvents(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor(condition, int(timeout.count()));
}

// ------------------------------------------------------------------ the bridge

void PassThroughBridge::note(const QString& line)
{
    {
        std::lock_guard lock(m_mutex);
        m_unexpected << line;
    }
    // The day log's end tells why: a box may end the program before the test can look.
    const QStringList log = testsupport::dayLogTexts(testsupport::DayLog::Main);
    ADD_FAILURE() << "unexpected on the road: " << line.toStdString() << "\nthe day log ends:\n"
                  << log.mid(std::max<qsizetype>(0, log.size() - 40)).join(u'\n').toStdString();
}

QStringList PassThroughBridge::unexpected() const
{
    std::lock_guard lock(m_mutex);
    return m_unexpected;
}

QStringList PassThroughBridge::shown() const
{
    std::lock_guard lock(m_mutex);
    return m_shown;
}

void PassThroughBridge::noteShown(const QString& caption, const QString& text)
{
    std::lock_guard lock(m_mutex);
    m_shown << caption + u'|' + text;
}

void PassThroughBridge::messageBox(const QString& text, const QString& caption, Icon icon)
{
    if (m_passDialogs) {
        noteShown(caption, text);
        m_windows.messageBox(text, caption, icon);
        return;
    }
    note(QStringLiteral("box|") + caption + u'|' + text);
}

bool PassThroughBridge::askYesNo(const QString& text, const QString& caption, Icon icon)
{
    if (m_passDialogs) {
        noteShown(caption, text);
        return m_windows.askYesNo(text, caption, icon);
    }
    note(QStringLiteral("question|") + caption + u'|' + text);
    return false;
}

UiBridge::Answer PassThroughBridge::buttonBox(const QString& text, const QString& caption, Icon, Buttons,
                                              const QStringList&)
{
    note(QStringLiteral("buttons|") + caption + u'|' + text);
    return Answer::Closed;
}

UiBridge::CheckedAnswer PassThroughBridge::checkBoxButtonBox(const QString& text, const QString& caption, Icon,
                                                             const QStringList&, const QString&,
                                                             const CheckBoxLayout&)
{
    note(QStringLiteral("check box|") + caption + u'|' + text);
    return {};
}

void PassThroughBridge::damagedRecordQuestion(const QString& text, const QString& caption,
                                              const std::function<void()>& onYes, int exitStatus)
{
    note(QStringLiteral("damaged record|") + caption + u'|' + text);
    m_windows.damagedRecordQuestion(text, caption, onYes, exitStatus);
    std::abort(); // the windows' question ends the program itself
}

void PassThroughBridge::showCriticalError()
{
    note(QStringLiteral("critical-error window"));
}

// ------------------------------------------------------------------ the road

ProgramRoad::ProgramRoad()
{
    BotPath.set(folder());
    startup::setSingleCopyLockFolder(folder());
    http::setWaits(roadWaits());
    http::setExtraCaFile(q(testsupport::TestCertificate::instance().caFile()));
}

ProgramRoad::~ProgramRoad()
{
    // A failed road shows its day log: the program's own account of what it did.
    if (HasFailure())
        std::cerr << "the day log:\n" << logLines().join(u'\n').toStdString() << "\n";
    endProgram();
    m_database.reset();
    m_fake.reset();
    startup::releaseSingleCopyLock();
    startup::setSingleCopyLockFolder({});
    http::setWaits({});
    http::setExtraCaFile({});
}

void ProgramRoad::endProgram()
{
    if (m_windows) {
        HTTPServer().deactivate();
        m_windows->home().startStop().threads().stopAll();
        m_windows.reset(); // removes the bridge and the data module
    }
    setUiBridge(nullptr);
    m_bridge.reset();
    m_trading = nullptr;
}

void ProgramRoad::setUpFirstStart(const ExchangeSetup& setup)
{
    using namespace conf;
    m_setup = setup;
    m_firstStart = true;
    // Nothing leaves the machine: the public hosts point at a loopback port nobody serves.
    for (const QStringView host :
         {key::VKApiHost, key::TelegramApiHost, key::SMSGatewayHost, key::BTCTickerHost, key::RateListHost})
        SetConfValue(section::core, host, u"127.0.0.1:9");
    prepareFake(); // [ExchangeHosts] name the fake: this machine's stand-in for the exchange's address
    m_database = std::make_unique<testsupport::TempDatabase>(folder(), testsupport::TempDatabase::Layout::Base);
    m_database->admin().disconnect();
}

void ProgramRoad::restartProgram()
{
    endProgram();
    startup::releaseSingleCopyLock();
    startProgram(false);
}

void ProgramRoad::setUp(const ExchangeSetup& setup)
{
    m_setup = setup;
    writeSettings();
    prepareFake();
    prepareDatabase();
    for (const PairPlan& plan : m_setup.pairs)
        if (plan.stopLoss)
            m_stopLossLong = seedBoughtLong(plan.pair, StopLossBuyPrice, StopLossQuantity, StopLossSellPrice);
}

void ProgramRoad::writeSettings()
{
    using namespace conf;
    writeConf({});
    SetConfValue(section::core, key::checkinternet, u"false");
    SetConfValue(section::core, key::autorun, u"true");
    SetConfValue(section::core, key::CheckLimitsOrders, u"true");
    SetConfValue(section::core, key::Speed, u"0"); // SpeedDelay, the pause between requests and before a resend
    SetConfValue(section::core, key::WebServer, u"true");
    SetConfValue(section::core, key::WebServerAddress, u"127.0.0.1");
    SetConfValue(section::core, key::WebServerPort, u"0"); // the system chooses a free port
    SetConfValue(section::core, key::WebServerPassword, q(WebPassword));
    // Nothing leaves the machine: the messengers and the public hosts point at a loopback port nobody serves.
    for (const QStringView host : {key::VKApiHost, key::TelegramApiHost, key::SMSGatewayHost})
        SetConfValue(section::core, host, u"127.0.0.1:9");
    SetConfValue(section::core, key::BTCTickerHost, u"127.0.0.1:9");
    SetConfValue(section::core, key::RateListHost, u"127.0.0.1:9");
    for (const Setting& setting : m_setup.settings)
        SetConfValue(setting.section, setting.key, setting.value);
}

void ProgramRoad::prepareFake()
{
    static const char* const Coins[] = {"ETH", "XRP", "DOGE", "ADA", "DOT", "TRX", "XLM", "EOS", "ZEC", "NEO"};
    m_fake = std::make_unique<testsupport::FakeExchange>(m_setup.dialect);
    m_fake->setCredentials(ApiKey, ApiSecret);
    m_fake->setLayout(m_setup.layout);
    m_fake->start(); // [ExchangeHosts] of conf.conf names the fake's 127.0.0.1:port
    m_fake->edit([](testsupport::FakeState& s) {
        // The exchange's clock near the machine's, as a real exchange's is: order ages are taken against local time.
        s.serverTime = static_cast<long long>(std::time(nullptr));
        for (int i = 0; s.pairs.size() < 11; ++i) {
            s.pairs.push_back({Coins[i], "BTC"});
            s.currencies.push_back(Coins[i]);
            s.tickers[std::string(Coins[i]) + "/BTC"] = {"0.00100000", "0.00110000", "0.00105000"};
            s.balances[Coins[i]] = {"0", "0"}; // the account lists every currency, as the exchanges do
        }
    });
    if (m_setup.account)
        m_fake->edit(m_setup.account);
    m_fake->runClock();
    m_ordersAtSetUp = m_fake->state().orders.size();
}

void ProgramRoad::prepareDatabase()
{
    m_database = std::make_unique<testsupport::TempDatabase>(folder());
    testsupport::TempDatabase& db = *m_database;
    db.execute(QStringLiteral("update BIRZA set ENABLEDBIRZA = 'Нет'"));
    db.execute(QStringLiteral("update BIRZA set ENABLEDBIRZA = 'Да' where NAMEBIRZA = '%1'").arg(m_setup.name));
    for (const PairPlan& plan : m_setup.pairs) {
        // Fixed deposit: DEPO in the quote currency. Percent: 10 % of the free quote balance, with its amount and
        // that balance as the pair window stores them when the pair is saved.
        const QString depo = plan.fixedDeposit ? QStringLiteral("0.002") : QStringLiteral("0");
        const QString percent = plan.fixedDeposit ? QStringLiteral("0") : QStringLiteral("10");
        const QString fixedPercent = plan.fixedDeposit ? QStringLiteral("0") : QStringLiteral("0.05");
        const QString firstBalance = plan.fixedDeposit ? QStringLiteral("0") : QStringLiteral("0.5");
        const QString stopLoss = plan.stopLoss ? QStringLiteral("да") : QStringLiteral("нет");
        const QString trailingPercent = plan.stopLoss ? QStringLiteral("1") : QStringLiteral("0");
        db.execute(QStringLiteral(
                       "insert into VALUTNAYAPARA (VALPAIR, BIRZA, TYPESTRATEGY, DEPO, DEPOPROCENT, DEPOPROCENTFIKS, "
                       "DEPOPROCENTFIRSTBALANCE, "
                       "DEPOREALISED, PROCENTSELL, PROCENTBUY, TRADE, MAXORDERBUY, TIMEPRICE, NOTBUY, HIGHTPROFIT, "
                       "ORDERSELLBEFORE, STOPLOSS, STOPLOSSPROCENT, TRAILINGSTOP, TRAILINGSTOPPROCENT, SHORTENABLE, "
                       "FIRSTSELL, FREEZVALPAIROFF, AUTOFREEZBUY) values ('%1', '%2', '%3', '%4', '%5', '%7', '%8', '0', "
                       "'1', '0.35', '0', '1', '0', 'нет', 'нет', 'нет', '%6', '2', '%6', '%9', 'нет', 'нет', 'нет', "
                       "'нет')")
                       .arg(plan.pair, m_setup.name, plan.strategy, depo, percent, stopLoss, fixedPercent, firstBalance,
                            trailingPercent));
    }
    // The keys go in sealed, through the program's own editor of them.
    {
        TDM dm;
        db.configure(dm.DBASELOCAL_BD);
        dm.InitDMTransactions();
        dm.DBASELOCAL_BD.connect();
        setDataModule(&dm);
        APIEdit(q(ApiKey), q(ApiSecret), m_setup.name, QStringLiteral("add"));
        setDataModule(nullptr);
    }
    BirzaAPIKey.set({});
    BirzaAPISecret.set({});
    // The start-up's sweep and backup want the file to themselves.
    db.admin().disconnect();
}

BoughtLong ProgramRoad::seedBoughtLong(const QString& pair, const QString& price, const QString& quantity,
                                       const QString& sellPrice, long long ageSeconds)
{
    // At the fake: the buy filled some minutes ago, its coins now locked in the open sell.
    BoughtLong seeded;
    m_fake->edit([&](testsupport::FakeState& s) {
        const long long bought = s.serverTime - ageSeconds;
        testsupport::FakeOrder buy;
        buy.id = std::to_string(s.nextOrderId++);
        buy.clientId = "c" + buy.id;
        buy.pair = pair.toStdString();
        buy.side = "buy";
        buy.price = price.toStdString();
        buy.quantity = quantity.toStdString();
        buy.executed = buy.quantity;
        buy.status = "filled";
        buy.created = bought;
        buy.fills.push_back({"9" + buy.id, buy.price, buy.quantity, "0", bought});
        testsupport::FakeOrder sell = buy;
        sell.id = std::to_string(s.nextOrderId++);
        sell.clientId = "c" + sell.id;
        sell.side = "sell";
        sell.price = sellPrice.toStdString();
        sell.executed = "0";
        sell.status = "open";
        sell.created = bought + 1;
        sell.fills.clear();
        s.orders.push_back(buy);
        s.orders.push_back(sell);
        s.balances[pair.section(u'/', 0, 0).toStdString()].locked = buy.quantity;
        seeded = {buy.id, sell.id, pair, price, quantity, {}};
    });
    m_ordersAtSetUp = m_fake->state().orders.size();

    // In the database: the row of the program's own buy booking, then what placing its sell writes on it.
    TDM dm;
    m_database->configure(dm.DBASELOCAL_BD);
    dm.InitDMTransactions();
    dm.DBASELOCAL_BD.connect();
    setDataModule(&dm);
    struct Uninstall
    {
        ~Uninstall() { setDataModule(nullptr); }
    } uninstall;
    const double buyPrice = price.toDouble();
    const QString percent = GetProcentSell(pair, m_setup.name);
    ordercreate::OrderBuyRow row;
    row.orderId = q(seeded.buyId);
    row.dateTime = QString::fromStdString(core::GetDate());
    row.pair = pair;
    row.quantity = quantity;
    row.price = price;
    row.typeOrder = QStringLiteral("buy");
    row.orderSells = numbers::format(buyPrice * quantity.toDouble(), u"0.00000000");
    row.procentSell = QString(percent).replace(u'.', u',');
    row.summaSell = ordercreate::localText(buyPrice * numbers::tryParse(percent).value_or(0) / 100 + buyPrice);
    row.sell = QStringLiteral("Да");
    row.summ = ordercreate::localText(sellPrice.toDouble() * quantity.toDouble());
    row.orderIdSell = q(seeded.sellId);
    row.typeRecords = QStringLiteral("ботом");
    row.typePosition = QStringLiteral("long");
    row.dateTimeLocal = row.dateTime;
    row.birza = m_setup.name;
    // The exchange's fee as activation takes it from conf.conf, written as the buy booking writes it.
    const double fee = activation::feeValue(
        m_setup.name, GetConfValue(conf::section::core.toString(), conf::key::Fee_.toString() + m_setup.name,
                                   activation::FeeDefault(m_setup.name)));
    row.komissiya = numbers::format(fee, u"0.###").replace(u'.', u',');
    row.stopLoss = positions::GetStopLossPriceOrder(QStringLiteral("sell"), price, pair, m_setup.name, false, {});
    row.trailingPrice = QStringLiteral("0");
    row.sellYes = QStringLiteral("Нет");
    row.pump = QStringLiteral("Нет");
    row.startOrderBuyPrice = price;
    row.firstSell = QStringLiteral("нет");

    fb::Database& admin = m_database->admin();
    if (!admin.connected())
        admin.connect();
    {
        fb::Transaction transaction(QStringLiteral("SeedBoughtLong"));
        transaction.setDefaultDatabase(&admin);
        fb::Query query(QStringLiteral("SeedBoughtLong"));
        query.setTransaction(&transaction);
        ordercreate::execOrderBuyInsert(query, row);
        transaction.commit();
    }
    seeded.idNumber = m_database->scalar(
        QStringLiteral("select IDNUMBER from ORDERBUY where ORDERID = '%1'").arg(row.orderId.value_or(QString())));
    admin.disconnect();
    return seeded;
}

void ProgramRoad::startChildRoad(QProcess& child, const char* childTest)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildFolderVariable), folder());
    environment.insert(QString::fromLatin1(ChildCaVariable), q(testsupport::TestCertificate::instance().caFile()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromLatin1(childTest),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(30000)) << childTest;
}

bool ProgramRoad::takeChildRole()
{
    const QString folder = qEnvironmentVariable(ChildFolderVariable);
    if (folder.isEmpty())
        return false;
    services::setProgramFolderOverride(folder);
    BotPath.set(folder);
    startup::setSingleCopyLockFolder(folder);
    InitBirzaURL(); // the parent's fake, from the folder's conf.conf
    http::setExtraCaFile(qEnvironmentVariable(ChildCaVariable));
    return true;
}

void ProgramRoad::startProgram(bool untilTrading)
{
    launchProgram();
    if (untilTrading) {
        waitHeld(0);
        return;
    }
    ASSERT_TRUE(waitWithEvents([this] { return m_startupEnded.load() || !m_bridge->unexpected().isEmpty(); }, RoadWait))
        << "the start-up did not end\n"
        << logLines().join(u'\n').toStdString();
    ASSERT_TRUE(m_bridge->unexpected().isEmpty());
}

void ProgramRoad::launchProgram()
{
    m_windows = std::make_unique<WindowRegistry>();
    if (m_termSignal) {
        fb::keepAttachmentsOnSignals();
        services::catchTermSignal(
            &m_windows->home(), [this] { homeexit::endOnTermSignal(m_windows->home()); }, homeexit::ExitTermSignal);
    }
    ui::installProgram(*m_windows);
    m_bridge = std::make_unique<PassThroughBridge>(m_windows->bridge());
    m_bridge->passDialogs(m_firstStart);
    setUiBridge(m_bridge.get());
    m_windows->home().startStop().threads().setFactory(std::make_unique<HoldingFactory>(m_trading));
    m_windows->home().show();
    m_startupEnded = false;
    QTimer::singleShot(0, &m_windows->home(), [this] {
        startup::runStartup(*m_windows);
        m_startupEnded = true;
    });
}

void ProgramRoad::waitHeld(int runs)
{
    const bool held = waitWithEvents(
        [&] {
            if (m_bridge && !m_bridge->unexpected().isEmpty())
                return true; // failed already
            UpdateUserInfo* trading = m_trading.load();
            return trading && trading->runsDone() == runs && trading->waitUntilRunHeld(0ms);
        },
        RoadWait);
    ASSERT_TRUE(m_bridge->unexpected().isEmpty());
    ASSERT_TRUE(held) << "the trading thread was not held before run " << runs + 1 << "\n"
                      << logLines().join(u'\n').toStdString();
}

void ProgramRoad::oneRun()
{
    UpdateUserInfo* trading = m_trading.load();
    ASSERT_NE(trading, nullptr);
    const int done = trading->runsDone();
    // Start clears the request for the open orders' resync and the clock worker raises it in its first pass. The
    // road's first run waits for it, so that the pair the resync falls on does not depend on the machine's load (on
    // Kuna, whose open orders are read per pair, a resync at a later pair leaves the first pair's orders to the next
    // run).
    if (done == 0) {
        ASSERT_TRUE(waitWithEvents([] { return OpenOrdersResync.load(); }, RoadWait))
            << "the clock worker did not ask for the open orders' resync";
    }
    trading->releaseRun();
    waitHeld(done + 1);
}

QString ProgramRoad::statusPage(const std::string& path)
{
    const httplib::Result result = statusRequest(HTTPServer().port(), path, nullptr);
    if (!result || result->status != 200) {
        ADD_FAILURE() << "GET " << path << " failed";
        return {};
    }
    return codec::fromCp1251(QByteArray::fromStdString(result->body));
}

void ProgramRoad::stopThroughStatusPage()
{
    // As a browser: the page carries the form with its anti-forgery field, and the button posts it.
    const QString page = statusPage("/");
    static const QRegularExpression field(QStringLiteral("name=\"csrf\" value=\"([^\"]*)\""));
    const QRegularExpressionMatch match = field.match(page);
    ASSERT_TRUE(match.hasMatch()) << "no Stop form on the status page";
    // The form says what the page showed: the press means Stop.
    static const QRegularExpression press(QStringLiteral("name=\"press\" value=\"([^\"]*)\""));
    const QRegularExpressionMatch shown = press.match(page);
    ASSERT_TRUE(shown.hasMatch() && shown.captured(1) == u"stop") << "no Stop press on the status page";
    const int stoppedBefore = logCount(QStringLiteral("Бот остановлен"));
    const httplib::Params form{{"csrf", match.captured(1).toStdString()}, {"press", "stop"}};
    const httplib::Result result = statusRequest(HTTPServer().port(), "/botstopstart", &form);
    // The page answers a press with a redirect to itself, so a reload repeats no press.
    ASSERT_TRUE(result && result->status == 303);
    ASSERT_TRUE(waitWithEvents([&] { return logCount(QStringLiteral("Бот остановлен")) > stoppedBefore; }, RoadWait))
        << "the trading thread did not park after Stop";
    EXPECT_FALSE(BotRunning.load());
}

QStringList ProgramRoad::rows(const QString& sql)
{
    fb::Database& admin = m_database->admin();
    if (!admin.connected())
        admin.connect();
    return testsupport::queryRows(admin, sql);
}

QString ProgramRoad::scalar(const QString& sql)
{
    return rows(sql).value(0);
}

QStringList ProgramRoad::logLines()
{
    return testsupport::dayLogTexts(testsupport::DayLog::Main);
}

QStringList ProgramRoad::errorLines()
{
    QStringList errors;
    for (const QString& line : logLines())
        if (line.contains(u"ОШИБКА"))
            errors << line;
    return errors;
}

int ProgramRoad::logCount(const QString& part)
{
    int count = 0;
    for (const QString& line : logLines())
        count += line.contains(part) ? 1 : 0;
    return count;
}

QStringList ProgramRoad::fakeOpenOrders() const
{
    QStringList open;
    for (const testsupport::FakeOrder& order : m_fake->state().orders)
        if (order.status == "open" || order.status == "partly")
            open << q(order.pair + '|' + order.side + '|' + order.price + '|' + order.quantity);
    open.sort();
    return open;
}

std::vector<testsupport::FakeOrder> ProgramRoad::placedOrders() const
{
    const std::vector<testsupport::FakeOrder> all = m_fake->state().orders;
    return {all.begin() + std::ptrdiff_t(std::min(m_ordersAtSetUp, all.size())), all.end()};
}

void ProgramRoad::expectNoSecretShown()
{
    QStringList places{logLines().join(u'\n'), testsupport::dayLogTexts(testsupport::DayLog::Pump).join(u'\n')};
    for (const std::string path : {"/", "/log", "/openorders", "/history", "/trade", "/balance"})
        places << statusPage(path);
    for (const QString& file : programFiles()) {
        QFile f(folder() + file);
        if (f.open(QIODevice::ReadOnly))
            places << QString::fromLatin1(f.readAll());
    }
    for (const QString& place : places)
        for (const std::string& secret : {ApiKey, ApiSecret})
            EXPECT_FALSE(place.contains(QString::fromStdString(secret))) << secret;
}

QStringList ProgramRoad::programFiles() const
{
    QStringList files;
    QDirIterator it(folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = it.next().mid(folder().size());
        if (relative != u"TRADEBD.FDB" && relative != u"conf.conf")
            files << relative;
    }
    files.sort();
    return files;
}

} // namespace e2e
