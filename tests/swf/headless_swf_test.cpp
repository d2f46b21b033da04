// The tags and info commands, run as a user runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "command_runner.h"
#include "swf_test_support.h"

namespace {

// The built command-line program, run through the shell by run_command.
const std::string kSorvex = std::string(SORVEX_BIN_DIR) + "/sorvex";

TEST(HeadlessSwf, TagsPrintsOneTabSeparatedLinePerRow) {
  SwfWriter writer;
  // The marker column depends on the tag: SetBackgroundColor gets 无, DefineBitsJPEG2 its character
  // id 5, and DefineShape the first 15 of its 16 body bytes in hex. The 32 zero bytes follow the
  // End tag.
  writer.tag(9, {1, 2, 3}).tag(21, {5, 0, 0xFF, 0xD8}).tag(2, {5, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})
      .end().raw(Bytes(32, 0));
  auto path = temp_file("tags.swf");
  write_file(path, writer.cws());
  // With stderr merged into the captured output, the exact match below also proves nothing is
  // written to stderr.
  CommandResult r = run_command(kSorvex + " tags " + path.string() + " 2>&1");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "1\t9\tSetBackgroundColor\t3\t无\n"
            "2\t21\tDefineBitsJPEG2\t4\t5\n"
            "3\t2\tDefineShape\t16\t05 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d\n"
            "4\t0\tEnd\t0\t无\n");
}

TEST(HeadlessSwf, InfoPrintsTheFieldsThenTheFiftyTwoRows) {
  CommandResult r = run_command(kSorvex + " info " + SORVEX_CORPUS_DIR + "/swf/gnash__money3.swf");
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 tests only for this prefix: the seven property fields, in order, before
  // anything else.
  EXPECT_EQ(r.out.rfind("长度\t550\n宽度\t400\n版本\t7\n大小\t19038\n帧数量\t1\n帧速率\t120.000000\n标记数量\t15\n", 0), 0u)
      << r.out;
  EXPECT_NE(r.out.find("\n40\t39\tDefineSprite\t2\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n36\t35\tDefineBitsJPEG3\t1\n"), std::string::npos);
  size_t row_lines = 0;
  // This counts the newline just before the "# " line and every newline after it, so each of the
  // 52 count rows adds one.
  for (size_t at = r.out.find("\n# "); at != std::string::npos; at = r.out.find('\n', at + 1)) ++row_lines;
  EXPECT_EQ(row_lines, 54u);  // the newlines before and after the comment line, then 52 rows
}

TEST(HeadlessSwf, FailuresGiveTheirTextsAndExitStatus) {
  CommandResult missing = run_command(kSorvex + " tags /nonexistent/movie.swf 2>&1");
  // Status 2 marks unreadable or invalid input, as the help text lists.
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.out.find("/nonexistent/movie.swf: No such file or directory"), std::string::npos);

  auto not_swf = temp_file("not.swf");
  write_file(not_swf, Bytes(100, 'x'));
  // A file of 100 'x' bytes opens to no tags at all, which the tags command reports as an error.
  CommandResult empty = run_command(kSorvex + " tags " + not_swf.string() + " 2>&1");
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.out.find("没有找到任何标记"), std::string::npos) << empty.out;

  // A usage error names the command it was made with.
  const std::pair<const char*, const char*> usages[] = {
      {" tags", "usage: sorvex tags FILE\n"},
      {" info a b", "usage: sorvex info FILE\n"},
      {" sounds", "usage: sorvex sounds FILE\n"},
      {" images a b", "usage: sorvex images FILE\n"},
  };
  // Without 2>&1 the usage text must appear on stderr alone, with stdout left empty and status 1.
  for (const auto& [arguments, usage] : usages) {
    CommandResult r = run_command(kSorvex + arguments);
    EXPECT_EQ(r.status, 1) << arguments;
    EXPECT_EQ(r.err, usage) << arguments;
    EXPECT_EQ(r.out, "") << arguments;
  }
}

TEST(HeadlessSwf, HelpListsEveryCommandAndTheExitStatuses) {
  CommandResult r = run_command(kSorvex + " --help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Help goes to stdout with status 0; the extract line below is matched only up to "--out DIR ",
  // so its remaining options are not fixed here.
  EXPECT_EQ(r.out.rfind("usage:\n  sorvex                 the window\n", 0), 0u) << r.out;
  for (const char* line : {"\n  sorvex tags FILE\n", "\n  sorvex info FILE\n", "\n  sorvex sounds FILE\n",
                           "\n  sorvex sound FILE N (--wav|--mp3|--exe) OUT [--play]\n", "\n  sorvex images FILE\n",
                           "\n  sorvex image FILE N OUT [--format bmp|bmp8|jpg|gif|png] [--size WxH] [--quality Q]\n",
                           "\n  sorvex extract MOVIE_OR_DIR... --out DIR "})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  EXPECT_TRUE(r.out.ends_with("\nexit status: 0 success, 1 usage error, 2 unreadable or invalid input, 3 output not written\n"));
}

TEST(HeadlessSwf, ProgramWithoutItsCompressionComponentSaysSo) {
  auto dir = temp_file("lonely");
  std::filesystem::create_directories(dir);
  // Only the program is copied into the new directory, so it runs without the compression
  // component beside it.
  std::filesystem::copy_file(kSorvex, dir / "sorvex", std::filesystem::copy_options::overwrite_existing);
  CommandResult r = run_command((dir / "sorvex").string() + " tags " + SORVEX_CORPUS_DIR + "/swf/gnash__test.swf 2>&1");
  EXPECT_EQ(r.status, 2);
  // Opening the movie then fails with status 2 and names the component that could not be loaded.
  EXPECT_NE(r.out.find("load raziri.dll error"), std::string::npos) << r.out;
}

}  // namespace
