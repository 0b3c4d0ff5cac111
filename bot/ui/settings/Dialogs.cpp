#include "ui/settings/Dialogs.h"

#include <QColor>
#include <QColorDialog>
#include <QFileDialog>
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
    std::optional<QColor> chooseColour(QWidget* parent, const QColor& initial) override
    {
        const QColor colour = QColorDialog::getColor(initial, parent);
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

Dialogs& dialogs()
{
    return *g_dialogs;
}

void setDialogs(Dialogs* dialogs)
{
    g_dialogs = dialogs ? dialogs : &g_qtDialogs;
}

} // namespace settingskit
