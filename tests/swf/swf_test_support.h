#pragma once
#include <filesystem>
#include <string>

#include "swf/reader.h"
#include "swf_writer.h"

// The compression component as built beside the programs.
const CompressionComponent& built_compression();

// A fresh file path in the test's own temporary directory.
std::filesystem::path temp_file(const std::string& name);

struct OpenedMovie {
  SwfMovie movie;
  int result = 0;
  std::string error_text;
};

// Writes `bytes` to a file and runs the open sequence on it into `movie`.
int open_bytes(const Bytes& bytes, SwfMovie& movie, std::string* error_text = nullptr);
OpenedMovie open_bytes(const Bytes& bytes);
