#pragma once
// Folders of one test process under the temporary directory, removed when the process exits, so
// that a test run leaves nothing behind there.
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

class ProcessFolders {
 public:
  ~ProcessFolders() {
    if (getpid() != owner_) return;  // a forked child that exits leaves them to its parent
    std::error_code ignored;
    for (const std::filesystem::path& folder : folders_) std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path folder(const std::string& prefix) {
    std::filesystem::path path = std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(owner_));
    std::lock_guard<std::mutex> guard(lock_);
    std::filesystem::create_directories(path);
    folders_.insert(path);
    return path;
  }

 private:
  const pid_t owner_ = getpid();
  std::mutex lock_;
  std::set<std::filesystem::path> folders_;
};

// The folder `prefix`_<pid> under the temporary directory, made on first use.
inline std::filesystem::path process_folder(const std::string& prefix) {
  static ProcessFolders folders;
  return folders.folder(prefix);
}
