#pragma once
// A device-independent bitmap for the 8-bit exports: 1, 4, 8 or 24 bits per pixel, rows stored
// bottom-up, a palette for the paletted depths; and its reduction from 24 to 8 bits.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A palette entry as bitmaps store it; also the colour type of pixel access.
struct RgbQuad {
  uint8_t blue = 0, green = 0, red = 0, reserved = 0;
  bool operator==(const RgbQuad&) const = default;
};

struct PalettedImage {
  int32_t width = 0;
  int32_t height = 0;
  int bits = 24;                    // 1, 4, 8 or 24
  uint32_t colours_important = 0;   // set by reduce_to_8bit; 0 means all palette entries
  std::vector<RgbQuad> palette;     // 2, 16 or 256 entries; none for 24 bits
  std::vector<uint8_t> rows;        // row_size() × height bytes, bottom row first
  std::string error_text;           // why the last encode failed

  size_t row_size() const { return (static_cast<size_t>(width) * bits + 31) / 32 * 4; }
  size_t image_size() const { return row_size() * static_cast<size_t>(height); }
  uint8_t* row(int32_t y) { return rows.data() + row_size() * static_cast<size_t>(y); }
  const uint8_t* row(int32_t y) const { return rows.data() + row_size() * static_cast<size_t>(y); }
};

// Normalises `bits` (up to 1 → 1, up to 4 → 4, up to 8 → 8, above → 24), sizes the palette
// (zero-filled) and copies `rows`, taken as bottom-up, into the picture (missing bytes are zero).
PalettedImage make_paletted_image(int32_t width, int32_t height, int bits,
                                  std::span<const uint8_t> rows);

// Pixel (x, y), y = 0 being the bottom row: its colour (the palette entry for paletted
// pictures). Outside the picture: black.
RgbQuad get_pixel(const PalettedImage& image, int32_t x, int32_t y);
// Writes a colour: paletted pictures store nearest_palette_index of it. Outside: ignored.
void set_pixel(PalettedImage& image, int32_t x, int32_t y, RgbQuad colour);
// The palette index of pixel (x, y) of a paletted picture.
uint8_t get_index(const PalettedImage& image, int32_t x, int32_t y);

// The first palette entry nearest to `colour` by the sum of squared red, green and blue
// differences, among the first colours_important entries (all when that count is 0).
int nearest_palette_index(const PalettedImage& image, RgbQuad colour);

// nearest_palette_index over a fixed palette, for whole pictures. Colour space is cut into
// 16 x 16 x 16 cells; the first time a cell is asked for, it lists the entries that can be
// nearest to some colour inside it (those whose least distance to the cell is within the
// smallest greatest distance of any entry), and only those are compared. Chooses exactly as
// nearest_palette_index does.
class NearestColourSearch {
 public:
  explicit NearestColourSearch(std::span<const RgbQuad> entries);
  int find(RgbQuad colour);

 private:
  static constexpr int kCellShift = 4;  // 16 values of a channel per cell
  static constexpr size_t kCells = size_t{1} << (3 * (8 - kCellShift));
  // The entries that can be nearest within one cell, in index order, their channels side by
  // side so that the distances to a colour are computed for several entries at once.
  struct Candidates {
    std::vector<int32_t> red, green, blue;
    std::vector<uint8_t> indices;  // empty: not listed yet
  };
  const Candidates& candidates_of(size_t cell, RgbQuad colour);
  std::vector<RgbQuad> entries_;
  std::vector<Candidates> candidates_;  // per cell
};

// Reduces a 24-bit picture to 8 bits over the first `count` colours of `palette` (256 entries
// are copied), diffusing each pixel's error to its neighbours by 7, 2, 4 and 1 sixteenths when
// `error_diffusion` is set. False for pictures of fewer than 8 bits.
bool reduce_to_8bit(PalettedImage& image, bool error_diffusion, std::span<const RgbQuad> palette,
                    uint32_t count);
