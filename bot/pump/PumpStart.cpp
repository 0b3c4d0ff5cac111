/*
 * Starts the pump monitoring of the active exchange. The monitored pairs are dealt out to bands by
 * their position in the stored list, their number decides how many bands run, and each of these
 * gets its recorders and, on request, a new thread. The pair lists are set before any recorder or
 * thread starts, and the running flag is raised last but one, when the emulation mode is already
 * known.
 */
#include "pump/PumpStart.h"

#include <QtCore/qfileinfo.h>
#include <QtCore/qstringlist.h>

#include <array>

#include "database/accessors/PumpAccessors.h"
#include "database/accessors/PumpTableAccessors.h"
#include "pump/PumpNow.h"
#include "pump/PumpScripts.h"
#include "pump/PumpThreads.h"
#include "services/Globals.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "trading/pumpstate/PumpBands.h"

namespace pump {

namespace {

// Inclusive: 1000 pairs still run, 1001 give no thread at all.
constexpr int MonitoredLimit = 1000;

QString missingScriptName(const Band& band, RecorderKind kind)
{
    // The log shows the bare file name, without its folder.
    return QFileInfo(recorderScriptPath(band, kind)).fileName();
}

// The trade recorder of a band, or the line that its script is missing.
void startTradeRecorder(const Band& band)
{
    // A missing trade script costs the band only this recorder; the caller goes on with its
    // thread.
    if (QFileInfo::exists(recorderScriptPath(band, RecorderKind::Trade))) {
        startBandRecorder(band, RecorderKind::Trade);
        return;
    }
    AddLogPump(QStringLiteral("ОШИБКА! Не удается создать файл %1. Вход в памп будет с задережкой в 15 сек."),
               {missingScriptName(band, RecorderKind::Trade)});
}

} // namespace

// One band per started hundred up to 399: 99 pairs give 1, 100 give 2, 399 give 4. From 400 to
// 1000 all bands run.
int pumpBandsNeeded(int pairs)
{
    if (pairs <= 0 || pairs > MonitoredLimit)
        return 0;
    if (pairs >= 400)
        return BandCount;
    return pairs / 100 + 1;
}

QString threadsCreatedHead(int count)
{
    // Russian needs a different word form for one, for two to four and for five; the default
    // branch fits two to four.
    switch (count) {
    case 1:
        return QStringLiteral("Создан 1 поток (");
    case 5:
        return QStringLiteral("Создано 5 потоков (");
    default:
        return QStringLiteral("Создано %1 потока (").arg(count);
    }
}

} // namespace pump

void StartPumpPotok(bool create)
{
    using namespace pump;
    const QString exchange = ActiveBirzaName.get();
    // A disabled strategy leaves everything as it is, including the lists and the flags set at the
    // end.
    if (!GetPumpEnabled(exchange))
        return;

    const QStringList ignored = GetPumpBlackList(exchange);
    const QStringList monitored = GetValPairPump(exchange);
    // Counts the ignored pairs too: 120 monitored with 30 of them ignored still give 2 threads,
    // while `added` ends at 90.
    const int pairs = static_cast<int>(monitored.size());

    const QString candles = GetConfValue(conf::section::core, conf::key::TimeClinePump, u"3мин") == u"3мин"
                                ? QStringLiteral("@kline_3m")
                                : QStringLiteral("@kline_1m");
    // Must precede the existence checks below, which decide by the script files what each band may
    // start.
    PythonScriptPumpCreate(exchange, candles, {}, {});

    // Each band's list is built whole and then replaced, so a running thread reads the old or the new one; without
    // threads every list ends empty.
    const int threads = pumpBandsNeeded(pairs);
    if (threads == 0) {
        for (const Band& band : bands())
            bandState(band).PumpValPairList.set({});
    } else {
        std::array<QStringList, BandCount> lists;
        int added = 0;
        for (int position = 0; position < pairs; ++position) {
            // An ignored pair keeps its position, so the pairs after it do not move to another
            // band.
            const QString& pair = monitored[position];
            if (!ignored.isEmpty() && ignored.contains(pair, Qt::CaseSensitive))
                continue;
            for (const Band& band : bands()) {
                if (position >= band.firstPosition && position <= band.lastPosition)
                    lists[static_cast<std::size_t>(band.index)] << pair;
            }
            ++added;
        }
        // Covers the bands that will not run as well, so none keeps the list of an earlier start.
        for (const Band& band : bands())
            bandState(band).PumpValPairList.set(lists[static_cast<std::size_t>(band.index)]);

        QStringList names;
        for (int i = 0; i < threads; ++i)
            names << bands()[static_cast<std::size_t>(i)].threadName.toString();
        QString line = threadsCreatedHead(threads) + names.join(QStringLiteral(", ")) +
                       QStringLiteral(") для мониторинга. Валютных пар в мониторинге: ") +
                       QString::number(ignored.isEmpty() ? pairs : added);
        // Shows how many monitored pairs were skipped, not the length of the ignore list.
        if (!ignored.isEmpty())
            line += QStringLiteral(" | в игнор листе: ") + QString::number(pairs - added);
        AddLogPump(line);

        InitFormPumpNow(threads);
        for (int i = 0; i < threads; ++i) {
            const Band& band = bands()[static_cast<std::size_t>(i)];
            if (QFileInfo::exists(recorderScriptPath(band, RecorderKind::Candle))) {
                startBandRecorder(band, RecorderKind::Candle);
                startTradeRecorder(band);
                // Without `create` the recorders are started but the band's thread is not
                // replaced.
                if (create)
                    replaceBandThread(i);
                continue;
            }
            AddLogPump(QStringLiteral("ОШИБКА! Не удается создать файл %1. Поток %2 отключен"),
                       {missingScriptName(band, RecorderKind::Candle), band.threadName.toString()});
            // A single band still records the trade stream without its candle stream.
            if (threads == 1)
                startTradeRecorder(band);
        }
    }

    const bool emulation = GetConfValue(conf::section::core, conf::key::Emul, u"false") == u"true";
    // Set before the running flag, so whoever sees the strategy running finds the mode of this
    // start.
    PumpEmulationMode = emulation;
    if (emulation)
        AddLogPump(QStringLiteral("Включена эмуляция, покупка\\продажа ордеров виртуальная"));
    AddLogPump(
        QStringLiteral("Для информации! Поток начнет отображать ход работы в логе когда найдет подходящую пару"));
    PumpStrategyRunning = true;
    // Lowers the flag a successful save raises, as this start has read the stored pairs anew.
    PumpSettingsEdit = false;
}
