#pragma once
// The free space of the program's drive and the low-space warning of the housekeeping round, sent to the
// messengers at most once a day. Any thread; the measuring source is swapped by tests behind its own lock.

#include <QtCore/qstring.h>

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace services {

// Bytes available to the program on the file system of the path; -1 when it cannot be asked.
using FreeSpaceSource = std::function<std::int64_t(const QString& path)>;
// Empty restores statvfs (f_bavail x f_frsize).
void setFreeSpaceSource(FreeSpaceSource source);

// A [FreeSpaceDrive] setting that does not convert.
class FreeSpaceSettingError : public std::runtime_error
{
public:
    explicit FreeSpaceSettingError(const QString& message);
};

// [FreeSpaceDrive] FreeSpaceCheckValue as a whole number of MB (the shared library's constant when unset); throws
// FreeSpaceSettingError when it does not convert.
int freeSpaceThresholdMb();

} // namespace services

// Free megabytes (bytes / 1024 / 1024, truncated) available to the program on the file system of Path; -1 for an
// empty Path or when the system cannot tell.
std::int64_t GetDiskFreeSpaceMb(const QString& Path);

// "null" while more than [FreeSpaceDrive] FreeSpaceCheckValue MB are free (or the free space is unknown), else the
// warning, which also goes to the messengers when a day has passed since [FreeSpaceDrive]
// LastDateTimeSendNotification (then set to now). Throws services::FreeSpaceSettingError when either setting does
// not convert.
QString GetFreeSpaceWarning();
