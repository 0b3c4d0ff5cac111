/*
 * Holds the settings window's shared state, finds the addresses behind its labels, and completes
 * the closing's change to a newly chosen exchange. Other code works on the state through one
 * global object, while the address lookups read their settings anew on each call. The exchange
 * change runs only while two flags are both set, one in that object and one global, and clears
 * both at its end.
 */
#include "settings/SettingUnitState.h"

#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/views/WindowCommand.h"
#include "settings/ActiveBirzaChoice.h"

SettingUnitFields SettingUnitState;

std::atomic<quint32>& SettingUnitFields::style(colours::LogKind kind)
{
    using colours::LogKind;
    switch (kind) {
    case LogKind::Buy:
        return StyleBuy;
    case LogKind::Sell:
        return StyleSell;
    case LogKind::Hight:
        return StyleHight;
    case LogKind::Error:
        return StyleError;
    case LogKind::Freez:
        return StyleFreez;
    case LogKind::StopLoss:
        return StyleStopLoss;
    case LogKind::TrailingStop:
        return StyleTrailingStop;
    case LogKind::TrailingStopPlus:
        return StyleTrailingStopPlus;
    case LogKind::OrderSellShort:
        break;
    }
    // OrderSellShort breaks out of the switch to arrive here, so every path returns a reference to
    // a field of this object.
    return StyleOrderSellShort;
}

namespace settingunit {

namespace {

namespace k = conf::key;

constexpr Link Links[] = {
    {u"N1", k::LinkSupportSite},
    {u"N7", k::LinkTelegramChannel},
    {u"N8", k::LinkVKOldCommunity},
    {u"N9", k::CommunityPage},
    {u"NForum1", k::LinkForum1},
    {u"NForum2", k::LinkForum2},
    {u"NForum3", k::LinkForum3},
    {u"NForum4", k::LinkForum4},
    {u"NForum5", k::LinkForum5},
    {u"lblVKSuite", k::LinkVKIdArticle},
    {u"lblTelegramSuite", k::LinkTelegramArticle},
    {u"STTelegramNotification", k::LinkTelegramBot},
    {u"STVKNotification", k::CommunityPage},
    {u"lblSMSSite", k::LinkSmsGateway},
};

} // namespace

std::span<const Link> links()
{
    return Links;
}

QString linkAddress(QStringView control)
{
    for (const Link& link : Links)
        if (link.control == control)
            return GetConfValue(conf::section::core, link.key, u"").trimmed();
    return {};
}

QString previousVersionAddress()
{
    // Trimmed before the comparison, so "null" with spaces around it counts as no address too.
    const QString url = PreviousVersionURL.get().trimmed();
    return url == u"null" ? QString() : url;
}

bool exchangeSwitchPending()
{
    return SettingUnitState.SelectedBirza.load() && BirzaChangeRequested.load();
}

bool reinitialiseChosenExchange(const std::function<void(const QString& exchange)>& initialise)
{
    if (!exchangeSwitchPending())
        return false;
    {
        const services::WindowCommandScope scope(1);
        initialise(ActiveBirzaName.get());
    }
    // The flags are cleared last: if initialise throws, both stay set and exchangeSwitchPending
    // still answers true.
    activebirza::finishSwitch();
    BirzaChangeRequested = false;
    SettingUnitState.SelectedBirza = false;
    return true;
}

} // namespace settingunit
