/*
 * Drives the bound encoder component. start_mp3_encoding sizes a staging buffer for one call's
 * 16-bit values and an output buffer for the component's largest run. encode_pcm cuts PCM of any
 * length into staging-sized pieces and hands each run to the sink. flush_mp3_encoding drains what
 * the encoder still holds, and release_mp3_encoding frees the component and the buffers. The order
 * is start, any number of encode_pcm calls, flush, then release; pcm_total tells flush whether
 * anything was encoded.
 */
#include "audio/mp3_encoding.h"

#include <cstring>

namespace {

// Encodes `values` values from the staging buffer. A negative result is an encoder failure; 0
// means the encoder holds the input for later frames.
int encode_staged(Mp3Encoding& mp3, int values, bool& written, const EncodedFramesSink& sink) {
  int produced = mp3.encoder.code(mp3.staging.data(), values, mp3.output.data());
  // `written` stays true when nothing was produced (0 or a failure) or the run does not start with
  // 0xFF, which drops that run; only a run starting with 0xFF reaches the sink, and the sink's
  // answer becomes `written`.
  written = produced <= 0 || mp3.output[0] != 0xFF || sink(std::span(mp3.output).first(static_cast<std::size_t>(produced)));
  return produced;
}

}  // namespace

bool start_mp3_encoding(Mp3Encoding& mp3, int sample_rate, int channels, int version_index, int bitrate_kbps,
                        std::string& error_text) {
  // Zeroed first, so if init_new leaves either size unset the check below sees 0 and reports the
  // format.
  mp3.samples_per_call = mp3.max_output_bytes = 0;
  mp3.pcm_total = 0;
  mp3.encoder.init_new(&mp3.samples_per_call, &mp3.max_output_bytes, sample_rate, bitrate_kbps, channels,
                       version_index);
  if (mp3.samples_per_call <= 0 || mp3.max_output_bytes <= 0) {
    error_text = "MP3编码器不能编码此格式: " + std::to_string(sample_rate) + " Hz, " + std::to_string(channels) + " 通道";
    return false;
  }
  mp3.staging.assign(mp3.samples_per_call, 0);
  mp3.output.assign(mp3.max_output_bytes, 0);
  return true;
}

bool encode_pcm(Mp3Encoding& mp3, const std::uint8_t* pcm, std::size_t bytes, const EncodedFramesSink& sink) {
  mp3.pcm_total += bytes;
  // Two bytes per 16-bit value; for example, 1152 values take 2304 bytes.
  std::size_t staging_bytes = mp3.staging.size() * 2;
  bool written = true;
  // Strictly greater, so a final piece of exactly staging_bytes goes through the tail branch in
  // one call. For example, 5000 bytes with 2304-byte staging make two full calls, and then 392
  // bytes (196 values) in the tail.
  while (bytes > staging_bytes) {
    std::memcpy(mp3.staging.data(), pcm, staging_bytes);
    // The loop stops on a negative encoder result or a refused run; the value returned is the
    // sink's answer, which stays true when the encoder failed.
    if (encode_staged(mp3, mp3.samples_per_call, written, sink) < 0 || !written) return written;
    pcm += staging_bytes;
    bytes -= staging_bytes;
  }
  if (bytes > 0) {
    std::memcpy(mp3.staging.data(), pcm, bytes);
    // An odd trailing byte is copied but not counted in bytes / 2. The encoder's result is not
    // checked here; only `written` is returned.
    encode_staged(mp3, static_cast<int>(bytes / 2), written, sink);
  }
  return written;
}

bool flush_mp3_encoding(Mp3Encoding& mp3, const EncodedFramesSink& sink) {
  // With no PCM taken, encoder.end is never called.
  if (mp3.pcm_total == 0) return true;  // nothing was encoded: nothing to flush
  // end is called again until it returns 0 or less; runs not starting with 0xFF are skipped, as in
  // encode_staged.
  for (int produced; (produced = mp3.encoder.end(mp3.output.data())) > 0;)
    if (mp3.output[0] == 0xFF && !sink(std::span(mp3.output).first(static_cast<std::size_t>(produced)))) return false;
  return true;
}

void release_mp3_encoding(Mp3Encoding& mp3) {
  release_encoder(mp3.encoder);
  mp3.staging = {};
  mp3.output = {};
}
