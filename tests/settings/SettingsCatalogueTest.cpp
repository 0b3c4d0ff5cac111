// The settings catalogue: the defaults of a settings file without the keys, and its readers of switches, numbers
// and colours.

#include "settings/SettingsCatalogue.h"

#include "LogAssert.h"
#include "ProgramFolderFixture.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/views/Colours.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace {

namespace catalogue = settingscatalogue;
using catalogue::ExchangeKey;
using testsupport::S;

// The day log goes to the program folder too.
class SettingsCatalogue : public ProgramFolderTest
{
protected:
    SettingsCatalogue() { BotPath.set(folder()); }
    ~SettingsCatalogue() override { BotPath.set(m_oldBotPath); }

private:
    QString m_oldBotPath = BotPath.get();
};

// Looks at the keys whose names carry the exchange. Their defaults differ by exchange, and the
// names of the key, the control and the balance radio button are all built from a prefix and the
// exchange: Fee_EXMO, edtFee_EXMO, RBMyBalance_EXMO_USDT.
TEST_F(SettingsCatalogue, AnEmptyFileGivesEachExchangeItsOwnDefaults)
{
    writeConf({});
    struct Case
    {
        const char16_t* exchange;
        const char16_t* fee;
        qint64 buyColour;
        QStringList currencies;
    };
    const Case cases[] = {
        {u"EXMO", u"0.3", 6994790, {S(u"USDT"), S(u"RUB"), S(u"BTC")}},
        {u"BINANCE", u"0.1", 43122, {S(u"BTC"), S(u"USD"), S(u"RUB")}},
        {u"YOBIT", u"0.2", 4175162, {S(u"USD"), S(u"RUR"), S(u"BTC")}},
        {u"HITBTC", u"0.1", 6994790, {S(u"USD"), S(u"RUB"), S(u"BTC")}},
        {u"KUNA", u"0.25", 15757614, {S(u"BTC"), S(u"USD"), S(u"RUB")}},
    };
    for (const Case& c : cases) {
        const QString exchange = S(c.exchange);
        SCOPED_TRACE(exchange.toStdString());
        EXPECT_EQ(catalogue::exchangeValue(ExchangeKey::Fee, exchange), S(c.fee));
        EXPECT_EQ(catalogue::exchangeValue(ExchangeKey::LogColorBuy, exchange).toLongLong(), c.buyColour);
        EXPECT_EQ(catalogue::exchangeValue(ExchangeKey::MyBalanceView, exchange), S(u"BTC"));
        EXPECT_EQ(catalogue::exchangeValue(ExchangeKey::MyBalanceViewComma, exchange), S(u"8"));
        // The lists are compared with their order, so swapping two currencies fails as well.
        EXPECT_EQ(catalogue::balanceCurrencies(exchange), c.currencies);
        EXPECT_EQ(catalogue::exchangeKey(ExchangeKey::Fee, exchange), S(u"Fee_") + exchange);
        EXPECT_EQ(catalogue::exchangeControl(ExchangeKey::Fee, exchange), S(u"edtFee_") + exchange);
        EXPECT_EQ(catalogue::balanceRadioName(exchange, c.currencies.front()),
                  S(u"RBMyBalance_") + exchange + u'_' + c.currencies.front());
    }
    // Another exchange's stored value is not the active one's.
    SetConfValue(u"core", u"Fee_EXMO", u"0.5");
    EXPECT_EQ(catalogue::exchangeValue(ExchangeKey::Fee, S(u"EXMO")), S(u"0.5"));
    // KUNA still has its own default after EXMO's fee was stored.
    EXPECT_EQ(catalogue::exchangeValue(ExchangeKey::Fee, S(u"KUNA")), S(u"0.25"));
    // Reading a default must not store it: after all the reads for KUNA the file doesn't name it.
    EXPECT_FALSE(confExists() && readConf().contains("KUNA"));
}

// One or more keys from each section, with the default as the text that would stand in the file.
// An empty text is a default of its own: the key is catalogued but has no preset value.
TEST_F(SettingsCatalogue, AnEmptyFileGivesTheTablesDefaultsInEverySection)
{
    writeConf({});
    struct Case
    {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    };
    const Case cases[] = {
        {u"core", u"API_YOBIT", u"yobit.net"},
        {u"core", u"Speed", u"100"},
        {u"core", u"ProcentFirstTrailingStop", u"0.2"},
        {u"core", u"MinProcentDownShortValue", u""},
        {u"core", u"OrderMinimalSellType", u"накопление"},
        {u"core", u"LogColorTrailingStopPlus", u"2601756"},
        {u"core", u"LogColorOrderSellShort", u"622839"},
        {u"core", u"LogFontOrderSellShort", u"Times New Roman"},
        {u"core", u"LogStyleHight", u"0"},
        {u"core", u"ConfirmValPairDel", u"true"},
        {u"core", u"TimeClinePump", u"1мин"},
        {u"log", u"LogViewCompledBackup", u"true"},
        {u"autobuyBNB", u"Enable", u"false"},
        {u"proxy", u"TypeProxy", u"везде"},
        {u"backup", u"backup_type2", u"0"},
        {u"audio_notification", u"NotificationTrailingStopOrder", u""},
        {u"sms_notification", u"Phone", u""},
        {u"vk_notification", u"VK_ID", u""},
        {u"telegram_notification", u"username", u""},
        {u"HouseKeeping", u"DaysHouseKeepingLog", u"30"},
        {u"FreeSpaceDrive", u"FreeSpaceCheckValue", u"500"},
        {u"deb", u"enabled", u"false"},
        {u"info", u"EmulationShort", u"true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(S(c.section) + u'/' + S(c.key)).toStdString());
        EXPECT_EQ(catalogue::value(S(c.section), S(c.key)), S(c.value));
    }
    EXPECT_EQ(catalogue::yobitApiHosts().size(), 3u);
    // The first host is also the default of API_YOBIT checked above, so the two have to change
    // together.
    EXPECT_EQ(catalogue::yobitApiHosts().front(), S(u"yobit.net"));
}

// Walks the whole table, so a new entry is covered as soon as it is added. It must have a name of
// its own, be found by that name, and have a default that its form allows.
TEST_F(SettingsCatalogue, EveryKeyIsCataloguedOnceWithADefaultOfItsForm)
{
    std::set<QString> seen;
    for (const catalogue::Entry& entry : catalogue::entries()) {
        // Lower case, so two entries that differ only in capitals count as the same key.
        const QString name = (entry.section.toString() + u'/' + entry.key.toString()).toLower();
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(seen.insert(name).second) << "catalogued twice";
        // Compares addresses, not contents: the lookup must return this very entry of the table.
        EXPECT_EQ(catalogue::find(entry.section, entry.key), &entry);
        const QString text = catalogue::defaultText(entry);
        switch (entry.form) {
        case catalogue::Form::Switch:
            EXPECT_TRUE(text == u"true" || text == u"false");
            break;
        case catalogue::Form::Whole:
        case catalogue::Form::Colour:
            EXPECT_NO_THROW((void)text.toLongLong()) << "a number";
            EXPECT_FALSE(text.isEmpty());
            break;
        case catalogue::Form::Fraction:
            // A fraction may have an empty default, while a whole number or a colour may not.
            EXPECT_TRUE(text.isEmpty() || numbers::tryParse(text));
            break;
        case catalogue::Form::Text:
            break;
        }
    }
    EXPECT_THROW((void)catalogue::value(u"core", u"NoSuchKey"), std::invalid_argument)
        << "an uncatalogued key has no guessed default";
}

// A stored value and a missing key are treated differently. BalanceCheck is on by default, yet
// stored as an empty text it reads as off; only when the key is absent does the default apply.
TEST_F(SettingsCatalogue, ASwitchIsOnOnlyForTheExactTrue)
{
    struct Case
    {
        QByteArray stored;
        bool on;
    };
    // Capitals, "1" and "yes" don't switch anything on. The blank after "true" does no harm, since
    // the value is read trimmed.
    const Case cases[] = {
        {"TRUE", false}, {"1", false}, {"yes", false}, {"", false}, {"false", false},
        {"true ", true}, {"true", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // Writes the same text under two sections, so the rule is checked outside [core] as well.
        writeConf("[core]\r\nBalanceCheck=" + c.stored + "\r\n[log]\r\nLogCheckLimit=" + c.stored + "\r\n");
        EXPECT_EQ(catalogue::isOn(u"core", conf::key::BalanceCheck), c.on);
        EXPECT_EQ(catalogue::isOn(u"log", conf::key::LogCheckLimit), c.on);
    }
    writeConf({});
    EXPECT_TRUE(catalogue::isOn(u"core", conf::key::BalanceCheck)) << "missing: the default";
    EXPECT_FALSE(catalogue::isOn(u"core", conf::key::StopLossFreez));
}

TEST_F(SettingsCatalogue, NumbersReadWithEitherSeparatorAndRefuseOtherTexts)
{
    writeConf({});
    EXPECT_DOUBLE_EQ(catalogue::fraction(u"core", conf::key::ProcentFirstTrailingStop), 0.2);
    EXPECT_EQ(catalogue::wholeNumber(u"FreeSpaceDrive", conf::key::FreeSpaceCheckValue), 500);
    // Decimal comma, decimal point and a leading blank all read as 0.2.
    for (const char* stored : {"0,2", "0.2", " 0,2"}) {
        SCOPED_TRACE(stored);
        writeConf(QByteArray("[core]\r\nProcentFirstTrailingStop=") + stored + "\r\n");
        EXPECT_DOUBLE_EQ(catalogue::fraction(u"core", conf::key::ProcentFirstTrailingStop), 0.2);
    }
    // A number followed by other characters, as in "2x", is refused as a whole and not read as 2.
    // The valid BuyOrderParts beside the two bad keys still reads as 45.
    writeConf("[core]\r\nProcentFirstTrailingStop=abc\r\nSpeed=2x\r\nBuyOrderParts=45\r\n");
    EXPECT_THROW((void)catalogue::fraction(u"core", conf::key::ProcentFirstTrailingStop), numbers::NumberFormatError);
    EXPECT_THROW((void)catalogue::wholeNumber(u"core", conf::key::Speed), numbers::NumberFormatError);
    EXPECT_EQ(catalogue::wholeNumber(u"core", conf::key::BuyOrderParts), 45);
}

// A colour goes on with its default where the number readers above throw, and each bad key is
// reported once.
TEST_F(SettingsCatalogue, AColourThatIsNoNumberReadsAsItsDefaultWithOneLine)
{
    // (The error lines' own colour stays valid: the log writer refuses a line whose colour is no number.)
    writeConf("[core]\r\nLogColorFreez=abc\r\nLogColorStopLoss=255\r\nLogColorSellKUNA=12x\r\n");
    // Three rounds over two bad colours would make six lines if each read reported; the count
    // below allows two. The valid 255 gives none.
    for (int read = 0; read < 3; ++read) {
        EXPECT_EQ(catalogue::colour(conf::key::LogColorFreez), 13669470);
        EXPECT_EQ(catalogue::colour(conf::key::LogColorStopLoss), 255);
        // An exchange's colour is read through colourSetting with its default passed in, and keeps
        // the same rule of one line per key.
        EXPECT_EQ(colours::colourSetting(S(u"LogColorSellKUNA"),
                                         catalogue::exchangeDefault(ExchangeKey::LogColorSell, S(u"KUNA"))),
                  4664061);
    }
    const QStringList lines = testsupport::dayLogTexts();
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], S(u"ОШИБКА! Значение [core] LogColorFreez = abc не является цветом, используется значение по "
                          u"умолчанию 13669470"));
    // The lines stand in the order of the first reads, LogColorFreez before LogColorSellKUNA.
    EXPECT_TRUE(lines[1].contains(u"LogColorSellKUNA = 12x"));
}

// Goes through the list from code to style and back. As each code returns as itself, no two codes
// can share a style.
TEST(FontStyleCodes, EveryCodeAndItsStyleTurnIntoEachOther)
{
    std::set<QString> codes;
    for (QStringView code : colours::FontStyleCodes) {
        SCOPED_TRACE(code.toString().toStdString());
        const std::optional<colours::FontStyle> style = colours::fontStyleOfCode(code);
        ASSERT_TRUE(style.has_value());
        EXPECT_EQ(colours::codeOfFontStyle(*style), code);
        codes.insert(code.toString());
    }
    // A repeated code would leave fewer than eight in the set.
    EXPECT_EQ(codes.size(), 8u);
    EXPECT_EQ(colours::codeOfFontStyle({.bold = true, .underline = true}), S(u"ж,ч"));
    // Pins a position in the list as well, so reordering the codes is noticed.
    EXPECT_EQ(colours::FontStyleCodes[7], S(u"к,ч"));
}

} // namespace
