#pragma once
#include <filesystem>

// The directory of the running program (from /proc/self/exe).
std::filesystem::path program_directory();

// A private directory made once per process under $TMPDIR (or /tmp) for scratch files such as
// "~tmp.dat"; removed when the process ends normally.
std::filesystem::path scratch_directory();

// Removes `path` when it is a regular file (or a link to one): a device such as /dev/full or a
// pipe named as the output is not ours to remove, even for root.
void remove_regular_file(const std::filesystem::path& path);

// The system's error text for errno, as strerror gives it, prefixed with the path.
std::string system_error_text(const std::filesystem::path& path, int error_number);
