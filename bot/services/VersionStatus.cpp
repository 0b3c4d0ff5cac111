/*
 * Decides whether the program may go on with its build and folder, puts the status texts into
 * their stopped look, and offers the user a newer version named by the remote settings. A failed
 * start check is logged, shown in a box and then ends the program. The label and the automatic
 * update share isNewerVersion, so they agree on what counts as newer. The remote values are read
 * afresh on each call, and an empty one means no threshold or no offer. A click hands back its
 * outcome as a value, and the thin wrapper at the end turns that into the program's end.
 */
#include "services/VersionStatus.h"

#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>

#include "core/Core.h"
#include "core/FileNames.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/UrlOpener.h"
#include "services/log/Log.h"
#include "services/views/MainStatus.h"
#include "services/views/UiBridge.h"

#include <algorithm>
#include <mutex>

void FatalStartErrorBox(const QString& text)
{
    // The box is modal and comes first, so that the user can read the reason before the process
    // ends.
    uiBridge().messageBox(text, QStringLiteral("Ошибка"), UiBridge::Icon::Error);
    TerminateBot(1);
}

// The threshold itself is unsupported: with "120", build 120 is refused and build 121 passes.
bool botBuildSupported(const QString& build, const QString& threshold)
{
    // toLongLong gives 0 for an empty or non-numeric text, so a build without a usable number
    // passes just as 0 does.
    const qlonglong own = build.trimmed().toLongLong();
    if (own == 0)
        return true;
    // The flag is needed because a failed conversion also gives 0, which would look like a real
    // threshold of 0.
    bool isNumber = false;
    const qlonglong highestUnsupported = threshold.trimmed().toLongLong(&isNumber);
    return !isNumber || highestUnsupported < own;
}

void CheckBotVersionSupported()
{
    AddLog(QStringLiteral("Проверка актуальности версии бота"));
    const QString build = QString::fromStdString(core::GetCurrentBotBild());
    if (botBuildSupported(build, RemoteLastVersionUpdate.get()))
        return;
    const QString own = QString::fromStdString(core::GetCurrentBotVersion());
    const QString newest = RemoteVersion.get();
    // Logged before the box, since FatalStartErrorBox does not return.
    AddLog(QStringLiteral("ОШИБКА! Версия %1 больше не поддерживается. Необходимо обновление до версии %2"),
           {own, newest});
    FatalStartErrorBox(QStringLiteral("Версия ") + own + QStringLiteral(" больше не поддерживается") +
                       QStringLiteral("\r") + QStringLiteral("Необходимо обновить бот до версии ") + newest);
}

QString nonAsciiCharacters(const QString& path)
{
    QString found;
    for (const QChar c : path)
        if (c.unicode() > 128)
            found += c;
    return found;
}

// The check covers the full folder path, so one such character in a parent folder is enough to end
// the start.
void CheckBotFolderCyrillic()
{
    const QString folder = BotPath.get();
    const QString found = nonAsciiCharacters(folder);
    if (found.isEmpty())
        return;
    AddLog(QStringLiteral("ОШИБКА! Папка с ботом %1 содержит кириллицу"), {folder});
    // The offending characters follow on their own line, so that the user sees what to rename.
    FatalStartErrorBox(QStringLiteral("ОШИБКА! Папка с ботом ") + folder + QStringLiteral(" содержит кириллицу") +
                       QStringLiteral("\r") + found);
}

QString osVersionText(const QString& productName)
{
    if (productName.isEmpty())
        return QStringLiteral("null");
    QString text = productName;
    // For "Name 1 (x)" the bracket is at 7 and the space at 6; the comma goes in at 6, giving
    // "Name 1, (x)", and dropping the brackets leaves "Name 1, x". Without a space before the
    // bracket no comma is added.
    const qsizetype bracket = text.indexOf(u'(');
    if (bracket > 0 && text.at(bracket - 1) == u' ')
        text.insert(bracket - 1, u',');
    text.remove(u'(');
    text.remove(u')');
    return text;
}

QString GetOSVersionText()
{
    return osVersionText(QSysInfo::prettyProductName());
}

void ClearStatusBarOffline(const QString&)
{
    // All texts change in a single write, so a reader never gets half of the stopped look.
    // panels[4] is left as it is.
    MainStatus.write([](MainStatusTexts& status) {
        status.RECurrentOrdersCount = QStringLiteral("Кол-во ордеров buy (0) | sell (0)");
        status.RECurrentOrdersCountParts.clear();
        status.panels[0] = QStringLiteral("OFFLINE");
        status.panels[1].clear();
        status.panels[2].clear();
        status.panels[3].clear();
        status.panels[5] = QStringLiteral("Mb");
        status.lblSpeedValPair = QStringLiteral("Время обработки: ");
        status.lblSpeedValPairHint.clear();
        status.lblSpeedDynamicPrice = QStringLiteral("Время обработки динамики цен");
        status.RECurrentPriceSellValPair = QStringLiteral("Валютная пара  покупка | продажа");
        status.RECurrentPriceSellValPairParts.clear();
        status.lblInCountOrdersLimit = QStringLiteral("В ордерах | Лимит");
    });
    // The two flags live outside MainStatus and are cleared after its write.
    HomeForm.CheckBalance = false;
    HomeForm.OnlineStatus = false;
}

namespace {

// The leading digits of a version part, without leading zeros ("" for none).
QStringView numberOf(QStringView part)
{
    // isDigit also accepts the digits of other scripts; the bound of 128 keeps to 0-9, on which
    // the later comparison by length and text relies.
    qsizetype digits = 0;
    while (digits < part.size() && part[digits].isDigit() && part[digits].unicode() < 128)
        ++digits;
    // "007b" becomes "7", while "0" becomes empty and so equals a missing part.
    QStringView number = part.first(digits);
    while (!number.isEmpty() && number.front() == u'0')
        number = number.sliced(1);
    return number;
}

} // namespace

// The first differing part decides. The numbers stay text, so a part of any length compares
// without overflow.
bool isNewerVersion(const QString& candidate, const QString& current)
{
    const QStringList mine = candidate.split(u'.');
    const QStringList theirs = current.split(u'.');
    for (qsizetype i = 0; i < std::max(mine.size(), theirs.size()); ++i) {
        // The views point into the two lists, which must therefore outlive the loop body.
        const QStringView a = i < mine.size() ? numberOf(mine[i]) : QStringView();
        const QStringView b = i < theirs.size() ? numberOf(theirs[i]) : QStringView();
        // Without leading zeros the longer number is the greater: "1.10" is newer than "1.9"
        // because "10" has two digits and "9" one. Only equal lengths can be compared as text.
        if (a.size() != b.size())
            return a.size() > b.size();
        if (const int order = a.compare(b); order != 0)
            return order > 0;
    }
    return false;
}

void UpdateNewVersionLabel()
{
    const QString remote = RemoteVersion.get();
    const bool show = !remote.isEmpty() && isNewerVersion(remote, QString::fromStdString(core::GetCurrentBotVersion()));
    MainStatus.write([&](MainStatusTexts& status) {
        // When there is nothing to show, only the visibility changes and the old caption stays.
        status.lblNewVersionVisible = show;
        if (show)
            status.lblNewVersion = QStringLiteral("доступна новая версия ") + remote;
    });
}

bool isSafeVersionText(const QString& version)
{
    if (version.isEmpty())
        return false;
    for (const QChar c : version) {
        const char16_t u = c.unicode();
        // The ranges are spelled out because QChar's letter and digit tests would let in other
        // alphabets.
        const bool allowed = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                             u == u'.';
        if (!allowed)
            return false;
    }
    return true;
}

// The number and link are published even when the offer is refused, so readers must go by
// NewVersionAvailable. That flag is set last, after both values are in place.
void UpdateNewVersionValues()
{
    const QString version = RemoteVersion.get();
    const QString url = RemoteUpdateLink.get();
    NewVersionNumber.set(version);
    NewVersionURL.set(url);
    const QString current = QString::fromStdString(core::GetCurrentBotVersion());
    // An offer equal to the installed version ends here without a log line, as it is the normal
    // state.
    bool available = !version.isEmpty() && !url.isEmpty() && version != current;
    if (available && !isSafeVersionText(version)) {
        // The version names a folder and stands in the update script: only a plain text may go there.
        AddLog(QStringLiteral("ОШИБКА Автообновления! Недопустимый номер новой версии %1, автообновление отключено"),
               {version});
        available = false;
    }
    // The settings are read again and again: a refused version is logged once while it stays on offer.
    static std::mutex refusedMutex;
    // Holds the version last logged as not newer. It outlives the call, so the mutex guards it
    // against calls from several threads.
    static QString refused;
    std::lock_guard lock(refusedMutex);
    if (available && !isNewerVersion(version, current)) {
        if (refused != version)
            AddLog(QStringLiteral("Автообновление: версия %1 не новее установленной %2, обновление не "
                                  "устанавливается"),
                   {version, current});
        refused = version;
        available = false;
    } else {
        // Reached when there is no usable offer or a truly newer one. Forgetting the refused
        // version here means that it is logged again if it comes back later.
        refused.clear();
    }
    NewVersionAvailable = available;
}

NewVersionClick newVersionClick()
{
    UiBridge& bridge = uiBridge();
    if (GetConfValue(conf::section::core, conf::key::AutoUpdate, u"true") == u"true") {
        // A position above 0 is taken as an update already running; otherwise the user is told to
        // press play to begin it.
        if (MainStatus.get().ProgressBarNewVersionPosition > 0)
            bridge.messageBox(QStringLiteral("Обновление уже запущено..."), QStringLiteral("Информация"),
                              UiBridge::Icon::Information);
        else
            bridge.messageBox(QStringLiteral("В настройке бота установлено автообновление, запустите бот (нажмите на "
                                             "play) чтобы начался процесс автообновления"),
                              QStringLiteral("Информация"), UiBridge::Icon::None);
        return NewVersionClick::Nothing;
    }

    // The record is copied once, so the notes shown and the cloud links used further down belong
    // together.
    const RemoteNewVersionRecord record = RemoteNewVersion.get();
    const QString question = QStringLiteral("Версия ") + RemoteVersion.get() + QStringLiteral(" (") + record.note +
                             QStringLiteral(")") + QStringLiteral("\r\r\n") + QStringLiteral("Новое:") +
                             QStringLiteral("\r\n") + record.news + QStringLiteral("\r\r\n") +
                             QStringLiteral("Исправления:") + QStringLiteral("\r\n") + record.fixes +
                             QStringLiteral("\r\r\n") +
                             QStringLiteral("Хотите обновить бот? (бот автоматически закроется)");
    if (!bridge.askYesNo(question, QStringLiteral("Доступна новая версия"), UiBridge::Icon::Information))
        return NewVersionClick::Nothing;

    const QString folder = BotPath.get();
    // The file name is joined without a separator, so BotPath has to end with one.
    const QString updater = folder + QString::fromStdString(core::nativeFileName("Pressick.exe"));
    // An existing updater rules out the download dialog, even when it fails to start.
    // startDetached lets it live on after this program ends.
    if (QFileInfo::exists(updater)) {
        if (QProcess::startDetached(updater, {}, folder))
            return NewVersionClick::UpdaterStarted;
        // Ending now would leave the user with neither the program nor its update.
        AddLog(QStringLiteral("ОШИБКА! Не удалось запустить программу обновления %1"), {updater});
        return NewVersionClick::Nothing;
    }

    const UiBridge::CheckedAnswer choice = bridge.checkBoxButtonBox(
        QStringLiteral("Откуда скачивать?"), QStringLiteral("Выбор сервера"), UiBridge::Icon::Information,
        {QStringLiteral("Сайт Korvex"), QStringLiteral("Облачный диск 1"), QStringLiteral("Облачный диск 2")},
        QStringLiteral("Автоматическое обновление при выходе новой версии"));
    QString address;
    // Yes, No and Abort stand for the three buttons in the order of their captions; any other
    // answer leaves everything as it was.
    switch (choice.answer) {
    case UiBridge::Answer::Yes:
        address = RemoteUpdateLink.get();
        break;
    case UiBridge::Answer::No:
        address = record.cloudLink1;
        break;
    case UiBridge::Answer::Abort:
        address = record.cloudLink2;
        break;
    default:
        return NewVersionClick::Nothing;
    }
    // An empty or non-web address fails here too, and the program then goes on with its settings
    // untouched.
    if (!openWebAddress(address))
        return NewVersionClick::Nothing;
    // Saved only once the address has opened, so a failed attempt does not switch the automatic
    // update on.
    if (choice.checked) {
        SetConfValue(conf::section::core, conf::key::AutoUpdate, u"true");
        SetConfValue(conf::section::core, conf::key::AutoUpdateSaveOldVersion, u"true");
    }
    return NewVersionClick::SourceOpened;
}

// Kept apart from newVersionClick so that the decision can run without ending the process.
void lblNewVersionClick()
{
    if (newVersionClick() != NewVersionClick::Nothing)
        TerminateBot(0);
}
