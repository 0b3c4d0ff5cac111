// The settings window's engine side: the link addresses of its labels and menu, the old-version link, and the
// exchange re-initialisation of its closing.

#include "settings/SettingUnitState.h"

#include "ProgramFolderFixture.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/views/WindowCommand.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using testsupport::S;

// Runs the window's engine functions against a temp program folder and the shared globals. The
// exchange switch depends on two flags, SelectedBirza and BirzaChangeRequested, which outlive a
// test like the address and the active exchange do, so the destructor clears or restores them all.
class SettingUnitEngine : public ProgramFolderTest
{
protected:
    SettingUnitEngine() { BotPath.set(folder()); }
    ~SettingUnitEngine() override
    {
        BotPath.set(m_oldBotPath);
        PreviousVersionURL.set(S(u"null"));
        BirzaChangeRequested = false;
        SettingUnitState.SelectedBirza = false;
        ActiveBirzaName.set(m_oldExchange);
    }

private:
    // Saved before the constructor's body points BotPath at the temp folder.
    QString m_oldBotPath = BotPath.get();
    QString m_oldExchange = ActiveBirzaName.get();
};

// Every link has its own control and a key; all are empty on a fresh file, and a stored one is read trimmed.
TEST_F(SettingUnitEngine, LinkAddressesComeFromTheirKeysAndAreEmptyByDefault)
{
    writeConf({});
    std::set<QString> controls;
    for (const settingunit::Link& link : settingunit::links()) {
        SCOPED_TRACE(link.control.toString().toStdString());
        // insert reports false for a name already in the set, so a control listed twice fails
        // here.
        EXPECT_TRUE(controls.insert(link.control.toString()).second);
        EXPECT_FALSE(link.key.isEmpty());
        EXPECT_TRUE(settingunit::linkAddress(link.control).isEmpty());
    }
    // The blanks around the address have to be gone when it is read.
    SetConfValue(u"core", u"CommunityPage", u" https://community.example/page ");
    EXPECT_EQ(settingunit::linkAddress(u"N9"), S(u"https://community.example/page"));
    // Two controls share this one key, so controls are unique in the table but keys need not be.
    EXPECT_EQ(settingunit::linkAddress(u"STVKNotification"), S(u"https://community.example/page"));
    // An unknown control gives an empty address, the same as a link without a stored one.
    EXPECT_TRUE(settingunit::linkAddress(u"NoSuchControl").isEmpty());
}

// The test sets nothing first: it relies on PreviousVersionURL holding the text "null", which the
// fixtures that change it put back.
TEST_F(SettingUnitEngine, ThePreviousVersionLinkIsEmptyWhileTheAddressIsNull)
{
    EXPECT_TRUE(settingunit::previousVersionAddress().isEmpty());
    PreviousVersionURL.set(S(u"https://downloads.example/old.zip"));
    EXPECT_EQ(settingunit::previousVersionAddress(), S(u"https://downloads.example/old.zip"));
}

// Only both flags together re-initialise, once, inside a window command; both are cleared after it.
TEST_F(SettingUnitEngine, TheClosingReinitialisesOnlyAChosenExchangeSwitchAndOnce)
{
    ActiveBirzaName.set(S(u"KUNA"));
    QStringList runs;
    int scopeChecks = 0;
    // Takes the place of the real initialisation: it notes the exchange it was called with and, if
    // a window command is open at that moment, the command's count of offline checks. Without a
    // command scopeChecks would stay 0 and the check for 1 below would fail.
    const auto initialise = [&](const QString& exchange) {
        runs.append(exchange);
        if (const services::WindowCommandScope* scope = services::currentWindowCommand())
            scopeChecks = scope->offlineChecks();
    };
    struct Case
    {
        bool selected;
        bool requested;
        bool runs;
    };
    // A choice without a requested change does nothing, nor does a request without a choice; only
    // the fourth case calls initialise, with the active exchange KUNA.
    for (const Case c :
         {Case{false, false, false}, Case{true, false, false}, Case{false, true, false}, Case{true, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.selected << c.requested);
        runs.clear();
        SettingUnitState.SelectedBirza = c.selected;
        BirzaChangeRequested = c.requested;
        EXPECT_EQ(settingunit::reinitialiseChosenExchange(initialise), c.runs);
        EXPECT_EQ(runs, c.runs ? QStringList{S(u"KUNA")} : QStringList{});
        if (c.runs) {
            EXPECT_EQ(scopeChecks, 1);
            EXPECT_FALSE(SettingUnitState.SelectedBirza.load());
            EXPECT_FALSE(BirzaChangeRequested.load());
            // The first call cleared both flags, so this one returns false and the list of runs
            // stays at one.
            EXPECT_FALSE(settingunit::reinitialiseChosenExchange(initialise)) << "a second closing does nothing";
            EXPECT_EQ(runs.size(), 1);
        }
    }
}

} // namespace
