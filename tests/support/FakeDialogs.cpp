#include "FakeDialogs.h"

FakeDialogs::FakeDialogs()
{
    settingskit::setDialogs(this);
}

FakeDialogs::~FakeDialogs()
{
    settingskit::setDialogs(nullptr);
}

QString FakeDialogs::nextFileName()
{
    if (m_fileNames.empty())
        return {};
    QString path = m_fileNames.front();
    m_fileNames.pop_front();
    return path;
}

QString FakeDialogs::openFileName(QWidget*, const QString& caption, const QString& folder, const QString& filter)
{
    m_calls << QStringLiteral("openFileName|") + caption + u'|' + folder + u'|' + filter;
    return nextFileName();
}

QString FakeDialogs::saveFileName(QWidget*, const QString& caption, const QString& folder, const QString& filter)
{
    m_calls << QStringLiteral("saveFileName|") + caption + u'|' + folder + u'|' + filter;
    return nextFileName();
}

std::optional<QColor> FakeDialogs::chooseColour(QWidget*, const QColor& initial)
{
    m_calls << QStringLiteral("chooseColour|") + initial.name();
    if (m_colours.empty())
        return std::nullopt;
    const std::optional<QColor> colour = m_colours.front();
    m_colours.pop_front();
    return colour;
}

QStringList FakeDialogs::fontFamilies()
{
    m_calls << QStringLiteral("fontFamilies");
    return m_families;
}

void FakeDialogs::queueFileName(const QString& path)
{
    m_fileNames.push_back(path);
}

void FakeDialogs::queueColour(std::optional<QColor> colour)
{
    m_colours.push_back(colour);
}

void FakeDialogs::setFontFamilies(const QStringList& families)
{
    m_families = families;
}
