// Local files go to the desktop's default program through the same settable opener as web addresses.

#include <gtest/gtest.h>

#include <QtCore/qurl.h>

#include "LogAssert.h"
#include "ProgramFolderFixture.h"
#include "services/UrlOpener.h"

namespace {

class LocalFileOpener : public ProgramFolderTest
{
protected:
    ~LocalFileOpener() override { setUrlOpener({}); }
};

TEST_F(LocalFileOpener, HandsTheFileUrlToTheOpenerAndLogsAFailure)
{
    const QString path = QStringLiteral("/tmp/Korvex-history a#b.xlsx");
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens);
        QList<QUrl> opened;
        setUrlOpener([&](const QUrl& url) {
            opened << url;
            return opens;
        });
        const qsizetype logged = testsupport::dayLogTexts().size();
        EXPECT_EQ(openLocalFile(path), opens);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened[0].isLocalFile());
        EXPECT_EQ(opened[0].toLocalFile(), path);
        EXPECT_EQ(testsupport::dayLogTexts().size(), logged + (opens ? 0 : 1));
    }
    // Before the windows install an opener nothing opens, and the log says so.
    setUrlOpener({});
    EXPECT_FALSE(openLocalFile(path));
}

} // namespace
