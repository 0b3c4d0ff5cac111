// The advisory file lock gives up after its wait instead of blocking a writer behind a hung holder; the caller,
// told so, writes nothing.

#include <gtest/gtest.h>

#include <cerrno>

#include "TempDir.h"
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Walks one lock file through held, freed and unreachable, so that a time-out, a success and a
// failure to open can be told apart by locked(), timedOut() and error().
TEST(FileLock, GivesUpAfterItsWaitAndIsTakenOnceFree)
{
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "conf.conf.lock").string();

    // Another holder: a descriptor of its own, as another process would have.
    const int holder = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    // flock belongs to the open file description, not to the process, so this descriptor conflicts
    // with the one FileLock opens even inside one test process.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    {
        testing::internal::CaptureStderr();
        const platform::FileLock lock(path.c_str(), platform::FileLock::Target::LockFile, 50);
        EXPECT_FALSE(lock.locked());
        EXPECT_TRUE(lock.timedOut());
        EXPECT_EQ(lock.error(), ETIMEDOUT);
        // Read while the lock object still lives, so the message must be out by then and not wait
        // for the destructor.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "korvex: " + path + " stayed locked by another process for 50 ms; gave up\n");
    }
    ::close(holder);

    // Closing the holder's only descriptor dropped its flock, so the same 50 ms wait now succeeds.
    const platform::FileLock lock(path.c_str(), platform::FileLock::Target::LockFile, 50);
    EXPECT_TRUE(lock.locked());
    EXPECT_FALSE(lock.timedOut());

    const platform::FileLock missing((dir.path() / "no" / "such").c_str(), platform::FileLock::Target::Folder, 50);
    EXPECT_FALSE(missing.locked());
    EXPECT_FALSE(missing.timedOut()) << "a path that cannot be opened is no time-out";
    EXPECT_EQ(missing.error(), ENOENT);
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
        // The file is held just as in the test above, yet the result must be neither a time-out
        // nor a message: the caller asked for no waiting.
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

TEST(FileLock, ItsLockFileIsTheUsersAlone)
{
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "conf.conf.lock").string();
    const platform::FileLock lock(path.c_str(), platform::FileLock::Target::LockFile);
    ASSERT_TRUE(lock.locked());
    struct stat info = {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask 07777 strips the file type but keeps the setuid, setgid and sticky bits, so none of
    // these may be set either.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

} // namespace
