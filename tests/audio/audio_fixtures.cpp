#include "audio_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>

#include "audio/mpeg_header.h"
#include "swf/compression.h"
#include "process_folder.h"

namespace fs = std::filesystem;

Bytes make_frame(uint8_t b1, uint8_t b2, uint8_t b3, size_t length) {
  Bytes frame = {0xFF, b1, b2, b3};
  if (length == 0) length = read_mpeg_header(frame)->frame_length;
  for (size_t i = 4; i < length; ++i) frame.push_back(static_cast<uint8_t>((i * 7 + b2) % 0xF0));
  return frame;
}

Bytes join(const std::vector<Bytes>& pieces) {
  Bytes out;
  for (const Bytes& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

Bytes mpeg1_frames(const std::vector<uint8_t>& byte2_values) {
  Bytes out;
  for (uint8_t b2 : byte2_values) append_bytes(out, make_frame(0xFB, b2, 0x00));
  return out;
}

fs::path test_directory(const std::string& name) {
  fs::path dir = process_folder("sorvex-audio") / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

Bytes lame_mp3(const std::string& name, double seconds, int sample_rate, int channels,
               const std::string& options) {
  fs::path dir = test_directory("lame-" + name);
  Bytes pcm;
  size_t count = static_cast<size_t>(seconds * sample_rate);
  for (size_t i = 0; i < count; ++i) {
    double t = double(i) / sample_rate;
    for (int c = 0; c < channels; ++c) {
      double tone = 0.4 * std::sin(2 * M_PI * (440 + 220 * c) * t) + 0.2 * std::sin(2 * M_PI * 3000 * t * (1 + t));
      append_u16(pcm, static_cast<uint16_t>(static_cast<int16_t>(tone * 32767)));
    }
  }
  write_file(dir / "in.raw", pcm);
  char rate[32];
  std::snprintf(rate, sizeof rate, "%g", sample_rate / 1000.0);
  std::string command = "lame --quiet -r -s " + std::string(rate) + " --bitwidth 16 --signed --little-endian -m " +
                        (channels == 1 ? "m" : "j") + " " + options + " '" + (dir / "in.raw").string() + "' '" +
                        (dir / "out.mp3").string() + "'";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "lame failed: " << command;
  return read_file(dir / "out.mp3");
}

std::vector<Bytes> frames_by_headers(const Bytes& data, size_t offset) {
  std::vector<Bytes> frames;
  while (offset + 4 <= data.size()) {
    auto header = read_mpeg_header(std::span(data).subspan(offset));
    if (!header || offset + header->frame_length > data.size()) break;
    frames.emplace_back(data.begin() + offset, data.begin() + offset + header->frame_length);
    offset += header->frame_length;
  }
  return frames;
}

void RecordingSink::start(FrameBytes first_frame) {
  first.assign(first_frame.begin(), first_frame.end());
  ++starts;
}

void RecordingSink::deliver(std::span<const FrameBytes> delivered) {
  batch_sizes.push_back(delivered.size());
  for (FrameBytes frame : delivered) frames.emplace_back(frame.begin(), frame.end());
}

void frame_stream(const Bytes& data, size_t offset, size_t chunk_size, int vbr_header_kind, FrameSink& sink) {
  FrameAssembler assembler;
  for (size_t p = offset; p < data.size(); p += chunk_size) {
    size_t size = std::min(chunk_size, data.size() - p);
    feed_block(assembler, std::span(data).subspan(p, size), vbr_header_kind, sink);
  }
  finish_stream(assembler, vbr_header_kind, sink);
}

SwfMovie open_movie_file(const fs::path& path) {
  CompressionComponent compression;
  EXPECT_EQ(bind_compression_component(compression, SORVEX_BIN_DIR), 0);
  SwfMovie movie;
  std::string error_text;
  open_swf_movie(path, movie, compression, error_text);
  return movie;
}

Bytes define_sound_movie(const Bytes& mp3, uint8_t flags) {
  Bytes body;
  append_u16(body, 1);  // SoundId
  body.push_back(flags);
  append_u32(body, 1152);  // SampleCount
  append_u16(body, 0);     // SeekSamples
  append_bytes(body, mp3);
  return SwfWriter().tag(kDefineSoundCode, body).end().fws();
}

std::vector<CorpusSound> corpus_mp3_sounds() {
  CompressionComponent compression;
  EXPECT_EQ(bind_compression_component(compression, SORVEX_BIN_DIR), 0);
  std::vector<CorpusSound> sounds;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(SORVEX_CORPUS_DIR) / "swf"))
    if (entry.path().extension() == ".swf") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  files.push_back(fs::path(SORVEX_BIN_DIR) / "demo.swf");
  for (const fs::path& file : files) {
    SwfMovie movie;
    std::string error_text;
    open_swf_movie(file, movie, compression, error_text);
    // Every DefineSound, and the whole stream (its last block).
    uint32_t last_block = 0;
    for (uint32_t i = 1; i <= movie.tags.count(); ++i) {
      int code = movie.tags.records[i - 1].code;
      if (code == kSoundStreamBlockCode) last_block = i;
      if (code != kDefineSoundCode) continue;
      CorpusSound sound{file.filename().string(), i, {}};
      int format = 0;
      if (select_sound(movie, i, sound.sound, format) && format == kMp3SoundFormat) sounds.push_back(std::move(sound));
    }
    CorpusSound stream{file.filename().string(), last_block, {}};
    int format = 0;
    if (last_block && select_sound(movie, last_block, stream.sound, format) && format == kMp3SoundFormat)
      sounds.push_back(std::move(stream));
  }
  return sounds;
}
