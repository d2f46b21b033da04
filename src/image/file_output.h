#pragma once
#include <cstdio>
#include <filesystem>
#include <functional>

enum class FileWriteResult { kWritten, kNotOpened, kNotWritten };

// Creates or truncates `path` and fills it through `write_contents`, which returns false when
// it could not write everything. A file that was created but not completely written, or not
// closed cleanly, is removed, so no half-written file is left behind. errno says why on failure.
FileWriteResult write_whole_file(const std::filesystem::path& path,
                                 const std::function<bool(FILE*)>& write_contents);
