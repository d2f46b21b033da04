#pragma once
#include <filesystem>
#include <string>

// Why an open left no records, for the user: the file is not a movie, its body does not inflate
// (or is declared too large), or it is too short to hold a header.
std::string empty_open_text(const std::filesystem::path& path, int load_result);
