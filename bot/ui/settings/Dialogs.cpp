/*
 * Gives the settings windows one replaceable source of standard dialogs. Callers ask dialogs() for
 * it and get whatever g_dialogs points at, which starts as the static Qt implementation and
 * changes through setDialogs(). The base class supplies one save variant built on saveFileName, so
 * an implementation that does not override it still adds the suffix.
 */
#include "ui/settings/Dialogs.h"

#include <QColor>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>

namespace settingskit {

namespace {

class QtDialogs final : public Dialogs
{
public:
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override
    {
        return QFileDialog::getOpenFileName(parent, caption, folder, filter);
    }
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override
    {
        return QFileDialog::getSaveFileName(parent, caption, folder, filter);
    }
    QString saveFileNameWithSuffix(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& fileName, const QString& filter, const QString& suffix) override
    {
        QFileDialog dialog(parent, caption, folder, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        // Qt appends this to a typed name that has no suffix: "report" with "txt" is returned as
        // "report.txt".
        dialog.setDefaultSuffix(suffix);
        dialog.selectFile(fileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }
    std::optional<QColor> chooseColour(QWidget* parent, const QColor& initial) override
    {
        const QColor colour = QColorDialog::getColor(initial, parent);
        // A cancelled colour dialog returns an invalid QColor.
        if (!colour.isValid())
            return std::nullopt;
        return colour;
    }
    QStringList fontFamilies() override { return QFontDatabase::families(); }
};

QtDialogs g_qtDialogs;
Dialogs* g_dialogs = &g_qtDialogs; // GUI thread only

} // namespace

Dialogs::~Dialogs() = default;

QString Dialogs::saveFileNameWithSuffix(QWidget* parent, const QString& caption, const QString& folder,
                                        const QString& fileName, const QString& filter, const QString& suffix)
{
    // The two are joined as they are, so `folder` has to end with its own separator.
    QString path = saveFileName(parent, caption, folder + fileName, filter);
    // Whatever follows the last dot counts as a suffix, so "log.2" stays unchanged while "log"
    // gets one.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += u'.' + suffix;
    return path;
}

Dialogs& dialogs()
{
    return *g_dialogs;
}

void setDialogs(Dialogs* dialogs)
{
    // The pointer is kept, not owned: replacing it deletes nothing.
    g_dialogs = dialogs ? dialogs : &g_qtDialogs;
}

} // namespace settingskit
