/*
 * Sets up the process-wide stores the editor depends on, builds the window on top of them and
 * takes both down in the opposite order. A test first stores its pair with row(), because open()
 * loads the editor from the database, then works the widgets of m_window and reads the result back
 * with stored(). The recorded help topics and the bought orders are there for tests that need
 * them.
 */
#pragma once
// The running-pair editor's fixture: a real database with the pair rows a test names, the balances and the
// notification settings the editor reads, and the window opened without blocking.

#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "PairRows.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "ui/settings/pairs/FormEditValPairFly.h"

namespace flytest {

using Columns = testsupport::PairColumns;
using testsupport::S;

class EditValPairFly : public DatabaseTest
{
protected:
    // The stores are filled before the window is built, so the window finds them in place from its
    // constructor on.
    EditValPairFly()
    {
        ActiveBirzaName.set(S(u"EXMO"));
        ViewBalanceStore.clear();
        ArrayCriptovaluta.set({S(u"BTC"), S(u"USDT"), S(u"LTC"), S(u"ETH")});
        // The one balance that is set: a deposit of 10 fits into it and one of 500 does not, and 5
        // % of it is 10.
        ViewBalanceStore.setBalance(S(u"USDT"), S(u"200"));
        SetConfValue(conf::section::vk_notification, conf::key::VK_ID, u"12345");
        SetConfValue(conf::section::telegram_notification, conf::key::chat_id, u"77");
        SetConfValue(conf::section::telegram_notification, conf::key::username, u"@user");
        m_window = std::make_unique<TFormEditValPairFly>();
        // Requests for help land in a list instead of opening a window.
        m_window->setHelpWindow([this](int topic) { m_topics.append(topic); });
    }
    ~EditValPairFly() override
    {
        // The window goes first, while the stores and this object, which its help callback
        // captures, still exist.
        m_window.reset();
        ViewBalanceStore.clear();
        ArrayCriptovaluta.set({});
        ActiveBirzaName.set({});
    }

    // A stored row of the active exchange: the columns named, usable values for the rest the editor reads.
    void row(const QString& pair, Columns columns = {})
    {
        // TRADE is not among these, so it stays Null unless a test names it; the saving tests use
        // that to see whether a save took place.
        const Columns defaults{{S(u"DEPOPROCENT"), S(u"0")},
                               {S(u"DEPO"), S(u"10")},
                               {S(u"PROCENTSELL"), S(u"0.7")},
                               {S(u"PROCENTBUY"), S(u"0.35")},
                               {S(u"TYPESTRATEGY"), S(u"агрессивная")},
                               {S(u"TIMEPRICE"), S(u"10")},
                               {S(u"NOTBUY"), S(u"нет")},
                               {S(u"HOLDORDERBUY"), S(u"5")},
                               {S(u"MAXPROFITBUY"), S(u"0")},
                               {S(u"MAXPROFITSELL"), S(u"0")},
                               {S(u"MAXPOFITTIME"), S(u"720")},
                               {S(u"DONOTBUYIFTHEPRICEISHIGH"), S(u"0")},
                               {S(u"NOTBUYNOWAFTERSELL"), S(u"нет")},
                               {S(u"AUTOFREEZBUY"), S(u"нет")},
                               {S(u"AUTOFREEZBUYTIMEDOWN"), S(u"30")},
                               {S(u"AUTOFREEZBUYTIMEUP"), S(u"30")},
                               {S(u"SHORTENABLE"), S(u"нет")},
                               {S(u"TRAILINGSTOP"), S(u"нет")},
                               {S(u"VKENABLED"), S(u"нет")},
                               {S(u"TELENABLED"), S(u"нет")}};
        testsupport::insertPairRow(database(), pair, S(u"EXMO"), std::move(columns), defaults);
    }
    // Looks the row up by pair alone, so a test should not store the same pair for two exchanges.
    QString stored(const QString& column, const QString& pair)
    {
        return database().scalar(S(u"select %1 from VALUTNAYAPARA where VALPAIR = '%2'").arg(column, pair));
    }
    // The time serves as the order's id too, so two buys in one test need different times.
    void buy(const QString& pair, const QString& when, const QString& quantity, const QString& price,
             const QString& amount)
    {
        database().execute(S(u"insert into ORDERBUY (ORDERID, VALUTNAYAPARA, BIRZA, DATETIMELOCAL, QUANTITY, PRICE, "
                             u"ORDERSELLS) values ('%1', '%2', 'EXMO', '%3', '%4', '%5', '%6')")
                               .arg(when, pair, when, quantity, price, amount));
    }

    // Opened without blocking, as the modal showing fills it.
    bool open(const QString& pair)
    {
        const bool opened = m_window->open(pair, false);
        if (opened) {
            // Waits until the window is really on screen, so that clicks and visibility checks
            // have something to work on. A refused opening skips the wait.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        }
        return opened;
    }
    // Leaves through reject(), so the input is dropped without a save.
    void close() { m_window->reject(); }

    // A pointer rather than a plain member, so the constructor can build the window after the
    // stores and the destructor can drop it before them.
    std::unique_ptr<TFormEditValPairFly> m_window;
    QList<int> m_topics;
};

} // namespace flytest
