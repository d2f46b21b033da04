// Whole conversions with the engine's decoders: the corpus movies, the demo movie and lame
// streams, converted as the audio page converts them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/mpeg_header.h"
#include "audio/stream_probe.h"
#include "job_fixtures.h"
#include "mp3dec/frame_list_decoder.h"
#include "mp3dec/frame_records.h"
#include "mp3dec/whole_stream.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The PCM that the decoder for the stream's version gives when it is run on the stream directly:
// the frame-list decoder on the frame records cut from it (MPEG-1), or the streaming decoder.
Bytes decoded_directly(const Bytes& data) {
  StreamInfo info;
  EXPECT_EQ(probe_mp3_stream(data, info), kProbeOk);
  // Version index 0 is MPEG-1 in the header tests; MPEG-2 and 2.5 streams go through the
  // whole-stream decoder.
  if (info.version_index > 0) return decode_whole_stream(data, WholeStreamOptions{}).pcm;
  std::vector<Mp3FrameRecord> records = cut_frame_records(data);
  auto decoder = std::make_unique<FrameListDecoder>();
  mp3fl_reset(*decoder, 0);
  // The first record starts the decoder; records.at(0) throws if the stream gave no records.
  EXPECT_EQ(mp3fl_start(*decoder, 0, &records.at(0)), 0);
  Bytes pcm;
  // 4609 bytes hold one full MPEG-1 stereo frame: 1152 samples * 2 channels * 2 bytes = 4608.
  Bytes frame_pcm(4609);
  for (const Mp3FrameRecord& record : records) {
    int bytes = mp3fl_decode(*decoder, 0, &record, 1, frame_pcm.data(), static_cast<int>(frame_pcm.size()));
    EXPECT_GT(bytes, 0);
    // A failed frame adds nothing instead of a negative length.
    pcm.insert(pcm.end(), frame_pcm.begin(), frame_pcm.begin() + std::max(bytes, 0));
  }
  mp3fl_release(*decoder, 0);
  return pcm;
}

MpegHeader first_frame_header(const Bytes& data) {
  StreamInfo info;
  EXPECT_EQ(probe_mp3_stream(data, info), kProbeOk);
  // A default header when none is read at the probed offset, so the comparisons fail rather than
  // crash.
  return read_mpeg_header(std::span(data).subspan(info.first_frame_offset)).value_or(MpegHeader{});
}

// Removes the sample frames that are all zero (the silence a device plays while it waits).
Bytes without_silent_frames(const Bytes& pcm, size_t channels) {
  Bytes out;
  // 16-bit samples, so a stereo sample frame is 4 bytes; a trailing partial frame is dropped.
  size_t step = 2 * channels;
  for (size_t i = 0; i + step <= pcm.size(); i += step)
    if (std::any_of(pcm.begin() + i, pcm.begin() + i + step, [](uint8_t b) { return b != 0; }))
      out.insert(out.end(), pcm.begin() + i, pcm.begin() + i + step);
  return out;
}

Bytes convert_fast(const ExtractedSound& sound, const std::string& name) {
  JobHarness h;
  h.sound = sound;
  fs::path target = test_directory(name) / "out.wav";
  // fast = 1 writes the file without playing; only the data chunk is returned.
  EXPECT_EQ(h.run(JobMode::Wav, target, 1), kWorkerStarted);
  EXPECT_EQ(h.job.outcome, JobOutcome::Completed);
  return read_wav(target).data;
}

TEST(SoundConversion, EveryCorpusSoundConvertsToTheDecodersPcm) {
  std::vector<CorpusSound> sounds = corpus_mp3_sounds();
  for (const CorpusSound& sound : sounds) {
    SCOPED_TRACE(sound.file + " record " + std::to_string(sound.record));
    JobHarness h;
    h.sound = sound.sound;
    fs::path target = test_directory("corpus") / "out.wav";
    ASSERT_EQ(h.run(JobMode::Wav, target, 1), kWorkerStarted);
    ASSERT_EQ(h.job.outcome, JobOutcome::Completed);
    WavFile wav = read_wav(target);
    MpegHeader frames = first_frame_header(sound.sound.data);
    // Rate and channels must follow the first frame's header, and the PCM must match direct
    // decoding byte for byte.
    EXPECT_EQ(wav.sample_rate, static_cast<uint32_t>(frames.sample_rate));
    EXPECT_EQ(wav.channels, frames.channels);
    Bytes expected = decoded_directly(sound.sound.data);
    EXPECT_GT(expected.size(), 0u);
    EXPECT_EQ(wav.data.size(), expected.size());
    EXPECT_TRUE(wav.data == expected);
  }
}

TEST(SoundConversion, WavFilesPlayInAnotherProgram) {
  struct Case { const char* name; Bytes mp3; const char* expected; };
  const Case cases[] = {
      {"probe-44100", lame_mp3("probe-44100", 1.0, 44100, 2, "-b 128 -t"), "pcm_s16le,44100,2"},
      {"probe-22050", lame_mp3("probe-22050", 1.0, 22050, 1, "-b 24 -t --resample 22.05"), "pcm_s16le,22050,1"},
  };
  for (const Case& c : cases) {
    JobHarness h;
    // Both cases claim 44100 Hz stereo, yet the 22050 mono stream must come out as 22050,1, so the
    // format is expected to come from the MP3 frames.
    h.sound = sound_of(c.mp3, 44100, 2);
    fs::path target = test_directory(c.name) / "out.wav";
    ASSERT_EQ(h.run(JobMode::Wav, target, 1), kWorkerStarted);
    // ffprobe prints codec, rate and channels as one CSV line into a text file beside the WAV.
    std::string command = "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 '" +
                          target.string() + "' > '" + target.string() + ".txt'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Bytes text = read_file(target.string() + ".txt");
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string(c.expected) + "\n") << c.name;
  }
}

TEST(SoundConversion, PlayingWhileConvertingGivesTheSameFileAsFastConversion) {
  Bytes mp3 = lame_mp3("play-vs-fast", 1.5, 22050, 1, "-b 32 -t");
  ExtractedSound sound = sound_of(mp3, 22050, 1);
  JobHarness h;
  h.sound = sound;
  fs::path played = test_directory("play-vs-fast") / "played.wav";
  // fast = 0 plays in real time while the file is written.
  ASSERT_EQ(h.run(JobMode::Wav, played, 0), kWorkerStarted);
  EXPECT_EQ(h.job.outcome, JobOutcome::Completed);
  Bytes fast = convert_fast(sound, "play-vs-fast-fast");
  Bytes slow = read_file(played);
  // 1.5 s at 22050 Hz mono 16-bit is 66150 bytes, so over 60000 means most of the sound was
  // decoded.
  ASSERT_GT(fast.size(), 60000u);
  // The played file's 44 header bytes are skipped before comparing data.
  EXPECT_TRUE(Bytes(slow.begin() + 44, slow.end()) == fast);
}

TEST(SoundConversion, WhatReachesTheDeviceIsTheDecodedPcm) {
  Bytes mp3 = lame_mp3("device", 1.0, 44100, 2, "-b 128 -t");
  ExtractedSound sound = sound_of(mp3, 44100, 2);
  fs::path capture = test_directory("device") / "device.raw";
  // SDL's disk driver writes what the device receives into the capture file with no delay; the
  // dummy driver is set back before any assert can leave the test.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  JobHarness h;
  h.sound = sound;
  // No mode and no target: Play only.
  int result = h.run(std::nullopt, {}, 0);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(result, kWorkerStarted);
  EXPECT_EQ(h.job.outcome, JobOutcome::Completed);
  Bytes decoded = convert_fast(sound, "device-fast");
  Bytes played = read_file(capture);
  // Silence the device adds while waiting is removed from both sides before comparing stereo
  // frames.
  EXPECT_TRUE(without_silent_frames(played, 2) == without_silent_frames(decoded, 2));
}

// Starts converting `seconds` of sound while playing it (in real time on the dummy device).
fs::path start_playing_conversion(JobHarness& h, const std::string& name, double seconds) {
  h.sound = sound_of(lame_mp3(name, seconds, 22050, 1, "-b 32 -t"), 22050, 1);
  fs::path target = test_directory(name) / "out.wav";
  EXPECT_EQ(h.start(JobMode::Wav, target, 0), kWorkerStarted);
  return target;
}

// Waits until the job has read `fraction` of the sound's data.
void wait_for_part(JobHarness& h, double fraction) {
  // Progress counts bytes of the sound's data read, so 0.3 of a 6000-byte sound waits for position
  // 1800.
  ASSERT_TRUE(h.view.wait_for_progress(static_cast<int64_t>(fraction * h.sound.data.size()), 20s));
}

TEST(SoundConversion, StoppingHalfWayLeavesAValidWavOfTheFirstPart) {
  JobHarness h;
  fs::path target = start_playing_conversion(h, "stop", 1.5);
  wait_for_part(h, 0.3);
  // Clearing running is how Stop reaches the worker.
  h.job.running = false;  // Stop
  h.worker.wait();
  EXPECT_EQ(h.view.last_status(), "提取MP3并转换WAV完成，请选择其它功能");
  WavFile wav = read_wav(target);
  Bytes full = convert_fast(h.sound, "stop-full");
  EXPECT_GT(wav.data.size(), 0u);
  EXPECT_LT(wav.data.size(), full.size());
  // What was written must be the start of the full conversion.
  EXPECT_TRUE(std::equal(wav.data.begin(), wav.data.end(), full.begin()));
}

TEST(SoundConversion, PauseHoldsTheJobUntilResumed) {
  JobHarness h;
  fs::path target = start_playing_conversion(h, "pause", 1.0);
  wait_for_part(h, 0.2);
  h.job.paused = true;
  // The job may still finish the 256-byte chunk in hand, then holds: no progress and no text.
  int64_t paused_at = h.view.last_progress();
  // The first window allows two 256-byte chunks of slack; the second must then see no progress at
  // all.
  EXPECT_FALSE(h.view.wait_for_progress(paused_at + 2 * 256 + 1, 200ms));
  int64_t held_at = h.view.last_progress();
  size_t texts = h.view.statuses().size();
  EXPECT_FALSE(h.view.wait_for_progress(held_at + 1, 200ms));
  EXPECT_EQ(h.view.statuses().size(), texts);
  // A paused job still counts as running.
  EXPECT_TRUE(h.job.running);
  h.job.paused = false;
  h.worker.wait();
  EXPECT_EQ(h.job.outcome, JobOutcome::Completed);
  // After resuming, the file equals the fast conversion, so pausing dropped nothing.
  EXPECT_TRUE(read_wav(target).data == convert_fast(h.sound, "pause-full"));
}

TEST(SoundConversion, CutLeavesThePassageOutOfTheFile) {
  JobHarness h;
  fs::path target = start_playing_conversion(h, "cut", 1.5);
  wait_for_part(h, 0.25);
  // Cut is on from about a quarter to three quarters of the data read.
  h.job.cut = true;
  wait_for_part(h, 0.75);
  h.job.cut = false;
  h.worker.wait();
  ASSERT_EQ(h.job.outcome, JobOutcome::Completed);
  Bytes data = read_wav(target).data;
  Bytes full = convert_fast(h.sound, "cut-full");
  // At least a quarter is missing, and what is left is the start and the end of the sound.
  ASSERT_LT(data.size(), full.size() - full.size() / 4);
  size_t prefix = std::mismatch(data.begin(), data.end(), full.begin()).first - data.begin();
  size_t suffix = std::mismatch(data.rbegin(), data.rend(), full.rbegin()).first - data.rbegin();
  // The matching start and end must cover every byte: 100 bytes with prefix 40 and suffix 60 pass.
  EXPECT_GE(prefix + suffix, data.size());
  EXPECT_GT(prefix, 0u);
  EXPECT_GT(suffix, 0u);
}

}  // namespace
