/*
 * Adapts Mp3Encoding to the worker's EncodedJobOutput calls. bind binds the component from the
 * given directory. begin starts constant-bitrate encoding for the job's PCM format onto an open
 * file. encode and finish send each run through write_frames, which writes it to that file and
 * keeps the errno of a failed write. That errno builds the error text naming the job's temp path.
 */
#include "audio/mp3_job_output.h"

#include <cerrno>

#include "audio/exe_builder.h"
#include "audio/wav_writer.h"
#include "platform/paths.h"

Mp3JobOutput::Mp3JobOutput(const ConversionJob& job, std::filesystem::path component_directory)
    : job_(job), component_directory_(std::move(component_directory)) {}

int Mp3JobOutput::bind(std::string& error_text) {
  // Starts from an empty Mp3Encoding, so no buffer or count of an earlier job's encoding remains.
  mp3_ = Mp3Encoding{};
  if (int result = bind_encoder(mp3_.encoder, component_directory_)) {
    error_text = mp3_.encoder.failure_text;
    return result;
  }
  return 0;
}

int Mp3JobOutput::begin(std::FILE* output, const PcmFormat& format, std::string& error_text) {
  output_ = output;
  write_error_ = 0;
  if (start_mp3_encoding(mp3_, format.sample_rate, format.channels, mpeg_version_index_for_rate(format.sample_rate),
                         kEncodedBitrateKbps, error_text))
    return 0;
  // When the component refuses the format it is released at once; start_mp3_encoding has already
  // set error_text.
  release_mp3_encoding(mp3_);
  return -1;
}

bool Mp3JobOutput::write_frames(std::span<std::uint8_t> frames) {
  if (write_all(output_, frames.data(), frames.size())) return true;
  // errno is read immediately after the failed write, before another call can change it.
  write_error_ = errno;
  return false;
}

int Mp3JobOutput::encode(std::span<const uint8_t> pcm, std::string& error_text) {
  if (encode_pcm(mp3_, pcm.data(), pcm.size(), [this](std::span<std::uint8_t> frames) { return write_frames(frames); }))
    return 0;
  error_text = system_error_text(job_.temp_path, write_error_);
  return -1;
}

int Mp3JobOutput::finish(std::string& error_text) {
  bool flushed = flush_mp3_encoding(mp3_, [this](std::span<std::uint8_t> frames) { return write_frames(frames); });
  // The component is released whether or not the flush succeeded.
  release_mp3_encoding(mp3_);
  if (flushed) return 0;
  error_text = system_error_text(job_.temp_path, write_error_);
  return -1;
}
