// The worker's Exe mode: the job binds the components, writes the audio EXE as it decodes, and
// finishes it, or ends cleanly when it cannot.
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/exe_job_output.h"
#include "audio_compare.h"
#include "job_fixtures.h"
#include "message_recorder.h"
#include "payload/payload_loader.h"

namespace {

namespace fs = std::filesystem;

// Stops the job as soon as the audio EXE has been begun.
class StopAfterBegin : public AudioExeOutput {
 public:
  // Passes the directory the base class binds its components from; the no-components test shows an
  // empty one fails. job_ is kept so begin can clear running.
  StopAfterBegin(ConversionJob& job) : AudioExeOutput(job, SORVEX_BIN_DIR), job_(job) {}
  // The base class writes the file's start first. Clearing running afterwards stops the worker
  // before any audio is written. Begin's result passes through unchanged.
  int begin(std::FILE* output, const PcmFormat& format, std::string& error_text) override {
    int result = AudioExeOutput::begin(output, format, error_text);
    job_.running = false;
    return result;
  }

 private:
  ConversionJob& job_;
};

class ExeJob : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = test_directory("exe_job");
    // The sound every test converts is a 2.5 s mono MP3 at 22050 Hz, encoded at 64 kbit/s.
    h.sound = sound_of(lame_mp3("exe_job", 2.5, 22050, 1, "-b 64"), 22050, 1);
  }
  fs::path directory_;
  JobHarness h;
};

TEST_F(ExeJob, ConvertsTheSoundIntoAPlayableAudioExe) {
  AudioExeOutput exe(h.job, SORVEX_BIN_DIR);
  h.job.exe = &exe;
  fs::path target = directory_ / "sound.exe";
  ASSERT_EQ(h.run(JobMode::Exe, target, 1), kWorkerStarted);
  EXPECT_EQ(h.job.outcome, JobOutcome::Completed) << h.view.last_status();
  EXPECT_EQ(h.view.last_status(), "提取MP3并转换EXE完成，请选择其它功能");
  PayloadInfo info;
  ASSERT_EQ(load_payload(target, info), kPayloadOk);
  // The 2.5 s sound is stored as 2 whole seconds.
  EXPECT_EQ(info.header.duration_seconds, 2);
  EXPECT_EQ(info.header.decoder_kind, 1);
  // The EXE is written executable by its owner, so it can be run directly.
  EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(ExeJob, AJobStoppedRightAfterItStartedGivesAFileTheLoaderRejects) {
  StopAfterBegin exe(h.job);
  h.job.exe = &exe;
  fs::path target = directory_ / "stopped.exe";
  ASSERT_EQ(h.run(JobMode::Exe, target, 1), kWorkerStarted);
  // Stopping right after begin still counts as Completed, and the target file is kept.
  EXPECT_EQ(h.job.outcome, JobOutcome::Completed);
  ASSERT_TRUE(fs::exists(target));
  // The file holds only what precedes the data region, with no audio at all.
  EXPECT_EQ(fs::file_size(target), kDataRegionOffset);
  MessageRecorder messages;
  PayloadInfo info;
  // With no data region, the loader reports the data as too short rather than damaged.
  EXPECT_EQ(load_payload(target, info), kPayloadDataTooShort);
}

TEST_F(ExeJob, AComponentThatCannotBeBoundLeavesNoFileAndIdleButtons) {
  fs::path empty = directory_ / "no-components";
  fs::create_directories(empty);
  // An existing but empty directory, so the component the EXE needs cannot be bound.
  AudioExeOutput exe(h.job, empty);
  h.job.exe = &exe;
  fs::path target = directory_ / "never.exe";
  MessageRecorder messages;
  // The worker still starts. The binding failure then arrives as exactly one message and as the
  // status line, and no target file is created.
  ASSERT_EQ(h.run(JobMode::Exe, target, 1), kWorkerStarted);
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"装载动态库wave_enmp3.dll错误"});
  EXPECT_EQ(h.view.last_status(), "装载动态库wave_enmp3.dll错误");
  EXPECT_FALSE(fs::exists(target));
  // The controls return to idle: the starting buttons are enabled, and stop, pause and cut are
  // disabled.
  for (int id : {kPlayButton, kWavButton, kMp3Button, kExeButton}) EXPECT_TRUE(h.view.enabled(id)) << id;
  for (int id : {kStopButton, kPauseButton, kCutButton}) EXPECT_FALSE(h.view.enabled(id)) << id;
}

TEST_F(ExeJob, WavAndMp3JobsNeedNoComponent) {
  fs::path empty = directory_ / "no-components";
  fs::create_directories(empty);
  AudioExeOutput exe(h.job, empty);
  h.job.exe = &exe;
  MessageRecorder messages;
  // The same empty component directory does not hinder Wav or Mp3 mode. Each completes, writes
  // more than 1000 bytes and raises no message.
  for (JobMode mode : {JobMode::Wav, JobMode::Mp3}) {
    fs::path target = directory_ / (mode == JobMode::Wav ? "sound.wav" : "sound.mp3");
    ASSERT_EQ(h.run(mode, target, 1), kWorkerStarted);
    EXPECT_EQ(h.job.outcome, JobOutcome::Completed) << h.view.last_status();
    EXPECT_GT(fs::file_size(target), 1000u);
  }
  EXPECT_TRUE(messages.texts().empty());
}

}  // namespace
