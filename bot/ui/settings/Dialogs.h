#pragma once
// The standard dialogs the configuration windows open that the UiBridge does not carry: file open and save, the
// colour dialog, and the installed font names. The Qt ones answer until another is installed (tests install a fake).
// GUI thread only.

#include <QtCore/qstring.h>
#include <QtCore/qstringlist.h>

#include <optional>

class QColor;
class QWidget;

namespace settingskit {

class Dialogs
{
public:
    virtual ~Dialogs();

    // The chosen file's full path; empty when the user cancelled. `filter` as Qt takes it ("Звук (*.wav *.mp3)").
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    // A save dialog offering `fileName` in `folder` that adds `suffix` to a name chosen without one and leaves the
    // question about an existing file to the caller; empty when cancelled. The base asks saveFileName with the name
    // in the folder.
    virtual QString saveFileNameWithSuffix(QWidget* parent, const QString& caption, const QString& folder,
                                           const QString& fileName, const QString& filter, const QString& suffix);
    // The chosen colour; nothing when the user cancelled.
    virtual std::optional<QColor> chooseColour(QWidget* parent, const QColor& initial) = 0;
    // The font families installed on the system, for the font choices of the log kinds.
    virtual QStringList fontFamilies() = 0;
};

Dialogs& dialogs();
// Installs dialogs that outlive every caller; nullptr restores the Qt ones.
void setDialogs(Dialogs* dialogs);

} // namespace settingskit
