/*
 * Holds the built-in defaults of five exchanges and turns settings texts into usable values. The
 * default routines look the exchange up in one table through defaultsOf, and feeSetting uses such
 * a default when the settings file has no entry. Reading and parsing are separate steps:
 * feeSetting returns text, which feeValue turns into a number, falling back to the same default.
 */
#include "exchanges/Activation.h"

#include "services/Numbers.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/views/Colours.h"

namespace {

struct ExchangeDefaults
{
    QStringView name;
    QStringView fee;
    QStringView balanceViews[3];
};

constexpr ExchangeDefaults Defaults[] = {
    {u"EXMO", u"0.3", {u"USDT", u"RUB", u"BTC"}},
    {u"BINANCE", u"0.1", {u"BTC", u"USD", u"RUB"}},
    {u"YOBIT", u"0.2", {u"USD", u"RUR", u"BTC"}},
    {u"HITBTC", u"0.1", {u"USD", u"RUB", u"BTC"}},
    {u"KUNA", u"0.25", {u"BTC", u"USD", u"RUB"}},
};

// The name must match exactly, case included. The pointer leads into the constant table and stays
// valid for the whole run; null means an exchange without defaults.
const ExchangeDefaults* defaultsOf(const QString& name)
{
    for (const ExchangeDefaults& d : Defaults)
        if (d.name == name)
            return &d;
    return nullptr;
}

} // namespace

namespace activation {

QString coreValue(const QString& key, const QString& defaultValue)
{
    return GetConfValue(conf::section::core.toString(), key, defaultValue);
}

QStringList MyBalanceViewList(const QString& birzaName)
{
    // Keeps the table's order: KUNA gives BTC, USD, RUB.
    QStringList list;
    if (const ExchangeDefaults* d = defaultsOf(birzaName))
        for (QStringView currency : d->balanceViews)
            list.append(currency.toString());
    return list;
}

// The shared colour table; an exchange outside the five has no default here.
QString LogColorBuyDefault(const QString& birzaName)
{
    // The lookup serves only as a gate here; the colour itself comes from the shared table.
    return defaultsOf(birzaName) ? colours::exchangeColourDefault(birzaName, colours::Side::Buy).toString() : QString();
}

QString LogColorSellDefault(const QString& birzaName)
{
    return defaultsOf(birzaName) ? colours::exchangeColourDefault(birzaName, colours::Side::Sell).toString()
                                 : QString();
}

QString FeeDefault(const QString& birzaName)
{
    const ExchangeDefaults* d = defaultsOf(birzaName);
    return d ? d->fee.toString() : QString();
}

QString feeSetting(const QString& birzaName)
{
    return coreValue(conf::key::Fee_.toString() + birzaName, FeeDefault(birzaName));
}

namespace {

// A settings text that must be a number: its value, or the default's with one line naming the key.
double numberOrDefault(const QString& key, const QString& text, const QString& defaultText)
{
    // A decimal point is turned into a comma before parsing, so "0.25" is parsed as "0,25".
    if (const std::optional<double> value = numbers::tryParse(QString(text).replace(u'.', u',')))
        return *value;
    AddLog(QStringLiteral("ОШИБКА! Значение [core] %1 не является числом, используется значение по умолчанию %2"),
           {key + QStringLiteral(" = ") + text, defaultText});
    // If the default does not parse either, the result is 0.0.
    return numbers::tryParse(defaultText).value_or(0.0);
}

} // namespace

double feeValue(const QString& birzaName, const QString& text)
{
    return numberOrDefault(conf::key::Fee_.toString() + birzaName, text, FeeDefault(birzaName));
}

double procentFirstTrailingStopValue(const QString& text)
{
    // Only the exact text "0" takes this way out; "0.0" goes through the parser, and a text that
    // is no number falls back to 0.2.
    if (text == u"0")
        return 0.0;
    return numberOrDefault(conf::key::ProcentFirstTrailingStop.toString(), text, QStringLiteral("0.2"));
}

} // namespace activation
