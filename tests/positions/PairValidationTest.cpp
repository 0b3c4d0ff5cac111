// The checks of a pair strategy before its save, on a real database against the fake exchange: the refusals and
// questions in their order, the automatic-unfreeze answers with the settings they write, the balance refresh with its
// pauses and question, and the StopLoss deposit check with its needed amount.

#include <gtest/gtest.h>

#include <deque>

#include "../exchanges/ReferenceTestFixture.h"
#include "TextLiteral.h"
#include "positions/PairValidation.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "settings/StopLossDepoCheck.h"

namespace {

using testsupport::S;
namespace pv = pairvalidation;

// Questions answered from a script (then Yes / OK, unticked); every box and setting write recorded.
class ScriptedDialogs final : public pv::Dialogs
{
public:
    bool ask(const pv::Question& q) override
    {
        shown << S(u"ask|") + q.caption + u'|' + q.text;
        if (answers.empty())
            return true;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    UiBridge::CheckedAnswer remembered(const pv::Remembered& box) override
    {
        shown << S(u"remembered|%1|%2/%3|").arg(box.caption).arg(box.height).arg(box.checkTop) + box.text;
        if (checked.empty())
            return {box.yesNo ? UiBridge::Answer::Yes : UiBridge::Answer::Ok, false};
        const UiBridge::CheckedAnswer a = checked.front();
        checked.pop_front();
        return a;
    }
    void writeCoreSetting(QStringView key, QStringView value) override
    {
        writes << key.toString() + u'=' + value.toString();
        SetConfValue(conf::section::core, key, value);
    }

    std::deque<bool> answers;
    std::deque<UiBridge::CheckedAnswer> checked;
    QStringList shown, writes;
};

class PairValidation : public ReferenceTest
{
protected:
    PairValidation()
    {
        startFake(testsupport::ExchangeDialect::Exmo);
        ArrayCriptovaluta.set({S(u"BTC"), S(u"USDT"), S(u"LTC")});
        ViewBalanceStore.clear();
        SetConfValue(conf::section::core, conf::key::BalanceCheck, u"false");
        SetConfValue(conf::section::core, conf::key::BalanceShortCheck, u"false");
        window.quoteCaption = S(u"USDT");
        window.shortQuoteCaption = S(u"USDT");
        window.longDepoLabel = S(u"Депо: 10 USDT");
    }
    ~PairValidation() override
    {
        ViewBalanceStore.clear();
        ArrayCriptovaluta.set({});
        KomissiyaBirza.store(0);
    }

    static pairrecord::ControlsSnapshot snapshot()
    {
        pairrecord::ControlsSnapshot c;
        c.pair = S(u"BTC/USDT");
        c.exchange = S(u"EXMO");
        c.kind = StrategyKind::Agressive;
        c.depo = S(u"10");
        c.procentSell = S(u"1");
        c.procentBuy = S(u"0.5");
        return c;
    }
    static void shortOn(pairrecord::ControlsSnapshot& c)
    {
        c.shortEnable = true;
        c.shortDepo = S(u"100");
        c.shortKoefficient = S(u"1");
        c.shortOrdersCount = 2;
        c.shortProcentDownKurs = S(u"1");
        c.shortProfit = S(u"1");
    }
    void pairRow(const QString& pair, const QString& percent, const QString& notBuy = S(u"нет"),
                 const QString& typeRecords = S(u"вручную"))
    {
        database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, DEPOPROCENT, NOTBUY, TYPERECORDS) values "
                             u"('%1', 'EXMO', '%2', '%3', '%4')")
                               .arg(pair, percent, notBuy, typeRecords));
    }

    pv::WindowState window;
    ScriptedDialogs dialogs;
};

TEST_F(PairValidation, TheFirstFailedCheckRefusesWithItsText)
{
    using Setup = std::function<void(pairrecord::ControlsSnapshot&, pv::WindowState&)>;
    const struct Case
    {
        const char* name;
        Setup setup;
        const char16_t* refusal; // empty: every check passes
    } cases[] = {
        {"valid", [](auto&, auto&) {}, u""},
        {"no pair", [](auto& c, auto&) { c.pair.clear(); }, u"Не выбрана валютная пара"},
        {"no deposit", [](auto& c, auto&) { c.depo.clear(); },
         u"Не указано какое кол-во средств использовать в обороте по long"},
        {"percent over 100 for a new pair",
         [](auto& c, auto&) {
             c.depo.clear();
             c.depoProcent = S(u"10");
         },
         u"Сумма % от депо в БД для валюты USDT не может быть больше 100%\rНа данный момент сумма по всем валютным "
         u"парам в БД с USDT и учетом значения BTC/USDT 10% равна 105%"},
        {"percent that is no number",
         [](auto& c, auto&) {
             c.depo.clear();
             c.depoProcent = S(u"1..0");
         },
         u"Значение \"% от депо\" не является числом: \"1..0\""},
        // Refused before the balance question, which would ask about a deposit of nothing.
        {"a deposit of 0",
         [](auto& c, auto&) {
             SetConfValue(conf::section::core, conf::key::BalanceCheck, u"true");
             c.depo = S(u"0");
         },
         u"Значение \"Депо\" должно быть больше 0: \"0\""},
        {"a percent of 0,0",
         [](auto& c, auto&) {
             SetConfValue(conf::section::core, conf::key::BalanceCheck, u"true");
             c.depo.clear();
             c.depoProcent = S(u"0,0");
         },
         u"Значение \"% от депо\" должно быть больше 0: \"0,0\""},
        {"the same percent for a loaded pair",
         [](auto& c, auto& w) {
             c.depo.clear();
             c.depoProcent = S(u"10");
             w.pairLoaded = true;
         },
         u""},
        {"profit eaten by the fee",
         [](auto& c, auto&) {
             KomissiyaBirza.store(0.1);
             c.procentSell = S(u"0,2");
         },
         u"Комиссия биржи съест весь профит, увеличьте значение профита\rвкладка \"Продажа\" значение \"Профит\"\r\r"
         u"Рекомендуемое значение 0.4%\r\r\rДля отключения проверки отключите параметр в настройке бота \"Проверка "
         u"комиссии биржи перед добавлением\\редактированием валютной пары\""},
        // The recommendation would pass: never the refused value again.
        {"a profit of 0 without a fee",
         [](auto& c, auto&) {
             KomissiyaBirza.store(0);
             c.procentSell = S(u"0");
         },
         u"Комиссия биржи съест весь профит, увеличьте значение профита\rвкладка \"Продажа\" значение \"Профит\"\r\r"
         u"Рекомендуемое значение 0.1%\r\r\rДля отключения проверки отключите параметр в настройке бота \"Проверка "
         u"комиссии биржи перед добавлением\\редактированием валютной пары\""},
        {"a profit of 0 with a fee of 0.1",
         [](auto& c, auto&) {
             KomissiyaBirza.store(0.1);
             c.procentSell = S(u"0");
         },
         u"Комиссия биржи съест весь профит, увеличьте значение профита\rвкладка \"Продажа\" значение \"Профит\"\r\r"
         u"Рекомендуемое значение 0.3%\r\r\rДля отключения проверки отключите параметр в настройке бота \"Проверка "
         u"комиссии биржи перед добавлением\\редактированием валютной пары\""},
        {"profit that is no number", [](auto& c, auto&) { c.procentSell = S(u"1..2"); },
         u"Значение \"Профит\" не является числом: \"1..2\""},
        {"short fall below the fixed minimum",
         [](auto& c, auto&) {
             shortOn(c);
             c.shortProcentDownKurs = S(u"0,4");
         },
         u"Минимальное значение % падения курса по short должно быть 0.5%"},
        {"short fall below the configured minimum",
         [](auto& c, auto&) {
             SetConfValue(conf::section::core, conf::key::MinProcentDownShort, u"true");
             SetConfValue(conf::section::core, conf::key::MinProcentDownShortValue, u"0.45");
             shortOn(c);
             c.shortProcentDownKurs = S(u"0.4");
         },
         u"Минимальное значение % падения курса по short должно быть 0,45%"},
        {"short profit 0.7 passes",
         [](auto& c, auto&) {
             shortOn(c);
             c.shortProfit = S(u"0.7");
         },
         u""},
        {"short profit 0.69",
         [](auto& c, auto&) {
             shortOn(c);
             c.shortProfit = S(u"0.69");
         },
         u"Минимальное значение профита по short должно быть 0.7%"},
        {"auto short profit switched to long",
         [](auto& c, auto&) {
             shortOn(c);
             c.shortProfitAuto = true;
             c.tralingActivShort = true;
         },
         u"Минимальное значение профита по short с установленным параметром \"Переключение short в long\" должно "
         u"быть 2%"},
        {"automatic freezing with a fall of 0",
         [](auto& c, auto&) {
             c.autoBuyFreez = true;
             c.autoBuyFreezProcentDown = S(u"0");
             c.autoBuyFreezProcentUp = S(u"2");
         },
         u"Не указаны значения % роста или падения для функции автозаморозки\\разморозки в ограничении на покупку"},
        {"trailing threshold below 2 x fee + 0.2",
         [](auto& c, auto&) {
             KomissiyaBirza.store(0.1);
             c.trailingStop = true;
             c.porogTrailingStop = S(u"0.3");
         },
         u"Для TrailingStop минимальное значение порога включения 0.4%"},
        {"max profit corridor of 100",
         [](auto& c, auto&) {
             c.kind = StrategyKind::MaxProfit;
             c.maxProfitBuy = S(u"60");
             c.maxProfitSell = S(u"40");
         },
         u"Сумма \"% закупки\" и \"% продажи\" на стратегии макс. профит не должна быть больше или равна 100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pairRow(S(u"ETH/USDT"), S(u"50"));
        pairRow(S(u"LTC/USDT"), S(u"45"));
        pairrecord::ControlsSnapshot s = snapshot();
        pv::WindowState w = window;
        c.setup(s, w);
        ScriptedDialogs d;
        const pv::Outcome outcome = pv::validatePairSettings(s, w, d);
        EXPECT_EQ(outcome.refusal.value_or(QString()), S(c.refusal));
        EXPECT_FALSE(outcome.declined);
        if (!outcome.passed()) {
            EXPECT_TRUE(d.shown.isEmpty()) << d.shown.join(u'\n').toStdString();
        }
        database().execute(S(u"delete from VALUTNAYAPARA"));
        SetConfValue(conf::section::core, conf::key::MinProcentDownShort, u"false");
        SetConfValue(conf::section::core, conf::key::BalanceCheck, u"false");
        KomissiyaBirza.store(0);
    }
}

TEST_F(PairValidation, ADuplicateNewPairIsRefusedOnlyAfterTheQuestions)
{
    SetConfValue(conf::section::core, conf::key::BalanceCheck, u"true");
    pairrecord::ControlsSnapshot c = snapshot();
    shortOn(c);
    c.shortKoefficient = S(u"0.5");
    c.shortDepo = S(u"100");
    window.configured = {S(u"BTC/USDT")};
    const pv::Outcome outcome = pv::validatePairSettings(c, window, dialogs);
    EXPECT_EQ(outcome.refusal.value_or(QString()), S(u"Выбранная валютная пара BTC/USDT уже есть в БД"));
    ASSERT_EQ(dialogs.shown.size(), 3) << dialogs.shown.join(u'\n').toStdString();
    EXPECT_EQ(dialogs.shown[0],
              S(u"remembered|Уточнение|150/100|На балансе недостаточно средств USDT для выставления ордера на покупку "
                u"по валютной паре BTC/USDT\rВсе равно добавить валютную пару BTC/USDT?"));
    EXPECT_TRUE(dialogs.shown[1].startsWith(S(u"ask|Уточнение|При коэффициенте меньше 1")));
    EXPECT_TRUE(dialogs.shown[2].startsWith(S(u"remembered|Информация|150/100|Бот умеет комбинировать")));

    // A No to the balance question ends before anything else; its ticked box silences it for good.
    ScriptedDialogs no;
    no.checked = {{UiBridge::Answer::No, true}};
    pairrecord::ControlsSnapshot again = snapshot();
    const pv::Outcome declined = pv::validatePairSettings(again, window, no);
    EXPECT_TRUE(declined.declined);
    EXPECT_FALSE(declined.refusal);
    EXPECT_EQ(no.shown.size(), 1);
    EXPECT_EQ(no.writes, QStringList{S(u"BalanceCheck=false")});
}

TEST_F(PairValidation, TheLadderIsHeldToTheMinimumExceptOnYobit)
{
    for (const char16_t* birza : {u"EXMO", u"YOBIT"})
        database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL, MIN_AMOUNT) values "
                             u"('BTC/USDT', '%1', '100', '101', '60')")
                               .arg(S(birza)));
    pairrecord::ControlsSnapshot c = snapshot();
    shortOn(c);
    EXPECT_EQ(pv::checkShortLadder(c, S(u"USDT")).value_or(QString()),
              S(u"Недостаточное депо по short\r\nВ одном из ордеров short сумма не соответствует минимальному "
                u"требованию биржи в 60 USDT"));
    c.exchange = S(u"YOBIT");
    EXPECT_FALSE(pv::checkShortLadder(c, S(u"USDT")));
}

TEST_F(PairValidation, ANewBinancePairWithAFeeIsAskedAbout)
{
    pairrecord::ControlsSnapshot c = snapshot();
    c.exchange = S(u"BINANCE");
    const std::optional<pv::Question> q = pv::binanceFeeQuestion(c, false);
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->text.startsWith(S(u"На валютной паре BTC/USDT независимо от профита")));
    EXPECT_FALSE(pv::binanceFeeQuestion(c, true)) << "an edited pair";
    SetConfValue(conf::section::core, S(u"Fee_BINANCE"), S(u"0"));
    EXPECT_FALSE(pv::binanceFeeQuestion(c, false));
    c.exchange = S(u"EXMO");
    SetConfValue(conf::section::core, S(u"Fee_BINANCE"), S(u"0.1"));
    EXPECT_FALSE(pv::binanceFeeQuestion(c, false));
}

TEST_F(PairValidation, TheAutomaticUnfreezeMatrix)
{
    pairRow(S(u"BTC/USDT"), S(u"0"), S(u"да"), S(u"ботом"));
    window.pairLoaded = true;
    const char16_t* on = u"true";
    const char16_t* off = u"false";
    const struct Case
    {
        const char16_t *info, *check;
        std::optional<UiBridge::CheckedAnswer> answer; // the question is asked
        bool keep;
        const char16_t *infoAfter, *checkAfter;
    } cases[] = {
        {on, on, UiBridge::CheckedAnswer{UiBridge::Answer::Yes, true}, true, off, on},
        {on, on, UiBridge::CheckedAnswer{UiBridge::Answer::Yes, false}, true, on, on},
        {on, on, UiBridge::CheckedAnswer{UiBridge::Answer::No, true}, false, off, off},
        {on, on, UiBridge::CheckedAnswer{UiBridge::Answer::No, false}, false, on, on},
        {on, off, std::nullopt, true, on, off},
        {on, u"x", std::nullopt, true, on, u"x"},
        {off, on, std::nullopt, true, off, on},
        {off, off, std::nullopt, false, off, off},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QString::fromUtf16(k.info).toStdString() + "/" + QString::fromUtf16(k.check).toStdString());
        SetConfValue(conf::section::core, conf::key::AutoFreezingOFFCheckInfo, QString::fromUtf16(k.info));
        SetConfValue(conf::section::core, conf::key::AutoFreezingOFFCheck, QString::fromUtf16(k.check));
        pairrecord::ControlsSnapshot c = snapshot();
        c.notBuy = true;
        c.freezOff = true;
        c.freezOffProcent = S(u"3");
        ScriptedDialogs d;
        if (k.answer)
            d.checked = {*k.answer};
        ASSERT_TRUE(pv::validatePairSettings(c, window, d).passed());
        EXPECT_EQ(c.keepAutoUnfreeze, k.keep);
        EXPECT_EQ(c.freezOff, k.keep) << "the box is unticked with the unfreeze off";
        EXPECT_EQ(d.shown.size(), k.answer ? 1 : 0);
        if (k.answer) {
            EXPECT_TRUE(
                d.shown[0].startsWith(S(u"remembered|Уточнение|180/130|По валютной паре BTC/USDT уже сработал "
                                        u"StopLoss и активна функция \"авторазморозки\"\rОставить ее активной?")));
        }
        EXPECT_EQ(GetConfValue(conf::section::core, conf::key::AutoFreezingOFFCheckInfo, u""),
                  QString::fromUtf16(k.infoAfter));
        EXPECT_EQ(GetConfValue(conf::section::core, conf::key::AutoFreezingOFFCheck, u""),
                  QString::fromUtf16(k.checkAfter));
    }
}

TEST_F(PairValidation, TheBalanceRefreshPausesThreeTimesThenAsks)
{
    http::clearRecordedWaits();
    m_fake->failNext("/v1/user_info", 5, {});
    int reloads = 0;
    QStringList asked;
    std::deque<bool> answers{true, false};
    const bool refreshed = pv::refreshBalancesAsking(
        S(u"EXMO"), [&] { ++reloads; },
        [&](const QString& text) {
            asked << text;
            const bool yes = answers.front();
            answers.pop_front();
            return yes;
        });
    EXPECT_FALSE(refreshed);
    EXPECT_EQ(reloads, 5);
    EXPECT_EQ(asked.size(), 2) << "the fourth and the fifth failure ask";
    EXPECT_EQ(logCount(S(u"ОШИБКА API! Отправка повторного запроса. Ответ сервера: ")), 5);
    std::vector<std::chrono::milliseconds> pauses;
    for (const http::RecordedWait& w : http::recordedWaits())
        if (w.kind == http::Wait::BalanceRefreshRetry && w.time == std::chrono::milliseconds(3000))
            pauses.push_back(w.time);
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(3000)));
    const auto retryPauses = [] {
        int n = 0;
        for (const http::RecordedWait& w : http::recordedWaits())
            n += w.kind == http::Wait::BalanceRefreshRetry && w.time == std::chrono::milliseconds(3000);
        return n;
    };

    // After a Yes the next try goes at once and a success ends it.
    http::clearRecordedWaits();
    m_fake->failNext("/v1/user_info", 4, {});
    asked.clear();
    answers = {true};
    EXPECT_TRUE(pv::refreshBalancesAsking(S(u"EXMO"), {}, [&](const QString& text) {
        asked << text;
        return true;
    }));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(retryPauses(), 3);
    // A slot without an exchange asks nothing.
    EXPECT_TRUE(pv::refreshBalancesAsking(QString(), {}, {}));
}

// ------------------------------------------------------------------ the StopLoss deposit check

class StopLossDepo : public DatabaseTest
{
protected:
    ~StopLossDepo() override { KomissiyaBirza.store(0); }
    void prices(const QString& birza, const QString& buy, const QString& sell, const QString& minimum)
    {
        database().execute(S(u"insert into PRICEALLVALUTNAYAPARA (VALUTNAYAPARA, BIRZA, BUY, SELL, MIN_AMOUNT) values "
                             u"('BTC/USDT', '%1', '%2', '%3', '%4')")
                               .arg(birza, buy, sell, minimum));
    }
    QString check(const QString& value, const QString& type, const QString& birza)
    {
        QString result;
        GetCheckDepoStopLossValPair(S(u"Депо: 10 USDT"), value, type, S(u"BTC/USDT"), birza, true, result);
        return result;
    }
};

// The needed amount as the one-round-at-a-time search finds it.
double loopAmount(double stop, double quantity, double step, double minimum)
{
    double r = 0;
    while (stop * (quantity + r) <= minimum)
        r += step;
    return stop * (quantity + r);
}

TEST_F(StopLossDepo, ResultsByPricesAndMinimum)
{
    const QString needed = S(u"ОШИБКА! Текущее значение депо и текущая цена продажи по бирже по валютной паре BTC/USDT "
                             u"не дадут выставить StopLoss, минимальное депо с учетом текущей цены продажи на бирже "
                             u"должно быть ");
    const QString zeroStop = S(u"ОШИБКА! Цена StopLoss по валютной паре BTC/USDT получается равной или меньше 0, "
                               u"StopLoss должен давать цену больше 0");
    database().execute(S(u"insert into BINANCE_LIMITS (VALUTNAYAPARA, STEPSIZE, TICKSIZE) values ('BTC/USDT', "
                         u"'0.01000000', '0.01000000')"));
    const struct Case
    {
        const char16_t *birza, *buy, *sell, *minimum, *value, *type, *result;
    } cases[] = {
        {u"YOBIT", u"0", u"100", u"5", u"10", u"procent", u"ok"},
        {u"YOBIT", u"100", u"0", u"5", u"10", u"procent",
         u"ОШИБКА! Текущая цена продажи по бирже по валютной паре BTC/USDT равна 0, удалите валютную пару "},
        {u"YOBIT", u"100", u"100", u"5", u"10", u"procent", u"ok"}, // 0.1 x 90 = 9
        {u"YOBIT", u"100", u"100", u"9.0000002", u"10", u"procent", u"9.00000450"},
        {u"BINANCE", u"100", u"100", u"20", u"10", u"procent", u"22.50000000"}, // 0.10 + 3 x 0.05
        {u"BINANCE", u"100", u"100", u"20", u"0", u"fiks", u"zero"},
        {u"BINANCE", u"100", u"100", u"20", u"100", u"procent", u"zero"},
        {u"BINANCE", u"100", u"100", u"20", u"150", u"procent", u"zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.birza).toStdString() + " " + QString::fromUtf16(c.value).toStdString() + " " +
                     QString::fromUtf16(c.minimum).toStdString());
        database().execute(S(u"delete from PRICEALLVALUTNAYAPARA"));
        prices(S(c.birza), S(c.buy), S(c.sell), S(c.minimum));
        const QString result = check(S(c.value), S(c.type), S(c.birza));
        const QString expected = S(c.result);
        if (expected == u"zero")
            EXPECT_EQ(result, zeroStop);
        else if (expected.front().isDigit())
            EXPECT_EQ(result, needed + expected + S(u" USDT"));
        else
            EXPECT_EQ(result, expected);
    }
}

TEST_F(StopLossDepo, TheNeededAmountIsTheLoopsWithoutItsRounds)
{
    const struct
    {
        double stop, quantity, step, minimum;
    } cases[] = {{90, 0.1, 0.05, 20}, {0.37, 3, 0.005, 1.5}, {12.5, 0.0123, 0.00005, 0.21}, {1e-3, 1, 5, 10}};
    for (const auto& c : cases) {
        const qint64 k = stoplossdepo::roundsToMinimum(c.stop, c.quantity, c.step, c.minimum);
        EXPECT_EQ(numbers::format(c.stop * (c.quantity + double(k) * c.step), u"0.00000000"),
                  numbers::format(loopAmount(c.stop, c.quantity, c.step, c.minimum), u"0.00000000"));
    }
    // About 10^10 rounds of 5 x 10^-8: answered at once.
    const qint64 k = stoplossdepo::roundsToMinimum(90, 0.1, 5e-8, 45009);
    EXPECT_NEAR(double(k), 1e10, 2);
    EXPECT_GT(90 * (0.1 + double(k) * 5e-8), 45009);
    EXPECT_LE(90 * (0.1 + double(k - 1) * 5e-8), 45009);
}

} // namespace
