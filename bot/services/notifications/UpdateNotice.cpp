/*
 * Turns a stored one-shot update notice into a messenger message and a log line, then clears it
 * from the settings.
 */
#include "services/notifications/UpdateNotice.h"

#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"
#include "services/log/Log.h"
#include "services/notifications/Notifications.h"

void ViewAutoUpdateNotification()
{
    const QString notice = GetConfValue(conf::section::core, conf::key::AutoUpdateNotification, u"");
    // A missing AutoUpdate counts as on; a value other than exactly "true" suppresses the notice.
    if (GetConfValue(conf::section::core, conf::key::AutoUpdate, u"true") == u"true" && !notice.isEmpty()) {
        const QString page = GetConfValue(conf::section::core, conf::key::VersionHistoryPage, u"");
        SendNotification(QStringLiteral("Версия бота была обновлена ") + notice +
                         QStringLiteral("\nПодробнее о новой версии ") + page);
        // The versions come from the remote database and the page from the settings: both are outside fragments.
        AddLog(QStringLiteral("Версия бота была обновлена %1. Подробнее о новой версии <a href=\"%2\">%2</a>"),
               {notice, page});
    }
    // Stands outside the condition, so a notice suppressed while updates are off does not surface
    // once they are turned on.
    SetConfValue(conf::section::core, conf::key::AutoUpdateNotification, u"");
}
