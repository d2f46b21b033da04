/*
 * Turns a frame's first four bytes into an MpegHeader through the decoding engine's frame-header
 * rules.
 */
#include "audio/mpeg_header.h"

#include "mp3dec/frame_header.h"

std::optional<MpegHeader> read_mpeg_header(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4 || !has_frame_sync(bytes.data())) return std::nullopt;
  // Big-endian: the first byte goes into the top eight bits of the word.
  uint32_t word = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  FrameHeader frame;
  if (!decode_frame_header(word, header_version_index(word), frame)) return std::nullopt;
  MpegHeader h;
  h.version_index = frame.versionIndex;
  h.layer = frame.layer;
  // The engine's bitrate is in bits per second, for example 128000 to 128.
  h.bitrate_kbps = frame.bitrate / 1000;
  h.sample_rate = frame.sampleRate;
  h.channels = frame.channels;
  h.padding = frame.padding;
  h.samples_per_frame = frame.samplesPerFrame;
  // The engine gives the frame's length in bits; dividing by 8 gives the bytes MpegHeader stores.
  h.frame_length = streaming_frame_bits(frame) / 8;
  return h;
}
