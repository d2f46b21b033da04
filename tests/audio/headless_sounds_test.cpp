// The headless commands, run as a user runs them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "audio/stream_probe.h"
#include "command_runner.h"
#include "job_fixtures.h"

namespace {

namespace fs = std::filesystem;

// The environment text goes before the quoted program path. It can be variable assignments for
// that one command, or whole shell statements ending in ";".
CommandResult run_sorvex(const std::string& arguments, const std::string& environment = "") {
  return run_command(environment + " '" + std::string(SORVEX_BIN_DIR) + "/sorvex' " + arguments);
}

// Returns the corpus movie's path in single quotes, ready to drop into a command line.
std::string corpus(const std::string& name) { return "'" + std::string(SORVEX_CORPUS_DIR) + "/swf/" + name + "'"; }

TEST(HeadlessSounds, ListsTheSoundRecordsWithTheFormatOfMp3Ones) {
  CommandResult r = run_sorvex("sounds " + corpus("shumway__race.swf"));
  EXPECT_EQ(r.status, 0) << r.err;
  // Each line is tab-separated: the record number, the tag name, a number, and the MP3 format
  // text.
  EXPECT_EQ(r.out, "2\tDefineSound\t3675\t采样率:22050 通道:1 采样值:16\n"
                   "4\tDefineSound\t1829\t采样率:11025 通道:1 采样值:16\n");
}

TEST(HeadlessSounds, ConvertsToWavAndMp3) {
  fs::path dir = test_directory("headless-convert");
  CommandResult wav = run_sorvex("sound " + corpus("shumway__race.swf") + " 2 --wav '" + (dir / "a.wav").string() + "'");
  EXPECT_EQ(wav.status, 0) << wav.err;
  EXPECT_EQ(wav.out, "提取MP3并转换WAV完成，请选择其它功能\n");
  // stderr is a pipe here, not a terminal, so no progress bar is drawn.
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
  // The saved MP3 must be the corpus sound's frames from its first frame on, joined without any
  // gaps.
  EXPECT_TRUE(read_file(dir / "a.mp3") == join(frames_by_headers(race->sound.data, info.first_frame_offset)));
}

TEST(HeadlessSounds, PlayWhileConvertingGivesTheSameFile) {
  fs::path dir = test_directory("headless-play");
  std::string args = "sound " + corpus("shumway__race.swf") + " 2 --wav '";
  ASSERT_EQ(run_sorvex(args + (dir / "fast.wav").string() + "'").status, 0);
  // The dummy SDL driver plays without a sound device, so the played run can finish and its WAV
  // can be compared byte for byte.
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
  // Each update starts with \r so it redraws the same line. The bar is 30 cells wide, shown here
  // empty at 0%.
  EXPECT_NE(text.find("\r[..............................]   0% "), std::string::npos);
  EXPECT_NE(text.find("\r[##############################] 100% 提取MP3并转换WAV [20/20]秒"), std::string::npos);
  EXPECT_NE(text.find("提取MP3并转换WAV完成，请选择其它功能"), std::string::npos);
}

TEST(HeadlessSounds, ExitStatusTellsWhatWentWrong) {
  fs::path dir = test_directory("headless-errors");
  struct Case { std::string arguments; int status; };
  // Status 1 is for bad command lines: an unknown output option, a record that is not a number,
  // missing arguments. Status 2 is for a record or movie that gives no sound. Status 3 is for
  // output that cannot be written: a missing directory, or no audio device with --play.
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
    // Only the --play case gets a driver that cannot open, which makes its output fail.
    std::string environment = c.arguments.find("--play") != std::string::npos ? "SDL_AUDIODRIVER=no-such-driver" : "";
    CommandResult r = run_sorvex(c.arguments, environment);
    EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.err;
    EXPECT_FALSE(r.err.empty()) << c.arguments;
  }
  // The --play case's WAV must not remain after its failure.
  EXPECT_FALSE(fs::exists(dir / "y.wav")) << "a failed job leaves no file behind";
}

// A movie whose one DefineSound has the flags byte and data given (behind a Metadata tag, which
// the tag list leaves out, that makes the movie long enough to be read).
fs::path sound_movie(const std::string& name, uint8_t flags, const Bytes& data) {
  constexpr int kMetadataCode = 77;
  // The body is record id 1, the flags byte, and a sample count of 0, followed by the data.
  Bytes body = {0x01, 0x00, flags, 0, 0, 0, 0};
  append_bytes(body, data);
  fs::path path = test_directory("movie-" + name) / name;
  // The Metadata tag is 40 spaces long and only serves to lengthen the movie.
  write_file(path, SwfWriter().tag(kMetadataCode, Bytes(40, ' ')).tag(kDefineSoundCode, body).end().fws());
  return path;
}

TEST(HeadlessSounds, ListsAndConvertsSoundsOfOtherCodecs) {
  CommandResult listed = run_sorvex("sounds " + corpus("swfdec__adpcm-2.swf"));
  EXPECT_EQ(listed.status, 0) << listed.err;
  // Sounds of other codecs are listed with the codec name in front of the format text.
  EXPECT_EQ(listed.out, "3\tDefineSound\t839\tADPCM 采样率:11025 通道:1 采样值:16\n");

  fs::path dir = test_directory("headless-codecs");
  CommandResult wav = run_sorvex("sound " + corpus("swfdec__adpcm-2.swf") + " 3 --wav '" + (dir / "a.wav").string() + "'");
  EXPECT_EQ(wav.status, 0) << wav.err;
  EXPECT_EQ(wav.out, "提取ADPCM并转换WAV完成，请选择其它功能\n");
  WavFile file = read_wav(dir / "a.wav");
  EXPECT_EQ(file.sample_rate, 11025u);
  // 3316 samples × 2 bytes for 16-bit mono: the WAV holds exactly the DefineSound's sample count.
  EXPECT_EQ(file.data.size(), 2u * 3316) << "the DefineSound's SampleCount";
}

TEST(HeadlessSounds, UndecodableSoundsExitWithStatus2AndLeaveNoFile) {
  fs::path dir = test_directory("headless-undecodable");
  struct Case { fs::path movie; const char* error; };
  const Case cases[] = {
      {sound_movie("unknown.swf", 0x9E, Bytes(64, 1)), "(sound format 9 is not known)"},
      {sound_movie("damaged.swf", 0x16, {0xC0}), "ADPCM声音数据损坏，无法解码，请选择其它功能"},
      {sound_movie("empty.swf", 0x3E, {0x01}), "PCM声音数据中没有采样，请选择其它功能"},
  };
  for (const Case& c : cases) {
    // Every output mode must fail the same way, with status 2 and no file.
    for (const char* mode : {"--wav", "--mp3", "--exe"}) {
      SCOPED_TRACE(c.movie.filename().string() + " " + mode);
      fs::path out = dir / "out";
      CommandResult r = run_sorvex("sound '" + c.movie.string() + "' 1 " + mode + " '" + out.string() + "'");
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

// A minute of sound in a movie: long enough that every kind of job is still running when it is
// interrupted.
struct MinuteMovie {
  Bytes mp3;
  fs::path path;
};

const MinuteMovie& minute_movie() {
  // Built once per test process, on first use. The minute-long lame encoding is shared by every
  // test that calls this.
  static const MinuteMovie movie = [] {
    MinuteMovie made{lame_mp3("minute", 60.0, 44100, 2, "-b 128"), test_directory("minute") / "minute.swf"};
    write_file(made.path, define_sound_movie(made.mp3));
    return made;
  }();
  return movie;
}

// Whether the program takes Ctrl-C itself: its threads block SIGINT (the one waiting for it in
// sigwait shows it unblocked meanwhile, so every thread is looked at).
bool blocks_interrupts(pid_t child) {
  std::error_code error;
  fs::path process = "/proc/" + std::to_string(child);
  // Before execv the child is still the test binary, so the check only counts once /proc shows the
  // program itself. A failed read leaves an empty path, which gives false.
  if (fs::read_symlink(process / "exe", error) != fs::canonical(fs::path(SORVEX_BIN_DIR) / "sorvex")) return false;
  for (const fs::directory_entry& task : fs::directory_iterator(process / "task", error)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("SigBlk:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & (1u << (SIGINT - 1))) != 0)
        return true;
  }
  return false;
}

// The bytes the job has written so far: its target, or for an MP3 the scratch file the frames
// gather in before they are copied to it.
uintmax_t bytes_written(const fs::path& target, const fs::path& temporary, const std::string& mode) {
  std::error_code error;
  // WAV and EXE write straight to the target. A missing target counts as 0 bytes.
  if (mode != "--mp3") return fs::exists(target, error) ? fs::file_size(target, error) : 0;
  // The MP3 scratch file lies in a subfolder of the temporary directory, so each entry is checked
  // for it.
  for (const fs::directory_entry& entry : fs::directory_iterator(temporary, error))
    if (fs::exists(entry.path() / "~tmp.dat", error)) return fs::file_size(entry.path() / "~tmp.dat", error);
  return 0;
}

// Ctrl-C or SIGTERM once the job is under way ends it as Stop does: the WAV or MP3 of the part
// done, no EXE, no scratch folder left in the temporary directory, the shell's status for the
// signal.
TEST(HeadlessSounds, InterruptedJobKeepsThePartDoneAndItsScratchFolderGoes) {
  struct Case {
    std::string mode;
    bool play;
    int signal;
  };
  const Case cases[] = {
      {"--wav", false, SIGINT}, {"--mp3", false, SIGINT}, {"--exe", false, SIGINT},
      {"--wav", true, SIGTERM}, {"--exe", true, SIGINT},
  };
  const fs::path& movie = minute_movie().path;
  StreamInfo info;
  ASSERT_EQ(probe_mp3_stream(minute_movie().mp3, info), kProbeOk);
  Bytes frames = join(frames_by_headers(minute_movie().mp3, info.first_frame_offset));
  for (const Case& c : cases) {
    std::string name = c.mode.substr(2) + (c.play ? "-play" : "-fast") + "-" + std::to_string(c.signal);
    SCOPED_TRACE(name);
    fs::path dir = test_directory("interrupt-" + name);
    fs::path temporary = dir / "tmp";
    fs::create_directory(temporary);
    fs::path target = dir / ("out." + c.mode.substr(2));
    // TMPDIR points the scratch folder at a directory the test owns, so it can check afterwards
    // that the folder is gone.
    std::string tmpdir = "TMPDIR=" + temporary.string();
    std::string sorvex = std::string(SORVEX_BIN_DIR) + "/sorvex";
    std::string err = (dir / "err").string();
    pid_t child = fork();
    if (child == 0) {
      // putenv keeps the pointer it is given, and tmpdir stays alive in the child until execv.
      putenv(tmpdir.data());
      putenv(const_cast<char*>("SDL_AUDIODRIVER=dummy"));
      // Exit codes 126 and 127 mark a child that failed to redirect stderr or to exec the program.
      if (!freopen(err.c_str(), "w", stderr)) _exit(126);
      std::vector<const char*> argv = {"sorvex", "sound", movie.c_str(), "1", c.mode.c_str(), target.c_str()};
      if (c.play) argv.push_back("--play");
      argv.push_back(nullptr);
      execv(sorvex.c_str(), const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    auto started = [&] { return blocks_interrupts(child) && bytes_written(target, temporary, c.mode) > 0; };
    // Polls for up to 6000 × 10 ms = 60 s. The signal is sent only once the program blocks SIGINT
    // and has written bytes, so it reaches a running job.
    for (int tries = 0; tries < 6000 && !started(); ++tries) usleep(10000);
    ASSERT_TRUE(started());
    kill(child, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    Bytes err_bytes = read_file(err);
    std::string err_text(err_bytes.begin(), err_bytes.end());
    ASSERT_TRUE(WIFEXITED(status)) << err_text;
    // 128 plus the signal number is the shell's status for a process ended by that signal. The
    // program must exit with it itself.
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << err_text;
    EXPECT_TRUE(fs::is_empty(temporary)) << "the scratch folder is removed";

    if (c.mode == "--wav") {
      WavFile wav = read_wav(target);
      EXPECT_EQ(wav.sample_rate, 44100u);
      EXPECT_GT(wav.data.size(), 0u);
      // 60 s × 44100 Hz × 4 bytes per 16-bit stereo frame is the whole sound's size.
      EXPECT_LT(wav.data.size(), 60u * 44100 * 4) << "only the part done";
    } else if (c.mode == "--mp3") {
      Bytes saved = read_file(target);
      ASSERT_FALSE(saved.empty());
      ASSERT_LT(saved.size(), frames.size()) << "only the part done";
      EXPECT_TRUE(std::equal(saved.begin(), saved.end(), frames.begin())) << "the sound's first frames";
      // Splitting the saved bytes at their headers must give back the same bytes, which shows that
      // no partial frame was kept.
      EXPECT_TRUE(saved == join(frames_by_headers(saved, 0))) << "whole frames only";
    } else {
      EXPECT_FALSE(fs::exists(target)) << "no EXE of part of the sound";
    }
  }
}

// A write that fails part-way, through a file-size limit (SIGXFSZ ignored, so the write fails
// with EFBIG) or into /dev/full, in the scratch file or in the target: exit 3 with the system's
// text, no half-written target and no scratch folder left behind.
TEST(HeadlessSounds, AWriteFailingPartWayIsReportedAndLeavesNoFile) {
  struct Case {
    std::string mode;
    bool full_device;
  };
  const Case cases[] = {{"--wav", false}, {"--mp3", false}, {"--exe", false},
                        {"--wav", true},  {"--mp3", true},  {"--exe", true}};
  const std::string movie = "'" + minute_movie().path.string() + "'";
  for (const Case& c : cases) {
    std::string name = c.mode.substr(2) + (c.full_device ? "-full" : "-limit");
    SCOPED_TRACE(name);
    fs::path dir = test_directory("write-fails-" + name);
    fs::path temporary = dir / "tmp";
    fs::create_directory(temporary);
    fs::path target = c.full_device ? fs::path("/dev/full") : dir / ("out." + c.mode.substr(2));
    // 1200 blocks of 512 bytes: past the player image of an EXE, short of every whole file.
    std::string setting = "export TMPDIR='" + temporary.string() + "'; " + (c.full_device ? "" : "trap '' XFSZ; ulimit -f 1200;");
    CommandResult r = run_sorvex("sound " + movie + " 1 " + c.mode + " '" + target.string() + "'", setting);
    EXPECT_EQ(r.status, 3) << r.err;
    // The system's text for EFBIG or ENOSPC must appear in the error output.
    std::string system_text = std::strerror(c.full_device ? ENOSPC : EFBIG);
    EXPECT_NE(r.err.find(system_text), std::string::npos) << r.err;
    // /dev/full is a device, so only a file target is checked for being absent.
    if (!c.full_device) EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_empty(temporary)) << "the scratch folder is removed";
  }
}

// The EXE needs the encoder and player components beside the program: without them the command
// says which is missing and leaves no file.
TEST(HeadlessSounds, ExeWithoutItsComponentsSaysSoAndLeavesNoFile) {
  fs::path dir = test_directory("no-components");
  // Only the program and raziri.so are copied, leaving out the other components that the EXE mode
  // loads.
  for (const char* file : {"sorvex", "raziri.so"})
    fs::copy_file(fs::path(SORVEX_BIN_DIR) / file, dir / file);
  fs::path exe = dir / "out.exe";
  CommandResult r = run_command("'" + (dir / "sorvex").string() + "' sound " + corpus("shumway__race.swf") + " 2 --exe '" +
                                exe.string() + "'");
  EXPECT_EQ(r.status, 3);
  // The error names the library that failed to load.
  EXPECT_NE(r.err.find("装载动态库wave_enmp3.dll错误"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(exe));
}

}  // namespace
