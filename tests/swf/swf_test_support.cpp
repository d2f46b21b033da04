/*
 * Helpers shared by the SWF tests: they bind the compression component built beside the programs
 * once and write test bytes to per-process temporary files, then open them with open_swf_movie and
 * remove them again.
 */
#include "swf_test_support.h"

#include <gtest/gtest.h>

#include "process_folder.h"

const CompressionComponent& built_compression() {
  // Bound only once, on first use. A failed bind is reported as a test failure, but the unbound
  // component is still returned, so later CWS opens give kSwfNotInflated.
  static CompressionComponent component = [] {
    CompressionComponent c;
    if (bind_compression_component(c, SORVEX_BIN_DIR) != 0) ADD_FAILURE() << "raziri.so not built";
    return c;
  }();
  return component;
}

std::filesystem::path temp_file(const std::string& name) {
  return process_folder("swf_tests") / name;
}

int open_bytes(const Bytes& bytes, SwfMovie& movie, std::string* error_text) {
  // Each call writes under its own numbered name, so no file is reused within a process; the file
  // is deleted once opened.
  static int serial = 0;
  auto path = temp_file("movie" + std::to_string(++serial) + ".swf");
  write_file(path, bytes);
  std::string error;
  int result = open_swf_movie(path, movie, built_compression(), error);
  if (error_text) *error_text = error;
  std::filesystem::remove(path);
  return result;
}

OpenedMovie open_bytes(const Bytes& bytes) {
  OpenedMovie opened;
  opened.result = open_bytes(bytes, opened.movie, &opened.error_text);
  return opened;
}
