#include "services/UrlOpener.h"

#include <QUrl>

#include "services/Guarded.h"
#include "services/Hooks.h"
#include "services/log/Log.h"

namespace {

Guarded<UrlOpener> g_opener;

} // namespace

void setUrlOpener(UrlOpener opener)
{
    g_opener.set(std::move(opener));
}

bool openWebAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        // A file, a program or a script handed to the desktop would run or show outside the browser.
        AddLog(QStringLiteral("ОШИБКА! Адрес не открыт: это не веб-адрес (http или https): %1"), {address});
        return false;
    }
    const UrlOpener opener = g_opener.get();
    if (opener && opener(url))
        return true;
    AddLog(QStringLiteral("ОШИБКА! Не удалось открыть адрес %1"), {address});
    return false;
}

bool openLocalFile(const QString& path)
{
    const UrlOpener opener = g_opener.get();
    if (opener && opener(QUrl::fromLocalFile(path)))
        return true;
    AddLog(QStringLiteral("ОШИБКА! Не удалось открыть файл %1"), {path});
    return false;
}

namespace {

// Enrolled so that the program's start-up names every hook it left out.
[[maybe_unused]] const bool enrolledHooks =
    hookroll::enrol("OpenUrl", [] { return static_cast<bool>(g_opener.get()); });

} // namespace
