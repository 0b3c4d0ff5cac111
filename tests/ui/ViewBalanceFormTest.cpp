// The current-balance window as the engine drives it through the window bridge: rows replaced at a second build,
// pictures only when given, the laid-out rows and sizes, the check box, the shown flag, calls from a worker thread,
// and a screenshot of the filled window.

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSet>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#include "ProgramFolderFixture.h"
#include "services/BalanceStore.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/http/Waits.h"
#include "trading/openorders/BalanceView.h"
#include "ui/history/ViewBalanceForm.h"
#include "ui/main/CoinIcons.h"
#include "ui/main/HomeForm.h"
#include "ui/main/WindowBridge.h"

namespace {

using Row = UiBridge::BalanceRow;

QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

class ViewBalanceForm : public ProgramFolderTest
{
protected:
    ViewBalanceForm() : m_bridge(m_home)
    {
        BotPath.set(folder());
        m_bridge.registerBalanceWindow(&m_form);
        setUiBridge(&m_bridge);
        ActiveBirzaName.set(S(u"EXMO"));
    }
    ~ViewBalanceForm() override
    {
        setUiBridge(nullptr);
        ViewBalanceStore.clear();
        ActiveBirzaName.set({});
        BotPath.set({});
    }

    static QList<Row> rowsOf(const QStringList& currencies, const QString& icon = {})
    {
        QList<Row> rows;
        for (int i = 0; i < currencies.size(); ++i)
            rows.append({currencies[i], icon, balanceview::rowTop(i), true});
        return rows;
    }
    // The names of the window's parts with this Tag, sorted.
    QStringList tagged(int tag) const
    {
        QStringList names;
        for (const QWidget* widget : m_form.findChildren<QWidget*>()) {
            if (!widget->objectName().isEmpty() && widget->property("Tag").isValid() &&
                TFormViewBalance::tagOf(widget) == tag)
                names << widget->objectName();
        }
        names.sort();
        return names;
    }
    // The generated label of this name (the design-time row's parts are not generated).
    QLabel* label(const QString& name) const
    {
        for (QLabel* found : m_form.findChildren<QLabel*>(name)) {
            if (TFormViewBalance::tagOf(found) == 1)
                return found;
        }
        return nullptr;
    }

    THomeForm m_home;
    TFormViewBalance m_form;
    WindowBridge m_bridge;
};

TEST_F(ViewBalanceForm, ASecondBuildReplacesTheRowsAndKeepsTheDesignTimeRow)
{
    const QStringList designTime = {S(u"USD_balance"), S(u"USD_order"), S(u"img_USD"), S(u"lblUSD")};
    EXPECT_EQ(tagged(0), designTime);
    m_bridge.rebuildBalanceRows(rowsOf({S(u"BTC"), S(u"LTC")}));
    EXPECT_EQ(tagged(1), (QStringList{S(u"BTC_balance"), S(u"BTC_order"), S(u"LTC_balance"), S(u"LTC_order"),
                                      S(u"lblBTC"), S(u"lblLTC")}));
    m_bridge.rebuildBalanceRows(rowsOf({S(u"ETH")}));
    EXPECT_EQ(tagged(1), (QStringList{S(u"ETH_balance"), S(u"ETH_order"), S(u"lblETH")}));
    EXPECT_EQ(tagged(0), designTime);
    EXPECT_TRUE(m_form.findChild<QLabel*>(S(u"lblUSD"))->isHidden());

    const QLabel* code = label(S(u"lblETH"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->pos(), QPoint(27, 6));
    EXPECT_EQ(code->font().family(), S(u"Times New Roman"));
    EXPECT_EQ(code->font().pointSize(), 10);
    const QLabel* free = label(S(u"ETH_balance"));
    EXPECT_EQ(free->geometry(), QRect(87, 6, 95, 17));
    EXPECT_EQ(free->text(), S(u"0"));
    EXPECT_EQ(label(S(u"ETH_order"))->geometry().left(), 179);
}

TEST_F(ViewBalanceForm, PicturesOnlyForRowsGivenOne)
{
    const QString file = folder() + S(u"BTC.png");
    QPixmap picture(32, 32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file, "PNG"));
    struct Case
    {
        QString icon;
        bool picture;
    };
    for (const Case& c : {Case{{}, false}, Case{file, true}}) {
        SCOPED_TRACE(c.picture);
        m_bridge.rebuildBalanceRows(rowsOf({S(u"BTC"), S(u"LTC")}, c.icon));
        const QLabel* icon = label(S(u"img_BTC"));
        EXPECT_EQ(icon != nullptr, c.picture);
        EXPECT_EQ(tagged(1).filter(S(u"img_")).size(), c.picture ? 2 : 0);
        if (icon) {
            EXPECT_EQ(icon->geometry(), QRect(7, -4, 16, 16));
            EXPECT_EQ(icon->pixmap().size(), QSize(16, 16));
        }
    }
}

TEST_F(ViewBalanceForm, LaidOutRowsAndSizesAreApplied)
{
    m_bridge.rebuildBalanceRows(rowsOf({S(u"AAA"), S(u"BBB"), S(u"CCC")}));
    QList<Row> rows = rowsOf({S(u"AAA"), S(u"BBB"), S(u"CCC")});
    rows[0].visible = false;
    rows[1].visible = false;
    rows[2].top = 6;
    m_bridge.layoutBalanceRows(S(u"Текущий баланс (EXMO)"), rows);
    m_bridge.setBalanceWindowHeights(26, 66);
    EXPECT_EQ(m_form.windowTitle(), S(u"Текущий баланс (EXMO)"));
    EXPECT_TRUE(label(S(u"lblAAA"))->isHidden());
    EXPECT_TRUE(label(S(u"BBB_order"))->isHidden());
    EXPECT_FALSE(label(S(u"CCC_balance"))->isHidden());
    EXPECT_EQ(label(S(u"lblCCC"))->y(), 6);
    EXPECT_EQ(label(S(u"CCC_order"))->y(), 6);
    EXPECT_EQ(m_form.ScrollBoxViewBalance->height(), 26);
    EXPECT_EQ(m_form.height(), 66);

    m_bridge.setBalanceWindowHeights(500, 550);
    EXPECT_EQ(m_form.ScrollBoxViewBalance->height(), 500);
    EXPECT_EQ(m_form.height(), 550);
}

TEST_F(ViewBalanceForm, TheCheckBoxStoresTheChoiceAndLaysOutAgain)
{
    SetConfValue(conf::section::core, conf::key::NoVisibleNullBalance, u"true");
    m_form.show();
    EXPECT_TRUE(FormViewBalanceVisible.load());
    EXPECT_TRUE(m_form.chkboxNoVisibleNullBalance->isChecked()) << "the box follows the setting when shown";
    EXPECT_EQ(m_form.windowTitle(), S(u"Текущий баланс (EXMO)"));

    ActiveBirzaName.set(S(u"KUNA"));
    QTest::mouseClick(m_form.chkboxNoVisibleNullBalance, Qt::LeftButton);
    EXPECT_FALSE(m_form.chkboxNoVisibleNullBalance->isChecked());
    EXPECT_EQ(GetConfValue(conf::section::core, conf::key::NoVisibleNullBalance, u""), S(u"false"));
    EXPECT_EQ(m_form.windowTitle(), S(u"Текущий баланс (KUNA)"));
    QTest::mouseClick(m_form.chkboxNoVisibleNullBalance, Qt::LeftButton);
    EXPECT_EQ(GetConfValue(conf::section::core, conf::key::NoVisibleNullBalance, u""), S(u"true"));

    m_form.hide();
    EXPECT_FALSE(FormViewBalanceVisible.load());
}

TEST_F(ViewBalanceForm, CallsFromAWorkerReachTheWindowOnItsThread)
{
    ViewBalanceStore.set(S(u"BTC"), S(u"0.5"), S(u"0.01"));
    std::thread worker([this] {
        m_bridge.rebuildBalanceRows(rowsOf({S(u"BTC")}));
        m_bridge.layoutBalanceRows(S(u"Текущий баланс (EXMO)"), rowsOf({S(u"BTC")}));
    });
    worker.join();
    EXPECT_EQ(label(S(u"lblBTC")), nullptr) << "nothing is built on the worker's thread";
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_form.windowTitle() == S(u"Текущий баланс (EXMO)"); }, 5000));
    ASSERT_NE(label(S(u"BTC_balance")), nullptr);
    EXPECT_EQ(label(S(u"BTC_balance"))->text(), S(u"0.5"));
    EXPECT_EQ(label(S(u"BTC_order"))->text(), S(u"0.01"));
}

TEST_F(ViewBalanceForm, ScreenshotOfTheFilledWindowIsNotBlank)
{
    const QString file = folder() + S(u"BTC.png");
    QPixmap picture(16, 16);
    picture.fill(Qt::darkYellow);
    ASSERT_TRUE(picture.save(file, "PNG"));
    QList<Row> rows = rowsOf({S(u"BTC"), S(u"LTC"), S(u"USDT")}, file);
    m_bridge.rebuildBalanceRows(rows);
    ViewBalanceStore.set(S(u"BTC"), S(u"0.5"), S(u"0.01"));
    ViewBalanceStore.set(S(u"LTC"), S(u"3"), S(u"0"));
    ViewBalanceStore.set(S(u"USDT"), S(u"1000"), S(u"0"));
    m_form.show();
    m_form.showAmounts();
    m_bridge.setBalanceWindowHeights(60, 100);
    QCoreApplication::processEvents();
    const QImage image = m_form.grab().toImage();
    ASSERT_TRUE(image.save(folder() + S(u"FormViewBalance.png"), "PNG"));
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 3);
    EXPECT_EQ(label(S(u"LTC_balance"))->text(), S(u"3"));
    // The show's own layout (no rows known to the engine here) must not shrink the rows out of sight.
    EXPECT_GT(m_form.ScrollBoxViewBalance->widget()->height(), label(S(u"USDT_balance"))->geometry().bottom());
    m_form.hide();
}

// Amounts wider than the designed columns: the columns and the window widen, and every amount shows whole.
TEST_F(ViewBalanceForm, LargeAmountsShowWholeAndTheWindowWidensForThem)
{
    m_bridge.rebuildBalanceRows(rowsOf({S(u"BTC"), S(u"USDT")}));
    ViewBalanceStore.set(S(u"BTC"), S(u"0.5"), S(u"0.01"));
    ViewBalanceStore.set(S(u"USDT"), S(u"1234567.12345678"), S(u"100000.00000000"));
    m_form.show();
    m_form.showAmounts();
    for (const char16_t* name : {u"USDT_balance", u"USDT_order", u"BTC_balance", u"BTC_order"}) {
        SCOPED_TRACE(QString::fromUtf16(name).toStdString());
        const QLabel* amount = label(S(name));
        ASSERT_NE(amount, nullptr);
        EXPECT_GE(amount->width(), amount->fontMetrics().horizontalAdvance(amount->text()));
        EXPECT_LE(amount->geometry().right(), m_form.ScrollBoxViewBalance->viewport()->width());
    }
    EXPECT_LT(label(S(u"USDT_balance"))->geometry().left(), label(S(u"USDT_order"))->geometry().left());
    m_form.hide();
}

TEST_F(ViewBalanceForm, PicturesFollowTheMainWindowsBalanceIconFromAnyThread)
{
    QLabel balanceIcon;
    CoinIcons::instance().setBalanceIconLabel(&balanceIcon);
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden);
        balanceIcon.setHidden(hidden);
        EXPECT_EQ(m_bridge.balanceIconShown(), !hidden);
        std::atomic<int> fromWorker{-1};
        std::thread worker([&] { fromWorker = m_bridge.balanceIconShown() ? 1 : 0; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return fromWorker.load() >= 0; }, 5000));
        worker.join();
        EXPECT_EQ(fromWorker.load(), hidden ? 0 : 1);
    }
    CoinIcons::instance().setBalanceIconLabel(nullptr);
}

TEST_F(ViewBalanceForm, HeadingsWheelStepsAndAmountsFromAnEngineThread)
{
    QStringList headings;
    for (const QLabel* found : m_form.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        headings << found->text();
    EXPECT_TRUE(headings.contains(S(u"баланс")));
    EXPECT_TRUE(headings.contains(S(u"в ордерах")));

    QStringList currencies;
    for (int i = 0; i < 40; ++i)
        currencies << S(u"C%1").arg(i);
    m_bridge.rebuildBalanceRows(rowsOf(currencies));
    m_form.show();
    m_bridge.setBalanceWindowHeights(60, 100);
    QCoreApplication::processEvents();
    QScrollBar* bar = m_form.ScrollBoxViewBalance->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 40);
    QWidget* viewport = m_form.ScrollBoxViewBalance->viewport();
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    };
    wheel(-120);
    EXPECT_EQ(bar->value(), 20);
    wheel(-120);
    EXPECT_EQ(bar->value(), 40);
    wheel(120);
    EXPECT_EQ(bar->value(), 20);

    std::thread engine([] { ViewBalanceStore.set(S(u"C3"), S(u"7.5"), S(u"1")); });
    engine.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return label(S(u"C3_balance"))->text() == S(u"7.5"); }, 5000));
    EXPECT_EQ(label(S(u"C3_order"))->text(), S(u"1"));
    m_form.hide();
}

TEST_F(ViewBalanceForm, AmountsAndLayoutFindTheirRowWhateverTheCaseAfterEachBuild)
{
    for (const QStringList& built : {QStringList{S(u"BTC"), S(u"LTC")}, QStringList{S(u"ETH"), S(u"LTC")}}) {
        SCOPED_TRACE(built.join(u' ').toStdString());
        m_bridge.rebuildBalanceRows(rowsOf(built));
        ViewBalanceStore.setAll({{S(u"ltc"), S(u"2.5"), S(u"0.5")}});
        m_form.showAmounts();
        EXPECT_EQ(label(S(u"LTC_balance"))->text(), S(u"2.5"));
        EXPECT_EQ(label(S(u"LTC_order"))->text(), S(u"0.5"));
        QList<Row> rows = rowsOf({S(u"Ltc")});
        rows[0].visible = false;
        m_bridge.layoutBalanceRows(S(u"Текущий баланс (EXMO)"), rows);
        EXPECT_TRUE(label(S(u"lblLTC"))->isHidden());
        EXPECT_TRUE(label(S(u"LTC_order"))->isHidden());
        EXPECT_FALSE(label(S(u"lbl") + built.front())->isHidden());
    }
}

TEST(WindowThreadPause, ProcessesTheWindowsEventsWhileItWaits)
{
    http::setInstantWaits(false);
    SpeedDelay = 30;
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    EXPECT_TRUE(http::pauseFor(http::Wait::SpeedDelay, http::processingEvents({})));
    EXPECT_TRUE(ran);
    SpeedDelay = 0;
}

} // namespace
