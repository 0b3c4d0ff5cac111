// The advisory file lock gives up after its wait instead of blocking a writer behind a hung holder.

#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

TEST(FileLock, GivesUpAfterItsWaitAndIsTakenOnceFree)
{
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "conf.conf.lock").string();

    // Another holder: a descriptor of its own, as another process would have.
    const int holder = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    {
        const platform::FileLock lock(path.c_str(), platform::FileLock::Target::LockFile, 50);
        EXPECT_FALSE(lock.locked());
        EXPECT_TRUE(lock.timedOut());
    }
    ::close(holder);

    const platform::FileLock lock(path.c_str(), platform::FileLock::Target::LockFile, 50);
    EXPECT_TRUE(lock.locked());
    EXPECT_FALSE(lock.timedOut());

    const platform::FileLock missing((dir.path() / "no" / "such").c_str(), platform::FileLock::Target::Folder, 50);
    EXPECT_FALSE(missing.locked());
    EXPECT_FALSE(missing.timedOut()) << "a path that cannot be opened is no time-out";
}

TEST(FileLock, ASingleTryNeitherWaitsNorSaysAnything)
{
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "Korvex").string();
    const int holder = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    {
        testing::internal::CaptureStderr();
        const platform::FileLock lock(path.c_str(), platform::FileLock::Target::LockFile,
                                      platform::FileLock::SingleTry);
        EXPECT_FALSE(lock.locked());
        EXPECT_FALSE(lock.timedOut());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // The failed try left nothing behind that would keep the holder's successor out.
    ::close(holder);
    const platform::FileLock lock(path.c_str(), platform::FileLock::Target::LockFile, platform::FileLock::SingleTry);
    EXPECT_TRUE(lock.locked());
}

} // namespace
