// sorvex extract runs the programs' own sound and image commands' code: every file it writes is
// the file `sorvex sound` or `sorvex image` writes for that record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "audio/sound_extraction.h"
#include "image/bitmap_selection.h"
#include "lzma_movie.h"
#include "command_runner.h"
#include "process_folder.h"
#include "swf/compression.h"
#include "swf_writer.h"

namespace fs = std::filesystem;

namespace {

// Test movies come from the corpus folder's swf subfolder; the demo movie lies in the binary
// folder.
const fs::path kCorpus = fs::path(SORVEX_CORPUS_DIR) / "swf";
const fs::path kDemo = fs::path(SORVEX_BIN_DIR) / "demo.swf";

// `setting` runs in the same shell first (a trap, a ulimit).
CommandResult run_sorvex(const std::string& arguments, const std::string& setting = "") {
  // Standard error is discarded, so the captured output holds no error-stream text.
  return run_command(setting + std::string(SORVEX_BIN_DIR) + "/sorvex " + arguments + " 2>/dev/null");
}

// Single quotes keep a path containing spaces as one shell argument.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Removes whatever an earlier run left, so every test starts from an empty folder.
fs::path fresh_directory(const std::string& name) {
  fs::path dir = process_folder("extract_tests") / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

const CompressionComponent& compression() {
  // Bound once, on first use, and shared by every later call.
  static CompressionComponent component = [] {
    CompressionComponent c;
    bind_compression_component(c, SORVEX_BIN_DIR);
    return c;
  }();
  return component;
}

// Every file below `dir`, by its path relative to `dir`.
std::map<std::string, Bytes> files_below(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = read_file(entry.path());
  return files;
}

// What the single commands give for every sound and picture of a movie: the file's name in the
// movie's folder and the command that writes it (OUT in place of the file), or "" for a record
// the command refuses.
std::map<std::string, std::string> single_commands(const fs::path& movie_path, const std::string& sound,
                                                   const std::string& image_format) {
  SwfMovie movie;
  std::string error;
  open_swf_movie(movie_path, movie, compression(), error);
  std::map<std::string, std::string> commands;
  // e.g. 0012-DefineSound.wav, 0040.3-DefineSprite.wav for the stream of the third tag of sprite 40
  auto name = [&](const SoundPlace& place, const char* extension) {
    char number[16];
    // Record numbers are zero-padded to four digits: 12 becomes 0012.
    std::snprintf(number, sizeof number, "%04u", place.record_number);
    std::string nested;
    for (uint32_t position : place.nested) nested += "." + std::to_string(position);
    // Records are numbered from 1, so record n is records[n - 1].
    return number + nested + "-" + std::string(movie.tags.records[place.record_number - 1].name) + "." + extension;
  };
  auto sound_command = [&](const SoundPlace& place) {
    return "sound " + quoted(movie_path) + " " + sound_place_text(place) + " --" + sound + " OUT";
  };
  // Only the last top-level block row's number is kept. Selecting that record joins all the
  // movie's blocks, so the stream is written once rather than once per block.
  std::optional<uint32_t> stream;
  for (const SoundListRow& row : sound_list_rows(movie)) {
    if (movie.tags.records[row.record_number - 1].code == kSoundStreamBlockCode) stream = row.record_number;
    else if (row.format_text) commands[name(row.place(), sound.c_str())] = sound_command(row.place());
  }
  ExtractedSound joined;
  int format = -1;
  // The joined stream gets a command only if its selection succeeds, which it does not when no
  // head has set a format.
  if (stream && select_sound(movie, *stream, joined, format))
    commands[name({*stream, {}}, sound.c_str())] = sound_command({*stream, {}});
  if (!image_format.empty())
    for (const ImageListRow& row : image_list_rows(movie)) {
      // The image list's number, its whole part in four digits: 0005-..., 0013.1-DefineBitsJPEG4...
      size_t dot = row.number.find('.');
      // The whole part is padded to four digits: "13.1" has the whole part "13", so two zeros give
      // "0013.1". A whole part of four or more digits gets no padding.
      std::string number = std::string(4 - std::min<size_t>(4, row.number.substr(0, dot).size()), '0') + row.number;
      // bmp8 writes files with the .bmp extension.
      commands[number + "-" + row.name + "." + (image_format == "bmp8" ? "bmp" : image_format)] =
          "image " + quoted(movie_path) + " " + row.number + " OUT --format " + image_format;
    }
  return commands;
}

// Runs each single command and compares its file with the one extracted; a command that fails
// must have its item among the summary's failures and no file.
void expect_single_command_files(const fs::path& movie, const fs::path& folder, const std::string& summary,
                                 const std::string& sound, const std::string& image_format) {
  fs::path scratch = fresh_directory("single");
  std::map<std::string, std::string> commands = single_commands(movie, sound, image_format);
  // Every file extract wrote must be one that some single command writes; nothing extra may
  // appear.
  if (fs::exists(folder)) {
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_TRUE(commands.count(entry.path().filename().string())) << "no single command writes " << entry.path();
  }
  for (const auto& [name, command] : commands) {
    SCOPED_TRACE(movie.filename().string() + " " + name);
    fs::path out = scratch / name;
    std::string line = command;
    // OUT becomes the scratch path, so a single command's file never lands in the extract folder.
    line.replace(line.find("OUT"), 3, quoted(out));
    CommandResult run = run_sorvex(line);
    // A command that succeeds must have a byte-for-byte twin in the folder. One that fails must
    // have no file there and a summary line starting with the movie path and file name.
    if (run.status == 0) {
      ASSERT_TRUE(fs::exists(folder / name));
      EXPECT_TRUE(read_file(out) == read_file(folder / name)) << "differs from sorvex " << line;
    } else {
      EXPECT_FALSE(fs::exists(folder / name));
      EXPECT_NE(summary.find(movie.string() + ": " + name + ": "), std::string::npos) << summary;
    }
  }
}

// A file ending in .part anywhere below dir is taken as the leftover of an unfinished write.
void expect_no_partial_files(const fs::path& dir) {
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
}

TEST(HeadlessExtract, CorpusGivesTheSingleCommandsFilesByteForByte) {
  fs::path out = fresh_directory("corpus");
  // Three jobs run at once while each single command runs alone, so the comparison also covers
  // parallel extraction.
  CommandResult run = run_sorvex("extract " + quoted(kCorpus) + " --out " + quoted(out) + " --sounds wav --images bmp --jobs 3");
  // Some corpus pictures hold data the JPEG decoder refuses, so the run reports failures.
  EXPECT_EQ(run.status, 2);
  size_t movies = 0, files = 0;
  for (const auto& entry : fs::directory_iterator(kCorpus)) {
    if (entry.path().extension() != ".swf") continue;
    ++movies;
    fs::path folder = out / entry.path().stem();
    expect_single_command_files(entry.path(), folder, run.out, "wav", "bmp");
    if (fs::exists(folder)) files += std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  }
  // Lower bounds keep the test from passing on an empty or missing corpus.
  EXPECT_GE(movies, 70u);
  EXPECT_GE(files, 70u);
  expect_no_partial_files(out);
}

// The demo movie holds a sound of each MPEG version the converter decodes and a bitmap of every
// kind: each format of the command against the single commands.
TEST(HeadlessExtract, EveryFormatGivesTheSingleCommandsFiles) {
  // Each pair uses a different image format, bmp8 among them; every run writes 2 sounds and 8
  // pictures, 10 files in all.
  const std::pair<const char*, const char*> formats[] = {{"mp3", "jpg"}, {"wav", "gif"}, {"mp3", "bmp8"}, {"wav", "png"}};
  for (const auto& [sound, image] : formats) {
    SCOPED_TRACE(std::string(sound) + " " + image);
    fs::path out = fresh_directory(std::string("demo-") + image);
    CommandResult run = run_sorvex("extract " + quoted(kDemo) + " --out " + quoted(out) + " --sounds " + sound +
                                " --images " + image);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("sounds: 2 written"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("pictures: 8 written"), std::string::npos) << run.out;
    expect_single_command_files(kDemo, out / "demo", run.out, sound, image);
    EXPECT_EQ(files_below(out).size(), 10u);
  }
}

TEST(HeadlessExtract, LzmaMoviesGiveTheSameFilesAsTheirOriginals) {
  fs::path in = fresh_directory("lzma-in");
  const char* movies[] = {"jpexs__as2.swf", "shumway__movilidad.swf", "gnash__movieclip_test.swf", "ruffle__avm1_sound.swf"};
  for (const char* name : movies)
    write_file(in / name, zws_movie(plain_movie(read_file(kCorpus / name)), name[0] == 'j' ? LzmaEnd::Marker : LzmaEnd::NoMarker));
  fs::path from_lzma = fresh_directory("lzma-out"), from_original = fresh_directory("original-out");
  CommandResult lzma = run_sorvex("extract " + quoted(in) + " --out " + quoted(from_lzma));
  std::string originals;
  for (const char* name : movies) originals += quoted(kCorpus / name) + " ";
  // The LZMA copies come through a folder and the originals are named one by one. Because output
  // folders are named after the movie, both runs give the same relative paths.
  CommandResult original = run_sorvex("extract " + originals + "--out " + quoted(from_original));
  EXPECT_EQ(lzma.status, original.status);
  std::map<std::string, Bytes> lzma_files = files_below(from_lzma);
  EXPECT_GE(lzma_files.size(), 10u);
  EXPECT_TRUE(lzma_files == files_below(from_original));
}

TEST(HeadlessExtract, DamagedMoviesAreReportedAndTheOthersExtracted) {
  fs::path in = fresh_directory("damaged-in");
  fs::create_directories(in / "deeper");
  // Found in a subfolder and despite its upper-case extension; it is the one movie extracted, into
  // the GOOD folder.
  fs::copy_file(kCorpus / "jpexs__as2.swf", in / "deeper" / "GOOD.SWF");
  Bytes truncated = read_file(kCorpus / "jpexs__test_images.swf");
  truncated.resize(truncated.size() / 2);
  write_file(in / "truncated.swf", truncated);
  // The truncated movie and the non-movie count as failures; notes.txt is not a .swf and is not
  // counted at all.
  write_file(in / "not-a-movie.swf", Bytes(100, 'x'));
  write_file(in / "notes.txt", Bytes(10, 'y'));
  fs::path out = fresh_directory("damaged-out");
  CommandResult run = run_sorvex("extract " + quoted(in) + " --out " + quoted(out) + " --jobs 2");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.out.find("movies: 1 extracted, 2 failed"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find((in / "truncated.swf").string()), std::string::npos) << run.out;
  EXPECT_NE(run.out.find((in / "not-a-movie.swf").string()), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(out / "truncated"));
  EXPECT_EQ(files_below(out / "GOOD").size(), 5u);
  expect_no_partial_files(out);
}

// Without --force, a second run keeps all 8 files, even the one changed by hand. With --force they
// are written again and match the first run.
TEST(HeadlessExtract, ExistingFilesAreKeptUnlessForced) {
  fs::path out = fresh_directory("again");
  std::string command = "extract " + quoted(kDemo) + " --out " + quoted(out) + " --sounds none";
  ASSERT_EQ(run_sorvex(command).status, 0);
  std::map<std::string, Bytes> first = files_below(out);
  ASSERT_EQ(first.size(), 8u);
  fs::path changed = out / first.begin()->first;
  write_file(changed, Bytes{1, 2, 3});

  CommandResult again = run_sorvex(command);
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("kept: 8 files"), std::string::npos) << again.out;
  EXPECT_EQ(read_file(changed), (Bytes{1, 2, 3}));

  CommandResult forced = run_sorvex(command + " --force");
  EXPECT_EQ(forced.status, 0);
  EXPECT_TRUE(files_below(out) == first);
}

TEST(HeadlessExtract, MoviesOfTheSameNameGetTheirOwnFolders) {
  fs::path in = fresh_directory("same-name");
  for (const char* dir : {"a", "b"}) {
    fs::create_directories(in / dir);
    // Both movies are named movie.swf, so the second folder gets the suffix -2.
    fs::copy_file(kCorpus / "shumway__melons.swf", in / dir / "movie.swf");
  }
  fs::path out = fresh_directory("same-name-out");
  EXPECT_EQ(run_sorvex("extract " + quoted(in) + " --out " + quoted(out) + " --sounds none").status, 0);
  EXPECT_TRUE(fs::is_directory(out / "movie"));
  EXPECT_TRUE(fs::is_directory(out / "movie-2"));
  EXPECT_TRUE(files_below(out / "movie") == files_below(out / "movie-2"));
}

TEST(HeadlessExtract, ArgumentAndOutputErrorsHaveTheirExitStatus) {
  fs::path dir = fresh_directory("errors");
  write_file(dir / "file", Bytes{1});
  std::string movie = quoted(kDemo);
  // Status 1 for bad arguments, 2 when a movie cannot be extracted, and 3 when the output folder
  // cannot be made because a regular file stands in its path.
  const std::pair<std::string, int> cases[] = {
      {"extract " + movie, 1},
      {"extract --out " + quoted(dir), 1},
      {"extract " + movie + " --out " + quoted(dir) + " --jobs 0", 1},
      {"extract " + movie + " --out " + quoted(dir) + " --sounds flac", 1},
      {"extract " + movie + " --out " + quoted(dir) + " --images tiff", 1},
      {"extract " + movie + " --out " + quoted(dir) + " --verbose", 1},
      {"extract " + quoted(dir / "missing.swf") + " --out " + quoted(dir), 2},
      {"extract " + movie + " --out " + quoted(dir / "file" / "below"), 3},
  };
  for (const auto& [arguments, status] : cases) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(run_sorvex(arguments).status, status);
  }
}

// Writes that fail part-way (a file-size limit, SIGXFSZ ignored, so they fail with EFBIG) cost
// only the files they hit: each is in the summary with the system's text and leaves nothing
// behind, and every other file is extracted whole.
TEST(HeadlessExtract, FilesWhoseWritesFailAreReportedAndTheRestExtracted) {
  fs::path whole = fresh_directory("limit-whole");
  fs::path limited = fresh_directory("limit-cut");
  // One job, so the files are written one after another.
  const std::string arguments = "extract " + quoted(kDemo) + " --sounds wav --images bmp --jobs 1 --out ";
  ASSERT_EQ(run_sorvex(arguments + quoted(whole)).status, 0);
  // 600 blocks of 512 bytes: more than the pictures, less than the sounds' WAV files.
  CommandResult run = run_sorvex(arguments + quoted(limited), "trap '' XFSZ; ulimit -f 600; ");
  EXPECT_EQ(run.status, 2) << run.out;
  std::map<std::string, Bytes> expected = files_below(whole / "demo");
  std::map<std::string, Bytes> written = files_below(limited);
  int failed = 0;
  // Each file of the unlimited run is either present and whole, or missing, larger than the limit
  // and named in the summary.
  for (const auto& [name, bytes] : expected) {
    SCOPED_TRACE(name);
    auto found = written.find("demo/" + name);
    if (found != written.end()) {
      EXPECT_TRUE(found->second == bytes) << "a file of the limited run is whole";
      continue;
    }
    ++failed;
    EXPECT_GT(bytes.size(), 600u * 512);
    EXPECT_NE(run.out.find(name + ": "), std::string::npos) << run.out;
  }
  EXPECT_NE(run.out.find(std::strerror(EFBIG)), std::string::npos) << run.out;
  EXPECT_GT(failed, 0);
  EXPECT_LT(failed, static_cast<int>(expected.size())) << "the other files are extracted";
  // Paths in the limited run start with the five characters "demo/", which are removed before the
  // lookup.
  for (const auto& [name, bytes] : written) EXPECT_TRUE(expected.count(name.substr(5))) << "left behind: " << name;
}

}  // namespace
