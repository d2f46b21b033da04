/*
 * Drives the audio-EXE builder for one worker job. bind draws the keys and binds the encoder and
 * then the player-image component. begin, encode and finish then pass the job's PCM to begin_exe,
 * encode_block and finish_exe, in that order. On failure each copies the builder's or binding's
 * message into error_text.
 */
#include "audio/exe_job_output.h"

AudioExeOutput::AudioExeOutput(const ConversionJob& job, std::filesystem::path component_directory,
                               ExePayloadFields fields)
    : job_(job), component_directory_(std::move(component_directory)), fields_(std::move(fields)) {}

int AudioExeOutput::bind(std::string& error_text) {
  // Starts from an empty builder so that nothing from an earlier job carries over into this one.
  exe_ = ExeBuilder{};
  exe_.keys = draw_exe_random_values();
  exe_.fields = fields_;
  if (int result = bind_encoder(exe_.mp3.encoder, component_directory_)) {
    error_text = exe_.mp3.encoder.failure_text;
    return result;
  }
  if (int result = bind_player_builder(player_builder_, component_directory_)) {
    error_text = player_builder_.failure_text;
    // The encoder was bound first, so it is released here when the player binding fails.
    release_encoder(exe_.mp3.encoder);
    return result;
  }
  return 0;
}

int AudioExeOutput::begin(std::FILE* output, const PcmFormat& format, std::string& error_text) {
  ExeFormat exe_format{format.sample_rate, format.channels, mpeg_version_index_for_rate(format.sample_rate)};
  if (begin_exe(exe_, output, job_.target_path, exe_format, player_builder_)) return 0;
  error_text = exe_.error_text;
  return -1;
}

int AudioExeOutput::encode(std::span<const uint8_t> pcm, std::string& error_text) {
  if (encode_block(exe_, pcm.data(), pcm.size())) return 0;
  error_text = exe_.error_text;
  return -1;
}

int AudioExeOutput::finish(std::string& error_text) {
  if (finish_exe(exe_)) return 0;
  error_text = exe_.error_text;
  return -1;
}
