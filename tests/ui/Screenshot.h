#pragma once
// Offscreen screenshots of windows for the eye, kept under the test's working folder ("screenshots/").

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QWidget>

namespace uitest {

// Saves what the widget shows as <name>.png and tells whether it holds more than a plain fill.
inline bool screenshot(QWidget& widget, const QString& name)
{
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    const QString folder = QDir::currentPath() + QStringLiteral("/screenshots/");
    QDir().mkpath(folder);
    if (!image.save(folder + name + QStringLiteral(".png"), "PNG"))
        return false;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return colours.size() > 3;
}

} // namespace uitest
