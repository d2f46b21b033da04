// The headless commands, run as a user runs them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "audio/stream_probe.h"
#include "job_fixtures.h"

namespace {

namespace fs = std::filesystem;

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

CommandResult run_sorvex(const std::string& arguments, const std::string& environment = "") {
  fs::path dir = test_directory("headless-run");
  std::string command = environment + " '" + std::string(SORVEX_BIN_DIR) + "/sorvex' " + arguments + " > '" +
                        (dir / "out").string() + "' 2> '" + (dir / "err").string() + "'";
  int raw = std::system(command.c_str());
  CommandResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  Bytes out = read_file(dir / "out");
  Bytes err = read_file(dir / "err");
  result.out.assign(out.begin(), out.end());
  result.err.assign(err.begin(), err.end());
  return result;
}

std::string corpus(const std::string& name) { return "'" + std::string(SORVEX_CORPUS_DIR) + "/swf/" + name + "'"; }

TEST(HeadlessSounds, ListsTheSoundRecordsWithTheFormatOfMp3Ones) {
  CommandResult r = run_sorvex("sounds " + corpus("shumway__race.swf"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2\tDefineSound\t3675\t采样率:22050 通道:1 采样值:16\n"
                   "4\tDefineSound\t1829\t采样率:11025 通道:1 采样值:16\n");
}

TEST(HeadlessSounds, ConvertsToWavAndMp3) {
  fs::path dir = test_directory("headless-convert");
  CommandResult wav = run_sorvex("sound " + corpus("shumway__race.swf") + " 2 --wav '" + (dir / "a.wav").string() + "'");
  EXPECT_EQ(wav.status, 0) << wav.err;
  EXPECT_EQ(wav.out, "提取MP3并转换WAV完成，请选择其它功能\n");
  EXPECT_EQ(wav.err, "") << "no progress bar when stderr is not a terminal";
  WavFile file = read_wav(dir / "a.wav");
  EXPECT_EQ(file.sample_rate, 22050u);
  EXPECT_GT(file.data.size(), 10000u);

  CommandResult mp3 = run_sorvex("sound " + corpus("shumway__race.swf") + " 2 --mp3 '" + (dir / "a.mp3").string() + "'");
  EXPECT_EQ(mp3.status, 0) << mp3.err;
  EXPECT_EQ(mp3.out, "提取MP3完成，请选择其它功能\n");
  std::vector<CorpusSound> sounds = corpus_mp3_sounds();
  auto race = std::find_if(sounds.begin(), sounds.end(), [](const CorpusSound& s) {
    return s.file == "shumway__race.swf" && s.record == 2;
  });
  ASSERT_NE(race, sounds.end());
  StreamInfo info;
  ASSERT_EQ(probe_mp3_stream(race->sound.data, info), kProbeOk);
  EXPECT_TRUE(read_file(dir / "a.mp3") == join(frames_by_headers(race->sound.data, info.first_frame_offset)));
}

TEST(HeadlessSounds, PlayWhileConvertingGivesTheSameFile) {
  fs::path dir = test_directory("headless-play");
  std::string args = "sound " + corpus("shumway__race.swf") + " 2 --wav '";
  ASSERT_EQ(run_sorvex(args + (dir / "fast.wav").string() + "'").status, 0);
  CommandResult played = run_sorvex(args + (dir / "played.wav").string() + "' --play", "SDL_AUDIODRIVER=dummy");
  EXPECT_EQ(played.status, 0) << played.err;
  EXPECT_TRUE(read_file(dir / "fast.wav") == read_file(dir / "played.wav"));
}

TEST(HeadlessSounds, ShowsAProgressBarOnATerminal) {
  fs::path dir = test_directory("headless-tty");
  // script(1) runs the command on a pseudo-terminal and copies what it shows.
  std::string command = "script -qec \"'" + std::string(SORVEX_BIN_DIR) + "/sorvex' sound " +
                        corpus("jpexs__as3_embed_attrib.flex.swf") + " 9 --wav '" + (dir / "a.wav").string() +
                        "'\" /dev/null > '" + (dir / "screen").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Bytes screen = read_file(dir / "screen");
  std::string text(screen.begin(), screen.end());
  EXPECT_NE(text.find("\r[..............................]   0% "), std::string::npos);
  EXPECT_NE(text.find("\r[##############################] 100% 提取MP3并转换WAV [20/20]秒"), std::string::npos);
  EXPECT_NE(text.find("提取MP3并转换WAV完成，请选择其它功能"), std::string::npos);
}

TEST(HeadlessSounds, ExitStatusTellsWhatWentWrong) {
  fs::path dir = test_directory("headless-errors");
  struct Case { std::string arguments; int status; };
  const Case cases[] = {
      {"sound " + corpus("shumway__race.swf") + " 2 --ogg x.ogg", 1},
      {"sound " + corpus("shumway__race.swf") + " two --wav x.wav", 1},
      {"sounds", 1},
      {"sound " + corpus("shumway__race.swf") + " 3 --wav '" + (dir / "x.wav").string() + "'", 2},
      {"sound " + corpus("ruffle__audio_g711_event_alaw.swf") + " 3 --wav '" + (dir / "x.wav").string() + "'", 2},
      {"sound '" + (dir / "missing.swf").string() + "' 1 --wav x.wav", 2},
      {"sound " + corpus("shumway__race.swf") + " 2 --wav '" + (dir / "no" / "x.wav").string() + "'", 3},
      {"sound " + corpus("shumway__race.swf") + " 2 --wav '" + (dir / "y.wav").string() + "' --play", 3},
  };
  for (const Case& c : cases) {
    std::string environment = c.arguments.find("--play") != std::string::npos ? "SDL_AUDIODRIVER=no-such-driver" : "";
    CommandResult r = run_sorvex(c.arguments, environment);
    EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.err;
    EXPECT_FALSE(r.err.empty()) << c.arguments;
  }
  EXPECT_FALSE(fs::exists(dir / "y.wav")) << "a failed job leaves no file behind";
}

}  // namespace
