#include "LogAssert.h"
#include "ProgramFolderFixture.h"
#include "TextLiteral.h"

#include "exchanges/orders/BalanceParsers.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

#include <gtest/gtest.h>

namespace {

using testsupport::S;

using Parser = void (*)(const QString&);

class BalanceParsers : public ProgramFolderTest
{
protected:
    BalanceParsers()
    {
        BotPath.set(folder());
        reset();
    }
    ~BalanceParsers() override
    {
        reset();
        BotPath.set({});
    }
    static void reset()
    {
        ViewBalanceStore.clear();
        ArrayCriptovaluta.set({});
        RequestError = false;
        BotRunning = false;
        HomeForm.OnlineStatus = false;
    }
    // The panel's entries: every currency starts at "0".
    static void panel(const QStringList& currencies)
    {
        ViewBalanceStore.clear();
        for (const QString& currency : currencies)
            ViewBalanceStore.set(currency, S(u"0"), S(u"0"));
    }
    static QString shown(const QString& currency)
    {
        return ViewBalanceStore.balance(currency) + u'|' + ViewBalanceStore.order(currency);
    }
};

// The answer with a blank after every ':' and ',' outside its strings: the layout of the exchanges' own examples.
QString spaced(const QString& answer)
{
    QString out;
    bool inString = false;
    for (qsizetype i = 0; i < answer.size(); ++i) {
        const QChar c = answer[i];
        out += c;
        if (c == u'"' && (i == 0 || answer[i - 1] != u'\\'))
            inString = !inString;
        else if (!inString && (c == u':' || c == u','))
            out += u' ';
    }
    return out;
}

struct Case
{
    const char* name;
    Parser parser;
    std::string answer;
    QStringList currencies; // the panel's (and ArrayCriptovaluta's) currencies
    QStringList expected;   // per currency "balance|order"
};

TEST_F(BalanceParsers, EachExchangeWritesTheCurrenciesThePanelHolds)
{
    const QStringList btcXrp = {S(u"BTC"), S(u"XRP")};
    const std::vector<Case> cases = {
        {"EXMO without XRP",
         ParsingBalanceEXMO,
         R"({"uid":1,"balances":{"BTC":"0.5","LTC":"3"},"reserved":{"BTC":"0.01","LTC":"0"}})",
         btcXrp,
         {S(u"0.5|0.01"), S(u"0|0")}},
        {"Binance free zero, locked 1.5",
         ParsingBalanceBINANCE,
         R"({"balances":[{"asset":"BTC","free":"0.00000000","locked":"1.50000000"},)"
         R"({"asset":"XRP","free":"2.00000000","locked":"0.00000000"},{"asset":"ETH","free":"1","locked":"0"}]})",
         btcXrp,
         {S(u"0|1.50000000"), S(u"2.00000000|0")}},
        {"YoBit with btc last in both objects",
         ParsingBalanceYOBIT,
         R"({"success":1,"return":{"funds":{"xrp":2,"btc":0.5},"funds_incl_orders":{"xrp":2,"btc":0.75},)"
         R"("rights":{"info":1}}})",
         btcXrp,
         {S(u"0.5|0.25000000"), S(u"2|0")}},
        {"HitBTC USD shown as USDT",
         ParsingBalanceHITBTC,
         R"([{"currency":"USD","available":"12.3","reserved":"0"},{"currency":"BTC","available":"0",)"
         R"("reserved":"0"}])",
         {S(u"USDT"), S(u"BTC")},
         {S(u"12.30000000|0"), S(u"0|0")}},
        {"Kuna lower-case uah",
         ParsingBalanceKUNA,
         R"({"email":"a@b","accounts":[{"currency":"uah","balance":"12.3","locked":"0.0"},)"
         R"({"currency":"btc","balance":"0.0","locked":"0.0"}]})",
         {S(u"UAH"), S(u"BTC")},
         {S(u"12.30000000|0"), S(u"0|0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArrayCriptovaluta.set(c.currencies);
        panel(c.currencies);
        BotRunning = true;
        HomeForm.OnlineStatus = false;
        c.parser(QString::fromStdString(c.answer));
        for (qsizetype i = 0; i < c.currencies.size(); ++i)
            EXPECT_EQ(shown(c.currencies[i]), c.expected[i]) << c.currencies[i].toStdString();
        EXPECT_FALSE(ViewBalanceStore.contains(S(u"ETH")));
        EXPECT_FALSE(ViewBalanceStore.contains(S(u"LTC")));
        EXPECT_TRUE(HomeForm.OnlineStatus);

        panel(c.currencies);
        c.parser(spaced(QString::fromStdString(c.answer)));
        for (qsizetype i = 0; i < c.currencies.size(); ++i)
            EXPECT_EQ(shown(c.currencies[i]), c.expected[i]) << "spaced " << c.currencies[i].toStdString();

        // Cut at every 7th character or with a key renamed: nothing is written, no half record.
        const QString whole = QString::fromStdString(c.answer);
        panel(c.currencies);
        const QList<BalanceStore::Entry> before = ViewBalanceStore.snapshot();
        for (qsizetype cut = 0; cut < whole.size(); cut += 7) {
            c.parser(whole.left(cut));
            EXPECT_EQ(ViewBalanceStore.snapshot(), before) << cut;
        }
        for (const char* key : {"balances", "reserved", "funds", "available", "locked", "currency", "free"}) {
            panel(c.currencies);
            const QString renamed = QString(whole).replace(QStringLiteral("\"%1\"").arg(QLatin1String(key)),
                                                           QStringLiteral("\"x%1\"").arg(QLatin1String(key)));
            if (renamed == whole)
                continue;
            c.parser(renamed);
            for (const BalanceStore::Entry& entry : ViewBalanceStore.snapshot()) {
                EXPECT_FALSE(entry.balance.isEmpty() || entry.balance.contains(u'}')) << key;
                EXPECT_FALSE(entry.order.isEmpty() || entry.order.contains(u'}')) << key;
            }
        }
    }
}

// An answer without its balances is skipped with one line until an answer reads again; an empty one says nothing.
TEST_F(BalanceParsers, AnUnreadableAnswerIsSkippedWithOneLine)
{
    const struct
    {
        const char* name;
        Parser parser;
        const char* readable;
        const char* member;
    } cases[] = {
        {"EXMO", ParsingBalanceEXMO, R"({"balances":{"BTC":"1"},"reserved":{"BTC":"0"}})", "balances"},
        {"Binance", ParsingBalanceBINANCE, R"({"balances":[{"asset":"BTC","free":"1","locked":"0"}]})", "balances"},
        {"YoBit", ParsingBalanceYOBIT, R"({"success":1,"return":{"funds":{"btc":1}}})", "funds"},
        {"HitBTC", ParsingBalanceHITBTC, R"([{"currency":"BTC","available":"1","reserved":"0"}])", "currency"},
        {"Kuna", ParsingBalanceKUNA, R"({"accounts":[{"currency":"btc","balance":"1","locked":"0"}]})", "accounts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArrayCriptovaluta.set({S(u"BTC")});
        panel({S(u"BTC")});
        const QString line = QStringLiteral("ОШИБКА API! Баланс не обновлен: в ответе биржи нет читаемого поля \"%1\"")
                                 .arg(QLatin1String(c.member));
        c.parser(QString::fromLatin1(c.readable));
        const auto count = [&] { return testsupport::dayLogTexts().count(line); };
        const qsizetype before = count();
        c.parser(QString());
        c.parser(S(u"{\"code\":-1003,\"msg\":\"Too much request weight used\"}"));
        c.parser(S(u"{\"code\":-1003,\"msg\":\"Too much request weight used.\"}"));
        c.parser(S(u"<html>busy</html>"));
        EXPECT_EQ(count(), before + 1);
        c.parser(QString::fromLatin1(c.readable));
        c.parser(S(u"<html>busy</html>"));
        EXPECT_EQ(count(), before + 2);
    }
}

TEST_F(BalanceParsers, YobitFundsEqualToFundsWithOrdersGiveNoOrderAmount)
{
    panel({S(u"BTC")});
    ParsingBalanceYOBIT(S(uR"({"success":1,"return":{"funds":{"btc":1.25},"funds_incl_orders":{"btc":1.25}}})"));
    EXPECT_EQ(shown(S(u"BTC")), S(u"1.25|0"));
}

TEST_F(BalanceParsers, ExmoEmptyAnswerKeepsTheStoreAndAnErrorTextGoesOffline)
{
    ArrayCriptovaluta.set({S(u"BTC")});
    panel({S(u"BTC")});
    ViewBalanceStore.set(S(u"BTC"), S(u"1"), S(u"2"));
    HomeForm.OnlineStatus = true;
    ParsingBalanceEXMO(QString());
    EXPECT_EQ(shown(S(u"BTC")), S(u"1|2"));
    EXPECT_TRUE(HomeForm.OnlineStatus);

    ParsingBalanceEXMO(S(u"ОШИБКА! не удается проверить текущий баланс\r\n{\"error\":\"40017: Wrong api key\"}"));
    EXPECT_EQ(shown(S(u"BTC")), S(u"1|2"));
    EXPECT_FALSE(HomeForm.OnlineStatus);
    const QStringList lines = testsupport::dayLogTexts();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(S(u"ОШИБКА! не удается проверить текущий баланс"))) << lines[0].toStdString();
}

TEST_F(BalanceParsers, AFailedRequestWritesNothingAndTheDebugLineShowsTheText)
{
    panel({S(u"BTC")});
    RequestError = true;
    ParsingBalanceKUNA(S(uR"([{"currency":"btc","balance":"1","locked":"0"}])"));
    EXPECT_EQ(shown(S(u"BTC")), S(u"0|0"));
    RequestError = false;
    SetConfValue(conf::section::deb, conf::key::enabled, u"true");
    ParsingBalanceBINANCE(S(uR"({"x":1,"balances":[{"asset":"BTC","free":"1","locked":"0"}]})"));
    EXPECT_EQ(testsupport::dayLogTexts(),
              QStringList{S(uR"(ParsingBalanceBINANCE - "balances":[{"asset":"BTC","free":"1","locked":"0"}]})")});
    EXPECT_EQ(shown(S(u"BTC")), S(u"1|0"));
}

TEST_F(BalanceParsers, BinanceAnswerRepeatedWritesItsEntriesAgainAndAChangedOneIsReadAnew)
{
    // The store written meanwhile by someone else, a repeated answer, a changed one, a broken one between two equal
    // ones: each answer that reads writes exactly its own entries.
    panel({S(u"BTC"), S(u"ETH")});
    const QString first = S(uR"({"balances":[{"asset":"BTC","free":"1.5","locked":"0.00000000"},)"
                            uR"({"asset":"ETH","free":"0.00000000","locked":"2"}]})");
    const QString second = S(uR"({"balances":[{"asset":"BTC","free":"0.25","locked":"1"}]})");
    const struct
    {
        QString answer;
        const char16_t* btc;
        const char16_t* eth;
    } steps[] = {
        {first, u"1.5|0", u"0|2"},       {first, u"1.5|0", u"0|2"},   {second, u"0.25|1", u"9|9"},
        {S(u"{broken"), u"9|9", u"9|9"}, {second, u"0.25|1", u"9|9"}, {first, u"1.5|0", u"0|2"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.answer.toStdString());
        ViewBalanceStore.set(S(u"BTC"), S(u"9"), S(u"9"));
        ViewBalanceStore.set(S(u"ETH"), S(u"9"), S(u"9"));
        ParsingBalanceBINANCE(step.answer);
        EXPECT_EQ(shown(S(u"BTC")), S(step.btc));
        EXPECT_EQ(shown(S(u"ETH")), S(step.eth));
    }
}

TEST_F(BalanceParsers, FormatFloatCommaRoundsToItsDigits)
{
    struct FormatCase
    {
        const char16_t* text;
        int digits;
        const char16_t* expected;
    };
    const FormatCase cases[] = {
        {u"12.3", 8, u"12.30000000"},
        {u"0.000000001", 8, u"0.00000000"},
        {u"0", 8, u"0"},
        {u"0.00000000", 8, u"0"},
        {u"1,25", 1, u"1.3"},
        {u"2.5", 0, u"3"},
        {u"1,5", 9, u"1.5"},
        {u"1,5", -1, u"1.5"},
        {u"0.123456789", 8, u"0.12345679"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString() + " " + std::to_string(c.digits));
        EXPECT_EQ(FormatFloatComma(S(c.text), c.digits), S(c.expected));
    }
    EXPECT_THROW(FormatFloatComma(S(u"abc"), 8), numbers::NumberFormatError);
}

} // namespace
