/*
 * Reads and writes JPEG files through libjpeg. Both directions install the same error manager,
 * whose fatal-error exit shows the library's text and jumps back into decode_file or encode_rows,
 * which then destroy the library object and return false. Decoding converts each three-, four- or
 * one-component scanline into three bytes per pixel, in a buffer sized before the first row is
 * read. Encoding first turns the picture into one grey byte per pixel when asked, then hands the
 * rows to write_whole_file.
 */
#include "image/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <new>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "image/file_output.h"
#include "image/rgb_image.h"
#include "platform/messages.h"
#include "platform/paths.h"

namespace {

// libjpeg's standard error manager with its fatal-error exit replaced: the message is shown
// and control returns to the setjmp point of the function that called the library. Nothing
// between that point and the library holds an object with a destructor.
struct JpegErrorManager {
  jpeg_error_mgr manager;  // first, so that the library's pointer to it is one to the whole
  std::jmp_buf return_point;
};

// Formats the library's current message into a local buffer of the size the library asks for, then
// shows it as an error.
void show_library_error(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  info->err->format_message(info, text);
  show_message(text, "JPEG Fatal Error", MessageIcon::Error);
}

// Installed as error_exit, which must not return into the library: after the message it jumps to
// the return point, so that setjmp yields 1 in the caller.
[[noreturn]] void return_to_caller(j_common_ptr info) {
  show_library_error(info);
  std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->return_point, 1);
}

void show_out_of_memory() { show_message("JpegFile :\nOut of memory", {}, MessageIcon::Error); }

// One output scanline into the picture's red, green, blue bytes. Four-component output is
// Adobe's inverted CMYK; any other count is taken as grey from the first component.
void copy_scanline(const JSAMPLE* in, int components, uint8_t* out, JDIMENSION width) {
  for (JDIMENSION x = 0; x < width; ++x, in += components, out += 3) {
    if (components == 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    } else if (components == 4) {
      // Each channel is scaled by the fourth component and cut down: with 200 and 128, 200 × 128 /
      // 255 gives 100.
      out[0] = static_cast<uint8_t>(in[0] * in[3] / 255);
      out[1] = static_cast<uint8_t>(in[1] * in[3] / 255);
      out[2] = static_cast<uint8_t>(in[2] * in[3] / 255);
    } else {
      out[0] = out[1] = out[2] = in[0];
    }
  }
}

bool allocate_picture(std::vector<uint8_t>& rgb, JDIMENSION width, JDIMENSION height) {
  // The 64-bit product cannot overflow for any two JDIMENSION values, so oversized headers are
  // refused before anything is allocated; a failed allocation also returns false instead of
  // throwing.
  if (static_cast<uint64_t>(width) * height > kMaxPicturePixels) return false;
  try {
    rgb.resize(static_cast<size_t>(width) * height * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool decode_file(FILE* file, std::vector<uint8_t>& rgb, int& width, int& height) {
  jpeg_decompress_struct info{};
  JpegErrorManager errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = return_to_caller;
  // Reached a second time through longjmp after any fatal library error below. At that point rgb
  // may hold a partial picture, which jpeg_read_rgb discards, and width and height keep their old
  // values.
  if (setjmp(errors.return_point)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  if (!allocate_picture(rgb, info.output_width, info.output_height)) {
    show_out_of_memory();
    jpeg_destroy_decompress(&info);
    return false;
  }
  size_t row_bytes = static_cast<size_t>(info.output_width) * 3;
  // One row of output_width × output_components samples from the image pool, released by
  // jpeg_finish_decompress or jpeg_destroy_decompress.
  JSAMPARRAY scanline = (*info.mem->alloc_sarray)(
      reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
      info.output_width * info.output_components, 1);
  while (info.output_scanline < info.output_height) {
    jpeg_read_scanlines(&info, scanline, 1);
    // jpeg_read_scanlines has already advanced output_scanline, so the row just read is
    // output_scanline − 1.
    copy_scanline(scanline[0], info.output_components,
                  rgb.data() + row_bytes * (info.output_scanline - 1), info.output_width);
  }
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool encode_rows(FILE* file, const uint8_t* samples, int width, int height, int components,
                 int quality) {
  jpeg_compress_struct info{};
  JpegErrorManager errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = return_to_caller;
  if (setjmp(errors.return_point)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // jpeg_set_defaults bases its choices on in_color_space, so the colour space must be set before
  // it.
  jpeg_set_defaults(&info);
  // TRUE keeps the scaled quantization values within baseline limits.
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  size_t row_bytes = static_cast<size_t>(width) * components;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples + row_bytes * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// Weights each pixel's red, green and blue by 0.299, 0.587 and 0.114, cut down: pure red (255, 0,
// 0) gives 76. Trailing bytes that do not make up a whole pixel are dropped.
std::vector<uint8_t> grey_samples(std::span<const uint8_t> rgb) {
  std::vector<uint8_t> grey(rgb.size() / 3);
  for (size_t i = 0; i < grey.size(); ++i)
    grey[i] = static_cast<uint8_t>(0.299 * rgb[3 * i] + 0.587 * rgb[3 * i + 1] +
                                   0.114 * rgb[3 * i + 2]);
  return grey;
}

}  // namespace

std::vector<uint8_t> jpeg_read_rgb(const std::filesystem::path& path, int& width, int& height) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    show_message("JPEG :\nCan't open " + path.string() + "\n", {}, MessageIcon::Error);
    return {};
  }
  std::vector<uint8_t> rgb;
  // A failed decode leaves rgb empty whatever it held, and the file is closed on both paths.
  if (!decode_file(file, rgb, width, height)) rgb = {};
  std::fclose(file);
  return rgb;
}

int jpeg_write_rgb(const std::filesystem::path& path, std::span<const uint8_t> rgb, int width,
                   int height, bool colour, int quality) {
  std::vector<uint8_t> grey;
  if (!colour) {
    try {
      grey = grey_samples(rgb);
    } catch (const std::bad_alloc&) {
      show_message("Memory error", {}, MessageIcon::Error);
      return 0;
    }
  }
  const uint8_t* samples = colour ? rgb.data() : grey.data();
  // Set when encode_rows failed. return_to_caller has already shown that message, so the system's
  // error text is not added for the same failure.
  bool library_failed = false;
  FileWriteResult result = write_whole_file(path, [&](FILE* file) {
    library_failed = !encode_rows(file, samples, width, height, colour ? 3 : 1, quality);
    return !library_failed;
  });
  if (result == FileWriteResult::kNotOpened)
    show_message("JpegFile :\nCan't open " + path.string() + "\n", {}, MessageIcon::Error);
  else if (result == FileWriteResult::kNotWritten && !library_failed)
    show_message(system_error_text(path, errno), {}, MessageIcon::Error);
  return result == FileWriteResult::kWritten ? 1 : 0;
}
