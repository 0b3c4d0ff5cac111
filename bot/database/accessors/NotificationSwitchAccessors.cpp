#include "database/accessors/NotificationSwitchAccessors.h"

#include "core/Clock.h"
#include "database/Accessor.h"

namespace {

using accessor::Definition;
using accessor::pairSetting;
using Q = TDM::Q;

constexpr Definition VKOrderBuy = pairSetting(u"GetVKOrderBuy", u"select VKORDERBUY from VALUTNAYAPARA");
constexpr Definition VKOrderSell = pairSetting(u"GetVKOrderSell", u"select VKORDERSELL from VALUTNAYAPARA");
constexpr Definition VKStopLoss = pairSetting(u"GetVKStopLoss", u"select VKSTOPLOSS from VALUTNAYAPARA");
constexpr Definition VKTrailingStop = pairSetting(u"GetVKTrailingStop", u"select VKTRAILINGSTOP from VALUTNAYAPARA");
constexpr Definition VKActiveShortTrailing =
    pairSetting(u"GetVKActiveShortTrailing", u"select VKACTIVESHORTTRAILING from VALUTNAYAPARA");
constexpr Definition VKShortEnabled = pairSetting(u"GetVKShortEnabled", u"select VKSHORTENABLED from VALUTNAYAPARA");
constexpr Definition VKShortDisabled = pairSetting(u"GetVKShortDisabled", u"select VKSHORTDISABLE from VALUTNAYAPARA");
constexpr Definition TelegramOrderBuy = pairSetting(u"GetTelegramOrderBuy", u"select TELORDERBUY from VALUTNAYAPARA");
constexpr Definition TelegramOrderSell =
    pairSetting(u"GetTelegramOrderSell", u"select TELORDERSELL from VALUTNAYAPARA");
constexpr Definition TelegramStopLoss = pairSetting(u"GetTelegramStopLoss", u"select TELSTOPLOSS from VALUTNAYAPARA");
constexpr Definition TelegramTrailingStop =
    pairSetting(u"GetTelegramTrailingStop", u"select TELTRAILINGSTOP from VALUTNAYAPARA");
constexpr Definition TelegramShortEnabled =
    pairSetting(u"GetTelegramShortEnabled", u"select TELSHORTENABLED from VALUTNAYAPARA");
constexpr Definition TelegramActiveShortTrailing =
    pairSetting(u"GetTelegramActiveShortTrailing", u"select TELACTIVESHORTTRAILING from VALUTNAYAPARA");
constexpr Definition TelegramShortDisabled =
    pairSetting(u"GetTelegramShortDisabled", u"select TELSHORTDISABLE from VALUTNAYAPARA");

// A gate: its time and switch columns, read on QuerySelect, and the update of the time on QueryUpdate.
struct Gate
{
    Definition time;
    Definition onOff;
    QStringView setLine;
};
constexpr Gate VKPricelimit{pairSetting(u"GetVKPricelimit", u"select VKPRICELIMITTIME from VALUTNAYAPARA"),
                            pairSetting(u"GetVKPricelimit", u"select VKPRICELIMIT from VALUTNAYAPARA"),
                            u"set VKPRICELIMITTIME=:lastmessage"};
constexpr Gate TelegramPricelimit{pairSetting(u"GetTelegramPricelimit", u"select TELPRICELIMITTIME from VALUTNAYAPARA"),
                                  pairSetting(u"GetTelegramPricelimit", u"select TELPRICELIMIT from VALUTNAYAPARA"),
                                  u"set TELPRICELIMITTIME=:lastmessage"};

// The time before any message: a pair that never sent one passes the gate at once.
constexpr std::string_view NeverSent = "01.01.2018 00:00:00";
constexpr std::int64_t OneDayMs = 86'400'000;

// The plain pair for the empty name; both lines to the pump log, the name and a blank in front on a band pair.
constexpr Definition pumpSwitch(QStringView name, QStringView select)
{
    return {
        .name = name, .select = select, .where = u"where BIRZA=:birza", .report = DbReport::PumpLog, .bandPairs = true};
}
// No plain pair: a pump thread's name only; the pump log's detail line, the name and ". " in front.
constexpr Definition VKBuyPump =
    accessor::bandOnly(u"GetVKBuyPump", u"select VK_BUY from PUMP_NOTIFICATION", u"where BIRZA=:birza");
constexpr Definition TelegramBuyPump =
    accessor::bandOnly(u"GetTelegramBuyPump", u"select TEL_BUY from PUMP_NOTIFICATION", u"where BIRZA=:birza");
constexpr Definition VKStopLossPump = pumpSwitch(u"GetVKStopLossPump", u"select VK_STOPLOSS from PUMP_NOTIFICATION");
constexpr Definition TelegramStopLossPump =
    pumpSwitch(u"GetTelegramStopLossPump", u"select TEL_STOPLOSS from PUMP_NOTIFICATION");
constexpr Definition VKTrailingStopPump =
    pumpSwitch(u"GetVKTrailingStopPump", u"select VK_TRAILINGSTOP from PUMP_NOTIFICATION");
constexpr Definition TelegramTrailingStopPump =
    pumpSwitch(u"GetTelegramTrailingStopPump", u"select TEL_TRAILINGSTOP from PUMP_NOTIFICATION");

// One column of the gate read whole: none when the read failed.
std::optional<QString> gateRead(const Definition& def, const QString& pair, const QString& birza, QStringView whenNull)
{
    QString text;
    const bool ok = accessor::runFrame(def, {{u"valpair", pair}, {u"birza", birza}}, {}, [&](const fb::Query& q) {
        text = q.isNull(0) ? whenNull.toString() : q.asString(0);
    });
    return ok ? std::optional<QString>(text) : std::nullopt;
}

bool passGate(const Gate& gate, const QString& pair, const QString& birza)
{
    const std::optional<QString> time = gateRead(gate.time, pair, birza, QString::fromLatin1(NeverSent));
    if (!time)
        return false;
    const std::optional<QString> onOff = gateRead(gate.onOff, pair, birza, {});
    if (!onOff || *onOff != u"да")
        return false;

    // An older database keeps the time as text; one that does not read would close the gate for good, since only
    // the gate rewrites it.
    const core::DateTime last = core::parseDateTime(time->toStdString()).value_or(*core::parseDateTime(NeverSent));
    const core::DateTime now = core::clock::localNow();
    if (core::toNaiveMsecs(now) - core::toNaiveMsecs(last) < OneDayMs)
        return false;

    DbFailureSite site;
    site.tag = functionTag(gate.time.name);
    const QString stamp = QString::fromStdString(core::formatDateTime(now));
    accessor::runStatement(Q::QueryUpdate, site,
                           {QStringLiteral("update VALUTNAYAPARA"), gate.setLine.toString(),
                            QStringLiteral("where VALPAIR=:valpar AND BIRZA=:birza")},
                           [&](fb::Query& q) {
                               q.setParam(u"lastmessage", stamp);
                               q.setParam(u"valpar", pair);
                               q.setParam(u"birza", birza);
                           });
    return true; // also after a failed write: the next call lets the message through again
}

bool exchangeSwitch(const Definition& def, const QString& birza, const QString& threadName)
{
    return accessor::readBoolean(def, {{u"birza", birza}}, u"да", threadName);
}

} // namespace

bool GetVKOrderBuy(const QString& pair, const QString& birza)
{
    return accessor::pairBoolean(VKOrderBuy, pair, birza);
}

bool GetVKOrderSell(const QString& pair, const QString& birza)
{
    return accessor::pairBoolean(VKOrderSell, pair, birza);
}

bool GetVKStopLoss(const QString& pair, const QString& birza)
{
    return accessor::pairBoolean(VKStopLoss, pair, birza);
}

bool GetVKTrailingStop(const QString& pair, const QString& birza)
{
    return accessor::pairBoolean(VKTrailingStop, pair, birza);
}

bool GetVKActiveShortTrailing(const QString& pair, const QString& birza)
{
    return accessor::pairBoolean(VKActiveShortTrailing, pair, birza);
}

bool GetVKShortEnabled(const QString& pair, const QString& birza)
{
    return accessor::pairBoolean(VKShortEnabled, pair, birza);
}

bool GetVKShortDisabled(const QString& pair, const QString& birza)
{
    return accessor::pairBoolean(VKShortDisabled, pair, birza);
}

bool GetTelegramOrderBuy(const QString& pair, const QString& birza)
{
    return accessor::pairBoolean(TelegramOrderBuy, pair, birza);
}

bool GetTelegramOrderSell(const QString& pair, const QString& birza)
{
    return accessor::pairBoolean(TelegramOrderSell, pair, birza);
}

bool GetTelegramStopLoss(const QString& pair, const QString& birza)
{
    return accessor::pairBoolean(TelegramStopLoss, pair, birza);
}

bool GetTelegramTrailingStop(const QString& pair, const QString& birza)
{
    return accessor::pairBoolean(TelegramTrailingStop, pair, birza);
}

bool GetTelegramShortEnabled(const QString& pair, const QString& birza)
{
    return accessor::pairBoolean(TelegramShortEnabled, pair, birza);
}

bool GetTelegramActiveShortTrailing(const QString& pair, const QString& birza)
{
    return accessor::pairBoolean(TelegramActiveShortTrailing, pair, birza);
}

bool GetTelegramShortDisabled(const QString& pair, const QString& birza)
{
    return accessor::pairBoolean(TelegramShortDisabled, pair, birza);
}

bool GetVKPricelimit(const QString& pair, const QString& birza)
{
    return passGate(VKPricelimit, pair, birza);
}

bool GetTelegramPricelimit(const QString& pair, const QString& birza)
{
    return passGate(TelegramPricelimit, pair, birza);
}

bool GetVKBuyPump(const QString& threadName, const QString& birza)
{
    return exchangeSwitch(VKBuyPump, birza, threadName);
}

bool GetTelegramBuyPump(const QString& threadName, const QString& birza)
{
    return exchangeSwitch(TelegramBuyPump, birza, threadName);
}

bool GetVKStopLossPump(const QString& birza, const QString& threadName)
{
    return exchangeSwitch(VKStopLossPump, birza, threadName);
}

bool GetTelegramStopLossPump(const QString& birza, const QString& threadName)
{
    return exchangeSwitch(TelegramStopLossPump, birza, threadName);
}

bool GetVKTrailingStopPump(const QString& birza, const QString& threadName)
{
    return exchangeSwitch(VKTrailingStopPump, birza, threadName);
}

bool GetTelegramTrailingStopPump(const QString& birza, const QString& threadName)
{
    return exchangeSwitch(TelegramTrailingStopPump, birza, threadName);
}
