// The window-fit test runs offscreen on a screen of a set size (the offscreen platform's own is 800 x 600).
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

#include "TestFonts.h"
#include "WindowFit.h"
#include "database/fb/Environment.h"

int main(int argc, char* argv[])
{
    QTemporaryDir configFolder;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        const QString path = configFolder.filePath(QStringLiteral("screen.json"));
        QFile config(path);
        if (!config.open(QIODevice::WriteOnly))
            return 2;
        config.write(QStringLiteral(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true,
            "screens": [{"name": "fit", "x": 0, "y": 0, "width": %1, "height": %2, "logicalDpi": 96,
            "logicalBaseDpi": 96, "dpr": 1}]})")
                         .arg(uitest::FitScreenWidth)
                         .arg(uitest::FitScreenHeight)
                         .toUtf8());
        config.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    }
    uitest::pinTestFonts();
    fb::prepareEnvironment();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    fb::shutdownEngine();
    return result;
}
