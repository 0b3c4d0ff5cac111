#include "trading/threads/WorkerUtilities.h"

#include <QtCore/qfile.h>
#include <QtCore/qstringlist.h>

#include <chrono>

#include "core/Clock.h"
#include "core/Core.h"
#include "database/Accessor.h"
#include "database/accessors/FreezeDepoAccessors.h"
#include "exchanges/Endpoints.h"
#include "platform/RunProgram.h"
#include "positions/shorts/ShortRecords.h"
#include "services/Globals.h"
#include "services/http/BareHost.h"
#include "services/views/MainStatus.h"

namespace {

constexpr int PingCount = 15;

// Wall-clock date-times are counted as if they were UTC, so a change of daylight saving time moves nothing.
qint64 naiveMsecs(const QDateTime& value)
{
    constexpr qint64 UnixEpochJulianDay = 2440588;
    return (value.date().toJulianDay() - UnixEpochJulianDay) * 86400000 + value.time().msecsSinceStartOfDay();
}

qint64 naiveSecs(const QDateTime& value)
{
    const qint64 msecs = naiveMsecs(value);
    return msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
}

QString timeSince(const QDateTime& start)
{
    const std::int64_t now = core::toNaiveMsecs(core::clock::localNow());
    // A start never set has no date to count from: it shows the span of no time.
    return QString::fromStdString(core::GetTimeDiff(now, start.isValid() ? naiveMsecs(start) : now, 0, 0));
}

// An entry belongs to the pair when it is the bare pair or its status entry; a pair inside another pair's text
// (BTC/USD in BTC/USDT) does not match.
bool entryOfPair(const QString& entry, const QString& pair)
{
    return entry == pair || entry.startsWith(pair + QStringLiteral(" ("));
}

} // namespace

void CheckTenMinutesTrigger(const QDateTime& now, const QDateTime& reference)
{
    qint64 elapsed = naiveSecs(now) - naiveSecs(reference);
    elapsed %= 86400;
    elapsed %= 3600;
    const qint64 minutes = elapsed / 60;
    if (TenMinutesTriggerArmed || TenMinutesFired) {
        TenMinutesDue = true;
        return;
    }
    const bool mark = minutes % 10 == 0;
    TenMinutesDue = mark;
    TenMinutesFired = mark;
}

QString GetBotMemory()
{
    return GetBotMemory(QStringLiteral("/proc/self/status"));
}

QString GetBotMemory(const QString& statusFile)
{
    QFile file(statusFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("0 Mb");
    const QString text = QString::fromLatin1(file.readAll());
    for (const QString& line : text.split(u'\n')) {
        if (!line.startsWith(QStringLiteral("VmRSS:")))
            continue;
        const QStringList parts = line.mid(6).simplified().split(u' ');
        bool ok = false;
        const qint64 kb = parts.value(0).toLongLong(&ok);
        if (!ok)
            break;
        QString figure = QString::number(static_cast<double>(kb) / 1000.0, 'f', 2);
        while (figure.endsWith(u'0'))
            figure.chop(1);
        if (figure.endsWith(u'.'))
            figure.chop(1);
        return figure + QStringLiteral(" Mb");
    }
    return QStringLiteral("0 Mb");
}

QString PingBirzaAPI(const QString& birza, const std::function<bool()>& stop)
{
    return PingBirzaAPI(
        birza, [](const platform::ProgramRun& run) { return platform::runProgram(run); }, stop);
}

QString PingBirzaAPI(const QString& birza, const ProgramRunner& runner, const std::function<bool()>& stop)
{
    const QString null = QStringLiteral("null");
    // The host is an argument of ping, never a command line: only a bare host name or address is passed.
    const QString host = exchanges::apiHost(birza);
    if (host.isEmpty() || host.startsWith(u'-') || !http::isBareHost(host))
        return null;
    platform::ProgramRun run;
    run.arguments = {"ping", "-n", "-c", std::to_string(PingCount), "--", host.toStdString()};
    run.environment = {"LC_ALL=C"};
    run.timeout = std::chrono::seconds(30);
    run.captureOutput = true;
    run.stop = stop;
    const platform::ProgramResult result = runner(run);
    if (!result.started || result.timedOut || result.stopped)
        return null;
    qint64 total = 0;
    int replies = 0;
    const QString output = QString::fromLocal8Bit(result.output);
    for (const QString& line : output.split(u'\n')) {
        const qsizetype marker = line.indexOf(QStringLiteral("time="));
        if (marker < 0)
            continue;
        QString value = line.mid(marker + 5);
        const qsizetype end = value.indexOf(u' ');
        if (end >= 0)
            value.truncate(end);
        if (value.endsWith(QStringLiteral("ms")))
            value.chop(2);
        bool ok = false;
        const double msecs = value.toDouble(&ok);
        if (ok && msecs > 0) {
            total += static_cast<qint64>(msecs);
            ++replies;
        }
    }
    const qint64 mean = total / PingCount;
    if (mean > 0)
        return QString::number(mean) + QStringLiteral(" ms");
    // The host answered, faster than the panel counts.
    return replies > 0 ? QStringLiteral("< 1 мс") : null;
}

void UpdateStatusTimeProcessing(const QString& pair, int index, const QDateTime& pairStart, const QDateTime& runStart)
{
    if (index == ValPairTradeCount - 1)
        RunProcessingTimeText.set(timeSince(runStart));
    const QString pairTime = timeSince(pairStart);
    PairProcessingTimeText.set(pairTime);
    const QString runTime = RunProcessingTimeText.get();

    const QString birza = ActiveBirzaName.get();
    QString state;
    // The freeze mark comes from the exchange's pair rows the step keeps on this thread.
    const accessor::PrefetchScope prefetch;
    if (GetNotBuy(pair, birza) == QStringLiteral("да"))
        state = QStringLiteral("в заморозке");
    else if (GetExistOrderShort(pair, birza, false))
        state = QStringLiteral("short");
    else
        state = QStringLiteral("long");

    const QString entry = pair + QStringLiteral(" (") + state + QStringLiteral(") ") + pairTime;
    const QStringList entries = SLValutnayaParaStatus.with([&](QStringList& list) {
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            if (entryOfPair(list.at(i), pair)) {
                list.removeAt(i);
                list.append(entry);
            }
        }
        return list;
    });

    QString hint;
    for (const QString& line : entries)
        hint += line + u'\n';
    hint += QStringLiteral("\rвсе валютные пары: ") + runTime;
    MainStatus.write([&](MainStatusTexts& texts) {
        texts.lblSpeedValPair = QStringLiteral("Время обработки: ") + pairTime + QStringLiteral(" | ") + runTime;
        texts.lblSpeedValPairHint = hint;
    });
}

bool WorkingTimeElapsed(const QDateTime& earlier, const QDateTime& later)
{
    const qint64 seconds = naiveSecs(later) - naiveSecs(earlier);
    // Trunc toward zero: a later time before the earlier gives a negative count.
    return seconds / 60 >= 10;
}

QDateTime toQDateTime(const core::DateTime& value)
{
    return QDateTime(QDate(value.year, value.month, value.day),
                     QTime(value.hour, value.minute, value.second, value.msec));
}

QDateTime localClockNow()
{
    return toQDateTime(core::clock::localNow());
}
