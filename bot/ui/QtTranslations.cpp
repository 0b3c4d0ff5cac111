/*
 * Loads Qt's Russian base texts into a translator that the application owns, whose fixed object
 * name marks that the attempt was made.
 */
#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ui {

bool installQtTranslations()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    static const char* const Name = "KorvexQtTranslations";
    // A failed attempt left its translator here too, but empty, so the answer is false again
    // without a second warning.
    if (auto* installed = application->findChild<QTranslator*>(QString::fromLatin1(Name), Qt::FindDirectChildrenOnly))
        return !installed->isEmpty();
    auto* translator = new QTranslator(application);
    translator->setObjectName(QString::fromLatin1(Name));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The locale lookup also tries shorter names, so a qtbase_ru file serves for ru_RU.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
        qWarning("Qt's Russian translations are missing in %s (package qt6-translations-l10n): standard buttons "
                 "stay in English",
                 qPrintable(folder));
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace ui
