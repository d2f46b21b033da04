#include "player/player_headless.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "audio/wav_writer.h"
#include "payload/payload_loader.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "player/stream_decoding.h"

namespace {

// Loads `path`; on failure prints the code and the loader's message on stdout.
int load_for_command(const char* path, PayloadInfo& info) {
  std::string message;
  MessageSink previous = set_message_sink([&](const MessageBoxCall& call) { message = call.text; });
  int result = load_payload(path, info);
  set_message_sink(previous);
  if (result == kPayloadOk) return kPlayerExitOk;
  std::printf("result\t%d\n", result);
  if (!message.empty()) std::printf("message\t%s\n", message.c_str());
  return kPlayerExitBadInput;
}

void print_header(const PayloadInfo& info) {
  const PayloadHeader& h = info.header;
  std::printf("layout\t%d\n", h.layout);
  std::printf("data_length\t%u\n", h.data_length);
  std::printf("duration_seconds\t%d\n", h.duration_seconds);
  std::printf("format_version\t%u\n", h.format_version);
  std::printf("scramble_period\t%u\n", h.scramble_period);
  std::printf("speed_adjustable\t%d\n", h.speed_adjustable);
  std::printf("password_required\t%d\n", h.password_required);
  std::printf("title\t%s\n", info.title.c_str());
  std::printf("stream_start\t%u\n", info.stream_start);
  std::printf("lyrics_offset\t%u\n", info.lyrics_offset);
  std::printf("lyrics_length\t%u\n", info.lyrics_length);
  std::printf("lyric_count\t%zu\n", info.lyrics.size());
  std::printf("sample_rate\t%d\n", h.sample_rate);
  std::printf("decoder_kind\t%d\n", h.decoder_kind);
  std::printf("vbr\t%d\n", h.vbr);
  std::printf("channels\t%u\n", h.channels);
  std::printf("data_crc\t%08X\n", h.data_crc);
}

// Decodes the payload's stream into the WAV file `path`: kPlayerExitOk, kPlayerExitBadInput when
// the stream cannot be read, kPlayerExitWriteFailed (errno set) when the file cannot be written.
int write_decoded_wav(const PayloadInfo& info, const char* path) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return kPlayerExitWriteFailed;
  PcmFormat format{info.header.channels, info.header.sample_rate, 16};
  std::uint32_t data_bytes = 0;
  bool written = std::fwrite(wav_header(format, 0).data(), 1, 44, out) == 44;
  std::atomic<bool> playing{true};
  int decoded = decode_payload_stream(info, playing, [&](std::span<const std::uint8_t> pcm) {
    written = written && std::fwrite(pcm.data(), 1, pcm.size(), out) == pcm.size();
    data_bytes += static_cast<std::uint32_t>(pcm.size());
  });
  written = written && std::fseek(out, 0, SEEK_SET) == 0 &&
            std::fwrite(wav_header(format, data_bytes).data(), 1, 44, out) == 44;
  int saved = errno;
  if (std::fclose(out) != 0 && written) return kPlayerExitWriteFailed;
  errno = saved;
  if (decoded != 0) return kPlayerExitBadInput;
  return written ? kPlayerExitOk : kPlayerExitWriteFailed;
}

}  // namespace

int run_check_command(std::span<char*> args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: pelidor --check FILE\n");
    return kPlayerExitUsage;
  }
  PayloadInfo info;
  if (int status = load_for_command(args[0], info)) return status;
  print_header(info);
  return kPlayerExitOk;
}

int run_decode_command(std::span<char*> args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: pelidor --decode FILE OUT.wav\n");
    return kPlayerExitUsage;
  }
  PayloadInfo info;
  if (int status = load_for_command(args[0], info)) return status;
  int status = write_decoded_wav(info, args[1]);
  if (status == kPlayerExitWriteFailed) std::fprintf(stderr, "%s\n", system_error_text(args[1], errno).c_str());
  if (status == kPlayerExitBadInput) std::fprintf(stderr, "pelidor: the audio stream of %s cannot be decoded\n", args[0]);
  if (status != kPlayerExitOk) std::remove(args[1]);
  return status;
}
