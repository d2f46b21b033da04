/*
 * Decodes the first image of GIF data held in memory through giflib. gif_decode opens the data
 * with read_from_memory as its input callback and walks the records. Extensions seen before the
 * first image descriptor can set the transparent index, and that descriptor is handed to
 * read_first_frame. read_first_frame paints the frame onto a transparent RGBA canvas. GifFile
 * closes the handle on every return path.
 */
#include "image/gif_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct MemorySource {
  std::span<const uint8_t> data;
  size_t at = 0;
};

int read_from_memory(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<MemorySource*>(gif->UserData);
  // A negative count is treated as 0, and reads are clamped to the bytes left, so truncated data
  // yields a short read instead of reading past the end.
  size_t taken = std::min<size_t>(static_cast<size_t>(std::max(count, 0)), source->data.size() - source->at);
  std::memcpy(out, source->data.data() + source->at, taken);
  source->at += taken;
  return static_cast<int>(taken);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    // The error from closing is ignored.
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

int failed(const std::string& why, std::string& error_text) {
  error_text = "GIF: " + why;
  return kBitmapPictureFailed;
}

int library_failed(int error, std::string& error_text) {
  const char* text = GifErrorString(error);
  // When giflib has no text for the code, the number itself is reported.
  return failed(text ? text : "error " + std::to_string(error), error_text);
}

// Reads one extension; a graphic control extension sets the transparent colour index (-1 for
// none). False on a read error.
bool read_extension(GifFileType* gif, int& transparent) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  GraphicsControlBlock control;
  // block[0] is the sub-block's length and block + 1 its contents.
  if (code == GRAPHICS_EXT_FUNC_CODE && block &&
      DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
    transparent = control.TransparentColor;
  // The remaining sub-blocks are drained so that the next record type is read from the right
  // place.
  while (block)
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  return true;
}

// The frame's rows in the order the file stores them: top to bottom, or in the four passes
// of an interlaced frame.
std::vector<int> stored_row_order(int height, bool interlaced) {
  std::vector<int> rows;
  rows.reserve(height);
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  // For height 10 the passes give rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9, which
  // is each row once.
  const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = starts[pass]; y < height; y += steps[pass]) rows.push_back(y);
  return rows;
}

int read_first_frame(GifFileType* gif, int transparent, DecodedImage& image, std::string& error_text) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) return library_failed(gif->Error, error_text);
  const GifImageDesc& frame = gif->Image;
  // A local colour table takes precedence over the global one.
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!colours) return failed("the picture has no colour table", error_text);
  // The canvas grows to hold the frame: a screen 100 wide with a frame at Left 90 and Width 20
  // gives 110.
  int64_t width = std::max<int64_t>(gif->SWidth, int64_t{frame.Left} + frame.Width);
  int64_t height = std::max<int64_t>(gif->SHeight, int64_t{frame.Top} + frame.Height);
  if (width <= 0 || height <= 0) return failed("the picture has no pixels", error_text);
  // The product is formed in 64 bits, so huge sides cannot wrap past the limit.
  if (static_cast<uint64_t>(width) * height > kMaxPicturePixels) return kBitmapTooLarge;

  // Red, green, blue, opacity per pixel; the screen outside the frame stays transparent.
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
  // The buffer has at least one element, so line.data() is valid even for a zero-width frame.
  std::vector<GifPixelType> line(std::max(frame.Width, 1));
  for (int y : stored_row_order(frame.Height, frame.Interlace)) {
    if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return library_failed(gif->Error, error_text);
    uint8_t* out = rgba.data() + ((static_cast<size_t>(frame.Top) + y) * width + frame.Left) * 4;
    for (int x = 0; x < frame.Width; ++x, out += 4) {
      int index = line[x];
      // An index beyond the table leaves the colour at zero but still sets the opacity.
      if (index < colours->ColorCount) {
        const GifColorType& c = colours->Colors[index];
        out[0] = c.Red;
        out[1] = c.Green;
        out[2] = c.Blue;
      }
      // With no transparent colour, transparent is -1, which no unsigned pixel index can equal.
      out[3] = index == transparent ? 0 : 255;
    }
  }
  image = picture_from_rows(rgba, static_cast<int32_t>(width), static_cast<int32_t>(height), 4);
  return kBitmapDecoded;
}

}  // namespace

bool is_gif_data(std::span<const uint8_t> data) {
  return data.size() >= 6 && (std::memcmp(data.data(), "GIF87a", 6) == 0 || std::memcmp(data.data(), "GIF89a", 6) == 0);
}

int gif_decode(std::span<const uint8_t> data, DecodedImage& image, std::string& error_text) {
  MemorySource source{data};
  int error = 0;
  GifFile gif(DGifOpen(&source, read_from_memory, &error));
  if (!gif) return library_failed(error, error_text);
  // Only a graphic control extension before the first image can take effect, because decoding
  // returns at that image.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return library_failed(gif->Error, error_text);
    if (type == IMAGE_DESC_RECORD_TYPE) return read_first_frame(gif.get(), transparent, image, error_text);
    if (type == TERMINATE_RECORD_TYPE) return failed("the file holds no picture", error_text);
    if (type == EXTENSION_RECORD_TYPE && !read_extension(gif.get(), transparent))
      return library_failed(gif->Error, error_text);
  }
}
