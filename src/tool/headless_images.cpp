/*
 * Backs the image sub-commands: one lists a movie's bitmaps, the other writes one of them to a
 * file. The export parses its arguments into an ImageArguments, opens the movie, finds the record
 * whose listed number matches N, binds the compression component and decodes the bitmap. It then
 * checks any --size against the decoded dimensions, hands an export request to the exporter and
 * prints the picture's caption. Options may stand anywhere among the three positional arguments,
 * and a repeated option keeps its last value.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/bitmap_selection.h"
#include "image/image_export.h"
#include "platform/paths.h"
#include "swf/compression.h"
#include "tool/headless.h"

namespace {

constexpr const char* kImageUsage =
    "usage: sorvex image FILE N OUT [--format bmp|bmp8|jpg|gif|png] [--size WxH] [--quality Q]\n";

// Filled by parse_image_arguments. Size and quality stay empty unless their options were given,
// and mode is replaced by the format taken from --format or from OUT's extension.
struct ImageArguments {
  std::string file;
  std::string number;  // as sorvex images lists it
  std::string out;
  int mode = kExportBmp24;
  std::optional<std::pair<int32_t, int32_t>> size;
  std::optional<int> quality;
};

// Succeeds only when the whole text is one number that fits Number: "12" passes, while "12px", "",
// "+12" and a value out of the type's range all fail.
template <class Number>
bool parse_number(std::string_view text, Number& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::optional<int> mode_from_name(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "bmp") return kExportBmp24;
  if (name == "bmp8") return kExportBmp8;
  if (name == "jpg" || name == "jpeg") return kExportJpeg;
  if (name == "gif") return kExportGif;
  if (name == "png") return kExportPng;
  return std::nullopt;
}

std::optional<std::pair<int32_t, int32_t>> parse_size(std::string_view text) {
  // Splits at the first lowercase x, so "640x480" gives 640 and 480. "640X480", "640x480x2" and
  // zero or negative sides are rejected.
  size_t x = text.find('x');
  int32_t width = 0, height = 0;
  if (x == std::string_view::npos || !parse_number(text.substr(0, x), width) ||
      !parse_number(text.substr(x + 1), height) || width < 1 || height < 1)
    return std::nullopt;
  return std::pair{width, height};
}

// Prints what is wrong and returns false.
bool usage_error(const std::string& what) {
  std::fprintf(stderr, "%s\n%s", what.c_str(), kImageUsage);
  return false;
}

bool parse_image_arguments(std::span<char*> args, ImageArguments& parsed) {
  std::vector<std::string_view> positional;
  std::optional<std::string> format;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg != "--format" && arg != "--size" && arg != "--quality") {
      positional.push_back(arg);
      continue;
    }
    if (i + 1 == args.size()) return usage_error(std::string(arg) + " needs a value");
    std::string_view value = args[++i];
    if (arg == "--format") {
      format = std::string(value);
    } else if (arg == "--size") {
      if (!(parsed.size = parse_size(value))) return usage_error("--size takes WxH, each at least 1");
    } else {
      int quality = 0;
      if (!parse_number(value, quality) || quality < 1 || quality > 100)
        return usage_error("--quality takes a number from 1 to 100");
      parsed.quality = quality;
    }
  }
  if (positional.size() != 3) return usage_error("FILE, N and OUT are needed");
  parsed.file = positional[0];
  parsed.number = positional[1];
  parsed.out = positional[2];
  // Without --format the name comes from OUT's extension minus its dot: "shot.PNG" gives ".PNG",
  // then "PNG", which mode_from_name lowercases to PNG mode. An OUT with no extension gives an
  // empty name and so an error.
  std::string name = format ? *format : std::filesystem::path(parsed.out).extension().string();
  if (!format && !name.empty()) name.erase(0, 1);
  std::optional<int> mode = mode_from_name(name);
  if (!mode)
    return usage_error(format ? "unknown format " + *format
                              : "OUT's extension names no format: give --format");
  parsed.mode = *mode;
  // This is checked only once the mode is known, because --quality may come before --format.
  if (parsed.quality && parsed.mode != kExportJpeg) return usage_error("--quality is for jpg only");
  return true;
}

bool size_within_limits(const std::pair<int32_t, int32_t>& size, const DecodedImage& image) {
  // Each side may be at most kMaxResizeFactor times the decoded picture's matching side.
  return size.first <= kMaxResizeFactor * image.width &&
         size.second <= kMaxResizeFactor * image.height;
}

}  // namespace

std::optional<int> image_export_mode(std::string name) { return mode_from_name(std::move(name)); }

int run_images_command(std::span<char*> args) {
  SwfMovie movie;
  if (int status = open_movie_argument(args, "images", movie)) return status;
  for (const ImageListRow& row : image_list_rows(movie))
    std::printf("%s\t%s\t%s\n", row.number.c_str(), row.name.c_str(), row.length.c_str());
  return kExitOk;
}

int run_image_command(std::span<char*> args) {
  ImageArguments arguments;
  if (!parse_image_arguments(args, arguments)) return kExitUsage;
  SwfMovie movie;
  if (int status = open_movie_for_command(arguments.file, movie)) return status;
  std::vector<ImageListRow> rows = image_list_rows(movie);
  // N is matched as text against the listed numbers, so it must be written exactly as the images
  // listing prints it.
  auto row = std::find_if(rows.begin(), rows.end(), [&](const ImageListRow& r) { return r.number == arguments.number; });
  if (row == rows.end()) {
    std::fprintf(stderr, "record %s is not a bitmap: sorvex images %s lists them\n", arguments.number.c_str(),
                 arguments.file.c_str());
    return kExitUsage;
  }
  uint32_t n = row->record_number;
  CompressionComponent compression;
  // Decoding takes the compression component, so the component is bound first; a failure to bind
  // counts as bad input.
  if (bind_compression_component(compression, program_directory()) != 0) return kExitBadInput;
  DecodedImage image;
  if (decode_bitmap_record(movie, n, compression, jpeg_temp_file_path(), image) != kBitmapDecoded)
    return kExitBadInput;
  // The limit depends on the decoded width and height, so it can only be checked after decoding.
  if (arguments.size && !size_within_limits(*arguments.size, image)) {
    std::fprintf(stderr, "--size may be at most %dx%d for this %dx%d picture\n",
                 kMaxResizeFactor * image.width, kMaxResizeFactor * image.height, image.width,
                 image.height);
    return kExitUsage;
  }
  ImageExportRequest request{.mode = arguments.mode, .path = arguments.out};
  if (arguments.size) {
    // Only an explicit --size turns off keeping the original size; otherwise the request's size
    // fields keep their defaults.
    request.keep_original_size = false;
    request.width = arguments.size->first;
    request.height = arguments.size->second;
  }
  if (arguments.quality) request.quality = *arguments.quality;
  if (export_image(image, request) != 0) return kExitWriteFailed;
  // The caption is printed only after the file has been written.
  std::printf("%s\n", image_caption_text(bitmap_record(movie, n)->code, image).c_str());
  return kExitOk;
}
