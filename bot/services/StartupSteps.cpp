#include "services/StartupSteps.h"

#include <QTimeZone>

#include "services/Guarded.h"
#include "services/Log.h"
#include "services/SettingsFile.h"
#include "services/SettingsKeys.h"

namespace startup {

namespace {
Guarded<Hooks> g_hooks;
constexpr qint64 MsPerDay = 24LL * 60 * 60 * 1000;
} // namespace

QString connectedBirzaText(const QStringList& names)
{
    QStringList present;
    for (const QString& name : names)
        if (!name.isEmpty())
            present << name;
    return present.join(QStringLiteral(", "));
}

bool newYearNear(const QDateTime& now)
{
    const QDateTime midnight(QDate(now.date().year() + 1, 1, 1), QTime(0, 0), now.timeZone());
    return now.msecsTo(midnight) / MsPerDay <= 12;
}

bool dateTextAllowed(const QString& text)
{
    static const char16_t* const forbidden[] = {u"Пн", u"Вт", u"Ср", u"Чт", u"Пт", u"Сб", u"Вс", u"AM", u"PM", u"/"};
    for (const char16_t* part : forbidden)
        if (text.contains(QString::fromUtf16(part)))
            return false;
    return true;
}

qint64 coreNumber(QStringView key, qint64 defaultValue)
{
    const QString text = GetConfValue(conf::section::core, key, QString::number(defaultValue));
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (ok)
        return value;
    AddLog(QStringLiteral("ОШИБКА! Значение настройки [core] %1 не является целым числом (%2), используется %3"),
           {key.toString(), text, QString::number(defaultValue)});
    return defaultValue;
}

void setHooks(Hooks hooks)
{
    g_hooks.set(std::move(hooks));
}

Hooks hooks()
{
    return g_hooks.get();
}

} // namespace startup
