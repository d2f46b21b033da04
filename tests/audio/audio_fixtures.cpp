/*
 * Builds MPEG audio test data and feeds the frame assembler in chunks the way the worker does.
 * Frame lengths come from tables read once from text files under MPEG_AUDIO_TABLES_DIR, and
 * make_frame and frames_by_headers both rely on them. lame_mp3 writes a synthesized PCM signal and
 * runs the external lame encoder in a fresh per-test directory. The corpus helpers open movies
 * with a newly bound compression component and check that every expected sound record selects as
 * MP3.
 */
#include "audio_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "swf/compression.h"
#include "corpus_records.h"
#include "process_folder.h"

namespace fs = std::filesystem;

namespace {

// One table of data/mpeg-audio-tables: the values of each row, by the row's first words (as
// many as `key_words`).
std::map<std::string, std::vector<int>> read_table(const std::string& name, int key_words) {
  // Blank lines and lines starting with '#' are skipped. The first key_words words, joined by
  // single spaces, form the key, and the integers after them are its values. A repeated key
  // appends to the same vector, and an unreadable file yields an empty map.
  std::map<std::string, std::vector<int>> rows;
  std::ifstream file(fs::path(MPEG_AUDIO_TABLES_DIR) / name);
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string key, word;
    for (int i = 0; i < key_words && words >> word; ++i) key += (i ? " " : "") + word;
    std::vector<int>& values = rows[key];
    for (int value; words >> value;) values.push_back(value);
  }
  return rows;
}

}  // namespace

size_t table_frame_length(std::span<const uint8_t> header) {
  // The tables are read on the first call only and shared by every later call.
  static const auto bitrates = read_table("bitrates.txt", 2);
  static const auto sample_rates = read_table("samplerates.txt", 1);
  // Needs four bytes, with 0xFF first and the top three bits of the second byte set; anything else
  // returns 0.
  if (header.size() < 4 || header[0] != 0xFF || (header[1] & 0xE0) != 0xE0) return 0;
  static const char* const kVersions[4] = {"mpeg25", nullptr, "mpeg2", "mpeg1"};
  // Bits 4-3 of byte 1 select the version, and the field value 1 gives null. Bits 2-1 give the
  // layer as 4 minus the field, so a field of 0 gives 4.
  const char* version = kVersions[(header[1] >> 3) & 3];
  int layer = 4 - ((header[1] >> 1) & 3);
  if (!version || layer == 4) return 0;
  // The bit-rate row key is version and layer, such as "mpeg1 3", indexed by byte 2's top four
  // bits. The sample rate is indexed by bits 3-2. Both use .at, which throws on a missing key or
  // index.
  int kbps = bitrates.at(std::string(version) + " " + std::to_string(layer)).at(header[2] >> 4);
  int rate = sample_rates.at(version).at((header[2] >> 2) & 3);
  // A table value of zero or below yields 0.
  if (kbps <= 0 || rate <= 0) return 0;
  size_t padding = (header[2] >> 1) & 1;
  if (layer == 1) return (12000 * size_t(kbps) / rate + padding) * 4;
  bool half_frame = layer == 3 && std::string(version) != "mpeg1";  // 576 samples, not 1152
  // MPEG-1 Layer III at 128 kbit/s and 44100 Hz gives 144000*128/44100 = 417 by integer division,
  // plus the padding bit.
  return (half_frame ? 72000 : 144000) * size_t(kbps) / rate + padding;
}

Bytes make_frame(uint8_t b1, uint8_t b2, uint8_t b3, size_t length) {
  Bytes frame = {0xFF, b1, b2, b3};
  // With length 0 the header's own table length is used. A header whose length comes out as 0
  // leaves just the four header bytes.
  if (length == 0) length = table_frame_length(frame);
  // Fill values are (i*7 + b2) mod 0xF0, which is always below 0xF0, so no fill byte is 0xFF.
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
  // Each frame has b1 0xFB and b3 0x00, and its length comes from its own header.
  for (uint8_t b2 : byte2_values) append_bytes(out, make_frame(0xFB, b2, 0x00));
  return out;
}

fs::path test_directory(const std::string& name) {
  fs::path dir = process_folder("sorvex-audio") / name;
  // The directory is removed and recreated, so files from an earlier run never reach the test.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

Bytes lame_mp3(const std::string& name, double seconds, int sample_rate, int channels,
               const std::string& options) {
  fs::path dir = test_directory("lame-" + name);
  Bytes pcm;
  // The sample count is seconds times rate, truncated.
  size_t count = static_cast<size_t>(seconds * sample_rate);
  for (size_t i = 0; i < count; ++i) {
    double t = double(i) / sample_rate;
    for (int c = 0; c < channels; ++c) {
      // Each channel has its own tone: 440 Hz, then 660 Hz for the second channel. Both share a
      // rising sweep that starts at 3000 Hz. The amplitudes sum to at most 0.6, so samples scaled
      // by 32767 stay inside the 16-bit range.
      double tone = 0.4 * std::sin(2 * M_PI * (440 + 220 * c) * t) + 0.2 * std::sin(2 * M_PI * 3000 * t * (1 + t));
      // Samples are interleaved, one per channel for each time step.
      append_u16(pcm, static_cast<uint16_t>(static_cast<int16_t>(tone * 32767)));
    }
  }
  write_file(dir / "in.raw", pcm);
  char rate[32];
  // %g writes the rate in kHz without trailing zeros: 44100 gives "44.1" and 48000 gives "48".
  std::snprintf(rate, sizeof rate, "%g", sample_rate / 1000.0);
  // Mono input uses lame's mono mode and anything else uses joint stereo. Both paths are
  // single-quoted for the shell.
  std::string command = "lame --quiet -r -s " + std::string(rate) + " --bitwidth 16 --signed --little-endian -m " +
                        (channels == 1 ? "m" : "j") + " " + options + " '" + (dir / "in.raw").string() + "' '" +
                        (dir / "out.mp3").string() + "'";
  // A failing encoder records a test failure, but the function goes on and still reads out.mp3.
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "lame failed: " << command;
  return read_file(dir / "out.mp3");
}

std::vector<Bytes> frames_by_headers(const Bytes& data, size_t offset) {
  std::vector<Bytes> frames;
  // Stops at the first header that gives 0 or at a frame that runs past the end, so trailing
  // partial data is left out.
  while (offset + 4 <= data.size()) {
    size_t length = table_frame_length(std::span(data).subspan(offset));
    if (length == 0 || offset + length > data.size()) break;
    frames.emplace_back(data.begin() + offset, data.begin() + offset + length);
    offset += length;
  }
  return frames;
}

void RecordingSink::start(FrameBytes first_frame) {
  // Keeps its own copy of the first frame and counts how often start is called.
  first.assign(first_frame.begin(), first_frame.end());
  ++starts;
}

void RecordingSink::deliver(std::span<const FrameBytes> delivered) {
  // Records each batch's size and copies every delivered frame in order.
  batch_sizes.push_back(delivered.size());
  for (FrameBytes frame : delivered) frames.emplace_back(frame.begin(), frame.end());
}

void frame_stream(const Bytes& data, size_t offset, size_t chunk_size, int vbr_header_kind, FrameSink& sink) {
  FrameAssembler assembler;
  // The last chunk may be shorter: 1000 bytes from offset 0 in chunks of 400 are fed as 400, 400
  // and 200.
  for (size_t p = offset; p < data.size(); p += chunk_size) {
    size_t size = std::min(chunk_size, data.size() - p);
    feed_block(assembler, std::span(data).subspan(p, size), vbr_header_kind, sink);
  }
  // Called once after the last block, with the same assembler and header kind.
  finish_stream(assembler, vbr_header_kind, sink);
}

SwfMovie open_movie_file(const fs::path& path) {
  CompressionComponent compression;
  // The bind is checked with EXPECT, so a failed bind is reported and the function still carries
  // on.
  EXPECT_EQ(bind_compression_component(compression, SORVEX_BIN_DIR), 0);
  SwfMovie movie;
  std::string error_text;
  // The open result is not checked and the error text is dropped; the movie is returned as
  // open_swf_movie left it.
  open_swf_movie(path, movie, compression, error_text);
  return movie;
}

Bytes define_sound_movie(const Bytes& mp3, uint8_t flags) {
  // DefineSound body: sound id 1, the flags byte, a sample count of 1152, zero seek samples, then
  // the MP3 bytes.
  Bytes body;
  append_u16(body, 1);  // SoundId
  body.push_back(flags);
  append_u32(body, 1152);  // SampleCount
  append_u16(body, 0);     // SeekSamples
  append_bytes(body, mp3);
  // The body becomes the movie's only tag, followed by the end tag, in an FWS movie.
  return SwfWriter().tag(kDefineSoundCode, body).end().fws();
}

std::vector<CorpusSound> corpus_mp3_sounds() {
  CompressionComponent compression;
  EXPECT_EQ(bind_compression_component(compression, SORVEX_BIN_DIR), 0);
  std::vector<CorpusSound> sounds;
  for (const fs::path& file : corpus_movies()) {
    SwfMovie movie;
    std::string error_text;
    open_swf_movie(file, movie, compression, error_text);
    // The MP3 sounds an independent walk finds: every one must be selectable.
    for (const ExpectedRecord& expected : expected_records(file, "sound")) {
      CorpusSound sound{file.filename().string(), expected.record, {}};
      int format = 0;
      // A sound that fails to select or is not MP3 is reported but still added to the list.
      EXPECT_TRUE(select_sound(movie, expected.record, sound.sound, format) && format == kMp3SoundFormat) << sound.file << " " << sound.record;
      sounds.push_back(std::move(sound));
    }
  }
  return sounds;
}
