#pragma once
// A small tmpfs mounted on a folder of a test, to see what the program does on a full disk. Mounting
// needs the right to mount (root on the test machine); without it mounted() is false and the test skips.
// One thread: the test's.

#include <cstddef>
#include <filesystem>

namespace testsupport {

class SmallFileSystem
{
public:
    // Creates `folder` when missing and mounts a tmpfs of `bytes` on it.
    SmallFileSystem(std::filesystem::path folder, std::size_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    // Takes every free byte with a filler file; makeRoom() removes it again.
    void fill();
    void makeRoom();

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
};

// `folder` made read-only by a bind mount over itself, as a read-only disk shows it (rights alone do not stop root, who
// runs the tests here). Without the right to mount, mounted() is false and the test skips.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(std::filesystem::path folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool mounted() const { return m_mounted; }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
};

} // namespace testsupport
