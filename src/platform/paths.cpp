/*
 * Path helpers: the program's directory, a per-process scratch directory removed at exit, error
 * texts, and removal limited to regular files.
 */
#include "paths.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

fs::path program_directory() {
  std::error_code ec;
  // If the link cannot be read, the current directory stands in for the program's directory.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

namespace {

struct ScratchDirectory {
  fs::path path;
  ScratchDirectory() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; mkdtemp replaces the XXXXXX in place.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/sorvex-XXXXXX";
    if (mkdtemp(pattern.data())) path = pattern;
    else path = fs::temp_directory_path();
  }
  ~ScratchDirectory() {
    std::error_code ec;
    // Only a directory named "sorvex-…" is removed, so the fallback system temp directory is never
    // deleted.
    if (path.filename().string().rfind("sorvex-", 0) == 0) fs::remove_all(path, ec);
  }
};

}  // namespace

fs::path scratch_directory() {
  // Created on the first call and destroyed at normal process exit, which removes the directory.
  static ScratchDirectory scratch;
  return scratch.path;
}

std::string system_error_text(const fs::path& path, int error_number) {
  return path.string() + ": " + std::strerror(error_number);
}

void remove_regular_file(const std::filesystem::path& path) {
  std::error_code ignored;
  if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
}
