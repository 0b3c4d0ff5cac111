// The manual sell dialog offscreen: its fields on show, the exclusive options and the new price, the key filter of
// the own price, a refusal that keeps the dialog open, and a screenshot.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "RecordingUiBridge.h"
#include "Screenshot.h"
#include "TextLiteral.h"
#include "ui/orders/ManualOrderSellForm.h"

namespace {

using testsupport::S;

class ManualOrderSellForm : public ::testing::Test
{
protected:
    ManualOrderSellForm()
    {
        m_dialog.OrderID = S(u"B7");
        m_dialog.DateT = S(u"01.12.2026 10:00:00");
        m_dialog.ValPair = S(u"LTC/BTC");
        m_dialog.Quantity = S(u"2");
        m_dialog.Price = S(u"0.0035");
        m_dialog.Summ = S(u"0.007");
        m_dialog.ProcentSell = S(u"0,65");
        m_dialog.IDNumber = S(u"7");
    }
    ~ManualOrderSellForm() override { m_dialog.close(); }

    RecordingUiBridge m_ui;
    TFormManualOrderSell m_dialog;
};

TEST_F(ManualOrderSellForm, ShowsTheRowAndComputesTheNewPriceOfEachOption)
{
    m_dialog.show();
    EXPECT_EQ(m_dialog.windowTitle(), S(u"Ручное выставление ордера "));
    EXPECT_EQ(m_dialog.lblOrder->text(), S(u"B7"));
    EXPECT_EQ(m_dialog.lblProcentProfit->text(), S(u"0.65%"));
    EXPECT_EQ(m_dialog.STVal2->text(), S(u"BTC"));
    EXPECT_TRUE(m_dialog.btnSell->isEnabled());
    EXPECT_FALSE(m_dialog.edtManual->isEnabled());

    m_dialog.chkboxAuto->click();
    EXPECT_EQ(m_dialog.lblPriceNew->text(), S(u"0.00352275 BTC"));
    EXPECT_TRUE(m_dialog.lblProcentProfit->isVisible());

    m_dialog.chkboxManual->click();
    EXPECT_FALSE(m_dialog.chkboxAuto->isChecked());
    EXPECT_TRUE(m_dialog.edtManual->isEnabled());
    EXPECT_FALSE(m_dialog.lblProcentProfit->isVisible());
    EXPECT_TRUE(m_dialog.lblPriceNew->text().isEmpty());
    // Only digits, "." and "," and backspace reach the edit.
    QTest::keyClicks(m_dialog.edtManual, S(u"1a,2-5"));
    EXPECT_EQ(m_dialog.edtManual->text(), S(u"1,25"));
    QTest::keyClick(m_dialog.edtManual, Qt::Key_Backspace);
    EXPECT_EQ(m_dialog.edtManual->text(), S(u"1,2"));
    EXPECT_EQ(m_dialog.lblPriceNew->text(), S(u"1.2 BTC"));
    EXPECT_TRUE(uitest::screenshot(m_dialog, S(u"TFormManualOrderSell")));

    // Unticked after typing: no option chosen; the dialog stays open.
    m_dialog.chkboxManual->click();
    m_dialog.btnSell->click();
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"messageBox|Ошибка|Не выбран параметр продажи")});
    EXPECT_TRUE(m_dialog.isVisible());
}

TEST_F(ManualOrderSellForm, RowWithoutABuyIdCannotBeSold)
{
    m_dialog.OrderID = S(u"null");
    m_dialog.show();
    EXPECT_FALSE(m_dialog.btnSell->isEnabled());
    EXPECT_EQ(m_dialog.lblOrder->text(), S(u"---"));
}

} // namespace
