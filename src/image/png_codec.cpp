/*
 * Decodes PNG data held in memory and writes pictures as PNG files through libpng. png_decode
 * creates the libpng structures in a PngReading record, then read_png_rows sets the jump target,
 * feeds libpng from the span through read_from_memory and reads every row into one buffer, which
 * picture_from_rows turns into a picture. png_write flattens the picture with interleaved_rows,
 * points libpng at those rows and lets write_whole_file hand the open file to write_png_rows. On
 * both paths a libpng error reaches on_error, which keeps the message in the record's PngFailure
 * and jumps back to the setjmp in the row function.
 */
#include "image/png_codec.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image/file_output.h"

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// libpng reports errors through on_error, which keeps the text and leaves by longjmp; what the
// reading and the writing need beyond the jump therefore lives in these records, outside the
// functions that call setjmp.
struct PngFailure {
  // A fixed array, so keeping the message needs no allocation before the jump; snprintf cuts
  // longer messages to 199 characters.
  char text[200] = "";
};

struct PngReading {
  PngFailure failure;
  std::span<const uint8_t> data;
  // Bytes of data already handed to libpng; only read_from_memory advances it.
  size_t at = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  int32_t width = 0, height = 0;
  int channels = 0;
  std::vector<uint8_t> rows;
  std::vector<png_bytep> row_pointers;

  // Runs however read_png_rows left, by return or by the jump, so the libpng structures are freed
  // on every path; info is passed only once it exists.
  ~PngReading() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct PngWriting {
  PngFailure failure;
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<uint8_t> rows;
  std::vector<png_bytep> row_pointers;

  ~PngWriting() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// The error pointer is the PngFailure given at creation. png_longjmp returns to the setjmp of the
// running row function, so this never returns.
void on_error(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->text, sizeof failure->text, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void point_at_rows(std::vector<uint8_t>& rows, size_t row_bytes, size_t height, std::vector<png_bytep>& pointers) {
  pointers.resize(height);
  for (size_t y = 0; y < height; ++y) pointers[y] = rows.data() + row_bytes * y;
}

void read_from_memory(png_structp png, png_bytep out, size_t count) {
  auto* reading = static_cast<PngReading*>(png_get_io_ptr(png));
  // The subtraction cannot wrap because at never passes data.size(). With 100 bytes and at 96, a
  // request for 8 finds 8 > 4 and fails here; png_error goes through on_error, so this text
  // becomes the error text.
  if (count > reading->data.size() - reading->at) png_error(png, "the data ends inside the picture");
  std::memcpy(out, reading->data.data() + reading->at, count);
  reading->at += count;
}

// Reads the picture into reading.rows as 8-bit RGB or RGBA. Every local here is trivially
// destructible, since an error leaves by longjmp.
int read_png_rows(PngReading& reading) {
  // setjmp returns nonzero when on_error jumps back, so every libpng failure during the read maps
  // to kBitmapPictureFailed.
  if (setjmp(png_jmpbuf(reading.png))) return kBitmapPictureFailed;
  png_set_read_fn(reading.png, &reading, read_from_memory);
  png_read_info(reading.png, reading.info);
  uint64_t width = png_get_image_width(reading.png, reading.info);
  uint64_t height = png_get_image_height(reading.png, reading.info);
  // Checked in 64 bits before any allocation, so the product cannot overflow: 8192 × 8192 = 2^26
  // is accepted, 8193 × 8192 refused.
  if (width * height > kMaxPicturePixels) return kBitmapTooLarge;
  png_set_expand(reading.png);  // palette to colours, tRNS to alpha, small grey samples to 8 bits
  // 16-bit samples become 8-bit, grey becomes RGB, and interlaced passes are combined by
  // png_read_image.
  png_set_strip_16(reading.png);
  png_set_gray_to_rgb(reading.png);
  png_set_interlace_handling(reading.png);
  png_read_update_info(reading.png, reading.info);
  reading.width = static_cast<int32_t>(width);
  reading.height = static_cast<int32_t>(height);
  // After png_read_update_info the channel count and row bytes describe the transformed output: 3,
  // or 4 when there is alpha or tRNS.
  reading.channels = png_get_channels(reading.png, reading.info);
  size_t row_bytes = png_get_rowbytes(reading.png, reading.info);
  // picture_from_rows expects tightly packed rows, e.g. width 10 with 4 channels must give exactly
  // 40 bytes.
  if (row_bytes != width * reading.channels) png_error(reading.png, "unexpected row layout");
  reading.rows.resize(row_bytes * height);
  point_at_rows(reading.rows, row_bytes, height, reading.row_pointers);
  png_read_image(reading.png, reading.row_pointers.data());
  return kBitmapDecoded;
}

// Every local here is trivially destructible, since an error leaves by longjmp.
bool write_png_rows(PngWriting& writing, const RgbImage& image) {
  // A libpng error jumps back here and gives false; png_write tells it apart from a file error
  // through ferror.
  if (setjmp(png_jmpbuf(writing.png))) return false;
  png_init_io(writing.png, writing.file);
  png_set_user_limits(writing.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  // Eight bits per sample; RGBA only when the picture has opacities, matching the 4-byte pixels
  // interleaved_rows produced.
  png_set_IHDR(writing.png, writing.info, image.width, image.height, 8,
               image.has_alpha() ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writing.png, writing.info);
  png_write_image(writing.png, writing.row_pointers.data());
  png_write_end(writing.png, nullptr);
  return true;
}

}  // namespace

bool is_png_data(std::span<const uint8_t> data) {
  // Shorter data is refused before comparing, so std::equal never reads past the span.
  return data.size() >= sizeof kPngSignature &&
         std::equal(std::begin(kPngSignature), std::end(kPngSignature), data.begin());
}

int png_decode(std::span<const uint8_t> data, DecodedImage& image, std::string& error_text) {
  PngReading reading;
  reading.data = data;
  reading.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading.failure, on_error, on_warning);
  // The info structure is created only after the read structure, so one null check covers a
  // failure of either.
  if (reading.png) reading.info = png_create_info_struct(reading.png);
  if (!reading.info) {
    error_text = "PNG: out of memory";
    return kBitmapPictureFailed;
  }
  int result = read_png_rows(reading);
  // Only a libpng failure sets a text; kBitmapTooLarge returns with error_text unchanged and
  // `image` untouched.
  if (result == kBitmapPictureFailed) error_text = std::string("PNG: ") + reading.failure.text;
  if (result != kBitmapDecoded) return result;
  image = picture_from_rows(reading.rows, reading.width, reading.height, reading.channels);
  return kBitmapDecoded;
}

bool png_write(const RgbImage& image, const std::filesystem::path& path, std::string& error_text) {
  PngWriting writing;
  writing.rows = interleaved_rows(image, true);
  size_t row_bytes = static_cast<size_t>(image.width) * (image.has_alpha() ? 4 : 3);
  // The rows exist and are pointed at before the file is opened, so libpng only streams them;
  // row_bytes must match interleaved_rows' 4 or 3 bytes per pixel.
  point_at_rows(writing.rows, row_bytes, image.height, writing.row_pointers);
  writing.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writing.failure, on_error, on_warning);
  if (writing.png) writing.info = png_create_info_struct(writing.png);
  if (!writing.info) {
    // Creation failed: errno says why and error_text is left as it was.
    errno = ENOMEM;
    return false;
  }
  // A failure of the file itself leaves errno to say why; libpng's own failures have a text.
  bool library_failed = false;
  FileWriteResult result = write_whole_file(path, [&](FILE* file) {
    writing.file = file;
    bool written = write_png_rows(writing, image);
    // A false result with no stream error means libpng itself failed, so its text is kept.
    library_failed = !written && !std::ferror(file);
    return written;
  });
  if (library_failed) error_text = std::string("PNG: ") + writing.failure.text;
  return result == FileWriteResult::kWritten;
}
