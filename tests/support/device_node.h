#pragma once
// A private node of the system's null device (minor 3: takes every write) or full device (minor
// 7: every write fails with ENOSPC) at `path`, so that code which must leave a device alone can
// be given one without risking the system's own. False where the process may not make device
// nodes (the test then skips).
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

inline bool make_device_node(const std::filesystem::path& path, unsigned minor) {
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

constexpr unsigned kNullDevice = 3;
constexpr unsigned kFullDevice = 7;
