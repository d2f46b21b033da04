#pragma once
// What the corpus movies hold, known without the code under test: the movies the corpus
// manifest lists, and the bitmaps and MP3 sounds of a movie from the walk of corpus_records.py,
// whose tag counts the manifest confirms.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ExpectedRecord {
  std::string kind;  // "bitmap" or "sound"
  uint32_t record = 0;
  int code = 0;
  std::string format;  // bitmaps: "jpeg", "no-tables", "png", "gif" or "lossless"
  int width = 0, height = 0;
};

// The corpus movies, as the manifest's table lists them, then the demo movie the build writes.
std::vector<std::filesystem::path> corpus_movies();

// The bitmaps (`kind` "bitmap") or MP3 sounds ("sound") of one of `corpus_movies()` in record
// order; the walk of every movie runs once per process, and fails the test when it fails.
std::vector<ExpectedRecord> expected_records(const std::filesystem::path& movie, const std::string& kind);

// A test case name made of the movie's file name.
std::string movie_case_name(const std::filesystem::path& movie);
