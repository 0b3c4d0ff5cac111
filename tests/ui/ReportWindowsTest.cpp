// The history export window and the profit chart window on a real database, offscreen: initial states, the handlers
// and the states kept between showings, the export reached through the button, the chart's points, titles and
// clipboard copy, and screenshots of both windows.

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QValueAxis>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "FakeDialogs.h"
#include "Screenshot.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UrlOpener.h"
#include "ui/history/FormExcel.h"
#include "ui/history/FormOrderBuyChart.h"

namespace {

using testsupport::S;

const QString Ex = QStringLiteral("EXMO");

class ReportWindows : public DatabaseTest
{
protected:
    ReportWindows()
    {
        ActiveBirzaName.set(Ex);
        ArrayValutnayaPara.set({S(u"BTC/USD"), S(u"ETH/USDT")});
        KomissiyaBirza.store(0);
        SetConfValue(conf::section::core, conf::key::KomissiyaBirzaStopLossView, u"false");
        setUrlOpener([this](const QUrl& url) {
            m_opened << url;
            return m_viewerExists;
        });
        m_excel.setChartWindow(&m_chart);
    }
    ~ReportWindows() override
    {
        m_excel.close();
        m_chart.close();
        setUrlOpener({});
        for (const QUrl& url : m_opened)
            QFile::remove(url.toLocalFile());
        ArrayValutnayaPara.set({});
        ActiveBirzaName.set({});
    }

    void sale(int id, const QString& pair, const QString& bought, const QString& sold, const QString& exchange = Ex)
    {
        database().execute(
            QStringLiteral("insert into ORDERBUY (IDNUMBER, VALUTNAYAPARA, ORDERSELLS, SUMM, DATETIME, DATETIMELOCAL, "
                           "SELLYES, TYPERECORDS, BIRZA, ORDERIDSELL) values (%1, '%2', '%3', '%4', "
                           "'10.03.2026 12:00:00', '10.03.2026 12:00:00', 'Да', 'ботом', '%5', 'S%1')")
                .arg(QString::number(id), pair, bought, sold, exchange));
    }

    QList<QUrl> m_opened;
    bool m_viewerExists = true;
    FakeDialogs m_dialogs;
    TFormOrderBuyChart m_chart;
    TFormExcel m_excel;
};

TEST_F(ReportWindows, ExportWindowStartsWithItsControlsAndLoadsThePairsOnShow)
{
    sale(1, S(u"BTC/USD"), S(u"10"), S(u"11"));
    sale(2, S(u"ETH/USDT"), S(u"10"), S(u"11"));
    sale(3, S(u"LTC/BTC"), S(u"10"), S(u"11"), S(u"KUNA"));
    EXPECT_EQ(m_excel.windowTitle(), S(u"Выгрузка истории"));
    EXPECT_TRUE(m_excel.chkboxVisibleKomissiyaBirzi->isChecked());
    EXPECT_TRUE(m_excel.chkboxOnlySellYes->isChecked());
    EXPECT_FALSE(m_excel.chkboxManualTradeOrders->isChecked());
    EXPECT_EQ(m_excel.chkboxManualTradeOrders->text(), S(u"Отображать ордера созданные \"вручную\" "));
    EXPECT_TRUE(m_excel.typePositionItems.last()->isChecked());
    EXPECT_EQ(m_excel.typePositionItems.last()->text(), S(u"все"));

    m_excel.show();
    EXPECT_EQ(m_excel.chklistboxAllPair->count(), 2);
    EXPECT_EQ(m_excel.chkboxPairAll->text(), S(u"Выбрать все (2)"));
    EXPECT_EQ(m_excel.comboxBirza->count(), 5);
    EXPECT_EQ(m_excel.comboxBirza->currentText(), Ex);
    EXPECT_EQ(m_excel.period.DateTimeNachalo->time(), QTime(0, 0, 0));
    EXPECT_EQ(m_excel.period.DateTimeNachalo->date().day(), 1);
    EXPECT_EQ(m_excel.period.DateTimeConec->time(), QTime(23, 59, 59, 999));
    EXPECT_EQ(m_excel.period.GBTime->title(), S(u" Период (время биржи) "));

    // Picking another exchange reloads the list; with none its box reads 0.
    m_excel.comboxBirza->setCurrentIndex(m_excel.comboxBirza->findText(S(u"HITBTC")));
    m_excel.comboxBirzaChange();
    EXPECT_EQ(m_excel.chklistboxAllPair->count(), 0);
    EXPECT_EQ(m_excel.chkboxPairAll->text(), S(u"Выбрать все (0)"));
    EXPECT_TRUE(uitest::screenshot(m_excel, QStringLiteral("FormExcel")));
}

TEST_F(ReportWindows, ExportWindowHandlersAndTheStateKeptBetweenShowings)
{
    sale(1, S(u"BTC/USD"), S(u"10"), S(u"11"));
    sale(2, S(u"ETH/USDT"), S(u"10"), S(u"11"));
    m_excel.show();
    m_excel.chkboxPairAll->click();
    for (int i = 0; i < m_excel.chklistboxAllPair->count(); ++i)
        EXPECT_EQ(m_excel.chklistboxAllPair->item(i)->checkState(), Qt::Checked);

    m_excel.period.chkboxLocatTime->setChecked(true);
    EXPECT_EQ(m_excel.period.GBTime->title(), S(u" Период (локальное время) "));
    m_excel.period.chkboxTimeAll->setChecked(true);
    EXPECT_FALSE(m_excel.period.chkboxLocatTime->isChecked());
    EXPECT_FALSE(m_excel.period.DateTimeNachalo->isEnabled());
    EXPECT_FALSE(m_excel.period.DateTimeConec->isEnabled());
    EXPECT_FALSE(m_excel.period.chkboxLocatTime->isEnabled());
    EXPECT_EQ(m_excel.period.GBTime->title(), S(u" Период (время биржи) "));

    m_excel.period.chkboxTimeAll->setChecked(false);
    m_excel.period.chkboxLocatTime->setChecked(true);
    m_excel.typePositionItems[1]->setChecked(true);
    m_excel.chkboxOnlySellYes->setChecked(false);
    QTest::keyClick(&m_excel, Qt::Key_Escape);
    EXPECT_TRUE(m_excel.isHidden());
    EXPECT_FALSE(m_excel.period.chkboxLocatTime->isChecked());
    m_excel.show();
    EXPECT_TRUE(m_excel.typePositionItems[1]->isChecked());
    EXPECT_FALSE(m_excel.chkboxOnlySellYes->isChecked());
    EXPECT_EQ(m_excel.chkboxPairAll->isChecked(), false);
}

TEST_F(ReportWindows, ExportButtonWritesTheTickedPairsOrShowsItsBox)
{
    sale(1, S(u"BTC/USD"), S(u"10"), S(u"11"));
    m_excel.show();
    m_excel.period.chkboxTimeAll->setChecked(true);
    m_excel.btnExcel->click();
    EXPECT_EQ(m_ui.count(QStringLiteral("messageBox")), 1);
    EXPECT_EQ(m_ui.count(QStringLiteral("showProgress")), 0);
    EXPECT_TRUE(m_dialogs.calls().isEmpty()) << "no file is asked for without a pair";
    EXPECT_TRUE(m_opened.isEmpty());

    m_excel.chklistboxAllPair->item(0)->setCheckState(Qt::Checked);
    const QString chosen = folder() + QStringLiteral("reports/my export");
    m_dialogs.queueFileName(chosen);
    m_excel.btnExcel->click();
    // The dialog starts in the program's reports folder, which is made for it.
    ASSERT_EQ(m_dialogs.calls().size(), 1);
    EXPECT_TRUE(m_dialogs.calls()[0].startsWith(S(u"saveFileName|Сохранить выгрузку|") + folder() +
                                                QStringLiteral("reports/")))
        << m_dialogs.calls()[0].toStdString();
    EXPECT_TRUE(QDir(folder() + QStringLiteral("reports")).exists());
    const QString file = chosen + QStringLiteral(".xlsx");
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened[0], QUrl::fromLocalFile(file));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Выгрузка|Файл сохранен: ") + file);
}

TEST_F(ReportWindows, ExportSaysWhereItSavedWhenNoViewerTakesTheFileAndNothingWhenCancelled)
{
    sale(1, S(u"BTC/USD"), S(u"10"), S(u"11"));
    m_excel.show();
    m_excel.period.chkboxTimeAll->setChecked(true);
    m_excel.chklistboxAllPair->item(0)->setCheckState(Qt::Checked);

    // Cancelled: nothing is written, read or said.
    m_excel.btnExcel->click();
    EXPECT_EQ(m_dialogs.calls().size(), 1);
    EXPECT_EQ(m_ui.count(QStringLiteral("showProgress")), 0);
    EXPECT_EQ(m_ui.count(QStringLiteral("messageBox")), 0);
    EXPECT_TRUE(m_opened.isEmpty());

    // No program for the file: the box says where it lies and that it was not opened.
    m_viewerExists = false;
    const QString file = folder() + QStringLiteral("history.xlsx");
    m_dialogs.queueFileName(file);
    m_excel.btnExcel->click();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(m_ui.calls().last(), S(u"messageBox|Выгрузка|Файл сохранен: ") + file +
                                       S(u"\r\nНет программы для просмотра таблиц: откройте файл вручную"));
}

TEST_F(ReportWindows, OpenerShowsTheExportWindowAndItsButtonTheChart)
{
    openFormExcel(m_excel);
    EXPECT_TRUE(m_excel.isVisible());
    EXPECT_EQ(m_ui.count(QStringLiteral("messageBox")), 0);
    m_excel.btnShowChart->click();
    EXPECT_TRUE(m_chart.isVisible());
}

TEST_F(ReportWindows, ChartOfAnExchangeWithoutSalesShowsNoOrders)
{
    sale(1, S(u"BTC/USD"), S(u"10"), S(u"11"), S(u"KUNA"));
    m_chart.show();
    EXPECT_EQ(m_chart.windowTitle(), S(u"График"));
    EXPECT_TRUE(m_chart.comboxValuta->isHidden());
    EXPECT_TRUE(m_chart.OrderHistoryChart->isHidden());
    EXPECT_FALSE(m_chart.lblNoOrders->isHidden());
    EXPECT_FALSE(m_chart.lblNoOrdersView->isHidden());
    EXPECT_EQ(m_chart.lblNoOrders->text(), S(u"нет ордеров"));
    EXPECT_EQ(m_chart.lblNoOrdersView->text(), S(u"Нет ордеров"));
    EXPECT_TRUE(m_chart.Profit.isEmpty());
}

TEST_F(ReportWindows, ChartDrawsTheWholePeriodAndCopiesTheTotal)
{
    sale(1, S(u"BTC/USD"), S(u"10"), S(u"11"));
    sale(2, S(u"ETH/USD"), S(u"10"), S(u"13"));
    sale(3, S(u"ETH/USDT"), S(u"10"), S(u"9"));
    m_chart.show();
    EXPECT_TRUE(m_chart.period.chkboxTimeAll->isChecked());
    EXPECT_FALSE(m_chart.period.DateTimeNachalo->isEnabled());
    EXPECT_EQ(m_chart.comboxValuta->count(), 2);
    EXPECT_EQ(m_chart.comboxValuta->currentText(), S(u"USD"));
    EXPECT_FALSE(m_chart.OrderHistoryChart->isHidden());
    EXPECT_EQ(m_chart.series->points(), QList<QPointF>({{0, 0}, {0, 1}, {1, 4}}));
    EXPECT_EQ(m_chart.chart->title(), S(u"Профит за весь период<br>Профит 4.00000000 USD"));
    EXPECT_EQ(m_chart.axisX->titleText(), S(u"Количество сделок: 4"));
    EXPECT_EQ(m_chart.axisY->titleText(), S(u"USD"));
    EXPECT_FALSE(m_chart.chart->legend()->isVisible());
    EXPECT_EQ(m_chart.series->pen().width(), 2);
    EXPECT_EQ(m_chart.series->pen().color(), QColor(0x00, 0x80, 0x40));
    // The lists are filled as the window shows: each combo keeps the width its longest name needs.
    for (const QComboBox* combo : {m_chart.comboxBirza, m_chart.comboxValuta}) {
        SCOPED_TRACE(combo->objectName().toStdString());
        EXPECT_TRUE(QTest::qWaitFor([&] { return combo->width() >= combo->sizeHint().width(); }))
            << combo->width() << " < " << combo->sizeHint().width();
    }
    EXPECT_TRUE(uitest::screenshot(m_chart, QStringLiteral("FormOrderBuyChart")));

    m_chart.comboxValuta->setCurrentIndex(1);
    m_chart.comboxValutaChange();
    EXPECT_EQ(m_chart.Profit, S(u"-1.00000000 USDT"));

    m_chart.OrderHistoryChartClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), S(u"-1.00000000 USDT"));
    EXPECT_TRUE(m_ui.calls().contains(S(u"messageBox|Профит скопирован|Профит скопирован в буфер обмена")));

    m_chart.close();
    EXPECT_TRUE(m_chart.Profit.isEmpty());
}

TEST_F(ReportWindows, ChartPeriodInLocalTimeRedrawsOnEveryChange)
{
    sale(1, S(u"BTC/USD"), S(u"10"), S(u"11"));
    m_chart.show();
    m_chart.period.chkboxTimeAll->setChecked(false);
    m_chart.period.chkboxLocatTime->setChecked(true);
    EXPECT_EQ(m_chart.period.GBTime->title(), S(u" Период (локальное время) "));
    m_chart.period.DateTimeNachalo->setDateTime(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    m_chart.period.DateTimeConec->setDateTime(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    EXPECT_EQ(m_chart.Profit, S(u"1.00000000 USD"));
    EXPECT_EQ(m_chart.chart->title(),
              S(u"Профит за период c 10.03.2026 12:00:00 по 10.03.2026 12:00:00<br>Профит 1.00000000 USD"));
    m_chart.period.DateTimeNachalo->setDateTime(QDateTime(QDate(2026, 3, 10), QTime(12, 0, 1)));
    EXPECT_EQ(m_chart.Profit, S(u"0.00000000 USD"));
    EXPECT_EQ(m_chart.series->points(), QList<QPointF>({{0, 0}}));
}

} // namespace
