// The settings window's two clearings and the technical-analysis view, against the fake exchange and a loopback
// analysis service: the questions and what each answer keeps, a failing table, the open-order reload's resends, the
// price clearing's count, the boundary's refusals, the grid, the status line and the trading page.

#include "../exchanges/ReferenceTestFixture.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "LoopbackHttpServer.h"
#include "Screenshot.h"
#include "TextLiteral.h"
#include "database/fb/Database.h"
#include "exchanges/ActivationHooks.h"
#include "exchanges/ActivationRecord.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/UrlOpener.h"
#include "services/http/TechnicalAnalysis.h"
#include "services/http/Waits.h"
#include "services/views/MainStatus.h"
#include "ui/settings/FormTechAnaliz.h"
#include "ui/settings/SettingUnitClearing.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

using testsupport::ExchangeDialect;
using testsupport::FakeFault;
using testsupport::S;

// Base of the clearing tests, which call the buttons' handlers as plain functions and judge them
// by the rows left in the tables, the calls recorded in m_ui and the requests that reached the
// fake exchange.
class DbClearing : public ReferenceTest
{
protected:
    // The hook takes the request to rebuild the price list and just notes its exchange. SpeedDelay
    // is set above zero so that the pauses of the resend loop have a length.
    DbClearing()
    {
        setGenerateCurrentPriceValPairHook([this](const QString& exchange) { m_prices << exchange; });
        SpeedDelay = 250;
    }
    // The hook captures this and sits in a global, so it has to be emptied before the object goes.
    // The status texts and SpeedDelay are global too and would carry over into the next test.
    ~DbClearing() override
    {
        setGenerateCurrentPriceValPairHook({});
        MainStatus.write([](MainStatusTexts& s) { s = {}; });
        SpeedDelay = 0;
    }

    // The rows name EXMO even when a test runs on Binance, and there the order still has to go
    // while the pair stays: the clearing picks by table, not by the active exchange.
    void fill()
    {
        database().execute(S(u"insert into API (K, S, BIRZA) values ('k', 's', 'EXMO')"));
        database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA) values ('LTC/BTC', 'EXMO')"));
        database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA) values ('1', 'LTC/BTC', 'EXMO')"));
        for (const char16_t* table :
             {u"PUMP_SETTINGS", u"PUMP_SETTINGS_VALPAIR", u"PUMP_NOTIFICATION", u"PUMP_BLACKLIST"})
            database().execute(S(u"insert into ") + QString::fromUtf16(table) + S(u" default values"));
    }
    // The number comes back as text, so callers compare it with "0" or "1". The table name is
    // joined into the statement as it stands.
    QString count(const char16_t* table)
    {
        return database().scalar(S(u"select count(*) from ") + QString::fromUtf16(table));
    }

    // Counts over a log that is shared by the whole process, so a test calls
    // http::clearRecordedWaits() just before the action it measures.
    static int speedDelays()
    {
        int n = 0;
        for (const http::RecordedWait& w : http::recordedWaits())
            n += w.kind == http::Wait::SpeedDelay ? 1 : 0;
        return n;
    }
    // Matches the start of a recorded call: the bare function name counts its calls with whatever
    // arguments, a longer start narrows it to one caption or text.
    int calls(const QString& start) const
    {
        int n = 0;
        for (const QString& call : m_ui.calls())
            n += call.startsWith(start) ? 1 : 0;
        return n;
    }

    QStringList m_prices;
};

TEST_F(DbClearing, NoToTheSecondQuestionEmptiesThePairsButNeverTheKeysOrExchanges)
{
    startFake(ExchangeDialect::Exmo);
    fill();
    // Drops what the start of the fake and the filling may have recorded, so index 0 below is the
    // first question of the click.
    m_ui.clear();
    m_ui.queueAnswer(true);  // clear the database
    m_ui.queueAnswer(false); // "Нет": do not keep the pairs
    settingunit::btnClaerBDClick();

    EXPECT_EQ(count(u"VALUTNAYAPARA"), S(u"0"));
    EXPECT_EQ(count(u"ORDERBUY"), S(u"0"));
    EXPECT_EQ(count(u"API"), S(u"1"));
    // fill() adds nothing to this table, so the five exchanges were there before and must outlast
    // the clearing.
    EXPECT_EQ(count(u"BIRZA"), S(u"5"));
    const QStringList calls = m_ui.calls();
    // An assertion that ends the test, because the at() calls below need these entries to exist.
    ASSERT_GE(calls.size(), 4);
    EXPECT_EQ(calls.at(0), S(u"askYesNo|Уточнение удаления из БД|Бот будет очищен от всех записей\r\rВы точно хотите "
                             u"обнулить БД?"));
    EXPECT_EQ(calls.at(1), S(u"askYesNo|Уточнение удаления из БД|Оставить настройку валютных пар?"));
    EXPECT_EQ(m_ui.boxes().at(1).buttonCaptions, (QStringList{S(u"Да"), S(u"Нет")}));
    EXPECT_EQ(calls.at(2), S(u"showInitializationWindow|Обнуление БД|10"));
    EXPECT_TRUE(calls.contains(S(u"setInitializationWindowText|Обновление открытых ордеров ...")));
    EXPECT_EQ(calls.last(), S(u"messageBox|Успех|БД стерта"));
    // The price list is rebuilt once, for the active exchange.
    EXPECT_EQ(m_prices, QStringList{S(u"EXMO")});
    EXPECT_FALSE(m_fake->requestsTo("/v1/user_open_orders").empty()) << "the open orders are read again";
    EXPECT_EQ(ValPairTradeCount.load(), 0);
}

TEST_F(DbClearing, WithThePumpStrategyOnYesAlsoKeepsItsSettings)
{
    startFake(ExchangeDialect::Binance);
    fill();
    // fill() leaves this table out; without a row here the check for a kept PUMP_SETTINGS0 could
    // not hold.
    database().execute(S(u"insert into PUMP_SETTINGS0 (PUMPENABLED, BIRZA) values ('да', 'BINANCE')"));
    m_ui.clear();
    m_ui.queueAnswer(true);
    m_ui.queueAnswer(true); // "Да"
    settingunit::btnClaerBDClick();

    // value(1) gives an empty string when there is no second call, so a missing question fails the
    // comparison instead of breaking off the run.
    EXPECT_EQ(m_ui.calls().value(1),
              S(u"askYesNo|Уточнение удаления из БД|Оставить настройку валютных пар и настройку стратегии \"Памп\"?"));
    for (const char16_t* kept : {u"VALUTNAYAPARA", u"PUMP_SETTINGS0", u"PUMP_SETTINGS", u"PUMP_SETTINGS_VALPAIR",
                                 u"PUMP_NOTIFICATION", u"PUMP_BLACKLIST", u"API"}) {
        SCOPED_TRACE(QString::fromUtf16(kept).toStdString());
        EXPECT_NE(count(kept), S(u"0"));
    }
    // Keeping the pairs does not keep their orders: ORDERBUY is emptied after a "Да" as well.
    EXPECT_EQ(count(u"ORDERBUY"), S(u"0"));
}

TEST_F(DbClearing, AFailingTableReportsAndRefreshesNothing)
{
    startFake(ExchangeDialect::Exmo);
    fill();
    // The failure is made inside Firebird: the trigger raises this exception before a row of
    // ORDERBUY is deleted, which undoes that statement. The exception has to exist before the
    // trigger that names it.
    database().execute(S(u"CREATE EXCEPTION E_KEEP_ORDERS 'orders stay'"));
    database().execute(
        S(u"CREATE TRIGGER T_KEEP_ORDERS FOR ORDERBUY BEFORE DELETE AS BEGIN EXCEPTION E_KEEP_ORDERS; END"));
    // Forgets the requests made while the fake was started, so that an empty list below speaks for
    // the click alone.
    m_fake->clearRequests();
    m_ui.clear();
    m_ui.queueAnswer(true);
    m_ui.queueAnswer(true);
    settingunit::btnClaerBDClick();

    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Ошибка|В процессе удаления произошли ошибки. Подробности в логе"));
    // The progress window is taken down even though the clearing failed, and no reload text is set
    // on it.
    EXPECT_EQ(calls(S(u"freeInitializationWindow")), 1);
    EXPECT_EQ(calls(S(u"setInitializationWindowText")), 0);
    EXPECT_TRUE(m_prices.isEmpty());
    EXPECT_TRUE(m_fake->requests().empty());
    EXPECT_EQ(count(u"ORDERBUY"), S(u"1"));
}

TEST_F(DbClearing, TheOpenOrderReloadPausesBetweenTriesAndStopsAfterTen)
{
    startFake(ExchangeDialect::Exmo);
    // Far more failures than the loop can use up, so its end comes from its own limit and not from
    // the fake recovering.
    m_fake->failNext("/v1/user_open_orders", 1000, {FakeFault::Kind::Status, 500, "busy", {}});
    m_ui.clear();
    m_ui.queueAnswer(true);
    m_ui.queueAnswer(true);
    // Twenty consents for ten expected questions: the loop must stop while the user would still go
    // on.
    for (int k = 0; k < 20; ++k)
        m_ui.queueAnswer(true); // resend every time
    http::clearRecordedWaits();
    settingunit::btnClaerBDClick();

    // The bar after the caption keeps the deletion questions out of this count, as their caption
    // goes on with another word.
    EXPECT_EQ(calls(S(u"askYesNo|Уточнение|ОШИБКА API! Ответ сервера: ")), 10);
    EXPECT_EQ(speedDelays(), 9) << "a pause between two tries, none after the last";
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Успех|БД стерта")) << "the database stays cleared";
    EXPECT_EQ(CountErrorAPI.load(), 0) << "a loop that gives up takes back its count";
}

TEST_F(DbClearing, PriceClearingCountsFromTheStatusBar)
{
    // The first number of panel 4 is what the button takes as the count of records; with "0" it
    // reports an empty database and asks nothing.
    MainStatus.write([](MainStatusTexts& s) { s.panels[4] = S(u"0 | 10 | 1 Мб"); });
    settingunit::btnClearDynamicPriceClick();
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"messageBox|Ошибка|В БД нет записей")});

    // Two rows that differ in NOT_DELETE alone; one of them must be left after the clearing.
    database().execute(
        S(u"insert into PRICECHANGEOVERTIME (VALUTNAYAPARA, BIRZA, NOT_DELETE) values ('A/B', 'EXMO', 'TRUE')"));
    database().execute(S(u"insert into PRICECHANGEOVERTIME (VALUTNAYAPARA, BIRZA) values ('A/B', 'EXMO')"));
    database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA) values ('A/B', 'EXMO')"));
    // The panel says 12 while three rows were put in. The question below repeats the 12, which
    // shows that the number is read from the text and not counted in the tables.
    MainStatus.write([](MainStatusTexts& s) { s.panels[4] = S(u"12 | 10 | 1 Мб"); });
    m_ui.clear();
    m_ui.queueAnswer(true);
    settingunit::btnClearDynamicPriceClick();
    EXPECT_EQ(m_ui.calls(),
              (QStringList{S(u"askYesNo|Уточнение удаления из БД|Будет удалено 12 устаревших записей\r\rВы "
                             u"точно хотите их удалить?"),
                           S(u"showInitializationWindow|Очистка БД|10"), S(u"freeInitializationWindow"),
                           S(u"messageBox|Успех|БД очищена")}));
    EXPECT_EQ(count(u"PRICECHANGEOVERTIME"), S(u"1"));
    EXPECT_EQ(count(u"PRICEALLVALUTNAYAPARA"), S(u"0"));

    // While the bot runs, both buttons refuse with the same box before they ask anything, so no
    // answer is queued here.
    BotRunning = true;
    m_ui.clear();
    settingunit::btnClearDynamicPriceClick();
    settingunit::btnClaerBDClick();
    BotRunning = false;
    EXPECT_EQ(m_ui.calls(), (QStringList{S(u"messageBox|Ошибка|Для данного действия остановите бот"),
                                         S(u"messageBox|Ошибка|Для данного действия остановите бот")}));
}

// ------------------------------------------------------------------ technical analysis

class TechAnaliz : public ReferenceTest
{
protected:
    // The handler is registered before the service starts, and the address is taken after the
    // start. The list of three pairs decides which records of an answer can reach the grid.
    TechAnaliz() : m_service(testsupport::LoopbackHttpServer::Scheme::Https)
    {
        // Runs on a thread of the HTTP server, hence the lock. The boundary is noted before the
        // wait and m_answered is raised after it, so a test can tell a request that has arrived
        // from one that is answered. The wait gives the mutex up meanwhile, which lets
        // boundaries() and hold() through.
        m_service.server().Get("/ta", [this](const httplib::Request& request, httplib::Response& reply) {
            std::unique_lock lock(m_mutex);
            m_boundaries << QString::fromStdString(request.get_param_value("boundaryTA"));
            // A held answer comes once released, or after a while at the latest.
            m_released.wait_for(lock, std::chrono::seconds(10), [this] { return !m_holding; });
            ++m_answered;
            // Read after the wait, so a held request sends the text that is set at its release.
            reply.set_content(m_answer.toStdString(), "application/json");
        });
        m_service.start();
        TAServiceAddress.set(QString::fromStdString(m_service.url("/ta")));
        TAServiceKey.set(S(u"K"));
        startFake(ExchangeDialect::Exmo);
        ArrayValutnayaPara.set({S(u"BTC/USD"), S(u"ETH/USD"), S(u"LTC/BTC")});
        // Notes the address and reports success, so no browser is started.
        setUrlOpener([this](const QUrl& url) {
            m_opened << url.toString();
            return true;
        });
        m_window.setPairWindowShowing([] { return false; });
    }
    // The opener captures this and must not outlive the object; the other values are global and
    // are emptied for the next test.
    ~TechAnaliz() override
    {
        setUrlOpener({});
        TAServiceAddress.set({});
        TAServiceKey.set({});
        ArrayValutnayaPara.set({});
    }

    // Locked because the handler reads the text on the server's thread.
    void answer(const QString& text)
    {
        std::lock_guard lock(m_mutex);
        m_answer = text;
    }
    QStringList boundaries()
    {
        std::lock_guard lock(m_mutex);
        return m_boundaries;
    }
    // The inner block frees the mutex before the notice, so the woken handler can take it at once.
    // A notice after hold(true) changes nothing, as the handler tests its condition again.
    void hold(bool holding)
    {
        {
            std::lock_guard lock(m_mutex);
            m_holding = holding;
        }
        m_released.notify_all();
    }
    // Counts replies and not arrivals: a held request already shows in boundaries() but not here.
    int answered()
    {
        std::lock_guard lock(m_mutex);
        return m_answered;
    }

    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_holding = false; // under m_mutex
    int m_answered = 0;     // under m_mutex
    QString m_answer;
    QStringList m_boundaries;
    QStringList m_opened;
    // Declared after the mutex, the condition and the texts its handler uses, so it is destroyed
    // before them. The window comes last and goes first, while the service still exists.
    testsupport::LoopbackHttpServer m_service;
    TFormTechAnaliz m_window;
};

// One element of the service's "data" list: ("LTC_BTC", "1") gives
// {"symbol":"LTC_BTC","interval":"5m","ta":1}. The rating goes in without quotes, as a number.
QString taRecord(const char* symbol, const char* ta)
{
    return QStringLiteral("{\"symbol\":\"%1\",\"interval\":\"5m\",\"ta\":%2}")
        .arg(QString::fromLatin1(symbol), QString::fromLatin1(ta));
}

TEST_F(TechAnaliz, ShowsTheStoredRatingsWithAGreenStatus)
{
    // LTC_BTC comes twice, with 1 and 3, and XRP_USD is not among the pairs of the exchange.
    answer(S(u"{\"result\":\"Ok\",\"data\":[") + taRecord("LTC_BTC", "1") + u',' + taRecord("BTC_USD", "2") + u',' +
           taRecord("LTC_BTC", "3") + u',' + taRecord("XRP_USD", "9") + S(u"]}"));
    m_window.FormShow();

    EXPECT_EQ(boundaries(), QStringList{S(u"4.0")});
    EXPECT_EQ(m_window.edtTA->text(), S(u"4.0"));
    // Two rows out of four records: the LTC_BTC ratings share one row, XRP_USD is dropped, and
    // ETH/USD gets no row because nothing came for it. BTC/USD stands first although LTC_BTC led
    // the answer.
    ASSERT_EQ(m_window.model->rowCount(), 2);
    EXPECT_EQ(m_window.model->item(0, 0)->text(), S(u"BTC/USD"));
    EXPECT_EQ(m_window.model->item(1, 0)->text(), S(u"LTC/BTC"));
    EXPECT_EQ(m_window.model->item(1, 1)->text(), S(u"1"));
    EXPECT_EQ(m_window.model->item(1, 2)->text(), S(u"3"));
    EXPECT_EQ(m_window.model->item(1, 3)->text(), QString()) << "a missing rating stays empty";
    EXPECT_EQ(m_window.StatusText->text(), S(u"Статус запроса: OK | Найдено валютных пар: 2"));
    EXPECT_TRUE(m_window.StatusText->styleSheet().contains(S(u"green")));
    EXPECT_TRUE(m_window.STNoValPair->isHidden());
    EXPECT_EQ(database().scalar(S(u"select count(*) from TA where BIRZA='EXMO'")), S(u"2"));

    // The trading page opens only with an https address, the pair written with "_".
    m_window.DBGridTACellClick(1);
    // The click picks row 1, LTC/BTC, and the double click then acts on the picked row without
    // being told which.
    m_window.DBGridTADblClick();
    EXPECT_TRUE(m_opened.isEmpty()) << "no address by default";
    SetConfValue(u"core", u"LinkTradePageEXMO", u"https://trade.example/");
    m_window.DBGridTADblClick();
    // A single entry, so the double click without an address has left nothing behind.
    EXPECT_EQ(m_opened, QStringList{S(u"https://trade.example/LTC_BTC")});

    m_window.show();
    EXPECT_TRUE(uitest::screenshot(m_window, S(u"FormTechAnaliz")));
    m_window.hide();
}

// The menu's "Тех анализ валютных пар" shows the window at once with its wait; the service is asked from the window's
// loop, off its thread, and the ratings come in when it answers.
TEST_F(TechAnaliz, TheWindowOpensWithItsWaitBeforeTheServiceAnswers)
{
    answer(S(u"{\"result\":\"Ok\",\"data\":[") + taRecord("LTC_BTC", "1") + S(u"]}"));
    // Set before the window shows, so no answer can get in ahead of the checks.
    hold(true);
    m_window.show();
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_EQ(m_window.StatusText->text(), S(u"Запрос данных..."));
    EXPECT_EQ(answered(), 0) << "the window waited for the service before it showed";
    // The request waits in the window's own loop: looked at from there, the service has it and the wait still shows.
    bool waitShownWhileAsked = false;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        // The timer fires again until the request has reached the service.
        if (boundaries().size() != 1)
            return;
        look.stop();
        waitShownWhileAsked = m_window.isVisible() && m_window.StatusText->text() == S(u"Запрос данных...");
        // Released after the status is read; the other way round the answer could already have
        // replaced the waiting text.
        hold(false);
    });
    look.start();
    // Runs the event loop, in which both the timer and the window's request get their turn. Its 20
    // seconds exceed the 10 after which the handler answers by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.model->rowCount() == 1; }, 20000));
    EXPECT_TRUE(waitShownWhileAsked);
    EXPECT_EQ(m_window.StatusText->text(), S(u"Статус запроса: OK | Найдено валютных пар: 1"));
    EXPECT_EQ(boundaries(), QStringList{S(u"4.0")});
    m_window.hide();
}

TEST_F(TechAnaliz, AnAnswerWithoutTheMarkerLeavesTheGridEmptyInRed)
{
    database().execute(S(u"insert into TA (VALUTNAYAPARA, BIRZA) values ('LTC/BTC', 'EXMO')"));
    database().execute(S(u"insert into TA (VALUTNAYAPARA, BIRZA) values ('LTC/BTC', 'BINANCE')"));
    // mid(1) drops the record's opening brace, so its fields join the outer object:
    // {"result":"limit","symbol":"LTC_BTC",...,"ta":1}. The record's own closing brace ends it.
    answer(S(u"{\"result\":\"limit\",") + taRecord("LTC_BTC", "1").mid(1));
    m_window.TechAnalizRequest(S(u"4.0"), S(u"EXMO"));

    EXPECT_EQ(m_window.model->rowCount(), 0);
    EXPECT_EQ(m_window.ValPairTACount, 0);
    EXPECT_FALSE(m_window.STNoValPair->isHidden());
    EXPECT_EQ(m_window.STNoValPair->text(), S(u"Пар нет :("));
    EXPECT_EQ(m_window.StatusText->text(), S(u"Статус запроса: limit"));
    EXPECT_TRUE(m_window.StatusText->styleSheet().contains(S(u"red")));
    // Two rows went in and one is left: the stored ratings of EXMO are removed even though the
    // answer brought no new ones.
    EXPECT_EQ(database().scalar(S(u"select count(*) from TA")), S(u"1")) << "another exchange's rows stay";
}

TEST_F(TechAnaliz, TheBoundaryIsCheckedBeforeTheRequest)
{
    answer(S(u"{\"result\":\"Ok\"}"));
    // 2.9 and 10.1 lie just outside the range, while 3.0 and 10.0 are its ends and belong to it.
    // "4,5" checks the decimal comma.
    const struct
    {
        const char* text;
        const char16_t* box; // null: sent
    } cases[] = {
        {"2.9", u"messageBox|Ошибка|Минимальное значение граница ТА равно 3.0"},
        {"10.1", u"messageBox|Ошибка|Максимальное значение граница ТА равно 10.0"},
        {"", u"messageBox|Ошибка|Не заполнена граница ТА"},
        {"3.0", nullptr},
        {"10.0", nullptr},
        {"4,5", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        m_ui.clear();
        m_window.edtTA->setText(QString::fromLatin1(c.text));
        // Return in the field sends the request, so each case takes the same way as a user's
        // typing.
        QTest::keyClick(m_window.edtTA, Qt::Key_Return);
        if (c.box)
            EXPECT_EQ(m_ui.calls(), QStringList{QString::fromUtf16(c.box)});
        else
            EXPECT_TRUE(m_ui.calls().isEmpty());
    }
    // The three refused texts never reached the service, and "4,5" arrived with a point.
    EXPECT_EQ(boundaries(), (QStringList{S(u"3.0"), S(u"10.0"), S(u"4.5")}));
    // The answer has no "data", so the text stops at OK and names no number of pairs.
    EXPECT_EQ(m_window.StatusText->text(), S(u"Статус запроса: OK"));

    m_window.chkboxAutoUpdate->setChecked(true);
    // isHidden() asks for the widget's own state; the window is not shown in this test, so
    // isVisible() would be false for both parts.
    EXPECT_FALSE(m_window.PanelAutoUpdate->isHidden());
    EXPECT_TRUE(m_window.lblNoAutoUpdateInfo->isHidden());
}

} // namespace
