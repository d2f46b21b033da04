/*
 * Writes a whole file through a callback and deletes it when any write, flush or close fails.
 */
#include "image/file_output.h"

#include <cerrno>

#include "platform/paths.h"

FileWriteResult write_whole_file(const std::filesystem::path& path,
                                 const std::function<bool(FILE*)>& write_contents) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return FileWriteResult::kNotOpened;
  bool written = write_contents(file) && std::fflush(file) == 0 && !std::ferror(file);
  int error = errno;
  // A close failure replaces the error only when nothing failed earlier, so the first cause is the
  // one kept.
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) return FileWriteResult::kWritten;
  remove_regular_file(path);
  // EIO stands in when no call set errno.
  errno = error ? error : EIO;
  return FileWriteResult::kNotWritten;
}
