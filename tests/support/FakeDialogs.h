#pragma once
// Dialogs for tests: the file, colour and font dialogs answer from a script and every call is recorded.
// Installs itself for its lifetime. GUI thread only.

#include <QColor>
#include <QStringList>
#include <deque>
#include <optional>

#include "ui/settings/Dialogs.h"

class FakeDialogs final : public settingskit::Dialogs
{
public:
    FakeDialogs();
    ~FakeDialogs() override;

    QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    std::optional<QColor> chooseColour(QWidget* parent, const QColor& initial) override;
    QStringList fontFamilies() override;

    // Answers for the next file dialogs, open or save (then "": cancelled), the next colour dialogs (then
    // cancelled), and the font families (none until set).
    void queueFileName(const QString& path);
    void queueColour(std::optional<QColor> colour);
    void setFontFamilies(const QStringList& families);

    // Every call so far: "openFileName|<caption>|<folder>|<filter>", "saveFileName|<caption>|<folder>|<filter>",
    // "chooseColour|<initial as #rrggbb>", "fontFamilies".
    QStringList calls() const { return m_calls; }

private:
    QString nextFileName();

    QStringList m_calls;
    std::deque<QString> m_fileNames;
    std::deque<std::optional<QColor>> m_colours;
    QStringList m_families;
};
