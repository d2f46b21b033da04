/*
 * Synthesizes a short two-voice tune as 16-bit PCM, encodes it at a constant bitrate with LAME,
 * and cuts the encoded bytes into separate MP3 frames. encode_tune drives the path: synthesize
 * yields mono or interleaved stereo samples, LAME encodes and flushes them into one buffer, and
 * split_frames walks that buffer using frame_length. The split depends on the stream being CBR
 * with no VBR tag frame. Each returned frame carries the encoder's samples-per-frame count.
 */
#include <lame/lame.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "demo_parts.h"

namespace {

// A pentatonic melody over a bass line; each note a few decaying harmonics.
std::vector<short> synthesize(int sample_rate, int channels, double seconds) {
  // Semitone offsets from 440 Hz; 12 is one octave up.
  static const int kMelody[] = {0, 2, 4, 7, 9, 7, 4, 2, 0, 4, 7, 12, 9, 7, 4, 0};
  // Semitone offsets from 220 Hz; indexed by step / 2, so each bass note spans two melody notes.
  static const int kBass[] = {-12, -12, -5, -5, -7, -7, -12, -12};
  const double note_length = 0.3125;
  size_t frames = static_cast<size_t>(seconds * sample_rate);
  std::vector<short> pcm(frames * channels);
  for (size_t n = 0; n < frames; ++n) {
    double t = static_cast<double>(n) / sample_rate;
    // Index of the current note; at 48000 Hz, sample 30000 is t = 0.625 s, so step 2.
    int step = static_cast<int>(t / note_length);
    double in_note = t - step * note_length;
    // Linear attack over the first 5 ms (in_note * 200 reaches 1 at 0.005 s), then exponential
    // decay.
    double envelope = std::exp(-4.0 * in_note) * std::min(1.0, in_note * 200);
    double melody_hz = 440.0 * std::pow(2.0, kMelody[step % 16] / 12.0);
    double bass_hz = 220.0 * std::pow(2.0, kBass[(step / 2) % 8] / 12.0);
    double melody = 0, bass = 0;
    // Harmonics weighted 1/h², so the fourth is 1/16 of the fundamental.
    for (int h = 1; h <= 4; ++h)
      melody += std::sin(2 * std::numbers::pi * melody_hz * h * t) / (h * h);
    bass = std::sin(2 * std::numbers::pi * bass_hz * t) * (0.6 + 0.4 * std::exp(-2.0 * in_note));
    // Ramps to zero over the last 0.25 s; at 0.1 s before the end, fade is 0.4.
    double fade = std::min(1.0, (seconds - t) * 4);
    double left = (0.45 * melody * envelope + 0.25 * bass) * fade;
    double right = (0.30 * melody * envelope + 0.35 * bass) * fade;
    if (channels == 1) {
      pcm[n] = static_cast<short>(12000 * (left + right));
    } else {
      pcm[2 * n] = static_cast<short>(16000 * left);
      pcm[2 * n + 1] = static_cast<short>(16000 * right);
    }
  }
  return pcm;
}

// The stream is CBR at a known bitrate and rate, so every frame is the nominal length plus
// its header's padding bit.
size_t frame_length(const uint8_t* header, int kbps, int sample_rate) {
  // Example: 128 kbps at 44100 Hz gives 144 * 128000 / 44100 = 417 by integer division, or 418
  // with padding.
  int slots_factor = sample_rate >= 32000 ? 144 : 72;  // MPEG-1 vs MPEG-2/2.5 Layer III
  // The padding bit is bit 1 of the third header byte.
  return static_cast<size_t>(slots_factor * kbps * 1000 / sample_rate + ((header[2] >> 1) & 1));
}

std::vector<Mp3Frame> split_frames(const Bytes& stream, int kbps, int sample_rate,
                                   int samples_per_frame) {
  std::vector<Mp3Frame> frames;
  size_t at = 0;
  while (at + 4 <= stream.size()) {
    // Checks the 11 sync bits: 0xFF, then the top three bits of the next byte.
    if (stream[at] != 0xFF || (stream[at + 1] & 0xE0) != 0xE0)
      throw std::runtime_error("the encoder wrote something that is not a frame");
    size_t length = frame_length(&stream[at], kbps, sample_rate);
    // A truncated last frame ends the split quietly rather than throwing.
    if (length < 4 || at + length > stream.size()) break;
    frames.push_back({Bytes(stream.begin() + at, stream.begin() + at + length), samples_per_frame});
    at += length;
  }
  return frames;
}

}  // namespace

std::vector<Mp3Frame> encode_tune(int sample_rate, int channels, int kbps, double seconds) {
  std::vector<short> pcm = synthesize(sample_rate, channels, seconds);
  lame_global_flags* lame = lame_init();
  lame_set_in_samplerate(lame, sample_rate);
  lame_set_out_samplerate(lame, sample_rate);
  lame_set_num_channels(lame, channels);
  lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(lame, kbps);
  // With no tag frame, every frame holds audio at its nominal length, as split_frames assumes.
  lame_set_bWriteVbrTag(lame, 0);
  if (lame_init_params(lame) < 0) {
    lame_close(lame);
    throw std::runtime_error("LAME refused the parameters");
  }
  int frames_in = static_cast<int>(pcm.size() / channels);
  // The extra 7200 bytes leave room for the flush output after the encoded data.
  Bytes stream(static_cast<size_t>(1.25 * frames_in + 7200) + 7200);
  int written = channels == 1
                    ? lame_encode_buffer(lame, pcm.data(), pcm.data(), frames_in, stream.data(),
                                         static_cast<int>(stream.size()))
                    : lame_encode_buffer_interleaved(lame, pcm.data(), frames_in, stream.data(),
                                                     static_cast<int>(stream.size()));
  if (written < 0) {
    lame_close(lame);
    throw std::runtime_error("LAME failed to encode");
  }
  int flushed = lame_encode_flush(lame, stream.data() + written,
                                  static_cast<int>(stream.size()) - written);
  // Read before lame_close frees the handle.
  int samples_per_frame = lame_get_framesize(lame);
  lame_close(lame);
  if (flushed < 0) throw std::runtime_error("LAME failed to flush");
  stream.resize(static_cast<size_t>(written + flushed));
  return split_frames(stream, kbps, sample_rate, samples_per_frame);
}
