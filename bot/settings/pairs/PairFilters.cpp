/*
 * Decides which pairs of an exchange's list match a chosen currency code, and holds the constant
 * tables behind the radio buttons that offer those codes. A button's code and its tab's filter go
 * into filterPairs, which asks passes about each pair and keeps the input order. Matching is a
 * case-sensitive text search in the pair's name, with special rules for EXMO and BITTREX. The
 * spans handed out point at static arrays, so callers may keep them.
 */
#include "settings/pairs/PairFilters.h"

namespace pairfilters {

namespace {

// Besides being served by codes(), this list takes part in matching: passes refuses an EXMO code
// that is not in it. The other lists are not consulted when matching.
constexpr QStringView ExmoCodes[] = {u"BTC", u"ETH", u"XRP", u"LTC", u"USD", u"EUR", u"RUB", u"ALL"};
constexpr QStringView BinanceCodes[] = {u"BTC", u"ETH", u"BNB", u"USDT", u"BUSD", u"ALL"};
constexpr QStringView BittrexCodes[] = {u"USD", u"BTC", u"ETH", u"USDT"};
constexpr QStringView YobitCodes[] = {u"BTC", u"ETH", u"DOGE", u"YO", u"WAVES", u"USD", u"RUR", u"ALL"};
constexpr QStringView HitbtcCodes[] = {u"BTC", u"ETH", u"USDT", u"DAI", u"TUSD", u"EURS", u"EOS", u"BCH", u"ALL"};
constexpr QStringView KunaCodes[] = {u"USD", u"UAH", u"RUB", u"BTC", u"ETH", u"ALL"};

constexpr Button ExmoButtons[] = {
    {u"RB_BTC_valpar", u"BTC"}, {u"RB_ETH_valpar", u"ETH"}, {u"RB_XRP_valpar", u"XRP"}, {u"RB_LTC_valpar", u"LTC"},
    {u"RB_USD_valpar", u"USD"}, {u"RB_EUR_valpar", u"EUR"}, {u"RB_RUB_valpar", u"RUB"}, {u"RB_ALL_valpar", u"ALL"},
};
constexpr Button BinanceButtons[] = {
    {u"RB_BTC_valpair_BINANCE", u"BTC"},   {u"RB_ETH_valpair_BINANCE", u"ETH"},   {u"RB_BNB_valpair_BINANCE", u"BNB"},
    {u"RB_USDT_valpair_BINANCE", u"USDT"}, {u"RB_BUSD_valpair_BINANCE", u"BUSD"}, {u"RB_ALL_valpair_BINANCE", u"ALL"},
};
constexpr Button BittrexButtons[] = {
    {u"RB_BTC_valpair_BITTREX", u"BTC"},
    {u"RB_ETH_valpair_BITTREX", u"ETH"},
    {u"RB_USDT_valpair_BITTREX", u"USDT"},
};
constexpr Button YobitButtons[] = {
    {u"RB_BTC_valpair_YOBIT", u"BTC"}, {u"RB_ETH_valpair_YOBIT", u"ETH"},     {u"RB_DOGE_valpair_YOBIT", u"DOGE"},
    {u"RB_YO_valpair_YOBIT", u"YO"},   {u"RB_WAVES_valpair_YOBIT", u"WAVES"}, {u"RB_USD_valpair_YOBIT", u"USD"},
    {u"RB_RUR_valpair_YOBIT", u"RUR"}, {u"RB_ALL_valpair_YOBIT", u"ALL"},
};
constexpr Button HitbtcButtons[] = {
    {u"RB_BTC_valpair_HITBTC", u"BTC"}, {u"RB_ETH_valpair_HITBTC", u"ETH"},   {u"RB_USDT_valpair_HITBTC", u"USDT"},
    {u"RB_DAI_valpair_HITBTC", u"DAI"}, {u"RB_TUSD_valpair_HITBTC", u"TUSD"}, {u"RB_EURS_valpair_HITBTC", u"EURS"},
    {u"RB_EOS_valpair_HITBTC", u"EOS"}, {u"RB_BCH_valpair_HITBTC", u"BCH"},   {u"RB_ALL_valpair_HITBTC", u"ALL"},
};
// These buttons stand in another order than KunaCodes (UAH is first here, USD there), so a button
// is tied to its filter by its code, not by its position.
constexpr Button KunaButtons[] = {
    {u"RB_UAH_valpair_KUNA", u"UAH"}, {u"RB_RUB_valpair_KUNA", u"RUB"}, {u"RB_BTC_valpair_KUNA", u"BTC"},
    {u"RB_ETH_valpair_KUNA", u"ETH"}, {u"RB_USD_valpair_KUNA", u"USD"}, {u"RB_ALL_valpair_KUNA", u"ALL"},
};
// FTX's buttons have no action; the tab never shows (no active exchange bears its name).
constexpr Button FtxButtons[] = {
    {u"RB_BTC_valpair_FTX", u"BTC"}, {u"RB_ETH_valpair_FTX", u"ETH"},   {u"RB_USD_valpair_FTX", u"USD"},
    {u"RB_ALL_valpair_FTX", u"ALL"}, {u"RB_USDT_valpair_FTX", u"USDT"},
};

const Tab Tabs[] = {
    {u"EXMO", true, Filter::EXMO, ExmoButtons},          {u"BINANCE", true, Filter::BINANCE, BinanceButtons},
    {u"BITTREX", true, Filter::BITTREX, BittrexButtons}, {u"YOBIT", true, Filter::YOBIT, YobitButtons},
    {u"HITBTC", true, Filter::HITBTC, HitbtcButtons},    {u"KUNA", true, Filter::KUNA, KunaButtons},
    {u"FTX", false, Filter::EXMO, FtxButtons},
};

bool passes(Filter filter, const QString& code, const QString& pair)
{
    switch (filter) {
    case Filter::EXMO: {
        const auto list = codes(Filter::EXMO);
        // An empty code is stopped here too; without the check, contains would accept it for each
        // pair.
        if (std::find(list.begin(), list.end(), QStringView(code)) == list.end())
            return false;
        if (code == u"ALL")
            return true;
        // USD is also the beginning of USDT, so a plain search would let both through: BTC/USD
        // passes, BTC/USDT does not.
        if (code == u"USD")
            return pair.contains(u"USD") && !pair.contains(u"USDT");
        return pair.contains(code);
    }
    case Filter::BITTREX:
        // The slash ties the code to the text before it: for BTC, BTC/LTC passes and LTC/BTC does
        // not.
        return pair.contains(code + u'/');
    default:
        // The code may stand on either side of the pair or inside a longer code, so USD also
        // passes a USDT pair here.
        return code == u"ALL" || pair.contains(code);
    }
}

} // namespace

std::span<const QStringView> codes(Filter filter)
{
    switch (filter) {
    case Filter::EXMO:
        return ExmoCodes;
    case Filter::BINANCE:
        return BinanceCodes;
    case Filter::BITTREX:
        return BittrexCodes;
    case Filter::YOBIT:
        return YobitCodes;
    case Filter::HITBTC:
        return HitbtcCodes;
    case Filter::KUNA:
        return KunaCodes;
    }
    // Reached only by a value outside the enumerators; without a default label a compiler can warn
    // when a new filter lacks its case.
    return {};
}

QStringList filterPairs(Filter filter, const QString& code, const QStringList& pairs)
{
    QStringList passed;
    for (const QString& pair : pairs) {
        if (passes(filter, code, pair))
            passed.append(pair);
    }
    return passed;
}

std::span<const Tab> tabs()
{
    return Tabs;
}

QString buttonCaption(QStringView code)
{
    return code == u"ALL" ? QStringLiteral("ВСЕ") : code.toString();
}

} // namespace pairfilters
