/*
 * Runs the built sorvex program through a shell, with standard error discarded, and checks what it
 * prints and its exit status. It covers the images listing, the image command writing one bitmap
 * in each format and asked size, and a distinct status for each kind of failure.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "command_runner.h"
#include "image_test_support.h"

namespace {

const std::filesystem::path kCorpus = std::filesystem::path(SORVEX_CORPUS_DIR) / "swf";

CommandResult run_sorvex(const std::string& arguments) {
  // Standard error goes to /dev/null, so run.out holds only standard output; the arguments are
  // joined into one unquoted shell line.
  return run_command(std::string(SORVEX_BIN_DIR) + "/sorvex " + arguments + " 2>/dev/null");
}

std::string corpus(const char* name) { return (kCorpus / name).string(); }

TEST(HeadlessImages, ListsTheBitmapRecordsByTheirTagListNumber) {
  CommandResult run = run_sorvex("images " + corpus("gnash__movieclip_test.swf"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "5\tDefineBitsJPEG\t9852\n9\tDefineBitsJPEG\t9153\n13\tDefineBitsJPEG\t12972\n");
}

// The movie's only bitmap is a DefineBitsJPEG4 after tag-list record 13, with no picture bytes.
TEST(HeadlessImages, NumbersADefineBitsJpeg4ByItsPlaceInTheTagList) {
  std::string movie = corpus("ruffle__avm1_clone_sprite_types.swf");
  CommandResult run = run_sorvex("images " + movie);
  EXPECT_EQ(run.status, 0);
  // The number before the dot is the tag-list record the bitmap follows, so 14.1 names no bitmap
  // and gives status 1.
  EXPECT_EQ(run.out, "13.1\tDefineBitsJPEG4\t16\n");
  std::string out = (test_output_directory() / "jpeg4.bmp").string();
  EXPECT_EQ(run_sorvex("image " + movie + " 13.1 " + out).status, 2) << "nothing to decode";
  EXPECT_EQ(run_sorvex("image " + movie + " 14.1 " + out).status, 1) << "no such bitmap";
}

TEST(HeadlessImages, WritesEachFormatAtTheAskedSize) {
  std::filesystem::path dir = test_output_directory();
  struct Case {
    std::string arguments;
    std::filesystem::path out;
    int width, height;
  } cases[] = {
      {"", dir / "a.BMP", 45, 45},
      {"--format bmp8", dir / "b.bmp", 45, 45},
      {"--size 90x20", dir / "c.gif", 90, 20},
      {"--quality 40 --size 10x180", dir / "d.jpg", 10, 180},
      {"--format jpg", dir / "e.out", 45, 45},
      {"", dir / "f.png", 45, 45},
      {"--format png --size 9x50", dir / "g.out", 9, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // The format follows the file extension in any case, as a.BMP shows, unless --format names it;
    // without --size the bitmap keeps its 45 × 45.
    CommandResult run = run_sorvex("image " + corpus("shumway__melons.swf") + " 4 " + c.out.string() + " " + c.arguments);
    EXPECT_EQ(run.status, 0);
    // The printed line gives the decoded 45 × 45 whatever size is written.
    EXPECT_EQ(run.out, "BMP图片 宽:45 高:45\n");
    RgbImage written = read_with_imagemagick(c.out);
    EXPECT_EQ(written.width, c.width);
    EXPECT_EQ(written.height, c.height);
  }
}

TEST(HeadlessImages, ExitStatusSaysWhatWentWrong) {
  std::filesystem::path dir = test_output_directory();
  std::string melons = corpus("shumway__melons.swf");
  struct Case {
    std::string arguments;
    int status;
  } cases[] = {
      {"image " + melons + " 4", 1},
      {"image " + melons + " 0 " + (dir / "a.bmp").string(), 1},
      {"image " + melons + " 2 " + (dir / "a.bmp").string(), 1},     // not a bitmap record
      {"image " + melons + " 4 " + (dir / "a.tif").string(), 1},     // no format for .tif
      {"image " + melons + " 4 " + (dir / "a.bmp").string() + " --quality 50", 1},
      {"image " + melons + " 4 " + (dir / "a.bmp").string() + " --size 181x10", 1},
      {"image " + melons + " 4 " + (dir / "a.bmp").string() + " --size 0x10", 1},
      {"image " + (dir / "missing.swf").string() + " 4 " + (dir / "a.bmp").string(), 2},
      {"image " + corpus("flagstone__DefineJPEGImage.swf") + " 1 " + (dir / "a.bmp").string(), 2},  // no tables
      {"image " + melons + " 4 " + (dir / "no/such/dir/a.bmp").string(), 3},
      {"image " + melons + " 4 /dev/full --format gif", 3},
  };
  // Status 1 is for bad arguments: a width of 181 passes the size limit that a height of 180
  // meets, and --quality is given with a BMP. Status 2 is for when the movie or its JPEG tables
  // can't be read, and 3 for when the file can't be written.
  for (const Case& c : cases) EXPECT_EQ(run_sorvex(c.arguments).status, c.status) << c.arguments;
  // No case leaves a.bmp behind, not even those that name it.
  EXPECT_FALSE(std::filesystem::exists(dir / "a.bmp"));
}

}  // namespace
