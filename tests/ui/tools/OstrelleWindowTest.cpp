// The exchange switch window: the sorted list, a switch with its answer, and a screenshot.

#include <QComboBox>
#include <gtest/gtest.h>

#include "../Screenshot.h"
#include "ProgramFolderFixture.h"
#include "TempDatabase.h"

#include "ExchangeSwitch.h"
#include "ExchangeSwitchForm.h"
#include "ToolMessages.h"
#include "core/Core.h"
#include "services/ProgramFolder.h"

namespace {

// Opens the exchange switch window over a temporary database and checks what it lists, what it
// selects on opening and what a switch leaves in the table. The fixture points the program folder
// at its own before a test body runs and collects message texts in a list. Each test then builds
// the database, the switch and the window in that order, and calls FormShow itself before reading
// the combo box.
class OstrelleWindow : public ProgramFolderTest
{
protected:
    OstrelleWindow() { services::setProgramFolderOverride(folder()); }
    ~OstrelleWindow() override
    {
        toolui::setMessageSink({});
        services::clearProgramFolderOverride();
    }
    void SetUp() override
    {
        // The sink captures this and appends to m_shown, so the destructor has to take it back
        // before the fixture goes.
        toolui::setMessageSink(
            [this](const QString& text, const QString&, toolui::MessageIcon) { m_shown.append(text); });
    }

    QStringList m_shown;
};

TEST_F(OstrelleWindow, ListsTheExchangesSortedAndSwitches)
{
    testsupport::TempDatabase database(folder());
    {
        // The inner scope ends the window and the switch before the table is queried, so the last
        // check reads what was left in the database.
        ostrelle::ExchangeSwitch exchangeSwitch;
        ostrelle::TFormHome home(exchangeSwitch);
        EXPECT_EQ(home.windowTitle(), QStringLiteral("Смена биржи"));
        EXPECT_FALSE(home.FormShow());
        auto* list = home.findChild<QComboBox*>(QStringLiteral("comboxBirza"));
        ASSERT_NE(list, nullptr);
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names.append(list->itemText(i));
        EXPECT_EQ(names, (QStringList{QStringLiteral("BINANCE"), QStringLiteral("EXMO"), QStringLiteral("HITBTC"),
                                      QStringLiteral("KUNA"), QStringLiteral("YOBIT")}));
        // Index 0 is BINANCE by the sorted list just compared, which is why the query below
        // expects that name.
        list->setCurrentIndex(0);
        home.Button1Click();
        EXPECT_EQ(m_shown, QStringList{QStringLiteral("Биржа изменена")});
        home.show();
        EXPECT_TRUE(uitest::screenshot(home, QStringLiteral("ostrelle_home")));
    }
    // One row is expected, so the switch must also have cleared the mark of an exchange that was
    // active before.
    EXPECT_EQ(testsupport::queryRows(database.admin(), QStringLiteral("select NAMEBIRZA from BIRZA where "
                                                                      "ENABLEDBIRZA='Да'")),
              QStringList{QStringLiteral("BINANCE")});
}

// The list opens on a choice, never empty: the active exchange, or the first one while none is active.
TEST_F(OstrelleWindow, OpensOnTheActiveExchangeOrTheFirst)
{
    testsupport::TempDatabase database(folder());
    for (const QString& active : {QString(), QStringLiteral("KUNA")}) {
        SCOPED_TRACE(active.toStdString());
        // With KUNA just that row becomes 'Да'; with the empty name no row matches and all become
        // 'Нет', which gives the case of no active exchange.
        database.execute(
            QStringLiteral("update BIRZA set ENABLEDBIRZA = iif(NAMEBIRZA = '%1', 'Да', 'Нет')").arg(active));
        ostrelle::ExchangeSwitch exchangeSwitch;
        ostrelle::TFormHome home(exchangeSwitch);
        ASSERT_FALSE(home.FormShow());
        auto* list = home.findChild<QComboBox*>(QStringLiteral("comboxBirza"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->currentText(), active.isEmpty() ? QStringLiteral("BINANCE") : active);
    }
}

} // namespace
