/*
 * Writes WAV and MP3 outputs the way an extraction job does and checks the files. begin_wav leaves
 * a header placeholder, the PCM is written after it, and finish_wav completes the header, closes
 * the file and sets the caller's handle to null. A header that cannot be written, or a data size
 * beyond kWavLargestData, gives -1 with a message in error_text. finish_mp3 copies a temporary
 * file to the target and deletes the temporary.
 */
#include <gtest/gtest.h>

#include "audio/wav_writer.h"
#include "job_fixtures.h"

namespace {

namespace fs = std::filesystem;

// Opened for appending, so the handle stands behind the bytes just written.
std::FILE* temp_with(const fs::path& path, const Bytes& pcm) {
  write_file(path, pcm);
  return std::fopen(path.c_str(), "ab");
}

// A WAV target as a job writes it: the placeholder, then the PCM.
std::FILE* wav_target_with(const fs::path& path, const Bytes& pcm) {
  std::FILE* target = std::fopen(path.c_str(), "wb");
  EXPECT_TRUE(target && begin_wav(target));
  EXPECT_TRUE(write_all(target, pcm.data(), pcm.size()));
  return target;
}

// One second of 44100 Hz stereo 16 bit is 44100 × 2 × 2 = 176400 bytes. With the 44-byte header
// the file is 176444 bytes, and the RIFF size counts all but the first 8: 176436.
TEST(WavWriter, OneSecondOf44100HzStereo) {
  fs::path dir = test_directory("wav-second");
  Bytes pcm(176400);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 13);
  std::FILE* target = wav_target_with(dir / "a.wav", pcm);
  std::string error_text;
  ASSERT_EQ(finish_wav(target, dir / "a.wav", PcmFormat{2, 44100, 16}, 176400, error_text), 0);
  EXPECT_EQ(target, nullptr);
  EXPECT_EQ(fs::file_size(dir / "a.wav"), 176444u);
  WavFile wav = read_wav(dir / "a.wav");
  EXPECT_EQ(wav.riff_size, 176436u);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.sample_rate, 44100u);
  EXPECT_TRUE(wav.data == pcm);
}

TEST(WavWriter, EmptyDataGivesA44ByteFile) {
  fs::path dir = test_directory("wav-empty");
  std::FILE* target = wav_target_with(dir / "a.wav", {});
  std::string error_text;
  ASSERT_EQ(finish_wav(target, dir / "a.wav", PcmFormat{1, 22050, 16}, 0, error_text), 0);
  EXPECT_EQ(fs::file_size(dir / "a.wav"), 44u);
  WavFile wav = read_wav(dir / "a.wav");
  EXPECT_EQ(wav.data_size, 0u);
  EXPECT_EQ(wav.channels, 1);
}

// /dev/full accepts no writes, so the header fails; the handle is still closed and set to null,
// and the message names the path.
TEST(WavWriter, HeaderThatCannotBeWrittenIsReported) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  std::string error_text;
  EXPECT_EQ(finish_wav(full, "/dev/full", PcmFormat{2, 44100, 16}, 100, error_text), -1);
  EXPECT_EQ(full, nullptr);
  EXPECT_NE(error_text.find("/dev/full"), std::string::npos) << error_text;
}

// The declared data size, not the 10 bytes actually written, exceeds kWavLargestData by one; the
// message mentions 4GB.
TEST(WavWriter, DataBeyondTheFormatsLimitIsReported) {
  fs::path dir = test_directory("wav-too-large");
  std::FILE* target = wav_target_with(dir / "a.wav", Bytes(10, 0));
  std::string error_text;
  EXPECT_EQ(finish_wav(target, dir / "a.wav", PcmFormat{2, 44100, 16}, kWavLargestData + 1, error_text), -1);
  EXPECT_NE(error_text.find("4GB"), std::string::npos) << error_text;
  close_file(target);
}

// Ten thousand bytes of a repeating pattern must reach a.mp3 unchanged.
TEST(WavWriter, Mp3OutputIsCopiedAndTheTemporaryFileDeleted) {
  fs::path dir = test_directory("mp3-copy");
  Bytes frames(10000);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<uint8_t>(i * 7);
  std::FILE* temp = temp_with(dir / "~tmp.dat", frames);
  std::string error_text;
  ASSERT_EQ(finish_mp3(temp, dir / "~tmp.dat", dir / "a.mp3", error_text), 0);
  EXPECT_TRUE(read_file(dir / "a.mp3") == frames);
  EXPECT_FALSE(fs::exists(dir / "~tmp.dat"));
}

}  // namespace
