/*
 * Pixel access, nearest-colour matching and colour reduction for PalettedImage pictures, whose
 * rows hold either packed 1-, 4- or 8-bit palette indices or 24-bit blue, green, red bytes.
 * get_pixel and set_pixel check bounds and dispatch on the depth; for indexed pictures, set_pixel
 * stores the nearest palette entry. reduce_to_8bit maps every pixel into a new 8-bit picture
 * through NearestColourSearch, which caches for each colour cell the palette entries that can be
 * nearest. When asked, it also diffuses each 24-bit pixel's error into its unvisited neighbours,
 * then replaces the source picture.
 */
#include "image/paletted_image.h"

#include <algorithm>
#include <array>

namespace {

int normalised_bits(int bits) {
  // Depths round up to the next supported one: 2 gives 4, and 16 gives 24.
  if (bits <= 1) return 1;
  if (bits <= 4) return 4;
  if (bits <= 8) return 8;
  return 24;
}

bool inside(const PalettedImage& image, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < image.width && y < image.height;
}

// The byte holding pixel x of row y and the shift of its index within that byte.
uint8_t* index_byte(PalettedImage& image, int32_t x, int32_t y, int& shift) {
  // Valid for 1, 4 and 8 bits only. The first pixel of a byte sits in its high bits: at 4 bits,
  // pixel 3 is in byte 1 with shift 8 − 4 × 2 = 0.
  int per_byte = 8 / image.bits;
  shift = 8 - image.bits * (x % per_byte + 1);
  return image.row(y) + x / per_byte;
}

int channel_distance(int a, int b) { return (a - b) * (a - b); }

int distance(const RgbQuad& a, const RgbQuad& b) {
  return channel_distance(a.red, b.red) + channel_distance(a.green, b.green) +
         channel_distance(a.blue, b.blue);
}

uint8_t clamp_channel(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

struct ColourError {
  int red, green, blue;
};

// `weight` sixteenths of `error`, each channel cut towards zero.
ColourError weighted(const ColourError& error, int weight) {
  // Division truncates towards zero in both directions: an error of 10 at weight 7 gives 4, and
  // one of −10 gives −4.
  return {error.red * weight / 16, error.green * weight / 16, error.blue * weight / 16};
}

// Adds a share of an error to the 24-bit pixel at `pixel`, clamped.
void add_error(uint8_t* pixel, const ColourError& share) {
  pixel[0] = clamp_channel(pixel[0] + share.blue);
  pixel[1] = clamp_channel(pixel[1] + share.green);
  pixel[2] = clamp_channel(pixel[2] + share.red);
}

// Spreads the error of 24-bit pixel (x, y) over the neighbours not yet visited (Floyd-Steinberg
// weights: 7 right, then 2, 4 and 1 below from left to right); neighbours outside are skipped.
void diffuse_error(PalettedImage& image, int32_t x, int32_t y, const ColourError& error) {
  uint8_t* pixel = image.row(y) + 3 * static_cast<size_t>(x);
  const bool right = x + 1 < image.width;
  if (right) add_error(pixel + 3, weighted(error, 7));
  if (y + 1 >= image.height) return;
  // Row y + 1 lies one row_size further on, and it is the row that reduce_to_8bit visits next.
  uint8_t* below = pixel + image.row_size();
  if (x > 0) add_error(below - 3, weighted(error, 2));
  add_error(below, weighted(error, 4));
  if (right) add_error(below + 3, weighted(error, 1));
}

}  // namespace

PalettedImage make_paletted_image(int32_t width, int32_t height, int bits,
                                  std::span<const uint8_t> rows) {
  PalettedImage image;
  image.width = width;
  image.height = height;
  image.bits = normalised_bits(bits);
  if (image.bits != 24) image.palette.resize(size_t{1} << image.bits);
  image.rows.resize(image.image_size());
  // New palette entries and any row bytes beyond `rows` are zero; bytes in `rows` past the
  // picture's size are ignored.
  std::copy_n(rows.begin(), std::min(rows.size(), image.rows.size()), image.rows.begin());
  return image;
}

uint8_t get_index(const PalettedImage& image, int32_t x, int32_t y) {
  int shift = 0;
  // The const_cast only lets the function share index_byte; the byte is only read.
  const uint8_t* byte = index_byte(const_cast<PalettedImage&>(image), x, y, shift);
  return static_cast<uint8_t>((*byte >> shift) & ((1 << image.bits) - 1));
}

RgbQuad get_pixel(const PalettedImage& image, int32_t x, int32_t y) {
  if (!inside(image, x, y)) return {};
  if (image.bits == 24) {
    const uint8_t* pixel = image.row(y) + 3 * static_cast<size_t>(x);
    return {pixel[0], pixel[1], pixel[2], 0};
  }
  return image.palette[get_index(image, x, y)];
}

void set_pixel(PalettedImage& image, int32_t x, int32_t y, RgbQuad colour) {
  if (!inside(image, x, y)) return;
  if (image.bits == 24) {
    uint8_t* pixel = image.row(y) + 3 * static_cast<size_t>(x);
    pixel[0] = colour.blue;
    pixel[1] = colour.green;
    pixel[2] = colour.red;
    return;
  }
  int shift = 0;
  uint8_t* byte = index_byte(image, x, y, shift);
  uint8_t mask = static_cast<uint8_t>(((1 << image.bits) - 1) << shift);
  // The shifted index is masked again so that it touches only this pixel's bits.
  uint8_t index = static_cast<uint8_t>(nearest_palette_index(image, colour) << shift);
  *byte = static_cast<uint8_t>((*byte & ~mask) | (index & mask));
}

int nearest_palette_index(const PalettedImage& image, RgbQuad colour) {
  size_t count = image.palette.size();
  // A non-zero colours_important limits the search to the leading entries. An exact match returns
  // at once, and a tie keeps the lowest index, since only a strictly smaller distance wins.
  if (image.colours_important != 0) count = std::min<size_t>(count, image.colours_important);
  int best = 0;
  int best_distance = 200000;  // above the largest possible distance, 3 × 255²
  for (size_t i = 0; i < count; ++i) {
    int d = distance(colour, image.palette[i]);
    if (d == 0) return static_cast<int>(i);
    if (d < best_distance) {
      best_distance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

NearestColourSearch::NearestColourSearch(std::span<const RgbQuad> entries)
    : entries_(entries.begin(), entries.begin() + std::min<size_t>(entries.size(), 256)),
      candidates_(kCells) {}

int NearestColourSearch::find(RgbQuad colour) {
  if (entries_.empty()) return 0;
  // The cell joins the top 8 − kCellShift bits of red, green and blue, in that order.
  const size_t cell = size_t{colour.red} >> kCellShift << (2 * (8 - kCellShift)) |
                      size_t{colour.green} >> kCellShift << (8 - kCellShift) |
                      size_t{colour.blue} >> kCellShift;
  const Candidates& candidates = candidates_of(cell, colour);
  const size_t count = candidates.indices.size();
  std::array<int32_t, 256> distances;
  int32_t least = 200000;  // above the largest possible distance, 3 × 255²
  for (size_t i = 0; i < count; ++i) {
    const int32_t red = candidates.red[i] - colour.red;
    const int32_t green = candidates.green[i] - colour.green;
    const int32_t blue = candidates.blue[i] - colour.blue;
    distances[i] = red * red + green * green + blue * blue;
    least = std::min(least, distances[i]);
  }
  // The first of the nearest: candidates come in index order, so a tie keeps the lowest index.
  size_t first = 0;
  while (distances[first] != least) ++first;
  return candidates.indices[first];
}

const NearestColourSearch::Candidates& NearestColourSearch::candidates_of(size_t cell, RgbQuad colour) {
  Candidates& candidates = candidates_[cell];
  // A built cell is never empty, because the entry that gives the bound has a least distance no
  // greater than it, so an empty cell means one not yet built.
  if (!candidates.indices.empty()) return candidates;
  constexpr int kMask = ~((1 << kCellShift) - 1);
  // Every colour of the cell shares these low corners, so the cached list suits any colour that
  // falls in the cell.
  const int low[3] = {colour.red & kMask, colour.green & kMask, colour.blue & kMask};
  auto channels = [](const RgbQuad& c) { return std::array<int, 3>{c.red, c.green, c.blue}; };
  auto least = [&](const RgbQuad& entry) {
    int sum = 0;
    for (int i = 0; const int value : channels(entry)) {
      const int high = low[i] + (1 << kCellShift) - 1;
      const int gap = value < low[i] ? low[i] - value : value > high ? value - high : 0;
      sum += gap * gap;
      ++i;
    }
    return sum;
  };
  auto greatest = [&](const RgbQuad& entry) {
    int sum = 0;
    for (int i = 0; const int value : channels(entry)) {
      const int high = low[i] + (1 << kCellShift) - 1;
      sum += std::max(channel_distance(value, low[i]), channel_distance(value, high));
      ++i;
    }
    return sum;
  };
  int bound = 200000;
  // bound is the smallest, over all entries, of the farthest distance from an entry to any point
  // in the cell. Some entry is that close to every colour of the cell, so an entry whose nearest
  // distance to the cell exceeds bound can never be the nearest and is left out.
  for (const RgbQuad& entry : entries_) bound = std::min(bound, greatest(entry));
  for (size_t index = 0; index < entries_.size(); ++index) {
    const RgbQuad& entry = entries_[index];
    if (least(entry) > bound) continue;
    candidates.red.push_back(entry.red);
    candidates.green.push_back(entry.green);
    candidates.blue.push_back(entry.blue);
    candidates.indices.push_back(static_cast<uint8_t>(index));
  }
  return candidates;
}

bool reduce_to_8bit(PalettedImage& image, bool error_diffusion, std::span<const RgbQuad> palette,
                    uint32_t count) {
  if (image.bits < 8) return false;
  // An 8-bit picture is kept as it is when no count is given or its non-zero colours_important is
  // already below count.
  if (image.bits == 8 &&
      (count == 0 || (image.colours_important != 0 && image.colours_important < count)))
    return true;
  PalettedImage target = make_paletted_image(image.width, image.height, 8, {});
  target.colours_important = std::min<uint32_t>(count, 256);
  std::copy_n(palette.begin(), std::min<size_t>(palette.size(), 256), target.palette.begin());
  // With colours_important zero, all 256 entries are searched.
  NearestColourSearch search(std::span(target.palette).first(
      target.colours_important == 0 ? target.palette.size() : target.colours_important));
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* indices = target.row(y);
    for (int32_t x = 0; x < image.width; ++x) {
      RgbQuad colour = get_pixel(image, x, y);
      int index = search.find(colour);
      indices[x] = static_cast<uint8_t>(index);
      // Only 24-bit sources diffuse. Their errors change pixels in place to the right and in the
      // next row, which the scan has yet to read.
      if (!error_diffusion || image.bits != 24) continue;
      const RgbQuad& chosen = target.palette[index];
      diffuse_error(image, x, y, {colour.red - chosen.red, colour.green - chosen.green, colour.blue - chosen.blue});
    }
  }
  // The source picture, with any diffused changes, is replaced by the 8-bit one.
  image = std::move(target);
  return true;
}
