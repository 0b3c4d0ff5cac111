#pragma once
// The pair strategy record: one row of VALUTNAYAPARA, a text or Null per column, in the table's column order; the
// strategy kinds with their tab captions; and the named values the pair windows write for fixed and switched-off
// options. Plain values and constant data: any thread.

#include <QtCore/qstring.h>

#include <array>
#include <optional>
#include <span>

// The columns of VALUTNAYAPARA in table order (the order the export writes them in, with VKPRICELIMITTIME and
// TELPRICELIMITTIME in their places; the editors never write those two).
enum class PairColumn {
    VALPAIR,
    PROCENTSELL,
    TRADE,
    HOLDORDERBUY,
    TYPEORDERS,
    CURRENTBUYCOST,
    CURRENTSELLCOST,
    HOLDORDERSELL,
    NOTBUY,
    PROCENTBUY,
    DEPOPROCENT,
    DEPO,
    MAXORDERBUY,
    ORDERSELLBEFORE,
    TIMEPRICE,
    DEPOREALISED,
    DONOTBUYIFTHEPRICEISHIGH,
    HIGHTPROFIT,
    MAXPROFITBUY,
    MAXPROFITSELL,
    TYPESTRATEGY,
    MAXPOFITTIME,
    STOPLOSS,
    STOPLOSSPROCENT,
    STOPLOSSFIKS,
    SMSNOTIFICATIONUP,
    SMSNOTIFICATIONUPROCENT,
    SMSNOTIFICATIONUPTIME,
    SMSNOTIFICATIONUPONESMS,
    SMSNOTIFICATIONUPLASTSMS,
    SMSNOTIFICATIONUPTYPE,
    SMSNOTIFICATIONDOWN,
    SMSNOTIFICATIONDOWNROCENT,
    SMSNOTIFICATIONDOWNTIME,
    SMSNOTIFICATIONDOWNONESMS,
    SMSNOTIFICATIONDOWNLASTSMS,
    SMSNOTIFICATIONDOWNTYPE,
    SHORTENABLE,
    SHORTPROCENTDOWNKURS,
    SHORTPROFIT,
    SHORTCOUNTORDERS,
    SHORTALLORDERS,
    SHORTDEPO,
    SHORTKOEFFICIENT,
    VKENABLED,
    VKORDERBUY,
    VKORDERSELL,
    VKSTOPLOSS,
    VKSHORTENABLED,
    VKSHORTDISABLE,
    VKPRICELIMIT,
    VKPRICELIMITTIME,
    TELENABLED,
    TELORDERBUY,
    TELORDERSELL,
    TELSTOPLOSS,
    TELSHORTENABLED,
    TELSHORTDISABLE,
    TELPRICELIMIT,
    TELPRICELIMITTIME,
    BIRZA,
    DEPOPROCENTFIKS,
    TRAILINGSTOP,
    TRAILINGSTOPPROCENT,
    VKTRAILINGSTOP,
    TELTRAILINGSTOP,
    DEPOPROCENTFIRSTBALANCE,
    FREEZVALPAIROFF,
    FREEZVALPAIROFFPROCENT,
    FREEZVALPAIROFFTIME,
    TYPERECORDS,
    TRAILINGSTOPPOROG,
    AUTOFREEZBUY,
    AUTOFREEZBUYPROCENTDOWN,
    AUTOFREEZBUYTIMEDOWN,
    AUTOFREEZBUYPROCENTUP,
    AUTOFREEZBUYTIMEUP,
    AUTOFREEZBUYTIMEVALUE,
    AUTOFREEZBUYTIME,
    FIRSTSELL,
    FIRSTSELLQUANTITY,
    FIRSTSELLPRICE,
    FIRSTSELLNOW,
    STAKANCHANGEPRICEMIN,
    STAKANCHANGEPRICEMINPROCENT,
    FREEZPAIRTIME,
    NOTBUYNOWAFTERSELL,
    TRAILINGACTIVESHORT,
    ACTIVESHORTDELTA,
    VKACTIVESHORTTRAILING,
    TELACTIVESHORTTRAILING,
    ZASHITACENIPROCENT,
    ZASHITACENICOUNT,
    TRAILINGSTOPFIRSTPROCENT,
    Count
};
inline constexpr int PairColumnCount = static_cast<int>(PairColumn::Count);

// The column's name as the table spells it.
QStringView pairColumnName(PairColumn column);
// The column of that name (exact, upper case); none for any other text.
std::optional<PairColumn> findPairColumn(QStringView name);

// A stored value: a text, or Null (no value).
using PairValue = std::optional<QString>;

class PairStrategyRecord
{
public:
    // Every column starts Null.
    const PairValue& operator[](PairColumn column) const { return m_values[static_cast<std::size_t>(column)]; }
    PairValue& operator[](PairColumn column) { return m_values[static_cast<std::size_t>(column)]; }
    bool isNull(PairColumn column) const { return !(*this)[column].has_value(); }

    friend bool operator==(const PairStrategyRecord&, const PairStrategyRecord&) = default;

private:
    std::array<PairValue, PairColumnCount> m_values{};
};

// TYPESTRATEGY: index 0 to 3 in the window's tab order.
enum class StrategyKind { Agressive, Umerennaya, MaxProfit, Pump };
inline constexpr std::array<StrategyKind, 4> StrategyKinds = {StrategyKind::Agressive, StrategyKind::Umerennaya,
                                                              StrategyKind::MaxProfit, StrategyKind::Pump};

// The stored word: "агрессивная", "умеренная", "макс.профит", "памп".
QString strategyWord(StrategyKind kind);
// The tab caption: the word with its first letter upper-cased ("Агрессивная" ... "Памп").
QString strategyCaption(StrategyKind kind);
// The kind of a stored word, compared exactly; none for any other text.
std::optional<StrategyKind> strategyKindOfWord(QStringView word);
// The kind whose caption equals `caption`, as the windows compare a stored word through UpperFirstChar.
std::optional<StrategyKind> strategyKindOfCaption(QStringView caption);

namespace pairvalue {

// Yes/no columns ("да" exactly counts as yes), order types, who froze the pair.
inline constexpr QStringView Yes = u"да";
inline constexpr QStringView No = u"нет";
inline constexpr QStringView Limit = u"лимит";
inline constexpr QStringView Market = u"рынок";
inline constexpr QStringView ByBot = u"ботом";
inline constexpr QStringView Manual = u"вручную";

// The values an "Авто" box stands for.
inline constexpr QStringView AutoProcentSell = u"0.65";
inline constexpr QStringView AutoProcentBuy = u"0.35";
inline constexpr QStringView AutoShortProcentDownKurs = u"2";
inline constexpr QStringView AutoShortProfit = u"0.8";

inline QString yesNo(bool on)
{
    return (on ? Yes : No).toString();
}

// An edit's fractional number as stored: every "," replaced by ".".
QString decimalText(QStringView edit);

// One column's value; an empty optional stands for Null.
struct ColumnValue
{
    PairColumn column;
    std::optional<QStringView> value;
};

// What the editors write whatever the window shows.
inline constexpr ColumnValue EditorFixed[] = {
    {PairColumn::TRADE, u"0"},
    {PairColumn::MAXORDERBUY, u"1"},
    {PairColumn::SMSNOTIFICATIONUP, No},
    {PairColumn::SMSNOTIFICATIONUPROCENT, u"0"},
    {PairColumn::SMSNOTIFICATIONUPTYPE, u""},
    {PairColumn::SMSNOTIFICATIONDOWN, No},
    {PairColumn::SMSNOTIFICATIONDOWNROCENT, u"0"},
    {PairColumn::SMSNOTIFICATIONDOWNTYPE, u""},
    {PairColumn::TRAILINGSTOPPROCENT, u"0"},
    {PairColumn::ACTIVESHORTDELTA, u"0"},
};

// The short switched off.
inline constexpr ColumnValue ShortOff[] = {
    {PairColumn::SHORTENABLE, No},        {PairColumn::SHORTPROCENTDOWNKURS, u"0"},
    {PairColumn::SHORTPROFIT, u"0"},      {PairColumn::SHORTCOUNTORDERS, u"5"},
    {PairColumn::SHORTALLORDERS, No},     {PairColumn::SHORTDEPO, u"0"},
    {PairColumn::SHORTKOEFFICIENT, u"1"}, {PairColumn::TRAILINGACTIVESHORT, No},
    {PairColumn::ACTIVESHORTDELTA, u"0"},
};

// Protection against a sudden buy-price change switched off: the percent Null (not "0"), one check.
inline constexpr ColumnValue PriceProtectionOff[] = {
    {PairColumn::ZASHITACENIPROCENT, std::nullopt},
    {PairColumn::ZASHITACENICOUNT, u"1"},
};

// The VK and Telegram columns in the pair windows' order of their boxes: master, order buy, order sell, stop loss,
// trailing stop, short enabled, short disabled, short switched to long, price limit.
inline constexpr PairColumn VkColumns[9] = {PairColumn::VKENABLED,      PairColumn::VKORDERBUY,
                                            PairColumn::VKORDERSELL,    PairColumn::VKSTOPLOSS,
                                            PairColumn::VKTRAILINGSTOP, PairColumn::VKSHORTENABLED,
                                            PairColumn::VKSHORTDISABLE, PairColumn::VKACTIVESHORTTRAILING,
                                            PairColumn::VKPRICELIMIT};
inline constexpr PairColumn TelegramColumns[9] = {PairColumn::TELENABLED,      PairColumn::TELORDERBUY,
                                                  PairColumn::TELORDERSELL,    PairColumn::TELSTOPLOSS,
                                                  PairColumn::TELTRAILINGSTOP, PairColumn::TELSHORTENABLED,
                                                  PairColumn::TELSHORTDISABLE, PairColumn::TELACTIVESHORTTRAILING,
                                                  PairColumn::TELPRICELIMIT};

// Writes the values into the record.
void apply(PairStrategyRecord& record, std::span<const ColumnValue> values);

} // namespace pairvalue
