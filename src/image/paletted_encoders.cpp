/*
 * Writes paletted pictures as 8-bit BMP or GIF87a files. The BMP path emits the headers, then the
 * palette as blue, green, red, reserved, then the rows unchanged. The GIF path builds the whole
 * file in memory: header, palette, control extension and image descriptor, followed by the palette
 * indices taken top row first, LZW-compressed by gif_lzw_compress and cut into sub-blocks. The
 * compressor keeps its string table in LzwTable, while CodeEmitter tracks the next free code and
 * the current code width and CodePacker packs the codes into bytes.
 */
#include "image/paletted_encoders.h"

#include <algorithm>
#include <array>

#include "image/bmp_header.h"
#include "image/byte_output.h"
#include "image/file_output.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool write_bytes(FILE* file, const Bytes& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

constexpr int kMaxCodeWidth = 12;
constexpr int kTableLimit = 1 << kMaxCodeWidth;

// The LZW string table: (prefix code, pixel) → code, in 5003 open-addressed slots, enough for
// the at most 3838 strings a table holds between clear codes.
class LzwTable {
 public:
  LzwTable() { clear(); }
  void clear() { keys_.fill(kEmpty); }
  int find(int prefix, int pixel) const {
    // Linear probing ends at the first empty slot, which always exists because the table is
    // cleared before it fills.
    for (size_t slot = first_slot(prefix, pixel);; slot = next_slot(slot)) {
      if (keys_[slot] == kEmpty) return -1;
      if (keys_[slot] == key(prefix, pixel)) return codes_[slot];
    }
  }
  void insert(int prefix, int pixel, int code) {
    size_t slot = first_slot(prefix, pixel);
    while (keys_[slot] != kEmpty) slot = next_slot(slot);
    keys_[slot] = key(prefix, pixel);
    codes_[slot] = static_cast<uint16_t>(code);
  }

 private:
  static constexpr size_t kSlots = 5003;
  static constexpr int32_t kEmpty = -1;
  // Prefix codes stay below 4096 and pixels below 256, so a key fits in 20 bits and each pair gets
  // its own key.
  static int32_t key(int prefix, int pixel) { return (prefix << 8) | pixel; }
  // A multiplicative hash spreads the (prefix, pixel) keys over all the slots.
  static size_t first_slot(int prefix, int pixel) {
    return (static_cast<uint32_t>(key(prefix, pixel)) * 2654435761u) % kSlots;
  }
  static size_t next_slot(size_t slot) { return slot + 1 == kSlots ? 0 : slot + 1; }
  std::array<int32_t, kSlots> keys_;
  std::array<uint16_t, kSlots> codes_;
};

// Packs codes of varying width least significant bit first.
class CodePacker {
 public:
  void put(int code, int width) {
    // At most 7 bits are pending before a put and a code has at most 12, so the accumulator never
    // needs more than 19 bits.
    accumulator_ |= static_cast<uint32_t>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      bytes_.push_back(static_cast<uint8_t>(accumulator_));
      accumulator_ >>= 8;
      bits_ -= 8;
    }
  }
  Bytes finish() {
    if (bits_ > 0) bytes_.push_back(static_cast<uint8_t>(accumulator_));
    return std::move(bytes_);
  }

 private:
  uint32_t accumulator_ = 0;
  int bits_ = 0;
  Bytes bytes_;
};

// The code width grows when the next free code no longer fits, and returns to its initial
// value right after a clear code.
class CodeEmitter {
 public:
  explicit CodeEmitter(int minimum_code_size)
      : initial_width_(minimum_code_size + 1), clear_code_(1 << minimum_code_size) {
    reset_width();
    next_free = clear_code_ + 2;
  }
  int clear_code() const { return clear_code_; }
  int end_code() const { return clear_code_ + 1; }
  void emit(int code) {
    packer_.put(code, width_);
    if (code == clear_code_) {
      reset_width();
    } else if (next_free > largest_) {
      ++width_;
      // At width 12, largest_ becomes 4096, which next_free never exceeds, so the width stops
      // there instead of reaching 13.
      largest_ = width_ == kMaxCodeWidth ? kTableLimit : (1 << width_) - 1;
    }
  }
  Bytes finish() { return packer_.finish(); }
  int next_free;

 private:
  void reset_width() {
    width_ = initial_width_;
    largest_ = (1 << width_) - 1;
  }
  int initial_width_;
  int clear_code_;
  int width_ = 0;
  int largest_ = 0;
  CodePacker packer_;
};

void put_sub_blocks(Bytes& out, const Bytes& data) {
  // Each block is a length byte followed by at most 254 data bytes; a zero length byte ends the
  // data, and empty data gives only that byte.
  constexpr size_t kBlockBytes = 254;
  for (size_t at = 0; at < data.size(); at += kBlockBytes) {
    size_t length = std::min(kBlockBytes, data.size() - at);
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), data.begin() + at, data.begin() + at + length);
  }
  out.push_back(0);
}

// Palette indices from the top row down, each row left to right.
Bytes top_down_indices(const PalettedImage& image) {
  Bytes indices;
  indices.reserve(static_cast<size_t>(image.width) * image.height);
  // Row 0 is the bottom row, so the rows are taken from the last stored one down to row 0; 8-bit
  // rows are copied whole.
  for (int32_t y = image.height - 1; y >= 0; --y) {
    if (image.bits == 8) {
      indices.insert(indices.end(), image.row(y), image.row(y) + image.width);
      continue;
    }
    for (int32_t x = 0; x < image.width; ++x) indices.push_back(get_index(image, x, y));
  }
  return indices;
}

Bytes gif_file_bytes(const PalettedImage& image) {
  Bytes out{'G', 'I', 'F', '8', '7', 'a'};
  put_u16(out, image.width);
  put_u16(out, image.height);
  // Global colour table present, colour resolution and table size both from the depth.
  out.push_back(static_cast<uint8_t>(0x80 | ((image.bits - 1) << 4) | (image.bits - 1)));
  out.push_back(0);  // background colour index
  out.push_back(0);  // aspect ratio
  for (const RgbQuad& entry : image.palette) out.insert(out.end(), {entry.red, entry.green, entry.blue});
  // Graphic control extension: no transparent index, no delay.
  out.insert(out.end(), {0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0xFF, 0x00});
  out.push_back(0x2C);
  put_u16(out, 0);
  put_u16(out, 0);
  put_u16(out, image.width);
  put_u16(out, image.height);
  out.push_back(0);  // no local colour table, not interlaced
  // GIF needs a minimum code size of at least 2, so 1-bit pictures use 2.
  int minimum_code_size = std::max(image.bits, 2);
  out.push_back(static_cast<uint8_t>(minimum_code_size));
  put_sub_blocks(out, gif_lzw_compress(top_down_indices(image), minimum_code_size));
  out.push_back(0x3B);
  return out;
}

}  // namespace

std::vector<uint8_t> gif_lzw_compress(std::span<const uint8_t> indices, int minimum_code_size) {
  CodeEmitter codes(minimum_code_size);
  LzwTable table;
  codes.emit(codes.clear_code());
  // Empty input gives only a clear code and an end code.
  if (!indices.empty()) {
    // current is the code of the longest string matched so far; a single pixel is its own code.
    int current = indices[0];
    for (uint8_t pixel : indices.subspan(1)) {
      int code = table.find(current, pixel);
      if (code >= 0) {
        current = code;
        continue;
      }
      codes.emit(current);
      // Once code 4095 has been given out, the table is cleared and a clear code is sent instead
      // of adding a new entry.
      if (codes.next_free < kTableLimit) {
        table.insert(current, pixel, codes.next_free++);
      } else {
        table.clear();
        codes.next_free = codes.clear_code() + 2;
        codes.emit(codes.clear_code());
      }
      current = pixel;
    }
    codes.emit(current);
  }
  codes.emit(codes.end_code());
  return codes.finish();
}

bool encode_bmp8(const PalettedImage& image, FILE* file) {
  Bytes out = bmp_headers(image.width, image.height, image.bits,
                          static_cast<uint32_t>(image.palette.size()), image.colours_important,
                          static_cast<uint32_t>(image.image_size()));
  for (const RgbQuad& entry : image.palette)
    out.insert(out.end(), {entry.blue, entry.green, entry.red, entry.reserved});
  return write_bytes(file, out) && write_bytes(file, image.rows);
}

bool encode_gif(PalettedImage& image, FILE* file) {
  // The depth is checked before the file, so a picture that is too deep reports its depth even
  // when there is no file.
  if (image.bits > 8) {
    image.error_text = "GIF Images must be 8 bit or less";
    return false;
  }
  if (!file) {
    image.error_text = "Can't open GIF for writing";
    return false;
  }
  if (!write_bytes(file, gif_file_bytes(image)) || std::fflush(file) != 0) {
    image.error_text = "Write Error in GIF file";
    return false;
  }
  return true;
}

bool save_paletted_image(PalettedImage& image, const std::filesystem::path& path, int type) {
  return write_whole_file(path, [&](FILE* file) {
           // Any type other than kPalettedBmp is written as GIF.
           return type == kPalettedBmp ? encode_bmp8(image, file) : encode_gif(image, file);
         }) == FileWriteResult::kWritten;
}
