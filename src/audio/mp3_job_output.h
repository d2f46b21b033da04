#pragma once
// The worker's MP3 output for a sound that is not MP3: the encoder component, bound from the
// program's directory, encodes the job's PCM into the job's MP3 file.
#include <filesystem>

#include "audio/conversion_job.h"
#include "audio/mp3_encoding.h"

class Mp3JobOutput : public EncodedJobOutput {
 public:
  // `job` names the file written (for error texts).
  Mp3JobOutput(const ConversionJob& job, std::filesystem::path component_directory);

  int bind(std::string& error_text) override;
  int begin(std::FILE* output, const PcmFormat& format, std::string& error_text) override;
  int encode(std::span<const uint8_t> pcm, std::string& error_text) override;
  int finish(std::string& error_text) override;

 private:
  bool write_frames(std::span<std::uint8_t> frames);

  const ConversionJob& job_;
  std::filesystem::path component_directory_;
  Mp3Encoding mp3_;
  std::FILE* output_ = nullptr;
  int write_error_ = 0;  // errno of the write that failed
};
