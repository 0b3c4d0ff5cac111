// The current-price window as it follows the board: cells where the layout puts them, a window the user moved
// stays put, the main window's button, the wheel step, rebuilds only for new rows, a worker writing cells while the
// window shows, and a screenshot of three pairs with one frozen.

#include <QCoreApplication>
#include <QImage>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <thread>

#include "CurrentPricePairs.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "exchanges/ActivationHooks.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/views/PriceBoard.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "trading/prices/TickerStatistics.h"
#include "ui/main/CurrentPriceForm.h"
#include "ui/main/CurrentPriceFormEdit.h"

namespace {

using testsupport::S;

// The tests drive the window from outside: they generate the pairs or write to the price board,
// let the event loop turn through settle(), and then read the labels. The board, the hooks and the
// pair list are global, so the destructor resets them for the next test.
class CurrentPriceForm : public DatabaseTest
{
protected:
    CurrentPriceForm()
    {
        testsupport::insertCurrentPricePairs(database());
        // Only these five columns are switched off. Buy, Sell and Profit are left without a key,
        // and a missing key means shown.
        for (const char16_t* key : {u"Freez", u"FreezOff", u"Short", u"ShortToLong", u"TrailingStop"})
            SetConfValue(u"CurrentPriceForm", key, u"false");
        installCurrentPriceWindow();
        m_form.setCurrentPriceButton(&m_button);
    }
    ~CurrentPriceForm() override
    {
        // Hidden before the hooks and the board are cleared, so the window is no longer on show
        // while its data goes away.
        m_form.hide();
        setTickerWindowHooks({});
        setGenerateCurrentPriceValPairHook({});
        priceBoard().clear();
        SLValutnayaParaTrade.set({});
        ActiveBirzaName.set({});
    }

    // Finds a label by its object name: "lbl", the pair with "_" for the slash, then the column's
    // suffix. The pair AAA/BTC has "lblAAA_BTC" for its name and "lblAAA_BTCbuy" for its buy
    // price. The result is null when there is no such label.
    QLabel* cell(const QString& name) const { return m_form.findChild<QLabel*>(name); }
    // Lets the follower's queued update run.
    static void settle() { QCoreApplication::processEvents(); }

    QPushButton m_button;
    TFormCurrentPriceValPair m_form;
};

TEST_F(CurrentPriceForm, CellsStandWhereTheLayoutPutsThemAndKeepTheirNames)
{
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    settle();
    ASSERT_NE(cell(S(u"lblAAA_BTCbuy")), nullptr);
    // The visible columns stand 100 pixels apart. Profit comes right after Sell at 313, so the
    // hidden columns between them take up no room.
    EXPECT_EQ(cell(S(u"lblAAA_BTCbuy"))->x(), 113);
    EXPECT_EQ(cell(S(u"lblAAA_BTCsell"))->x(), 213);
    EXPECT_EQ(cell(S(u"lblAAA_BTCprofit"))->x(), 313);
    // Rows are 17 pixels apart: the third one stands at 40, and moves to 23 when the row above it
    // is hidden.
    EXPECT_EQ(cell(S(u"lblCCC_BTCbuy"))->y(), 40);
    EXPECT_TRUE(cell(S(u"lblAAA_BTCfreez"))->isHidden());
    EXPECT_EQ(m_form.width(), 510);
    EXPECT_EQ(cell(S(u"lblAAA_BTCsell"))->text(), S(u"0"));
    EXPECT_EQ(cell(S(u"lblAAA_BTCprofit"))->text(), S(u"---"));
    EXPECT_EQ(TFormCurrentPriceValPair::tagOf(cell(S(u"lblAAA_BTC"))), 1);
    EXPECT_TRUE(m_form.headers[2]->isHidden());
    EXPECT_EQ(m_form.windowTitle(), S(u"Текущие цены (BINANCE) | Валютных пар: 3"));

    // All switches off: everything hidden, the width kept.
    for (const char16_t* key : {u"Buy", u"Sell", u"Profit"})
        SetConfValue(u"CurrentPriceForm", key, u"false");
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    settle();
    // With no column left the width does not shrink; the pair names are still shown.
    EXPECT_EQ(m_form.width(), 510);
    for (QLabel* header : m_form.headers)
        EXPECT_TRUE(header->isHidden());
    EXPECT_TRUE(cell(S(u"lblAAA_BTCbuy"))->isHidden());
    EXPECT_FALSE(cell(S(u"lblAAA_BTC"))->isHidden());
}

// Every column shown: no two headers run into each other ("Активация short" beside "Short → Long"), each column's
// cells stay centred under its header, and the window holds the last column.
TEST_F(CurrentPriceForm, EveryColumnShownKeepsTheHeadersApartAndTheCellsUnderThem)
{
    for (const char16_t* key : {u"Buy", u"Sell", u"Freez", u"FreezOff", u"Short", u"ShortToLong", u"TrailingStop",
                                u"Profit"})
        SetConfValue(u"CurrentPriceForm", key, u"true");
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    settle();
    // Gives the space the text itself takes, centred in its label, because labels may be wider
    // than their texts. A text 40 wide in a label centred at x = 100 starts at 80.
    const auto textRect = [](const QLabel* label) {
        const int width = label->fontMetrics().horizontalAdvance(label->text());
        return QRect(label->geometry().center().x() - width / 2, label->y(), width, label->height());
    };
    for (std::size_t k = 0; k < m_form.headers.size(); ++k) {
        const QLabel* header = m_form.headers[k];
        SCOPED_TRACE(header->text().toStdString());
        ASSERT_FALSE(header->isHidden());
        // At least a blank between two headers, or they read as one.
        if (k + 1 < m_form.headers.size()) {
            EXPECT_LE(textRect(header).right() + header->fontMetrics().horizontalAdvance(u' '),
                      textRect(m_form.headers[k + 1]).left());
        }
        // Relies on the headers and the board's cell suffixes having the same column order, so one
        // index serves both.
        const QLabel* under = cell(S(u"lblAAA_BTC") + PriceBoard::CellSuffixes[k].toString());
        ASSERT_NE(under, nullptr);
        const int offset = k == pricelayout::ShortColumn ? -10 : 0; // the short cell stands 10 px left by design
        EXPECT_EQ(under->x(), header->x() + offset);
        EXPECT_LE(header->geometry().right(), m_form.width());
    }
}

// The column chooser: boxes ticked from conf.conf (a missing key ticks its box), "Сохранить" stores every box in
// order and rebuilds the window with the choice.
TEST_F(CurrentPriceForm, TheColumnChooserStoresItsBoxesAndRebuildsTheWindow)
{
    ActiveBirzaName.set(S(u"BINANCE"));
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    settle();
    TFormCurrentPriceFormEdit chooser;
    chooser.show();
    EXPECT_EQ(chooser.windowTitle(), S(u"Настройка"));
    // In the order Buy, Sell, Freez, FreezOff, Short, ShortToLong, TrailingStop, Profit. The
    // middle five are "false" from the fixture; the other three have no key and so come up ticked.
    const bool expected[8] = {true, true, false, false, false, false, false, true};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(chooser.box(k)->isChecked(), expected[k]) << k;
    EXPECT_EQ(chooser.box(5)->text(), S(u"Short → Long"));

    chooser.box(0)->setChecked(false); // Покупка off
    chooser.box(2)->setChecked(true);  // Заморозка on
    chooser.saveButton()->click();
    settle();
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_EQ(GetConfValue(u"CurrentPriceForm", u"Buy", u"?"), S(u"false"));
    EXPECT_EQ(GetConfValue(u"CurrentPriceForm", u"Freez", u"?"), S(u"true"));
    // This box was not touched and had no key before, so "true" shows that the save writes every
    // box and not only the changed ones.
    EXPECT_EQ(GetConfValue(u"CurrentPriceForm", u"Sell", u"?"), S(u"true"));
    EXPECT_EQ(GetConfValue(u"CurrentPriceForm", u"ShortToLong", u"?"), S(u"false"));
    EXPECT_TRUE(cell(S(u"lblAAA_BTCbuy"))->isHidden());
    EXPECT_FALSE(cell(S(u"lblAAA_BTCfreez"))->isHidden());
}

TEST_F(CurrentPriceForm, OnlyNewRowsRebuildTheWidgetsAndHoverIsDrawn)
{
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    settle();
    // Counts how often the labels were built anew; the checks compare against this value, whatever
    // it was at the start.
    const auto rebuilds = m_form.rebuilds();
    // Fifty writes end in a single visible value, 49, and need no new labels, since the rows stay
    // the same.
    for (int i = 0; i < 50; ++i)
        priceBoard().setCaption(S(u"lblAAA_BTCbuy"), QString::number(i));
    priceBoard().setHovered(S(u"lblAAA_BTC"), true);
    settle();
    EXPECT_EQ(m_form.rebuilds(), rebuilds);
    EXPECT_EQ(cell(S(u"lblAAA_BTCbuy"))->text(), S(u"49"));
    EXPECT_TRUE(cell(S(u"lblAAA_BTC"))->font().bold());
    EXPECT_TRUE(cell(S(u"lblAAA_BTC"))->font().underline());

    // The toggle re-stacks the rows: the frozen middle one goes, the third moves up.
    QTest::mouseClick(m_form.lblVisibleFreeazValPair, Qt::LeftButton);
    settle();
    // Hiding the frozen pair changes the rows, which costs exactly one rebuild.
    EXPECT_EQ(m_form.rebuilds(), rebuilds + 1);
    EXPECT_EQ(m_form.lblVisibleFreeazValPair->text(), S(u"отобразить замороженные"));
    EXPECT_TRUE(cell(S(u"lblBBB_BTC"))->isHidden());
    EXPECT_EQ(cell(S(u"lblCCC_BTC"))->y(), 23);
    EXPECT_TRUE(m_form.windowTitle().endsWith(S(u" | скрытых: 1")));
}

// A refresh writes a few cells of a board of thousands: the window shows those and leaves every other label alone.
TEST_F(CurrentPriceForm, AShowAfterWritesTouchesOnlyTheWrittenCells)
{
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    settle();
    // Written to the label directly, past the board. The text survives only as long as the window
    // does not refresh this cell, so it reveals any unneeded update.
    cell(S(u"lblBBB_BTCbuy"))->setText(S(u"untouched"));
    priceBoard().setCaption(S(u"lblAAA_BTCbuy"), S(u"↑0.5"));
    priceBoard().setColour(S(u"lblCCC_BTCsell"), 255);
    settle();
    EXPECT_EQ(cell(S(u"lblAAA_BTCbuy"))->text(), S(u"↑0.5"));
    // The attribute is set once a label has been given a palette of its own, which proves that the
    // colour arrived.
    EXPECT_TRUE(cell(S(u"lblCCC_BTCsell"))->testAttribute(Qt::WA_SetPalette));
    EXPECT_EQ(cell(S(u"lblBBB_BTCbuy"))->text(), S(u"untouched"));

    // New rows show every cell again.
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    settle();
    // The full refresh replaces the marker with what the board holds for this cell.
    EXPECT_EQ(cell(S(u"lblBBB_BTCbuy"))->text(), priceBoard().caption(S(u"lblBBB_BTCbuy")));
}

TEST_F(CurrentPriceForm, AWindowTheUserMovedStaysAndTheButtonHidesWhileItShows)
{
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    m_form.FormCurrentPriceValPairShowCorner();
    settle();
    EXPECT_TRUE(m_button.isHidden());
    // ChangePosition is true while the window stands where the program put it, and OldLeft and
    // OldTop hold that place. A position that differs from them means that the user moved it.
    EXPECT_TRUE(m_form.ChangePosition);
    EXPECT_EQ(m_form.pos(), QPoint(m_form.OldLeft, m_form.OldTop));

    m_form.move(10, 12);
    settle();
    EXPECT_FALSE(m_form.ChangePosition);
    // Generates the rows again, which would put the window back in its corner if the move had not
    // been noticed.
    CurrentPriceValPairFreezToggle(false);
    settle();
    EXPECT_EQ(m_form.pos(), QPoint(10, 12));

    m_form.hide();
    EXPECT_FALSE(m_button.isHidden());
    m_button.click();
    settle();
    EXPECT_TRUE(m_form.isVisible());
    // Opening the window with the button makes it follow the program's placement again.
    EXPECT_TRUE(m_form.ChangePosition);
}

TEST_F(CurrentPriceForm, TheWheelMovesTheListBy25Pixels)
{
    // Names from P00/BTC to P39/BTC; forty rows are more than the visible area holds, so there is
    // something to scroll.
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << S(u"P%1/BTC").arg(i, 2, 10, QLatin1Char('0'));
    SLValutnayaParaTrade.set(many);
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    m_form.show();
    settle();
    QScrollBar* bar = m_form.ScrollBoxViewPrice->verticalScrollBar();
    // More than two steps of room, so the 25 expected below cannot be cut short by the end of the
    // range.
    ASSERT_GT(bar->maximum(), 50);
    // An angle of -120 is one notch of an ordinary wheel towards the user, and it moves the list
    // down.
    QWheelEvent down(QPointF(5, 5), QPointF(5, 5), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                     false);
    QCoreApplication::sendEvent(m_form.ScrollBoxViewPrice->viewport(), &down);
    EXPECT_EQ(bar->value(), 25);
    QWheelEvent up(QPointF(5, 5), QPointF(5, 5), {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m_form.ScrollBoxViewPrice->viewport(), &up);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(CurrentPriceForm, AWorkerWritingCellsWhileTheWindowShows)
{
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    m_form.show();
    settle();
    // Writes through the board only; labels belong to the GUI thread and must not be touched from
    // here.
    std::thread worker([] {
        for (int i = 1; i <= 10000; ++i)
            priceBoard().setCaption(S(u"lblAAA_BTCsell"), QString::number(i));
    });
    // The GUI thread keeps turning while the worker writes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell(S(u"lblAAA_BTCsell"))->text() == S(u"10000"); }, 30000));
    worker.join();
    settle();
    EXPECT_EQ(cell(S(u"lblAAA_BTCsell"))->text(), S(u"10000"));
}

TEST_F(CurrentPriceForm, ScreenshotOfThreePairsWithOneFrozenIsNotBlank)
{
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    priceBoard().setCaption(S(u"lblAAA_BTCbuy"), S(u"↑0.00350"));
    priceBoard().setCaption(S(u"lblAAA_BTCsell"), S(u"↓0.00360"));
    priceBoard().setCaption(S(u"lblCCC_BTCprofit"), S(u"0.00012000 | 1.20%"));
    m_form.FormCurrentPriceValPairShowCorner();
    settle();
    const QImage image = m_form.grab().toImage();
    ASSERT_TRUE(image.save(folder() + S(u"FormCurrentPriceValPair.png"), "PNG"));
    // Samples every second pixel in both directions. A blank picture would give a single colour,
    // while text, background and the coloured names give more than three.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 3);
    // 13669470 is 0xD0945E; read as blue, green, red it gives blue 0xD0, green 0x94 and red 0x5E.
    EXPECT_EQ(cell(S(u"lblBBB_BTC"))->palette().color(QPalette::WindowText), QColor(0x5e, 0x94, 0xd0))
        << "13669470 as 0x00BBGGRR";
}

TEST_F(CurrentPriceForm, AFrozenPairWhoseColourSettingIsNoNumberShowsTheStandardFreezeColour)
{
    // A word where a number is expected must not turn the name black or leave it uncoloured; the
    // standard value takes over.
    SetConfValue(conf::section::core, conf::key::LogColorFreez, u"red");
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    settle();
    EXPECT_EQ(cell(S(u"lblBBB_BTC"))->palette().color(QPalette::WindowText), QColor(0x5e, 0x94, 0xd0))
        << "13669470 as 0x00BBGGRR";
}

TEST_F(CurrentPriceForm, ACellColourComesAndGoesWithTheBoard)
{
    GenerateCurrentPriceValPair(S(u"BINANCE"));
    settle();
    QLabel* sell = cell(S(u"lblAAA_BTCsell"));
    priceBoard().setColour(S(u"lblAAA_BTCsell"), 255); // 0x00BBGGRR: red
    settle();
    EXPECT_EQ(sell->palette().color(QPalette::WindowText), QColor(0xff, 0, 0));
    // 0 stands for no colour of the cell's own, not for black, so the label returns to the
    // window's palette.
    priceBoard().setColour(S(u"lblAAA_BTCsell"), 0);
    settle();
    EXPECT_EQ(sell->palette().color(QPalette::WindowText), m_form.palette().color(QPalette::WindowText))
        << "0 shows the window's own text colour";
}

} // namespace
