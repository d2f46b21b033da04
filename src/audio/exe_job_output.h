#pragma once
// The worker's Exe output: binds the encoder and player-image components from the program's
// directory and drives the audio-EXE builder with the job's PCM.
#include <filesystem>

#include "audio/conversion_job.h"
#include "audio/exe_builder.h"

class AudioExeOutput : public EncodedJobOutput {
 public:
  // `job` names the target (for error texts); the components come from `component_directory`;
  // `fields` go into every payload this output writes.
  AudioExeOutput(const ConversionJob& job, std::filesystem::path component_directory,
                 ExePayloadFields fields = {});

  // Draws the job's keys and period, then binds wave_enmp3.so and qelmplay.so; a failed binding
  // has shown its message, which also becomes error_text.
  int bind(std::string& error_text) override;
  int begin(std::FILE* output, const PcmFormat& format, std::string& error_text) override;
  int encode(std::span<const uint8_t> pcm, std::string& error_text) override;
  int finish(std::string& error_text) override;

 private:
  const ConversionJob& job_;
  std::filesystem::path component_directory_;
  ExePayloadFields fields_;
  ExeBuilder exe_;
  PlayerBuilderComponent player_builder_;
};
