// The export and import window on a real database, offscreen, with scripted file dialogs: the refusals, the file an
// export writes (everything, or the ticked pairs with their price history), the cases that write nothing, the
// import's version question, report and refreshes, the boxes the import routine reads, and a user's round trip.

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include "FakeDialogs.h"
#include "Screenshot.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "core/Core.h"
#include "exchanges/ActivationHooks.h"
#include "services/Globals.h"
#include "services/views/MainStatus.h"
#include "settings/pairs/PairSettingsFile.h"
#include "settings/pairs/PairSettingsFormat.h"
#include "settings/pairs/PairSettingsImport.h"
#include "trading/prices/CurrentPriceWindow.h"
#include "ui/settings/pairs/FormSaveLoadSeveralPair.h"

namespace {

using testsupport::S;

// Tests drive the window by its boxes and buttons and read back three records: m_ui for message
// boxes and questions, m_dialogs for file dialogs, and m_refreshes for the calls the window makes
// to other parts. File names and answers are queued before the click, since the whole export or
// import runs inside click().
class FormSaveLoad : public DatabaseTest
{
protected:
    FormSaveLoad()
    {
        ActiveBirzaName.set(S(u"EXMO"));
        // The window tells a stopped bot by this status text as well as by BotRunning. Without it
        // btnLoad would answer that the bot is still stopping and open no dialog.
        MainStatus.write([](MainStatusTexts& status) { status.RECurrentOrdersCount = OrdersCountStopped.toString(); });
        // Replaces the price window's refresh by a recorder, so a test can check that it was asked
        // for, with which exchange, and in which order relative to the other refreshes.
        setGenerateCurrentPriceValPairHook(
            [this](const QString& exchange) { m_refreshes << S(u"prices|") + exchange; });
        // The pairs shown come from pairGridPairs, here the global trade list and not a real grid.
        // A test that changes the list therefore has to set SLValutnayaParaTrade itself and call
        // FormShow() again.
        m_window.setRefreshes({
            .pairGrid = [this] { m_refreshes << S(u"grid"); },
            .pairGridPairs = [this] { return SLValutnayaParaTrade.get(); },
            .openOrders = [this] { m_refreshes << S(u"orders"); },
        });
        // Stored in another order than the trade list below, so a sorted result cannot come from
        // the order of insertion.
        for (const char16_t* pair : {u"LTC/BTC", u"BTC/USD", u"ETH/USD"})
            pairRow(QString::fromUtf16(pair), S(u"EXMO"));
        // A pair of another exchange: it is missing from the shown list and from the EXMO counts,
        // but belongs in an export of everything.
        pairRow(S(u"BTC/USDT"), S(u"BINANCE"));
        SLValutnayaParaTrade.set({S(u"BTC/USD"), S(u"ETH/USD"), S(u"LTC/BTC")});
    }
    ~FormSaveLoad() override
    {
        // The hook captured this fixture, so it has to be emptied before the fixture is gone; a
        // later call would go through a dangling pointer.
        setGenerateCurrentPriceValPairHook({});
        SLValutnayaParaTrade.set({});
        ValPairTradeCount.store(0);
        ActiveBirzaName.set({});
        BotRunning = false;
        MainStatus.write([](MainStatusTexts& status) { status = {}; });
        // This is the shared state that the import routine reads, not the window. Resetting it
        // keeps a ticked box or a loaded list from reaching the next test.
        FormSaveLoadSeveralPair() = {};
    }

    // Usable from the constructor because the DatabaseTest base is complete by then. The values go
    // into the SQL text unescaped, so they may hold no apostrophe.
    void pairRow(const QString& pair, const QString& exchange, const QString& depo = S(u"0"))
    {
        database().execute(S(u"insert into VALUTNAYAPARA (VALPAIR, BIRZA, DEPO, TYPESTRATEGY) values ('%1', '%2', "
                             u"'%3', 'агрессивная')")
                               .arg(pair, exchange, depo));
    }
    void priceRow(const QString& pair, const QString& time)
    {
        database().execute(S(u"insert into PRICECHANGEOVERTIME (VALUTNAYAPARA, DATETIME, BUY, SELL, AVERAGE, BIRZA) "
                             u"values ('%1', '%2', '1', '2', '1.5', 'EXMO')")
                               .arg(pair, time));
    }

    // Works on the rows FormShow() has put into the list; called before it, the loop finds nothing
    // and ticks nothing. It adds ticks and removes none.
    void tick(const QStringList& pairs)
    {
        for (int row = 0; row < m_window.chklistboxValPair->count(); ++row) {
            QListWidgetItem* item = m_window.chklistboxValPair->item(row);
            if (pairs.contains(item->text()))
                item->setCheckState(Qt::Checked);
        }
    }

    QString path(const char16_t* name = u"Валютные_пары.botvalpair") const
    {
        // folder() is expected to end with a separator, since the name is appended directly.
        return folder() + QString::fromUtf16(name);
    }

    QStringList fileLines(const QString& file) const
    {
        // A missing or unreadable file gives an empty list here, so callers check the size or for
        // emptiness before they read lines by index.
        return pairsettings::loadLinesFromFile(file).value_or(QStringList{});
    }

    // The begin lines of a file's sections, in order.
    static QStringList sections(const QStringList& lines)
    {
        QStringList names;
        for (const QString& line : lines) {
            // The suffix with its leading space is 6 characters long: "PUMP begin" has 10, and
            // chopped(6) leaves "PUMP".
            if (line.endsWith(u" begin"))
                names << line.chopped(6);
        }
        return names;
    }

    bool saw(const QString& call) const
    {
        const QStringList calls = m_ui.calls();
        // Compares the beginning of a call, so "messageBox|Успех" finds a success box whatever its
        // text. That makes it fit for checks that no such box came.
        return std::any_of(calls.begin(), calls.end(), [&](const QString& c) { return c.startsWith(call); });
    }

    // Declared before m_window, so the scripted dialogs are in place when the window is built and
    // are destroyed after it.
    FakeDialogs m_dialogs;
    TFormSaveLoadSeveralPair m_window;
    QStringList m_refreshes;
};

// FormShow() is called directly and the window stays hidden. Checks of visibility therefore use
// isHidden(), which tells whether a control was hidden itself; isVisible() would be false for each
// control.
TEST_F(FormSaveLoad, ShowsThePairsAndKeepsItsBoxesInStep)
{
    m_window.FormShow();
    ASSERT_EQ(m_window.chklistboxValPair->count(), 3);
    EXPECT_EQ(m_window.chklistboxValPair->item(0)->text(), S(u"BTC/USD"));
    EXPECT_EQ(m_window.chkboxAll->text(), S(u"Выбрать все (3)"));
    m_window.chkboxAll->setChecked(true);
    EXPECT_EQ(m_window.tickedPairs(), (QStringList{S(u"BTC/USD"), S(u"ETH/USD"), S(u"LTC/BTC")}));

    // Ticked first, so that the next step has something to clear: "export everything" takes away
    // both the price history choice and the choice of pairs.
    m_window.chkboxExportDinamicPrice->setChecked(true);
    m_window.chkboxExportAll->setChecked(true);
    EXPECT_FALSE(m_window.chkboxExportDinamicPrice->isChecked());
    EXPECT_FALSE(m_window.chkboxExportDinamicPrice->isEnabled());
    EXPECT_FALSE(m_window.chklistboxValPair->isEnabled());
    // This box was ticked above. Unticking it along with the list is what empties tickedPairs().
    EXPECT_FALSE(m_window.chkboxAll->isChecked());
    EXPECT_TRUE(m_window.tickedPairs().isEmpty()) << "unticking the box unticks every pair";

    // The height shows the layout: 285 with "import everything" ticked, and back to 242 once it is
    // unticked.
    m_window.chkboxImportAll->setChecked(true);
    EXPECT_EQ(m_window.height(), 285);
    EXPECT_FALSE(m_window.chkboxImportDinamicPrice->isEnabled());
    // Disabled by hand, so that unticking "export everything" can be seen to enable it again.
    m_window.chkboxImportNotDeleteValPair->setEnabled(false);
    m_window.chkboxExportAll->setChecked(false);
    EXPECT_TRUE(m_window.chkboxImportDinamicPrice->isEnabled()) << "whatever the import box says";
    EXPECT_TRUE(m_window.chkboxImportNotDeleteValPair->isEnabled());
    m_window.chkboxImportAll->setChecked(false);
    EXPECT_EQ(m_window.height(), 242);

    m_window.chkboxImportNotDeleteValPair->setChecked(true);
    m_window.chkboxImportNoDeleteOrderHistory->setChecked(true);
    EXPECT_TRUE(FormSaveLoadSeveralPair().chkboxImportNotDeleteValPair) << "the import routine reads the boxes";
    EXPECT_TRUE(FormSaveLoadSeveralPair().chkboxImportNoDeleteOrderHistory);

    // With no pairs to offer, FormShow() empties the list and hides the box that ticks them
    // together.
    SLValutnayaParaTrade.set({});
    m_window.FormShow();
    EXPECT_EQ(m_window.chklistboxValPair->count(), 0);
    EXPECT_TRUE(m_window.chkboxAll->isHidden());
}

TEST_F(FormSaveLoad, NoPairTickedIsRefusedBeforeAnyDialog)
{
    m_window.FormShow();
    m_window.btnSave->click();
    EXPECT_EQ(m_ui.calls(),
              QStringList{S(u"messageBox|Ошибка экспорта|Не выбрана валютная пара для экспорта\r\nВыберите "
                            u"валютную пару или установите параметр \"Экспорт всех данных\"")});
    EXPECT_TRUE(m_dialogs.calls().isEmpty());
}

TEST_F(FormSaveLoad, ChosenPairsAreWrittenInListOrderWithTheirPriceHistory)
{
    // The older LTC/BTC price is stored first and the file has to turn the two round. The ETH/USD
    // price belongs to a pair that is not ticked and must stay out.
    priceRow(S(u"LTC/BTC"), S(u"01.03.2026 10:00:00"));
    priceRow(S(u"LTC/BTC"), S(u"02.03.2026 10:00:00"));
    priceRow(S(u"BTC/USD"), S(u"01.03.2026 11:00:00"));
    priceRow(S(u"ETH/USD"), S(u"01.03.2026 12:00:00"));
    m_window.FormShow();
    // LTC/BTC is named first here, but the file follows the window's list, where BTC/USD comes
    // first.
    tick({S(u"LTC/BTC"), S(u"BTC/USD")});

    m_dialogs.queueFileName(folder() + S(u"pairs")); // typed without the suffix
    m_window.btnSave->click();
    const QStringList plain = fileLines(path(u"pairs.botvalpair"));
    // Five lines: the header, the begin line, two pairs and the end line. The price box is still
    // unticked, so no price section follows.
    ASSERT_EQ(plain.size(), 5) << plain.join(u'\n').toStdString();
    EXPECT_EQ(pairsettings::headerVersion(plain.at(0)), QString::fromStdString(core::GetCurrentBotVersion()));
    EXPECT_EQ(plain.at(1), S(u"VALUTNAYAPARA begin"));
    EXPECT_TRUE(plain.at(2).startsWith(S(u"BTC/USD;")));
    EXPECT_TRUE(plain.at(3).startsWith(S(u"LTC/BTC;")));
    EXPECT_EQ(plain.at(4), S(u"VALUTNAYAPARA end"));
    // The recorded call holds the title, the proposed path and the filter. The proposed name has
    // no suffix, just like the typed one.
    EXPECT_EQ(m_dialogs.calls(), QStringList{S(u"saveFileName|Сохранение валютных пар|") + folder() +
                                             S(u"Валютные_пары|валютные_пары (*.botvalpair)")});
    EXPECT_TRUE(m_ui.calls().contains(S(u"messageBox|Успех|Настройка валютных пар сохранена в\r\n") +
                                      path(u"pairs.botvalpair")));
    EXPECT_TRUE(m_ui.calls().contains(S(u"showInitializationWindow|Экспорт настроек и данных валютных пар|12")));
    EXPECT_EQ(m_refreshes, QStringList{S(u"grid")});

    // The ticks survive the first export, so the second one needs just the price box. Its new file
    // name keeps the question about replacing a file out of the way.
    m_window.chkboxExportDinamicPrice->setChecked(true);
    m_dialogs.queueFileName(path(u"prices.botvalpair"));
    m_window.btnSave->click();
    const QStringList lines = fileLines(path(u"prices.botvalpair"));
    const qsizetype begin = lines.indexOf(S(u"PRICECHANGEOVERTIME begin"));
    ASSERT_GT(begin, 0);
    // From the begin line on there are five lines: begin, one BTC/USD row, two LTC/BTC rows and
    // end. A row for ETH/USD would make it six.
    ASSERT_EQ(lines.size(), begin + 5);
    EXPECT_TRUE(lines.at(begin + 1).startsWith(S(u"BTC/USD;")));
    EXPECT_TRUE(lines.at(begin + 2).startsWith(S(u"LTC/BTC;02.03.2026"))) << "newest first per pair";
    EXPECT_TRUE(lines.at(begin + 3).startsWith(S(u"LTC/BTC;01.03.2026")));
    EXPECT_EQ(lines.last(), S(u"PRICECHANGEOVERTIME end"));
}

TEST_F(FormSaveLoad, EverythingGivesTheHeaderAndSeventeenSections)
{
    // Stored so that the checks below mean something: with an empty API table, the missing section
    // and the missing word "secret" would prove little.
    database().execute(S(u"insert into API (K, S, BIRZA) values ('key', 'secret', 'EXMO')"));
    database().execute(S(u"insert into PUMP_BLACKLIST (VALUTNAYAPARA, BIRZA) values ('LTC/BTC', 'BINANCE')"));
    m_window.FormShow();
    m_window.chkboxExportAll->setChecked(true);
    m_dialogs.queueFileName(path());
    m_window.btnSave->click();

    const QStringList lines = fileLines(path());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(pairsettings::headerVersion(lines.first()).has_value());
    QStringList expected;
    for (QStringView table : pairsettings::fileTables(pairsettings::FileKind::ExportAll))
        expected << table.toString();
    // The expected names come from the same table list that the format defines, so this number is
    // what notices a table added to or dropped from that list.
    EXPECT_EQ(expected.size(), 17);
    EXPECT_EQ(sections(lines), expected);
    EXPECT_FALSE(lines.contains(S(u"API begin")));
    EXPECT_FALSE(lines.join(u'\n').contains(S(u"secret")));
    // A table without rows still gets its begin and end lines, one directly after the other, so
    // the section count does not depend on the data.
    const qsizetype pump = lines.indexOf(S(u"PUMP begin"));
    EXPECT_EQ(lines.value(pump + 1), S(u"PUMP end"));
    EXPECT_TRUE(lines.contains(S(u"LTC/BTC;BINANCE")));
    EXPECT_EQ(pairsettings::sectionRows(lines, u"VALUTNAYAPARA").size(), 4) << "every exchange's pairs";
}

TEST_F(FormSaveLoad, NothingIsWrittenWhenTheFileCannotTakeItOrTheUserKeepsTheOldOne)
{
    m_window.FormShow();
    tick({S(u"BTC/USD")});

    // The old file stays when the user answers No.
    QFile old(path());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    m_dialogs.queueFileName(path());
    // The No has to leave the old content untouched, which the bytes read back below confirm. An
    // exact match of calls() also shows that no progress window was opened before the question.
    m_ui.queueAnswer(false);
    m_window.btnSave->click();
    EXPECT_EQ(m_ui.calls(), QStringList{S(u"askYesNo|Уточнение|") + path() + S(u" уже существует, заменить?")});
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    old.close();

    // A value the format cannot carry: the writer reports it, and neither a file nor the success box follows.
    database().execute(S(u"update VALUTNAYAPARA set DEPO='1;2' where VALPAIR='BTC/USD'"));
    m_ui.clear();
    m_dialogs.queueFileName(path(u"broken.botvalpair"));
    m_window.btnSave->click();
    EXPECT_FALSE(QFile::exists(path(u"broken.botvalpair")));
    EXPECT_FALSE(saw(S(u"messageBox|Успех")));
    EXPECT_TRUE(saw(S(u"freeInitializationWindow")));

    // A target that cannot be written is reported.
    database().execute(S(u"update VALUTNAYAPARA set DEPO='1' where VALPAIR='BTC/USD'"));
    m_ui.clear();
    // The folder "missing" does not exist, so opening the target fails whatever rights the test
    // runs with.
    const QString unwritable = folder() + S(u"missing/pairs.botvalpair");
    m_dialogs.queueFileName(unwritable);
    m_window.btnSave->click();
    EXPECT_TRUE(m_ui.calls().contains(S(u"messageBox|Ошибка экспорта|Не удалось записать файл\r\n") + unwritable));
    EXPECT_FALSE(saw(S(u"messageBox|Успех")));
    EXPECT_TRUE(saw(S(u"freeInitializationWindow")));
}

TEST_F(FormSaveLoad, AFileOfAnotherVersionAnsweredNoImportsNothing)
{
    // The header has a version other than the running one, which is what raises the question. The
    // section is empty, so an import that went on regardless could bring no pairs of its own.
    QStringList lines{S(u"01.03.2026 10:00:00 | v.0.0.1 bild 1"), S(u"VALUTNAYAPARA begin"), S(u"VALUTNAYAPARA end")};
    ASSERT_TRUE(pairsettings::saveLinesToFile(path(), lines));
    m_dialogs.queueFileName(path());
    m_window.btnLoad->click();
    EXPECT_EQ(m_ui.calls(),
              QStringList{S(u"askYesNo|Уточнение|Версия импортируемого файла отличается от текущей версии "
                            u"бота, возможны ошибки при импорте!\r\rВсе равно импортировать данные?")});
    // Unlike a cancelled dialog, a No here ends the action before the prices and orders are
    // refreshed.
    EXPECT_TRUE(m_refreshes.isEmpty());
    EXPECT_EQ(database().scalar(S(u"select count(*) from VALUTNAYAPARA where BIRZA='EXMO'")), S(u"3"));
}

TEST_F(FormSaveLoad, ACancelledDialogStillRefreshesPricesAndOrders)
{
    // No file name is queued, which the scripted dialog treats as a cancel.
    m_window.btnLoad->click();
    EXPECT_EQ(m_refreshes, (QStringList{S(u"prices|EXMO"), S(u"orders")}));
    EXPECT_EQ(m_dialogs.calls(),
              QStringList{S(u"openFileName|Загрузка валютных пар|") + folder() + S(u"|Валютные_пары (*.botvalpair)")});
}

TEST_F(FormSaveLoad, IsRefusedWhileTheBotRunsOrStops)
{
    // Two separate guards: the BotRunning flag, and after it the order count text. The flag is
    // lowered before the second click so that the text alone decides there.
    BotRunning = true;
    m_window.btnLoad->click();
    BotRunning = false;
    MainStatus.write([](MainStatusTexts& s) { s.RECurrentOrdersCount = S(u"Кол-во ордеров buy (2) | sell (0)"); });
    m_window.btnLoad->click();
    EXPECT_EQ(m_ui.calls(), (QStringList{S(u"messageBox|Ошибка|Для данного действия остановите бот"),
                                         S(u"messageBox|Информация|Бот останавливается, подождите...")}));
    EXPECT_TRUE(m_dialogs.calls().isEmpty());
    EXPECT_TRUE(m_refreshes.isEmpty());
}

TEST_F(FormSaveLoad, ImportOfEverythingReportsEachExchangeAndPairOnceSorted)
{
    // BTC/USD now exists on two exchanges. It makes two rows in the table but one entry in the
    // report.
    pairRow(S(u"BTC/USD"), S(u"BINANCE"));
    m_window.FormShow();
    m_window.chkboxExportAll->setChecked(true);
    m_dialogs.queueFileName(path());
    m_window.btnSave->click();
    ASSERT_TRUE(QFile::exists(path()));

    // A first import that fails, then a clean one: the second reports success.
    database().execute(S(u"CREATE EXCEPTION E_NO_PAIRS 'no pairs'"));
    database().execute(
        S(u"CREATE TRIGGER T_NO_PAIRS FOR VALUTNAYAPARA BEFORE INSERT AS BEGIN EXCEPTION E_NO_PAIRS; END"));
    m_window.chkboxImportAll->setChecked(true);
    m_ui.clear();
    m_refreshes.clear();
    m_dialogs.queueFileName(path());
    m_window.btnLoad->click();
    EXPECT_TRUE(m_ui.calls().contains(S(u"messageBox|Ошибка|Импорт завершился с ошибокой")));
    EXPECT_FALSE(saw(S(u"messageBox|Успех")));
    // The progress runs from the first step to the last although the pairs could not be stored:
    // one failing table does not break off the import.
    EXPECT_TRUE(m_ui.calls().contains(S(u"showProgress|Процесс импорта 1 из 19,  подождите...")));
    EXPECT_TRUE(m_ui.calls().contains(S(u"showProgress|Процесс импорта 19 из 19,  подождите...")));

    // The failure of the first run must not stick to the second, which uses the same window and
    // the same file.
    database().execute(S(u"DROP TRIGGER T_NO_PAIRS"));
    m_ui.clear();
    m_dialogs.queueFileName(path());
    m_window.btnLoad->click();
    EXPECT_TRUE(m_ui.calls().contains(S(u"messageBox|Успех|Успешный импорт данных\r\rЗагружено:\rБиржи - BINANCE,EXMO\r"
                                        u"Валютные пары - BTC/USD,BTC/USDT,ETH/USD,LTC/BTC")))
        << m_ui.calls().join(u'\n').toStdString();
    // The list of loaded exchanges is gone after the report, so the next import starts without it.
    EXPECT_FALSE(FormSaveLoadSeveralPair().SLBirzaLoad.has_value());
    // Three EXMO pairs and two of BINANCE. Had the import added to existing rows, there would be
    // more.
    EXPECT_EQ(database().scalar(S(u"select count(*) from VALUTNAYAPARA")), S(u"5"));
    // m_refreshes was cleared before the first import and holds both runs; the last two entries
    // belong to the second.
    EXPECT_EQ(m_refreshes.mid(m_refreshes.size() - 2), (QStringList{S(u"prices|EXMO"), S(u"orders")}));
}

// As a new user would: export two pairs, delete one, import the file keeping the current pairs, and find the pair
// back in the list.
TEST_F(FormSaveLoad, APairDeletedAfterAnExportComesBackByImport)
{
    m_window.FormShow();
    // LTC/BTC is not exported, so finding it after the import shows that the current pairs were
    // kept.
    tick({S(u"BTC/USD"), S(u"ETH/USD")});
    m_dialogs.queueFileName(path());
    m_window.btnSave->click();
    ASSERT_TRUE(QFile::exists(path()));

    database().execute(S(u"delete from VALUTNAYAPARA where VALPAIR='ETH/USD'"));
    // The delete went straight to the database, so the trade list has to be brought in step by
    // hand before the window fills its list from it.
    SLValutnayaParaTrade.set({S(u"BTC/USD"), S(u"LTC/BTC")});
    m_window.FormShow();
    ASSERT_EQ(m_window.chklistboxValPair->count(), 2);

    m_window.chkboxImportNotDeleteValPair->setChecked(true);
    m_ui.clear();
    // One answer is enough: ETH/USD is no longer in the table and is added without a question.
    m_ui.queueAnswer(false); // BTC/USD is there already: keep it
    m_dialogs.queueFileName(path());
    m_window.btnLoad->click();
    EXPECT_TRUE(
        m_ui.calls().contains(S(u"askYesNo|Уточнение импорта|В БД уже есть валютная пара BTC/USD\r\rЗаменить ее?")))
        << m_ui.calls().join(u'\n').toStdString();
    EXPECT_EQ(database().scalar(S(u"select count(*) from VALUTNAYAPARA where BIRZA='EXMO'")), S(u"3"));
    // FormShow() is not called again, so the returned pair shows that the import refilled the list
    // itself, with ETH/USD back in its sorted place.
    QStringList shown;
    for (int row = 0; row < m_window.chklistboxValPair->count(); ++row)
        shown << m_window.chklistboxValPair->item(row)->text();
    EXPECT_EQ(shown, (QStringList{S(u"BTC/USD"), S(u"ETH/USD"), S(u"LTC/BTC")}));
    EXPECT_FALSE(saw(S(u"messageBox|Успех"))) << "the pair import shows no report";
}

TEST_F(FormSaveLoad, Screenshot)
{
    m_window.FormShow();
    tick({S(u"BTC/USD")});
    m_window.chkboxImportAll->setChecked(true);
    m_window.show();
    EXPECT_TRUE(uitest::screenshot(m_window, S(u"FormSaveLoadSeveralPair")));
    // isVisible() tells something here because show() was called, unlike in the tests that call
    // just FormShow().
    EXPECT_TRUE(m_window.Label1->isVisible());
    m_window.hide();
}

} // namespace
