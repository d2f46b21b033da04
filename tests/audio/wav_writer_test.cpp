#include <gtest/gtest.h>

#include "audio/wav_writer.h"
#include "job_fixtures.h"

namespace {

namespace fs = std::filesystem;

std::FILE* temp_with(const fs::path& path, const Bytes& pcm) {
  write_file(path, pcm);
  return std::fopen(path.c_str(), "ab");
}

TEST(WavWriter, OneSecondOf44100HzStereo) {
  fs::path dir = test_directory("wav-second");
  Bytes pcm(176400);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 13);
  std::FILE* temp = temp_with(dir / "~tmp.dat", pcm);
  std::string error_text;
  ASSERT_EQ(finish_wav(temp, dir / "~tmp.dat", dir / "a.wav", PcmFormat{2, 44100, 16}, 176400, error_text), 0);
  EXPECT_EQ(temp, nullptr);
  EXPECT_EQ(fs::file_size(dir / "a.wav"), 176444u);
  WavFile wav = read_wav(dir / "a.wav");
  EXPECT_EQ(wav.riff_size, 176436u);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.sample_rate, 44100u);
  EXPECT_TRUE(wav.data == pcm);
  EXPECT_TRUE(fs::exists(dir / "~tmp.dat")) << "the temporary file stays for the next job";
}

TEST(WavWriter, EmptyDataGivesA44ByteFileThatReplacesAnExistingOne) {
  fs::path dir = test_directory("wav-empty");
  write_file(dir / "a.wav", Bytes(5000, 1));
  std::FILE* temp = temp_with(dir / "~tmp.dat", {});
  std::string error_text;
  ASSERT_EQ(finish_wav(temp, dir / "~tmp.dat", dir / "a.wav", PcmFormat{1, 22050, 16}, 0, error_text), 0);
  EXPECT_EQ(fs::file_size(dir / "a.wav"), 44u);
  WavFile wav = read_wav(dir / "a.wav");
  EXPECT_EQ(wav.data_size, 0u);
  EXPECT_EQ(wav.channels, 1);
}

TEST(WavWriter, UnwritableTargetIsReported) {
  fs::path dir = test_directory("wav-unwritable");
  std::FILE* temp = temp_with(dir / "~tmp.dat", Bytes(100, 3));
  std::string error_text;
  EXPECT_EQ(finish_wav(temp, dir / "~tmp.dat", dir / "missing" / "a.wav", PcmFormat{}, 100, error_text), -1);
  EXPECT_NE(error_text.find("missing/a.wav"), std::string::npos) << error_text;
}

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
