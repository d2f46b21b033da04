#pragma once
// Writes small SWF movies for tests and the demo movie: one call per tag.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

void append_u16(Bytes& out, uint32_t value);
void append_u32(Bytes& out, uint32_t value);
void append_bytes(Bytes& out, std::span<const uint8_t> bytes);
void write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);
Bytes read_file(const std::filesystem::path& path);

struct SwfFrame {
  int32_t xmin = 0, xmax = 11000, ymin = 0, ymax = 8000;  // twips
};

class SwfWriter {
 public:
  explicit SwfWriter(uint8_t version = 10, SwfFrame frame = {}, uint16_t rate_8_8 = 12 << 8,
                     uint16_t frame_count = 1);

  // Appends a tag; the long header form is used when the body is 63 bytes or more, or when asked.
  SwfWriter& tag(int code, std::span<const uint8_t> body, bool long_form = false);
  SwfWriter& tag(int code, std::initializer_list<uint8_t> body, bool long_form = false);
  // Appends bytes as they are (a hand-made tag header, junk after the End tag, ...).
  SwfWriter& raw(std::span<const uint8_t> bytes);
  SwfWriter& end();  // the End tag
  SwfWriter& set_frame_count(uint16_t frame_count);

  Bytes fws() const;  // the whole movie, declared length = its size
  Bytes cws() const;  // the same movie with its body deflated

 private:
  uint8_t version_;
  Bytes header_;  // rectangle and frame rate
  uint16_t frame_count_;
  Bytes tags_;
};

// The rectangle's bits: n = the fewest bits that hold all four values, at least 1.
Bytes encode_rect(const SwfFrame& frame);
