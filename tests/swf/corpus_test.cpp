// Every real movie gives the record count, per-code counts and header values of the corpus
// manifest.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "swf_test_support.h"

namespace {

// One data row of the corpus manifest: the file name comes from the first cell, the record count
// from the fourth, the per-code counts from the fifth and the expected header text from the sixth.
struct ManifestRow {
  std::string file;
  unsigned records = 0;
  std::map<int, unsigned> code_counts;
  std::string header;  // "WxH R.RRRRRRfps Nfr len L" when the movie has records
};

// Strips spaces only, not tabs, from both ends; an empty or all-space cell gives "".
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::vector<ManifestRow> read_manifest() {
  std::ifstream in(std::string(SORVEX_CORPUS_DIR) + "/swf/MANIFEST.md");
  std::vector<ManifestRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    // Only lines that begin with "| " and mention ".swf" are movie rows, so the table's heading
    // and separator lines and the prose around them are skipped.
    if (line.rfind("| ", 0) != 0 || line.find(".swf") == std::string::npos) continue;
    std::vector<std::string> cells;
    // Dropping the leading pipe makes cells[0] the first column rather than an empty cell.
    std::stringstream cells_in(line.substr(1));
    std::string cell;
    while (std::getline(cells_in, cell, '|')) cells.push_back(trim(cell));
    ManifestRow row{cells[0], static_cast<unsigned>(std::stoul(cells[3])), {}, cells[5]};
    std::stringstream counts(cells[4]);
    std::string pair;
    // The counts cell is whitespace-separated "code:count" pairs, e.g. "1:3 9:1" gives {1: 3, 9:
    // 1}; a word without a colon is ignored.
    while (counts >> pair)
      if (size_t colon = pair.find(':'); colon != std::string::npos)
        row.code_counts[std::stoi(pair.substr(0, colon))] = static_cast<unsigned>(std::stoul(pair.substr(colon + 1)));
    rows.push_back(row);
  }
  return rows;
}

TEST(SwfCorpus, EveryMovieMatchesTheManifest) {
  std::vector<ManifestRow> rows = read_manifest();
  // A manifest that cannot be opened yields no rows, and the loop would then pass with nothing
  // checked; this floor catches that.
  ASSERT_GE(rows.size(), 50u);
  for (const ManifestRow& row : rows) {
    SCOPED_TRACE(row.file);
    SwfMovie movie;
    std::string error;
    // The result and error text are not checked here; a movie that fails to open shows up as a
    // record-count mismatch.
    open_swf_movie(std::string(SORVEX_CORPUS_DIR) + "/swf/" + row.file, movie, built_compression(), error);
    EXPECT_EQ(movie.tags.count(), row.records);
    std::map<int, unsigned> counts;
    for (const TagRecord& record : movie.tags.records) ++counts[record.code];
    EXPECT_EQ(counts, row.code_counts);
    // A movie with no records has no header to compare.
    if (row.records == 0) continue;
    const SwfHeaderInfo& h = movie.header;
    char header[128];
    // Rebuilt in the manifest's own format; %f gives six decimals, so a 12 fps, 3-frame, 550x400,
    // 100-byte movie reads "550x400 12.000000fps 3fr len 100".
    std::snprintf(header, sizeof header, "%dx%d %ffps %ufr len %u", h.frameWidth, h.frameHeight,
                  h.frameRate, unsigned{h.frameCount}, h.fileLength);
    EXPECT_EQ(header, row.header);
  }
}

}  // namespace
