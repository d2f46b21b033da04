/*
 * Saves a decoded picture in the format the request's mode chooses. export_image works on a copy,
 * optionally resizes it by nearest neighbour, and hands it to write_export. write_export
 * dispatches to JPEG, PNG, 24-bit BMP, or a paletted image made by octree quantisation, which is
 * saved as an 8-bit BMP or a GIF. Failures are shown as messages and return -1, and running out of
 * memory anywhere becomes "Memory error".
 */
#include "image/image_export.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "image/bmp_header.h"
#include "image/file_output.h"
#include "image/jpeg_codec.h"
#include "image/octree_quantizer.h"
#include "image/paletted_encoders.h"
#include "image/png_codec.h"
#include "platform/messages.h"
#include "platform/paths.h"

namespace {

bool write_jpeg(const RgbImage& image, const ImageExportRequest& request) {
  std::vector<uint8_t> rgb = unpadded_rgb_rows(image);
  // jpeg_write_rgb reports success as 1.
  return jpeg_write_rgb(request.path, rgb, image.width, image.height, true, request.quality) == 1;
}

bool write_paletted(const RgbImage& image, const ImageExportRequest& request) {
  PalettedImage paletted = quantize_to_8bit(image);
  // Modes strictly between kExportBmp24 and kExportJpeg give an 8-bit BMP; every other mode
  // reaching this point gives a GIF. This relies on the enum's order.
  bool bmp = request.mode > kExportBmp24 && request.mode < kExportJpeg;
  return save_paletted_image(paletted, request.path, bmp ? kPalettedBmp : kPalettedGif);
}

// GIF stores the width and height in 16 bits.
constexpr int32_t kMaxGifSide = 65535;

// Picks the same modes that write_paletted saves as GIF: those outside the kExportBmp24 to
// kExportJpeg range, except PNG.
bool writes_gif(int mode) { return (mode < kExportBmp24 || mode > kExportJpeg) && mode != kExportPng; }

bool write_png(const RgbImage& image, const ImageExportRequest& request) {
  std::string library_text;
  if (png_write(image, request.path, library_text)) return true;
  // Empty library text means the failure came from the file system, so it is described from errno.
  show_message(library_text.empty() ? system_error_text(request.path, errno) : library_text, "文件保存",
               MessageIcon::Error);
  return false;
}

// False after a message when the file could not be written.
bool write_export(const RgbImage& image, const ImageExportRequest& request) {
  if (request.mode == kExportJpeg) return write_jpeg(image, request);  // shows its own messages
  if (request.mode == kExportPng) return write_png(image, request);
  // The size is checked before quantising, so an oversized GIF fails before any work is done.
  if (writes_gif(request.mode) && (image.width > kMaxGifSide || image.height > kMaxGifSide)) {
    show_message("GIF文件的宽和高不能超过65535像素", "文件保存", MessageIcon::Warning);
    return false;
  }
  bool written = request.mode == kExportBmp24 ? write_bmp24(image, request.path)
                                              : write_paletted(image, request);
  if (!written) show_message(system_error_text(request.path, errno), "文件保存", MessageIcon::Error);
  return written;
}

}  // namespace

int export_image(const DecodedImage& image, const ImageExportRequest& request) {
  try {
    // Resizing is done on the copy, so the caller's picture stays unchanged.
    RgbImage copy = image;
    if (!request.keep_original_size) resize_nearest(copy, request.width, request.height);
    return write_export(copy, request) ? 0 : -1;
  } catch (const std::bad_alloc&) {
    show_message("Memory error", "文件保存", MessageIcon::Error);
    return -1;
  }
}

void resize_nearest(RgbImage& image, int32_t new_width, int32_t new_height) {
  RgbImage target(new_width, new_height);
  if (image.empty()) {
    image = std::move(target);
    return;
  }
  // The target gets an alpha plane only when the source has one.
  if (image.has_alpha()) target.alpha.resize(static_cast<size_t>(new_width) * new_height);
  target.premultiplied = image.premultiplied;
  int32_t source_y = 0;
  int64_t row_error = 0;
  for (int32_t y = 0; y < new_height; ++y) {
    const uint8_t* source_row = image.row(source_y);
    uint8_t* out = target.row(y);
    int32_t source_x = 0;
    int64_t column_error = 0;
    for (int32_t x = 0; x < new_width; ++x, out += 3) {
      std::copy_n(source_row + 3 * static_cast<size_t>(source_x), 3, out);
      if (image.has_alpha())
        target.alpha[static_cast<size_t>(y) * new_width + x] = image.alpha[static_cast<size_t>(source_y) * image.width + source_x];
      // The error accumulates the source width per target column and steps the source column each
      // time it reaches the new width. Going from 4 to 2 picks columns 0 and 2; going from 2 to 4
      // picks 0, 0, 1, 1.
      for (column_error += image.width; column_error >= new_width; column_error -= new_width)
        ++source_x;
    }
    // Rows advance by the same rule using the heights.
    for (row_error += image.height; row_error >= new_height; row_error -= new_height) ++source_y;
  }
  image = std::move(target);
}

bool write_bmp24(const RgbImage& image, const std::filesystem::path& path) {
  return write_whole_file(path, [&](FILE* file) {
           // The BMP headers receive the whole row-buffer size as the image size.
           std::vector<uint8_t> headers = bmp_headers(image.width, image.height, 24, 0, 0,
                                                      static_cast<uint32_t>(image.byte_size()));
           if (std::fwrite(headers.data(), 1, headers.size(), file) != headers.size()) return false;
           // Rows go out last to first, because the BMP stores its rows bottom-up; each row is
           // written with its full stride.
           for (int32_t y = image.height - 1; y >= 0; --y)
             if (std::fwrite(image.row(y), 1, image.stride(), file) != image.stride()) return false;
           return true;
         }) == FileWriteResult::kWritten;
}

PalettedImage quantize_to_8bit(const RgbImage& image) {
  std::vector<uint8_t> bottom_up;
  bottom_up.reserve(image.byte_size());
  // The rows are rebuilt bottom-up, padding included, to form the 24-bit source for
  // make_paletted_image.
  for (int32_t y = image.height - 1; y >= 0; --y)
    bottom_up.insert(bottom_up.end(), image.row(y), image.row(y) + image.stride());
  PalettedImage paletted = make_paletted_image(image.width, image.height, 24, bottom_up);
  OctreeQuantizer quantizer(256, 7);
  quantizer.process_image(paletted);
  // The quantiser fills a 256-entry table, and reduce_to_8bit then maps each pixel to it.
  std::vector<RgbQuad> table(256);
  quantizer.get_colour_table(table);
  reduce_to_8bit(paletted, true, table, 256);
  return paletted;
}

std::vector<uint8_t> unpadded_rgb_rows(const RgbImage& image) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(image.width) * image.height * 3);
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* in = image.row(y);
    // Each 3-byte pixel has its byte order reversed and the row padding is dropped, giving the
    // packed rows jpeg_write_rgb takes.
    for (int32_t x = 0; x < image.width; ++x, in += 3) rgb.insert(rgb.end(), {in[2], in[1], in[0]});
  }
  return rgb;
}
