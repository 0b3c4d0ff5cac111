/*
 * Runs the bot's start-up as one ordered pass over a table of injected calls and returns whether
 * the program may go on. A refusal shows a box and unwinds through false returns; a listed failure
 * is collected, raises HomeForm.FirstInitializationError and by itself lets later steps continue
 * until the final question. Order matters: the single-copy lock is settled before leftovers are
 * deleted, the database file is compacted and swept before it is connected, and exchange, keys and
 * provider are settled before balances and orders are read. The globals RequestError,
 * RequestErrorText and CountErrorAPI carry a failed request from the routine that met it to the
 * loop that decides on a retry. The lock sits at namespace scope and so outlives the Sequence
 * object that took it.
 */
#include "app/StartupSequence.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <memory>
#include <mutex>
#include <optional>

#include "app/ExchangeActivation.h"
#include "core/Core.h"
#include "core/FileNames.h"
#include "database/DataModule.h"
#include "database/DatabaseError.h"
#include "database/RemoteService.h"
#include "database/accessors/ApiKeys.h"
#include "database/accessors/TradingCyclePairs.h"
#include "database/fb/Environment.h"
#include "database/upkeep/Backup.h"
#include "database/upkeep/ColumnUpkeep.h"
#include "database/upkeep/Schema.h"
#include "database/upkeep/SchemaSync.h"
#include "database/upkeep/Sweep.h"
#include "exchanges/Activation.h"
#include "exchanges/ActiveBirza.h"
#include "exchanges/Endpoints.h"
#include "exchanges/StartupProgress.h"
#include "platform/Cp1251.h"
#include "platform/Files.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/OwnProcesses.h"
#include "services/ProgramFolder.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/SystemHelpers.h"
#include "services/VersionStatus.h"
#include "services/http/InternetCheck.h"
#include "services/http/RedactUrl.h"
#include "services/http/UserWait.h"
#include "services/http/Waits.h"
#include "services/log/Log.h"
#include "services/log/LogText.h"
#include "services/log/LogViews.h"
#include "services/log/StorageFailure.h"
#include "services/notifications/AudioNotification.h"
#include "services/views/UiBridge.h"
#include "settings/Rebuild.h"
#include "trading/openorders/BalanceValuation.h"
#include "trading/openorders/BalanceView.h"
#include "trading/openorders/OpenOrdersParsing.h"
#include "trading/openorders/OpenOrdersRefresh.h"

namespace startup {

using namespace Qt::StringLiterals;

namespace {

const QString DataError = QStringLiteral("Ошибка данных");
const QString MultiTitle = QStringLiteral("\"Одновременная торговля на нескольких биржах на 1 ПК\"");

// Guards both g_copyLock and g_lockFolder. It is not recursive, so a function holding it must not
// call singleCopyLockPath(), which takes it too.
std::mutex g_lockMutex;
// Non-null exactly while this process holds the lock: a failed try is dropped without being stored
// here.
std::unique_ptr<platform::FileLock> g_copyLock;
QString g_lockFolder;

// The comparison is exact: "True" or "1" in the file counts as off. The default is passed as text,
// so a setting that is on by default needs u"true" here.
bool settingTrue(QStringView key, QStringView defaultValue, QStringView section = conf::section::core)
{
    return GetConfValue(section, key, defaultValue) == u"true";
}

// One object serves one run. The steps hand results on through its members, and it keeps just a
// reference to the routines, so they must outlive it.
class Sequence
{
public:
    explicit Sequence(const Routines& routines) : r(routines) {}
    Outcome run();

private:
    // Each returns false when the sequence is refused (box shown, line written).
    bool prepare();
    bool singleCopyOrMulti();
    void removeLeftovers();
    // Setting toFinalCheck is a third result beside go on and refuse: run() then skips the
    // database and exchange steps and goes straight to the final check.
    bool step1to4(bool& toFinalCheck);
    bool step9to11();
    bool step12to15();
    bool step19();
    void finalQuestion();
    bool complete();

    void beginStep(const QString& label);
    void mark(bool ok, const QString& label, int step) { SetStartStepStatus(ok ? u"OK"_s : u"ERR"_s, label, step); }
    // Marks the step ERR and also records it for the final question, whereas mark() with false
    // shows ERR and leaves the start free to succeed.
    void listedFailure(const QString& label, int step);
    bool refuse(const QString& text, const QString& caption);
    void log(const QString& text, const QStringList& outside = {});
    void resend(const std::function<void()>& request);

    const Routines& r;
    QStringList m_errors;
    // True until step 2 has tested the date text, so lines logged before that point are written.
    bool m_dateText = true;
    // Set in step 12 and read by step19() and complete(). It stays empty when those steps are
    // skipped, but the failure that skipped them also keeps complete() from running.
    QString m_birza;
};

void Sequence::log(const QString& text, const QStringList& outside)
{
    // The day log is named after the date text: while that text is unusable, the error paths write nothing.
    if (m_dateText)
        AddLog(text, outside);
}

void Sequence::beginStep(const QString& label)
{
    // The old mark goes before the new label appears, so the last step's OK is not read as the
    // result of a step still running.
    HideStartStepStatus();
    uiBridge().showStartupStep(label);
}

void Sequence::listedFailure(const QString& label, int step)
{
    mark(false, label, step);
    m_errors << label + u" ERROR"_s;
    // This flag has two readers here: run() asks the final question instead of completing, and
    // step19() leaves out the activation of the exchange.
    HomeForm.FirstInitializationError = true;
}

bool Sequence::refuse(const QString& text, const QString& caption)
{
    // Writes nothing to the log; a caller that wants a line there writes it first. The constant
    // false lets callers end a step with a single return statement.
    uiBridge().messageBox(text, caption, UiBridge::Icon::Error);
    return false;
}

// The start-up's resend rule: after a failure a pause of SpeedDelay and one more count, given up once the count
// reaches CountRepeatAPI; a success clears the count.
void Sequence::resend(const std::function<void()>& request)
{
    // With CountRepeatAPI at 3 and a request that keeps failing, it runs three times while the
    // count goes 1, 2, 3, and the loop returns with RequestError still set for the caller to read.
    // The count is not cleared on entry or on giving up, so a caller that wants the full number of
    // tries sets CountErrorAPI to 0 first.
    for (;;) {
        // Cleared before each try because a request may report failure through this flag without
        // throwing; a value left from the last try would make a success look failed.
        RequestError = false;
        try {
            request();
        } catch (const std::exception& error) {
            RequestError = true;
            RequestErrorText.set(QString::fromUtf8(error.what()));
        }
        // This thread's own requests decide; a thread already running must not end or prolong the loop.
        if (!RequestError.ownLast()) {
            CountErrorAPI = 0;
            return;
        }
        http::pauseFor(http::Wait::SpeedDelay, http::processingEvents({}));
        if (++CountErrorAPI >= CountRepeatAPI)
            return;
    }
}

Outcome Sequence::run()
{
    // The flag is global, so it is lowered here to keep an earlier value from failing this start.
    HomeForm.FirstInitializationError = false;
    if (!prepare())
        return {false, m_errors};
    bool toFinalCheck = false;
    if (!step1to4(toFinalCheck))
        return {false, m_errors};
    // Skipped when the code page or the decimal separator failed in step 2: neither the database
    // nor the exchange is touched then.
    if (!toFinalCheck) {
        if (!step9to11() || !step12to15() || !step19())
            return {false, m_errors};
        uiBridge().showStartupStep(u"Почти готово ..."_s);
        if (!m_dateText)
            listedFailure(u"Почти готово ..."_s, 19);
    }
    // The flag decides, not the list, so a failure that a routine records in the flag alone also
    // prevents completion. The question may then show no lines.
    if (HomeForm.FirstInitializationError) {
        finalQuestion();
        return {false, m_errors};
    }
    // Copied before complete() runs, so the outcome carries the errors as the final check saw
    // them.
    const QStringList errors = m_errors;
    return {complete(), errors};
}

bool Sequence::prepare()
{
    // Taken first because complete() measures the loading time from it.
    BotStartTime.set(QDateTime::currentDateTime());
    takeExchangeOutOfReach(); // only what this start finds counts
    ConnectedBirzaText.set(connectedBirzaText(schema::BirzaList()));
    if (r.showStartupWindow) {
        Preparation shown;
        shown.version = QString::fromStdString(core::GetCurrentBotVersion());
        shown.build = QString::fromStdString(core::GetCurrentBotBild());
        shown.connectedBirza = u"подключенные биржи: "_s + ConnectedBirzaText.get();
        shown.emulation = settingTrue(conf::key::Emul, u"false");
        shown.newYear = newYearNear(QDateTime::currentDateTime());
        r.showStartupWindow(shown);
    }
    if (!r.adminRights()) {
        // On this system the rights that matter are those on the program's folder: the box says which folder.
        const QString folder = services::programFolder();
        AddLog(u"ОШИБКА! Нет доступа на запись в папку бота %1"_s, {folder});
        return refuse(u"ОШИБКА! Нет доступа на запись в папку бота "_s + folder, u"Ошибка"_s);
    }
    // Files of older installs were made readable by everyone; conf.conf holds passwords and tokens.
    if (const std::optional<unsigned> rights = restrictConfToOwner())
        AddLog(u"Файл настроек %1 был доступен другим пользователям (права %2): оставлен доступ только владельцу"_s,
               {services::programFolder() + u"conf.conf"_s, QString::number(*rights, 8)});
    // What follows a damaged line reads as defaults (the exchange hosts among them): the user learns it first.
    // Its line is named by its key alone: the value may be a password or a token.
    if (const std::optional<ConfDamage> damage = findConfDamage()) {
        const QString path = services::programFolder() + u"conf.conf"_s;
        QString where = u"строка %2"_s;
        if (!damage->key.isEmpty())
            where += u", ключ %3"_s;
        else if (!damage->section.isEmpty())
            where += u", раздел %3"_s;
        const QString text = u"ОШИБКА! Файл настроек %1 поврежден, "_s + where +
                             u". Настройки после нее могут быть взяты по умолчанию"_s;
        // Key and section share the third argument; when the key is empty, the sum is just the
        // section's name.
        const QStringList outside{path, QString::number(damage->line), damage->key + damage->section};
        AddLog(text, outside);
        uiBridge().messageBox(logtext::withOutside(text, outside, false), u"Ошибка"_s, UiBridge::Icon::Error);
    }
    // Read whole at every change, a file of megabytes slows every setting's write: the user learns which file.
    if (const std::int64_t size = confSize(); size > ConfSaneSize) {
        const QString path = services::programFolder() + u"conf.conf"_s;
        const QString text = u"ВНИМАНИЕ! Файл настроек %1 занимает %2 МБ, обычно несколько КБ. Проверьте, что в него "
                             u"записано"_s;
        // Shown in megabytes with one decimal: 3145728 bytes read as 3.0.
        const QStringList outside{path, QString::number(double(size) / (1024 * 1024), 'f', 1)};
        AddLog(text, outside);
        uiBridge().messageBox(logtext::withOutside(text, outside, false), u"Предупреждение"_s,
                              UiBridge::Icon::Warning);
    }
    if (r.checkFreeSpace)
        r.checkFreeSpace();
    BotExeName.set(u"bot.exe"_s);
    MonitorExeName.set(u"Halvert.exe"_s);
    r.checkFolder();
    // Comes before initGlobals() and removeLeftovers(), so a second copy is turned away before it
    // binds the data module or deletes files a running copy may be using.
    if (!singleCopyOrMulti())
        return false;
    r.initGlobals();
    // Set before the steps that send requests, since resend() and the provider check both pause by
    // SpeedDelay.
    SpeedDelay = int(coreNumber(conf::key::Speed, 100));
    // Only this folder's exchange-switch tool works on this folder's database.
    if (r.processRunning(u"Ostrelle.exe"_s))
        return refuse(u"Запущен процесс Ostrelle запустите бота еще раз"_s, u"Ошибка"_s);
    removeLeftovers();
    return true;
}

bool Sequence::singleCopyOrMulti()
{
    // The lock lies in one folder per user, not in the program's own, so a second copy started
    // from another folder is refused as well. With MultiBirza on, the lock is not tried at all.
    if (!settingTrue(conf::key::MultiBirza, u"false")) {
        if (takeSingleCopyLock())
            return true;
        AddLog(u"ОШИБКА! Запуск 2ой копии бота без параметра "_s + MultiTitle);
        return refuse(u"Обнаружен запуск 2ой копии бота и в настройке не установлен параметр "_s + MultiTitle,
                      u"Ошибка"_s);
    }
    // Copies per exchange each run from a folder of their own (the embedded engine opens a database file for one
    // process), and every process check looks at its own folder only: the folder tells the copies apart, so the
    // programs keep their names. The status page stays off in this mode, as the settings window keeps it.
    SetConfValue(conf::section::core, conf::key::WebServer, u"false");
    return true;
}

void Sequence::removeLeftovers()
{
    const QString folder = BotPath.get();
    // With automatic updates off the update folder is left as it is. With them on, just the listed
    // names inside update/ are deleted, so the installed program files are not touched.
    if (settingTrue(conf::key::AutoUpdate, u"true")) {
        QStringList names;
        for (const std::string& name : core::GetUpdateFileList())
            names << QString::fromStdString(name);
        names << u"Korvex_new.zip"_s << u"update.sh"_s;
        for (const QString& name : names) {
            const QString path =
                folder + u"update/"_s + QString::fromStdString(core::nativeFileName(name.toStdString()));
            if (QFile::exists(path))
                QFile::remove(path);
        }
    }
    // These two go whatever the update setting says. QFile::remove returns false for a file that
    // does not exist, and the result is ignored, so a first start passes here quietly.
    QFile::remove(folder + u"log/ping.log"_s);
    QFile::remove(folder + u"log/base_stat.log"_s);
}

// Never refuses: both ways out return true, and failures are left to the marks, the error list and
// toFinalCheck.
bool Sequence::step1to4(bool& toFinalCheck)
{
    const QString label1 = u"Проверка доступности интернета ..."_s;
    beginStep(label1);
    // With the check switched off the step shows ERR but is not listed, so it does not stop the
    // start.
    if (!settingTrue(conf::key::checkinternet, u"false")) {
        mark(false, label1, 1);
    } else {
        for (;;) {
            // Two globals answer here. RequestError says whether the check itself got through and
            // decides on a repeat; InetConnected says what it found and decides the mark.
            r.internetConnected();
            if (!RequestError.ownLast())
                break;
            log(u"ОШИБКА! Отправка повторного запроса. Ответ сервера: %1"_s, {RequestErrorText.get()});
        }
        if (HomeForm.InetConnected)
            mark(true, label1, 1);
        else
            listedFailure(label1, 1);
    }

    const QString label2 = u"Проверка региональных настроек ..."_s;
    beginStep(label2);
    // From here on log() depends on this result. An unusable date text is listed but does not end
    // the step, so the code page and separator are still tested.
    m_dateText = dateTextAllowed(r.dateText());
    if (!m_dateText)
        listedFailure(label2, 2);
    if (!r.codecUsable() || !r.separatorUsable()) {
        listedFailure(label2, 2);
        // The user gets the final question with the collected lines rather than a refusal box.
        // Settings, version and monitor are not reached.
        toFinalCheck = true;
        return true;
    }
    if (m_dateText)
        mark(true, label2, 2);

    const QString label3 = u"Загрузка настроек ..."_s;
    beginStep(label3);
    // Raised just around this one call, so code reached from it can tell the load at start from a
    // later one.
    ServiceSettingsAtStart = true;
    r.loadServiceSettings();
    ServiceSettingsAtStart = false;
    r.checkVersion();
    mark(true, label3, 3);
    if (m_dateText)
        r.heartbeat();

    const QString label4 = u"Проверка мониторинга работы ..."_s;
    beginStep(label4);
    switch (r.startMonitor(MonitorExeName.get())) {
    case MonitorStart::Started:
        mark(true, label4, 4);
        break;
    // Leaves the step without a mark, as this start did not launch the monitor.
    case MonitorStart::AlreadyRunning:
        break;
    case MonitorStart::Missing: // no monitor on this system: marked, never a reason to refuse
    case MonitorStart::NotSeen:
        mark(false, label4, 4);
        break;
    }
    return true;
}

bool Sequence::step9to11()
{
    const QString database = BotPath.get() + u"TRADEBD.FDB"_s;
    const QString label10 = u"Проверка БД (очиcтка от мусора) ..."_s;
    // Used twice: once before any work on the file, and again after compaction, whose restore or
    // rebuild may have left no file behind.
    const auto databaseMissing = [&] {
        mark(false, label10, 10);
        return refuse(u"Отсутствует файл БД \r\n"_s + database + u"\r\n"_s + u"Переустановите бот"_s, DataError);
    };
    if (!QFile::exists(database))
        return databaseMissing();

    if (settingTrue(conf::key::CompressedBD, u"true")) {
        const QString label9 = u"Cжатие БД ..."_s;
        const qint64 before = r.databaseSizeMb();
        // Both sides are in megabytes: with the default of 25600 the compression starts once the
        // file reaches 25 GB.
        if (before >= coreNumber(conf::key::CompressedBDValue, 25600)) {
            beginStep(label9);
            // The && keeps the order and the condition: the restore does not start unless the
            // backup succeeded.
            const bool done = r.compress(u"backup"_s) && r.compress(u"restore"_s);
            mark(done, label9, 9);
        }
        // A file that came out larger counts as a failed compression and is rebuilt: 26000 before
        // and 26100 after leads to rebuild(), while an equal or smaller size is accepted.
        if (r.databaseSizeMb() > before) {
            mark(false, label9, 9);
            const QString rebuilt = u"Восстановление после сжатия ..."_s;
            uiBridge().showStartupStep(rebuilt);
            r.rebuild();
            mark(true, rebuilt, 9);
        }
    }

    // Without the sweep tool the step stays unmarked. With it, a sweep that is not due counts as
    // OK without running, and one that is due gives its own result as the mark.
    beginStep(label10);
    if (!QFile::exists(database))
        return databaseMissing();
    // A sweep of a database whose garbage lags little behind would only cost its time: it runs when the header
    // says one is due, which is also when the running program asked for the restart.
    if (r.gfixPresent())
        mark(!r.sweepDue() || r.sweep(), label10, 10);

    const QString label11 = u"Проверка БД ..."_s;
    beginStep(label11);
    // Must follow the compression and the sweep, which work on the file while this program is not
    // attached to it.
    if (!r.connectDatabase()) {
        HomeForm.DBASEStatus = false;
        mark(false, label11, 11);
        uiBridge().messageBox(u"Невозможно подключиться к БД \r\n"_s + database, DataError, UiBridge::Icon::Error);
        // With no support address set, the log line without the mail link is used, since the link
        // would point nowhere.
        const QString support = GetConfValue(conf::section::core, conf::key::SupportAddress, u"");
        if (support.isEmpty())
            log(u"ВНУТРЕННЯЯ ОШИБКА! Невозможно подключиться к БД %1. Немного подождите..."_s, {database});
        else
            log(u"ВНУТРЕННЯЯ ОШИБКА! Невозможно подключиться к БД %1. Напишите нам на <b><a href=\"mailto:%2\">%2</a></b> или немного подождите..."_s,
                {database, support});
        return false;
    }
    // Raised before databaseUpkeep(), which may disconnect and reconnect and then moves this flag
    // itself.
    HomeForm.DBASEStatus = true;
    r.databaseUpkeep();
    const QString os = r.osVersionText.isEmpty() ? GetOSVersionText() : r.osVersionText;
    WriteLogHTML(
        u"<b>Версия %1 | релиз %2 (%3)</b>"_s, logstyle::Plain,
        {QString::fromStdString(core::GetCurrentBotVersion()), QString::fromStdString(core::GetCurrentBotBild()), os});
    mark(true, label11, 11);
    return true;
}

bool Sequence::step12to15()
{
    const QString label12 = u"Проверка активной биржи ..."_s;
    beginStep(label12);
    // Comes before the first question about exchange, keys or pairs, so those read tables already
    // brought up to date.
    r.syncSchema();
    m_birza = r.activeBirza();
    if (m_birza == u"Нет") {
        if (const auto dialog = hooks().showActiveBirzaDialog)
            dialog();
        // The dialog hands nothing back, so its effect is learned by asking again. The answer may
        // still be "Нет", which the next check turns into a refusal.
        m_birza = r.activeBirza();
        r.settingsView(m_birza);
    }
    if (m_birza.isEmpty() || m_birza == u"Нет") {
        // Nothing can be activated without an exchange: say so instead of asking for keys of none.
        mark(false, label12, 12);
        log(u"ОШИБКА! Не выбрана активная биржа"_s);
        return refuse(u"Не выбрана активная биржа\r\rДальнейшая инициализация невозможна"_s, DataError);
    }
    ActiveBirzaName.set(m_birza);
    mark(true, label12, 12);
    AddLog(u"Выбранная биржа - "_s + m_birza);
    if (m_birza == RemoteDisabledBirza.get())
        return refuse(u"Биржа "_s + m_birza + u" отключена!\r\r"_s + u"Причина: "_s + RemoteDisabledBirzaComment.get(),
                      u"Биржа отключена"_s);
    r.heartbeat();
    if (const auto clock = hooks().startClockThread)
        clock();
    // The setting is capped in the file itself: a stored 90000 is rewritten as 60000, while 60000
    // or less is left alone. It applies to this one exchange.
    if (m_birza == u"BINANCE" && coreNumber(conf::key::RecvWindowBinance, 60000) > 60000)
        SetConfValue(conf::section::core, conf::key::RecvWindowBinance, u"60000");

    const QString label13 = u"Проверка API ..."_s;
    beginStep(label13);
    BirzaAPIKey.set(r.apiKey(m_birza));
    BirzaAPISecret.set(r.apiSecret(m_birza));
    if (BirzaAPIKey.get().isEmpty() || BirzaAPISecret.get().isEmpty()) {
        // A question of a first start, no failure.
        if (uiBridge().askYesNo(u"Нет данных API\r\rХотите ввести их сейчас?"_s, u"Уточнение"_s,
                                UiBridge::Icon::Question))
            if (const auto settings = hooks().showSettingUnit)
                settings();
        // Read again even after a "no" to the question. If either half of the pair is still empty,
        // the step is listed and refused.
        BirzaAPIKey.set(r.apiKey(m_birza));
        BirzaAPISecret.set(r.apiSecret(m_birza));
        if (BirzaAPIKey.get().isEmpty() || BirzaAPISecret.get().isEmpty()) {
            listedFailure(label13, 13);
            return refuse(u"Нет данных API\r\rДальнейшая инициализация невозможна"_s, DataError);
        }
    }
    mark(true, label13, 13);

    const QString label14 = u"Проверка интернет провайдера ..."_s;
    beginStep(label14);
    // An exception counts the same as a false answer, so the retry below needs to look at one
    // result only.
    const auto reachable = [&] {
        try {
            return r.provider(m_birza);
        } catch (const std::exception&) {
            return false;
        }
    };
    // An exchange this start already found out of reach (the settings window's key check got no answer, or the first
    // ask here ran out of its time-out) is not asked again: it would only cost the time-outs once more.
    bool reached = false;
    // At most two asks. After a failure that left no out-of-reach note, such as an error answer,
    // the provider is asked once more after a pause; after a noted time-out it is not.
    if (exchangeOutOfReach().isEmpty()) {
        reached = reachable();
        if (!reached && exchangeOutOfReach().isEmpty()) {
            http::pauseFor(http::Wait::SpeedDelay, http::processingEvents({}));
            reached = reachable();
        }
    }
    // The note is taken even when the provider was reached, so it cannot linger. Its text replaces
    // RequestErrorText only on failure, because the box below shows that text and no fresh request
    // may have set it.
    if (const QString outOfReach = takeExchangeOutOfReach(); !reached && !outOfReach.isEmpty())
        RequestErrorText.set(outOfReach);
    if (!reached) {
        listedFailure(label14, 14);
        // An answer alone does not tell a new user where to look.
        return refuse(u"Ошибка API\rОтвет сервера: "_s + http::redactSecrets(RequestErrorText.get()) +
                          u"\r\rПроверьте подключение к интернету, прокси в Velmora (если включен) и адрес биржи "
                          u"в настройках"_s,
                      DataError);
    }
    mark(true, label14, 14);

    const QString label15 = u"Проверка иконок криптовалют ..."_s;
    beginStep(label15);
    // Checked before the balance icon is loaded, while the mark waits until after. A failure shows
    // ERR here and does not stop the start.
    const bool icons = r.checkIcons();
    if (r.loadIconBalance)
        r.loadIconBalance(GetConfValue(conf::section::core, conf::key::MyBalanceView_.toString() + m_birza, u"BTC"_s));
    mark(icons, label15, 15);
    return true;
}

bool Sequence::step19()
{
    const QString label = u"Инициализация биржи "_s + m_birza + u" ..."_s;
    uiBridge().showStartupStep(label);
    r.updatePairs(m_birza);
    // Any failure listed so far, even a failed internet check in step 1, leaves the exchange
    // unactivated; the final check then ends the start.
    if (!HomeForm.FirstInitializationError)
        r.activate(m_birza);
    const qsizetype index = schema::BirzaList().indexOf(m_birza);
    // An exchange that is not in the list, or that stands at index 2, finishes the step here
    // without the balance and open-order requests below.
    if (index < 0 || index == 2) {
        mark(true, label, 19);
        return true;
    }

    // Balances: asked until they arrive. Under autorun nobody answers a question, so the tries are paced by the
    // resend rule, and once it gives up the question is asked all the same.
    const bool autorun = settingTrue(conf::key::autorun, u"false");
    // Cleared so that failures counted during activation do not shorten the tries for the
    // balances.
    CountErrorAPI = 0;
    for (;;) {
        if (autorun)
            resend([&] { r.readBalances(m_birza); });
        else {
            RequestError = false;
            try {
                r.readBalances(m_birza);
            } catch (const std::exception& error) {
                RequestError = true;
                RequestErrorText.set(QString::fromUtf8(error.what()));
            }
        }
        if (!RequestError.ownLast())
            break;
        // Each "yes" buys a full round: with CountRepeatAPI at 5, autorun makes up to five more
        // tries before it asks again. Without autorun it is one try per question.
        CountErrorAPI = 0;
        if (!uiBridge().askYesNo(u"Ошибка запроса на API сервер биржи\rОтвет сервера: "_s +
                                     http::redactSecrets(RequestErrorText.get()) + u"\r\r"_s +
                                     u"Отправить повторный запрос?"_s,
                                 DataError, UiBridge::Icon::Error))
            return false;
    }

    if (m_birza != u"YOBIT") {
        CountErrorAPI = 0;
        // One request with an empty pair serves this branch. Parsing sits inside the repeated
        // part, so an answer that makes the parser throw is requested again. Running out of tries
        // here does not refuse the start.
        resend([&] {
            const QString answer = r.openOrders(m_birza, {});
            if (!RequestError.ownLast())
                r.parseOpenOrders(answer, m_birza);
        });
    } else if (GetConfValue(conf::section::core, conf::key::NoFindOpenOrderStartBotYOBIT, u"true") == u"false") {
        // The list is copied once, so the loop's bounds and indexes hold even if the shared list
        // changes while requests are under way.
        const QStringList pairs = SLVirtualValPair.get();
        const qsizetype n = pairs.size();
        for (qsizetype i = 0; i < n; ++i) {
            // Measured against n - 1 so that the last pair reads 100: five pairs give 0, 25, 50,
            // 75 and 100. A single pair would make that divisor zero, hence the fixed 0.
            const int percent = n == 1 ? 0 : percentOf(i, n - 1);
            if (uiBridge().startupWindowVisible())
                uiBridge().showStartupStep(u"Инициализация биржи "_s + m_birza + u" (поиск ордеров "_s +
                                           QString::number(percent) + u"%) ..."_s);
            // One request per pair can take long, so the monitor's heartbeat is renewed along the
            // way.
            if (percent == 25 || percent == 50 || percent == 75)
                r.heartbeat();
            CountErrorAPI = 0;
            resend([&] {
                const QString answer = r.openOrders(m_birza, pairs.at(i));
                if (!RequestError.ownLast())
                    r.parseOpenOrders(answer, m_birza);
            });
        }
    }
    // A count left by a search that gave up must not reach later requests.
    CountErrorAPI = 0;
    mark(true, label, 19);
    return true;
}

void Sequence::finalQuestion()
{
    QString lines;
    for (const QString& line : m_errors)
        lines += line + u"\r\n"_s;
    // The question is asked first and the guide opens on "yes", if there is one to open. Either
    // answer leaves the start failed.
    if (uiBridge().askYesNo(u"Работа бота невозможна\r\r"_s + lines + u"\r"_s +
                                u"Хотите открыть руководство по ошибкам?"_s,
                            u"Ошибка запуска"_s, UiBridge::Icon::Error) &&
        r.showErrorGuide)
        r.showErrorGuide();
}

// One thing can still refuse here, the balance calculation. The backup, the web server and the
// status panels come before it and are already done by then.
bool Sequence::complete()
{
    UiBridge& ui = uiBridge();
    if (!settingTrue(conf::key::backup, u"false", conf::section::backup)) {
        ui.setStatusPanelText(2, {});
    } else {
        // The two backup settings act independently: backup_type0 makes a copy now, while
        // backup_type2 other than "0" leaves status panel 2 as it stands.
        if (settingTrue(conf::key::backup_type0, u"false", conf::section::backup))
            r.backupCreate();
        if (GetConfValue(conf::section::backup, conf::key::backup_type2, u"0") == u"0")
            ui.setStatusPanelText(2, {});
    }
    ui.setTimerCheckMonitoring(true);
    r.clearStatusBarOffline();

    if (settingTrue(u"HomeFormSaveRazmer", u"true") && r.resizeHome)
        r.resizeHome(int(coreNumber(conf::key::HomeFormWidth, 983)), int(coreNumber(conf::key::HomeFormHeight, 685)));

    bool webServer = false;
    if (settingTrue(conf::key::WebServer, u"false")) {
        // Kept in 64 bits until the range is checked, so a huge number is caught instead of being
        // cut down to some valid port: 70000 becomes 8888, and 0 is accepted.
        qint64 port = coreNumber(conf::key::WebServerPort, 8888);
        if (port < 0 || port > 65535) {
            AddLog(u"ОШИБКА! Значение настройки [core] WebServerPort вне пределов 0..65535 (%1), используется 8888"_s,
                   {QString::number(port)});
            port = 8888;
        }
        if (const auto start = hooks().startWebServer)
            webServer = start(GetConfValue(conf::section::core, conf::key::WebServerAddress, u"127.0.0.1"), int(port));
    }
    // Shows what happened, not what was set: the panel reads ON only when a start hook exists and
    // reported success.
    ui.setStatusPanelText(6, webServer ? u"Web сервер: ON"_s : u"Web сервер: OFF"_s);

    const QString currency =
        GetConfValue(conf::section::core, conf::key::MyBalanceView_.toString() + m_birza, u"BTC"_s);
    try {
        r.balanceAll(currency, m_birza);
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        // The message goes to the database check first because the balance calculation may have
        // failed on a damaged database. LogErrorWriting is then held true just around the log
        // line.
        CheckBDErrorRepair(message);
        LogErrorWriting = true;
        if (m_dateText)
            WriteLogHTML(u"ВНУТРЕННЯЯ ОШИБКА: Inicialization.Balance%1"_s, u"ошибка", {message});
        LogErrorWriting = false;
        return refuse(u"ВНУТРЕННЯЯ ОШИБКА! Подробности смотрите в логе"_s, DataError);
    }
    r.audioInit();
    if (settingTrue(conf::key::OverAllWindows, u"false") && r.stayOnTop)
        r.stayOnTop();
    // Set after the last point that can refuse, so the trigger is not armed for a start that ends
    // in the hard stop.
    TenMinutesTriggerArmed = true;
    if (r.initOpenOrdersSortCombo)
        r.initOpenOrdersSortCombo();

    if (ValPairTradeCount != 0) {
        // Either the autorun entry or the setting is enough to press start; with neither, the bot
        // stays loaded but not running.
        if (r.autorunEntryExists() || settingTrue(conf::key::autorun, u"false")) {
            if (const auto start = hooks().pressStart)
                start();
        } else {
            BotRunning = false;
        }
    } else {
        // With no pair to trade, autorun is also switched off in the file, so the next start does
        // not begin trading by itself either.
        SetConfValue(conf::section::core, conf::key::autorun, u"false");
        BotRunning = false;
    }

    if (r.showCurrentPrice)
        r.showCurrentPrice(settingTrue(conf::key::VisibleCurrentPriceValPair, u"true"));
    // Reads the local date and time as if they were UTC, so the result is the difference between
    // two clock readings: a start from 10:00:05 to 10:00:47 gives 42 seconds. A clock change in
    // between would be included.
    const auto wallClock = [](const QDateTime& time) {
        return QDateTime(time.date(), time.time(), QTimeZone::utc()).toMSecsSinceEpoch();
    };
    const QString took = QString::fromStdString(
        core::GetTimeDiff(wallClock(QDateTime::currentDateTime()), wallClock(BotStartTime.get()), 0, 0));
    WriteLogHTML(u"Бот загружен за %1"_s, logstyle::Plain, QStringList{took});
    if (r.closeStartupWindow)
        r.closeStartupWindow();
    return true;
}

} // namespace

void setSingleCopyLockFolder(const QString& folder)
{
    const std::lock_guard lock(g_lockMutex);
    g_lockFolder = folder;
}

QString singleCopyLockPath()
{
    QString folder;
    {
        // Held just for the copy: fb::prepareEnvironment() below then runs without the lock.
        const std::lock_guard lock(g_lockMutex);
        folder = g_lockFolder;
    }
    if (folder.isEmpty())
        folder = fb::prepareEnvironment();
    // Lets the folder be set with or without a closing slash: "/tmp/a" and "/tmp/a/" both give
    // "/tmp/a/Korvex".
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + u"Korvex"_s;
}

bool takeSingleCopyLock()
{
    // Worked out before the mutex is taken, because singleCopyLockPath() locks the same one and
    // would deadlock below.
    const QByteArray path = QFile::encodeName(singleCopyLockPath());
    const std::lock_guard lock(g_lockMutex);
    // A repeated call in the same process succeeds without opening the lock file again.
    if (g_copyLock)
        return true;
    auto copyLock = std::make_unique<platform::FileLock>(path.constData(), platform::FileLock::Target::LockFile,
                                                         platform::FileLock::SingleTry);
    // The failed lock object is destroyed on return and g_copyLock stays null, so a later call can
    // try afresh.
    if (!copyLock->locked())
        return false;
    g_copyLock = std::move(copyLock);
    return true;
}

void releaseSingleCopyLock()
{
    const std::lock_guard lock(g_lockMutex);
    g_copyLock.reset();
}

Routines realRoutines()
{
    // The window members and osVersionText stay empty here. The sequence tests window members
    // before calling them but calls nearly all the others directly, so a new engine member must be
    // filled here or its call throws.
    Routines r;
    r.adminRights = [] { return SetPrivilege(true, u"SeDebugPrivilege"_s); };
    r.checkFolder = [] { CheckBotFolderCyrillic(); };
    r.checkFreeSpace = [] { services::enoughFreeSpaceToTrade(); };
    r.processRunning = [](const QString& exeName) { return services::ownProcessRunning(exeName); };
    r.initGlobals = [] {
        InitBTCTickerURL();
        InitBirzaURL();
        InitDMTransactions();
    };
    r.internetConnected = [] { InternetConnected(); };
    r.dateText = [] { return QString::fromStdString(core::GetDate()); };
    r.codecUsable = [] {
        // Sends Cyrillic text to windows-1251 and back; it matches just when neither direction
        // loses a letter.
        const QString probe = u"Инициализация бота"_s;
        return codec::fromCp1251(codec::toCp1251(probe)) == probe;
    };
    r.separatorUsable = [] { return DecimalSeparatorNotPoint(); };
    r.loadServiceSettings = [] { LoadServiceSettings(); };
    r.checkVersion = [] { CheckBotVersionSupported(); };
    r.heartbeat = [] { SetMonitoringLastCheck(); };
    r.startMonitor = [](const QString& exeName) { return startMonitor(exeName); };
    // Text that is not a number becomes 0, which stays below any positive compression threshold.
    r.databaseSizeMb = [] { return GetSizeBD(0).toLongLong(); };
    r.compress = [](const QString& mode) { return CompressBD(mode); };
    r.rebuild = [] { RebuildBD(); };
    r.gfixPresent = [] { return firebirdToolPresent(); };
    r.sweepDue = [] { return sweepDueAtStart(); };
    r.sweep = [] { return GfixSweepBD(); };
    r.connectDatabase = [] {
        fb::Database& database = DM().DBASELOCAL_BD;
        // An open connection is kept as it is: the file name is not set again.
        if (database.connected())
            return true;
        database.setDatabaseName(BotPath.get() + u"TRADEBD.FDB"_s);
        try {
            database.connect();
            return true;
        } catch (const std::exception&) {
            // The reason is dropped here; step 11 shows its own box and log line for any failed
            // connection.
            return false;
        }
    };
    r.databaseUpkeep = [] {
        // The reconnect is handed over as a callback for the column check to use. The status flag
        // is lowered while the database is detached, and if connect() throws it stays down.
        CheckOrderColumns([] {
            fb::Database& database = DM().DBASELOCAL_BD;
            database.disconnect();
            HomeForm.DBASEStatus = false;
            database.connect();
            HomeForm.DBASEStatus = true;
        });
        backup::endLeftBackupState();
    };
    r.syncSchema = [] {
        SyncAllBirza();
        SyncAllTable();
        UpdateValutnayaParaFieldsLength();
    };
    r.activeBirza = [] { return GetActiveBirza(); };
    r.settingsView = [](const QString& birza) { ActiveBirzaSettingsView(birza); };
    r.apiKey = [](const QString& birza) { return GetAPIKey(birza); };
    r.apiSecret = [](const QString& birza) { return GetAPISecret(birza); };
    r.provider = [](const QString& birza) {
        // One ask is one request: the step asks once more itself, and a request that ran out of its time-out
        // unanswered says the exchange is silent, which a second ask would only repeat.
        const http::NoAnswerNotResent oneRequest;
        const bool reached = GetProvaiderBot(birza);
        // Both conditions are needed: a failure that is not a time-out leaves no note, and the
        // provider step then asks a second time.
        if (!reached && !http::lastRequestRepliedHere() && http::lastRequestTimedOutHere())
            noteExchangeOutOfReach(RequestErrorText.get());
        return reached;
    };
    r.checkIcons = [] { return GetCheckIconBalance(); };
    r.updatePairs = [](const QString& birza) { UpdateSLValutnayaParaTrade(birza); };
    r.activate = [](const QString& birza) { InitializationActiveBirza(birza); };
    r.readBalances = [](const QString& birza) { openorders::readBalancesOnce(birza); };
    r.openOrders = [](const QString& birza, const QString& pair) { return openorders::openOrdersAnswer(birza, pair); };
    r.parseOpenOrders = [](const QString& answer, const QString& birza) {
        ParsingUserOpenOrders(answer, birza, false);
    };
    r.backupCreate = [] {
        AddLog(u"Создание резервной копии"_s);
        try {
            BotBackupCreate();
        } catch (const std::exception&) {
            // A failed backup is logged and the start goes on.
            AddLog(u"ОШИБКА! Не удалось создать резервную копию"_s);
        }
    };
    r.clearStatusBarOffline = [] { ClearStatusBarOffline(); };
    r.balanceAll = [](const QString& currency, const QString& birza) { GetMyBalanceAll(currency, birza); };
    r.audioInit = [] { AudioNotificationInit(); };
    r.autorunEntryExists = [] { return AutorunBot(u"exist"_s); };
    return r;
}

Outcome runSequence(const Routines& routines)
{
    // Catches just the failure to write settings, which any step that stores one may raise; other
    // exceptions pass on to the caller.
    try {
        return Sequence(routines).run();
    } catch (const SettingsWriteError& error) {
        // Nothing the start-up sets would stay: it ends here, saying why.
        services::settingsWriteFailed(error);
        uiBridge().messageBox(u"Не удается записать настройки в папку "_s + services::programFolder() +
                                  u"\r\rПричина: "_s + services::writeFailureReason(error.error()) +
                                  u"\r\rДальнейшая инициализация невозможна"_s,
                              u"Ошибка записи"_s, UiBridge::Icon::Error);
        // The Sequence object and its error list were destroyed while the exception unwound, so
        // the list is returned empty.
        return {false, {}};
    }
}

void finishStartup(const Outcome& outcome)
{
    if (!outcome.ready)
        TerminateBot(1);
}

} // namespace startup
