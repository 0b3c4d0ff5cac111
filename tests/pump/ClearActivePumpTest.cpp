// The end of a pump on a real database: which band is freed for each way of naming the owner, what the PUMP row
// holds afterwards, the band's files and recorder process, its status cells, and a failed reset that leaves
// everything as it was.

#include <gtest/gtest.h>

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qfileinfo.h>

#include <array>
#include <memory>
#include <unistd.h>

#include "LogAssert.h"
#include "StandInProcess.h"
#include "TempDatabase.h"
#include "TextLiteral.h"
#include "services/Globals.h"
#include "trading/pumpstate/ClearActivePump.h"
#include "trading/pumpstate/PumpBands.h"
#include "trading/pumpstate/PumpStatus.h"

namespace {

using testsupport::DayLog;
using testsupport::S;
using testsupport::StandInProcess;

const QString Pair = QStringLiteral("BTC/USDT");
const QString Ex = QStringLiteral("BINANCE");

// Builds a PUMP table with a filled BTC/USDT row to be reset and an ETH/USDT row that must
// survive, and can put every band into a trade with files and status cells. Tests then call
// ClearActivePump and check each band through expectBand; pumpRow condenses a row into one
// comparable text.
class ClearPump : public DatabaseTest
{
protected:
    ClearPump()
    {
        QDir(folder()).mkpath(QStringLiteral("python"));
        database().execute(S(u"insert into PUMP (VALUTNAYAPARA, BIRZA, VOLUME, VOLUME2, VOLUME3, CLOSEPRICE0, "
                             u"CLOSEPRICE, CLOSEPRICE2, CLOSEPRICE3, PUMPENABLED, ORDERBUY, CHECKCLINECOUNT) values "
                             u"('BTC/USDT', 'BINANCE', '1', '2', '3', '4', '5', '6', '7', 'да', 'да', '9')"));
        // Control row: its enabled flag and its count of 5 show whether a reset reaches past the
        // given pair.
        database().execute(S(u"insert into PUMP (VALUTNAYAPARA, BIRZA, PUMPENABLED, CHECKCLINECOUNT) values "
                             u"('ETH/USDT', 'BINANCE', 'да', '5')"));
    }
    ~ClearPump() override
    {
        // Band state lives outside the fixture object and its database, so it is emptied here;
        // otherwise the next test would begin with bands still in trade.
        for (const pump::Band& band : pump::bands()) {
            pump::BandState& state = pump::bandState(band);
            state.PumpActive = false;
            state.PumpTradeValPair.set({});
            state.PumpTradeQuantity.set({});
            state.PumpTradeOrderIDSell.set({});
        }
        pump::pumpStatus().set({});
    }

    // An empty suffix gives the bare path ending in _now, which is the recorder's link; .py and
    // .txt give the two files beside it.
    QString nowFile(const pump::Band& band, QStringView suffix)
    {
        return folder() + QStringLiteral("python/") + band.fileStem.toString() + QStringLiteral("_now") +
               suffix.toString();
    }

    // Every band in trade: band i trades `pairs[i]`, has its now files and its status cells filled.
    void tradeOnEveryBand(const std::array<QString, 5>& pairs)
    {
        for (const pump::Band& band : pump::bands()) {
            pump::BandState& state = pump::bandState(band);
            state.PumpActive = true;
            state.PumpTradeValPair.set(pairs[static_cast<std::size_t>(band.index)]);
            state.PumpTradeQuantity.set(QStringLiteral("1.5"));
            state.PumpTradeOrderIDSell.set(QStringLiteral("777"));
            for (QStringView suffix : {u".py", u".txt"}) {
                // WriteOnly creates the file if it is absent, so files removed by an earlier pass
                // are back. A failed ASSERT leaves only this helper, not the calling test.
                QFile file(nowFile(band, suffix));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
            for (int cell = 0; cell < pump::StatusCellCount; ++cell)
                pump::setStatusCaption(band.threadName, pump::StatusCell(cell), QStringLiteral("x"));
        }
    }

    // Whether band `band` was freed (true) or is still in its trade (false), everything checked.
    void expectBand(const pump::Band& band, bool freed)
    {
        SCOPED_TRACE(band.threadName.toString().toStdString());
        pump::BandState& state = pump::bandState(band);
        // Freed means everything at once: flag down, three texts empty, both files gone. Otherwise
        // everything must still be there, so a half-finished release fails either way.
        EXPECT_EQ(state.PumpActive.load(), !freed);
        EXPECT_EQ(state.PumpTradeOrderIDSell.get().isEmpty(), freed);
        EXPECT_EQ(state.PumpTradeValPair.get().isEmpty(), freed);
        EXPECT_EQ(state.PumpTradeQuantity.get().isEmpty(), freed);
        for (QStringView suffix : {u".py", u".txt"})
            EXPECT_EQ(QFile::exists(nowFile(band, suffix)), !freed) << suffix.toString().toStdString();
        const QString cleared = freed ? QStringLiteral("---") : QStringLiteral("x");
        for (pump::StatusCell cell : {pump::StatusCell::ValPair, pump::StatusCell::StopLoss,
                                      pump::StatusCell::TrailingStop, pump::StatusCell::CurrentPrice})
            EXPECT_EQ(pump::statusLabel(band.threadName, cell).caption, cleared);
        // LastUpdate is not among the cleared cells: it keeps its x even on a freed band.
        EXPECT_EQ(pump::statusLabel(band.threadName, pump::StatusCell::LastUpdate).caption, QStringLiteral("x"));
    }

    QString pumpRow(const QString& pair)
    {
        // Joining with a NULL gives NULL in SQL, hence the coalesce around columns that a reset or
        // a short insert leaves NULL. A reset row reads as eight dashes (three volumes, four close
        // prices, DATETIMECHECK0), then the enabled flag, ORDERBUY, TYPEPUMP and the count.
        return database().scalar(
            S(u"select coalesce(VOLUME,'-')||coalesce(VOLUME2,'-')||coalesce(VOLUME3,'-')||coalesce(CLOSEPRICE0,'-')"
              u"||coalesce(CLOSEPRICE,'-')||coalesce(CLOSEPRICE2,'-')||coalesce(CLOSEPRICE3,'-')"
              u"||coalesce(DATETIMECHECK0,'-')||'|'||PUMPENABLED||'|'||coalesce(ORDERBUY,'-')||'|'"
              u"||coalesce(TYPEPUMP,'null')||'|'||CHECKCLINECOUNT from PUMP where VALUTNAYAPARA='") +
            pair + QStringLiteral("'"));
    }
};

TEST_F(ClearPump, FreesOnlyTheOwningBandAndResetsTheRow)
{
    // The thread name wins over the row's TYPEPUMP: the first case names band 2 while the row
    // names band 0. Without a name the row decides, and with neither the band trading the pair is
    // taken. If no band trades it, none is freed, but the row is still reset.
    const struct Case
    {
        const char* what;
        QString threadName;  // given to ClearActivePump
        QString typePump;    // TYPEPUMP of the row, empty: NULL
        int bandTradingPair; // the band whose pair text is the pair (the others trade other pairs)
        int freedBand;       // -1: none
        QStringView missing; // a now file that is not there
    } cases[] = {
        {"thread name", QStringLiteral("Pump200_300"), QStringLiteral("Pump0_100"), 2, 2, u".py"},
        {"owner from the row", QString(), QStringLiteral("Pump0_100"), 0, 0, u".txt"},
        {"no owner: the band trading the pair", QString(), QString(), 3, 3, {}},
        {"no owner, no band trades the pair", QString(), QString(), -1, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database().execute(S(u"update PUMP set TYPEPUMP=") +
                           (c.typePump.isEmpty() ? S(u"NULL") : S(u"'") + c.typePump + S(u"'")) +
                           S(u" where VALUTNAYAPARA='BTC/USDT'"));
        std::array<QString, 5> pairs = {S(u"A/USDT"), S(u"B/USDT"), S(u"C/USDT"), S(u"D/USDT"), S(u"E/USDT")};
        if (c.bandTradingPair >= 0)
            pairs[static_cast<std::size_t>(c.bandTradingPair)] = Pair;
        tradeOnEveryBand(pairs);
        // The recorders of the freed band and of a neighbour, under this test's own folder.
        std::unique_ptr<StandInProcess> freedRecorder;
        if (c.freedBand >= 0) {
            const pump::Band& band = pump::bands()[static_cast<std::size_t>(c.freedBand)];
            freedRecorder = std::make_unique<StandInProcess>((folder() + S(u"python")).toStdString(),
                                                             (band.fileStem.toString() + S(u"_now")).toStdString());
            ASSERT_TRUE(QFileInfo(nowFile(band, {})).isSymLink());
            // A now file that is already gone must neither stop the rest of the release nor put a
            // line in the pump log.
            if (!c.missing.isEmpty())
                QFile::remove(nowFile(band, c.missing));
        }

        ClearActivePump(c.threadName, Pair, Ex);

        for (const pump::Band& band : pump::bands())
            expectBand(band, band.index == c.freedBand);
        if (freedRecorder) {
            EXPECT_NE(freedRecorder->endSignal(), 0);
            // isSymLink looks at the link itself, whereas an exists test follows it and would also
            // be false for a link left behind with a dead target.
            EXPECT_FALSE(QFileInfo(nowFile(pump::bands()[static_cast<std::size_t>(c.freedBand)], {})).isSymLink());
        }
        EXPECT_EQ(pumpRow(Pair), S(u"--------|нет|нет|null|0"));
        EXPECT_EQ(pumpRow(S(u"ETH/USDT")), S(u"--------|да|-|null|5"));
        EXPECT_TRUE(testsupport::dayLogTexts(DayLog::Pump).isEmpty());
        // Gives the next pass values to lose again; TYPEPUMP is set at the top of the loop.
        database().execute(S(u"update PUMP set PUMPENABLED='да', ORDERBUY='да', CHECKCLINECOUNT='9' "
                             u"where VALUTNAYAPARA='BTC/USDT'"));
    }
}

TEST_F(ClearPump, FailedResetLeavesTheBandInItsTrade)
{
    // The reset writes VOLUME3, so dropping the column makes it fail. pumpRow reads the same
    // column, which is why the row is checked below by a direct query of TYPEPUMP.
    database().execute(S(u"alter table PUMP drop VOLUME3"));
    // The log prefix comes from the thread name passed in, not from the owner in the row: in the
    // second case the row still says Pump200_300, yet the lines have no prefix.
    const struct Case
    {
        QString threadName;
        QString prefix; // in front of both pump-log lines
    } cases[] = {{QStringLiteral("Pump200_300"), QStringLiteral("Pump200_300. ")}, {QString(), QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threadName.toStdString());
        // The expected lines are compared with the whole pump log, so the lines of the earlier
        // pass must go first.
        QFile::remove(testsupport::dayLogPath(DayLog::Pump));
        database().execute(S(u"update PUMP set TYPEPUMP='Pump200_300' where VALUTNAYAPARA='BTC/USDT'"));
        tradeOnEveryBand({S(u"A/USDT"), S(u"B/USDT"), Pair, S(u"D/USDT"), S(u"E/USDT")});
        const pump::Band& band = pump::bands()[2];
        StandInProcess recorder((folder() + S(u"python")).toStdString(),
                                (band.fileStem.toString() + S(u"_now")).toStdString());

        ClearActivePump(c.threadName, Pair, Ex);

        // A band may be released only once its row has been reset: after the failure even the
        // owning band keeps its flag, texts, files and cells.
        for (const pump::Band& each : pump::bands())
            expectBand(each, false);
        // The recorder's link goes in the same step as its kill. Other tests that end the program kill every
        // recorder by name, so whether the process still runs says nothing about this call.
        EXPECT_TRUE(QFileInfo(nowFile(band, {})).isSymLink());
        EXPECT_EQ(database().scalar(S(u"select TYPEPUMP from PUMP where VALUTNAYAPARA='BTC/USDT'")), S(u"Pump200_300"));
        testsupport::expectFailureLines(testsupport::dayLogTexts(DayLog::Pump),
                                        {c.prefix + S(u"ОШИБКА! Не удалось отключить памп на валютной пареBTC/USDT"),
                                         c.prefix + S(u"ВНУТРЕННЯЯ ОШИБКА: |процедура: ClearActivePump")});
    }
}

} // namespace
