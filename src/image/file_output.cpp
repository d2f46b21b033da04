#include "image/file_output.h"

#include <cerrno>

FileWriteResult write_whole_file(const std::filesystem::path& path,
                                 const std::function<bool(FILE*)>& write_contents) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return FileWriteResult::kNotOpened;
  bool written = write_contents(file) && std::fflush(file) == 0 && !std::ferror(file);
  int error = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) return FileWriteResult::kWritten;
  // Only a regular file is ours to remove: a device such as /dev/full stays.
  std::error_code ignored;
  if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
  errno = error ? error : EIO;
  return FileWriteResult::kNotWritten;
}
