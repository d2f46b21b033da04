// mp3dec_tool: decodes an MP3 file to raw signed 16-bit little-endian PCM (channels
// interleaved), so that the output can be compared with a reference decoder's.
//   mp3dec_tool --decoder streaming IN.mp3 OUT.pcm [--chunk N]
//   mp3dec_tool --decoder frame-list IN.mp3 OUT.pcm
// Exit status: 0 success, 1 usage error, 2 unreadable or undecodable input, 3 output not written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "mp3dec/frame_list_decoder.h"
#include "mp3dec/frame_records.h"
#include "mp3dec/whole_stream.h"

namespace {

struct Arguments {
  std::string decoder;
  std::string input;
  std::string output;
  int chunk = 8192;
};

int usage() {
  std::fprintf(stderr, "usage: mp3dec_tool --decoder streaming|frame-list IN.mp3 OUT.pcm [--chunk N]\n");
  return 1;
}

bool parse_arguments(int argc, char** argv, Arguments& args) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if ((arg == "--decoder" || arg == "--chunk") && i + 1 < argc) {
      std::string value = argv[++i];
      if (arg == "--decoder") {
        args.decoder = value;
      } else {
        args.chunk = std::atoi(value.c_str());
        if (args.chunk <= 0) return false;
      }
    } else if (arg.starts_with("--")) {
      return false;
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.size() != 2 || args.decoder.empty()) return false;
  args.input = files[0];
  args.output = files[1];
  return true;
}

bool read_file(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// Each decoder turns the whole input into PCM; false when it decoded nothing.
bool decode_streaming(const std::vector<uint8_t>& input, int chunk, std::vector<uint8_t>& pcm) {
  WholeStreamOptions options;
  options.chunkBytes = chunk;
  WholeStreamResult result = decode_whole_stream(input, options);
  std::fprintf(stderr, "%d frames (%d with a CRC error, %d without main data), %d losses of sync", result.frames,
               result.crcErrors, result.missingMainData, result.syncLosses);
  if (result.frames > 0) {
    std::fprintf(stderr, "; %d Hz, %d channel(s)", result.info.outputSampleRate, result.info.outputChannels);
  }
  std::fprintf(stderr, "\n");
  pcm = std::move(result.pcm);
  return result.frames > 0;
}

// The stream cut into frame records and decoded in batches into a 30000-byte buffer, as the
// player does; a batch that fails is left out, as the programs leave it out.
bool decode_frame_list(const std::vector<uint8_t>& input, int, std::vector<uint8_t>& pcm) {
  constexpr int kBuffer = 30000;
  constexpr int kBatch = 6;  // frames of at most 4608 bytes each
  const std::vector<Mp3FrameRecord> records = cut_frame_records(input);
  mp3fl_reset(0);
  if (records.empty() || mp3fl_start(0, &records[0]) != 0) {
    std::fprintf(stderr, "%zu frames; the first cannot start the decoder\n", records.size());
    return false;
  }
  std::vector<uint8_t> buffer(kBuffer);
  int failed = 0;
  for (size_t first = 0; first < records.size(); first += kBatch) {
    const int count = static_cast<int>(std::min<size_t>(kBatch, records.size() - first));
    const int n = mp3fl_decode(0, &records[first], count, buffer.data(), kBuffer);
    if (n > 0) pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + n);
    if (n < 0) ++failed;
  }
  mp3fl_release(0);
  std::fprintf(stderr, "%zu frames, %d failed batches of %d\n", records.size(), failed, kBatch);
  return !pcm.empty();
}

struct DecoderChoice {
  std::string_view name;
  bool (*decode)(const std::vector<uint8_t>& input, int chunk, std::vector<uint8_t>& pcm);
};

// The decoders this tool offers, by the name given to --decoder.
constexpr DecoderChoice kDecoders[] = {
    {"streaming", decode_streaming},
    {"frame-list", decode_frame_list},
};

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!parse_arguments(argc, argv, args)) return usage();
  const DecoderChoice* choice = nullptr;
  for (const DecoderChoice& d : kDecoders) {
    if (d.name == args.decoder) choice = &d;
  }
  if (!choice) {
    std::fprintf(stderr, "mp3dec_tool: unknown decoder \"%s\"\n", args.decoder.c_str());
    return usage();
  }
  std::vector<uint8_t> input;
  if (!read_file(args.input, input)) {
    std::fprintf(stderr, "mp3dec_tool: cannot read %s\n", args.input.c_str());
    return 2;
  }
  std::vector<uint8_t> pcm;
  if (!choice->decode(input, args.chunk, pcm)) {
    std::fprintf(stderr, "mp3dec_tool: no MP3 frame decoded from %s\n", args.input.c_str());
    return 2;
  }
  if (!write_file(args.output, pcm)) {
    std::fprintf(stderr, "mp3dec_tool: cannot write %s\n", args.output.c_str());
    return 3;
  }
  return 0;
}
