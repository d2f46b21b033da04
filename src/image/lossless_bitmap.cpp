#include "image/lossless_bitmap.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace {

enum LosslessFormat { kColourMapped = 3, kFifteenBit = 4, kDirectColour = 5 };

// Where the pixels lie in the inflated data: the palette first (colour-mapped only), then one
// row per picture row, the first row being the top one.
struct InflatedLayout {
  size_t palette_bytes = 0;
  size_t palette_entry_bytes = 0;
  size_t row_bytes = 0;
};

std::optional<InflatedLayout> inflated_layout(int format, int32_t width, int palette_colours,
                                              bool alpha) {
  size_t w = static_cast<size_t>(width);
  switch (format) {
    case kColourMapped: {
      size_t entry = alpha ? 4 : 3;
      return InflatedLayout{entry * palette_colours, entry, (w + 3) & ~size_t{3}};
    }
    case kFifteenBit:
      return InflatedLayout{0, 0, (2 * w + 3) & ~size_t{3}};
    case kDirectColour:
      return InflatedLayout{0, 0, 4 * w};
    default:
      return std::nullopt;
  }
}

// `alpha` (width × height) receives the opacities where the entries carry them.
void convert_colour_mapped(const uint8_t* inflated, const InflatedLayout& layout,
                           int palette_colours, DecodedImage& image, std::vector<uint8_t>& alpha) {
  // Indices past the palette's end come out black (and transparent where entries have alpha).
  std::array<std::array<uint8_t, 4>, 256> bgra{};
  for (int i = 0; i < palette_colours; ++i) {
    const uint8_t* entry = inflated + i * layout.palette_entry_bytes;
    bgra[i] = {entry[2], entry[1], entry[0], layout.palette_entry_bytes == 4 ? entry[3] : uint8_t{255}};
  }
  const uint8_t* rows = inflated + layout.palette_bytes;
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* in = rows + layout.row_bytes * y;
    uint8_t* out = image.row(y);
    for (int32_t x = 0; x < image.width; ++x, out += 3) {
      std::copy_n(bgra[in[x]].data(), 3, out);
      if (!alpha.empty()) alpha[static_cast<size_t>(y) * image.width + x] = bgra[in[x]][3];
    }
  }
}

uint8_t widen_5_bits(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

// Each pixel a 16-bit word stored most significant byte first: a reserved bit, then 5 bits
// each of red, green and blue.
void convert_fifteen_bit(const uint8_t* inflated, const InflatedLayout& layout,
                         DecodedImage& image) {
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* in = inflated + layout.row_bytes * y;
    uint8_t* out = image.row(y);
    for (int32_t x = 0; x < image.width; ++x, in += 2, out += 3) {
      unsigned word = (in[0] << 8) | in[1];
      out[0] = widen_5_bits(word & 31);
      out[1] = widen_5_bits((word >> 5) & 31);
      out[2] = widen_5_bits((word >> 10) & 31);
    }
  }
}

// Each pixel 4 bytes: reserved (or alpha, which `alpha` receives when it is not empty), red,
// green, blue.
void convert_direct_colour(const uint8_t* inflated, const InflatedLayout& layout,
                           DecodedImage& image, std::vector<uint8_t>& alpha) {
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* in = inflated + layout.row_bytes * y;
    uint8_t* out = image.row(y);
    for (int32_t x = 0; x < image.width; ++x, in += 4, out += 3) {
      out[0] = in[3];
      out[1] = in[2];
      out[2] = in[1];
      if (!alpha.empty()) alpha[static_cast<size_t>(y) * image.width + x] = in[0];
    }
  }
}

// A zlib stream cannot inflate to more than about 1032 times its own size, so a buffer larger
// than this bound would never be filled: it spares allocating room that forged dimensions ask for.
size_t inflation_bound(size_t compressed_size) { return compressed_size * 1032 + 1024; }

}  // namespace

int decode_lossless_bitmap(std::span<const uint8_t> data, bool alpha,
                           const CompressionComponent& compression, DecodedImage& image) {
  if (data.size() < 5) return kBitmapIncomplete;
  int format = data[0];
  int32_t width = data[1] | (data[2] << 8);
  int32_t height = data[3] | (data[4] << 8);
  size_t header_size = format == kColourMapped ? 6 : 5;
  if (data.size() < header_size) return kBitmapIncomplete;
  int palette_colours = format == kColourMapped ? data[5] + 1 : 0;
  std::optional<InflatedLayout> layout = inflated_layout(format, width, palette_colours, alpha);
  if (!layout) return kBitmapUnknownFormat;
  if (static_cast<uint64_t>(width) * height > kMaxPicturePixels) return kBitmapTooLarge;

  std::span<const uint8_t> compressed = data.subspan(header_size);
  size_t needed = layout->palette_bytes + layout->row_bytes * height;
  size_t capacity = std::max(static_cast<size_t>(width) * height * 4, needed);
  capacity = std::min(capacity, inflation_bound(compressed.size()));
  auto inflated = std::make_unique_for_overwrite<uint8_t[]>(capacity);
  unsigned long produced = capacity;
  if (compression.uncompress(inflated.get(), &produced, compressed.data(), compressed.size()) != 0)
    return kBitmapNotInflated;
  if (produced < needed) return kBitmapIncomplete;

  DecodedImage decoded(width, height);
  // DefineBitsLossless2 colours come multiplied by their opacity, and stay so.
  std::vector<uint8_t> opacities(alpha && format != kFifteenBit ? static_cast<size_t>(width) * height : 0);
  if (format == kColourMapped)
    convert_colour_mapped(inflated.get(), *layout, palette_colours, decoded, opacities);
  else if (format == kFifteenBit)
    convert_fifteen_bit(inflated.get(), *layout, decoded);
  else
    convert_direct_colour(inflated.get(), *layout, decoded, opacities);
  set_alpha(decoded, std::move(opacities));
  decoded.premultiplied = decoded.has_alpha();
  image = std::move(decoded);
  return kBitmapDecoded;
}
