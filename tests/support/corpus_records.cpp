/*
 * Builds the expected records of the corpus movies without the code under test. The movie list
 * comes from the manifest's table rows plus the demo movie. One python3 run of the records script
 * over all of them prints tab-separated lines, which are parsed once into a multimap keyed by
 * movie path. expected_records then picks one kind from it.
 */
#include "corpus_records.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "command_runner.h"

namespace fs = std::filesystem;

namespace {

const fs::path kManifest = fs::path(SORVEX_CORPUS_DIR) / "swf" / "MANIFEST.md";

}  // namespace

std::vector<fs::path> corpus_movies() {
  std::vector<fs::path> movies;
  std::ifstream manifest(kManifest);
  for (std::string line; std::getline(manifest, line);) {
    std::istringstream cells(line);
    std::string bar, name;
    cells >> bar >> name;
    // Only table rows whose first cell names an .swf file count, so header and separator rows are
    // passed over.
    if (bar == "|" && name.ends_with(".swf")) movies.push_back(kManifest.parent_path() / name);
  }
  movies.push_back(fs::path(SORVEX_BIN_DIR) / "demo.swf");
  return movies;
}

namespace {

// Every record of the corpus movies, walked once per process.
const std::multimap<std::string, ExpectedRecord>& corpus_records() {
  static const std::multimap<std::string, ExpectedRecord> records = [] {
    std::string command = "python3 '" CORPUS_RECORDS_SCRIPT "' '" + kManifest.string() + "'";
    for (const fs::path& movie : corpus_movies()) command += " '" + movie.string() + "'";
    CommandResult walk = run_command(command);
    EXPECT_EQ(walk.status, 0) << walk.err;
    std::multimap<std::string, ExpectedRecord> walked;
    std::istringstream lines(walk.out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string movie;
      ExpectedRecord record;
      // The movie path is read up to the first tab, so it may hold spaces; the other fields are
      // split on whitespace.
      std::getline(fields, movie, '\t');
      fields >> record.kind >> record.record >> record.code >> record.format >> record.width >> record.height;
      walked.emplace(movie, record);
    }
    return walked;
  }();
  return records;
}

}  // namespace

std::vector<ExpectedRecord> expected_records(const fs::path& movie, const std::string& kind) {
  std::vector<ExpectedRecord> records;
  // The key is the path string exactly as corpus_movies built it, so a path spelled another way
  // finds no records and gives an empty list.
  auto [first, end] = corpus_records().equal_range(movie.string());
  for (auto it = first; it != end; ++it)
    if (it->second.kind == kind) records.push_back(it->second);
  return records;
}

std::string movie_case_name(const fs::path& movie) {
  std::string name = movie.stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}
