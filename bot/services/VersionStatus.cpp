#include "services/VersionStatus.h"

#include <QSysInfo>

#include "core/Core.h"
#include "services/Globals.h"
#include "services/HardStop.h"
#include "services/Log.h"
#include "services/MainStatus.h"
#include "services/UiBridge.h"

void FatalStartErrorBox(const QString& text)
{
    uiBridge().messageBox(text, QStringLiteral("Ошибка"), UiBridge::Icon::Error);
    TerminateBot(1);
}

bool botBuildSupported(const QString& build, const QString& threshold)
{
    const qlonglong own = build.trimmed().toLongLong();
    if (own == 0)
        return true;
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

void CheckBotFolderCyrillic()
{
    const QString folder = BotPath.get();
    const QString found = nonAsciiCharacters(folder);
    if (found.isEmpty())
        return;
    AddLog(QStringLiteral("ОШИБКА! Папка с ботом %1 содержит кириллицу"), {folder});
    FatalStartErrorBox(QStringLiteral("ОШИБКА! Папка с ботом ") + folder + QStringLiteral(" содержит кириллицу") +
                       QStringLiteral("\r") + found);
}

QString osVersionText(const QString& productName)
{
    if (productName.isEmpty())
        return QStringLiteral("null");
    QString text = productName;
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
    MainStatus.write([](MainStatusTexts& status) {
        status.RECurrentOrdersCount = QStringLiteral("Кол-во ордеров buy (0) | sell (0)");
        status.panels[0] = QStringLiteral("OFFLINE");
        status.panels[1].clear();
        status.panels[2].clear();
        status.panels[3].clear();
        status.panels[5] = QStringLiteral("Mb");
        status.lblSpeedValPair = QStringLiteral("Время обработки: ");
        status.lblSpeedValPairHint.clear();
        status.lblSpeedDynamicPrice = QStringLiteral("Время обработки динамики цен");
        status.RECurrentPriceSellValPair = QStringLiteral("Валютная пара  покупка | продажа");
        status.lblInCountOrdersLimit = QStringLiteral("В ордерах | Лимит");
    });
    HomeForm.CheckBalance = false;
    HomeForm.OnlineStatus = false;
}

void UpdateNewVersionLabel()
{
    const QString remote = RemoteVersion.get();
    const bool show = !remote.isEmpty() && remote != QString::fromStdString(core::GetCurrentBotVersion());
    MainStatus.write([&](MainStatusTexts& status) {
        status.lblNewVersionVisible = show;
        if (show)
            status.lblNewVersion = QStringLiteral("доступна новая версия ") + remote;
    });
}
