#pragma once
// What the image page lists and what a click on one of its rows does: the bitmap records of the
// open movie and the decoding of one of them into DecodedImage.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/decode_result.h"
#include "image/rgb_image.h"
#include "swf/compression.h"
#include "swf/reader.h"

// One row of the image list: "序号" (the record's 1-based position in the tag list), "标记名称",
// "长度". A DefineBitsJPEG4 tag, which the tag list does not show, is numbered by its place there:
// "14.1" is the first such tag after record 14, "14.2" the second.
struct ImageListRow {
  uint32_t record_number = 0;  // what decode_bitmap_record and bitmap_record take
  std::string number, name, length;
};

bool is_bitmap_code(int code);
bool is_lossless_bitmap_code(int code);

// The records whose code is 6, 21, 35, 20 or 36 and the DefineBitsJPEG4 tags, in file order.
std::vector<ImageListRow> image_list_rows(const SwfMovie& movie);

// The bitmap record a row's record_number names; null for anything else. Record numbers past the
// tag list's count name the DefineBitsJPEG4 tags in file order.
const TagRecord* bitmap_record(const SwfMovie& movie, uint32_t record_number);

// The temporary file that carries JPEG data to the decoder: "~tmp.dat" in the scratch directory.
std::filesystem::path jpeg_temp_file_path();

// Decodes bitmap record `record_number` (an ImageListRow's) into `image`. On success returns
// kBitmapDecoded; otherwise `image` keeps the previous picture and the failure has been shown
// through show_message (the JPEG kinds show the library's messages).
int decode_bitmap_record(const SwfMovie& movie, uint32_t record_number,
                         const CompressionComponent& compression,
                         const std::filesystem::path& temp_file, DecodedImage& image);

// The caption under the picture: "BMP图片 宽:%d 高:%d" for the lossless kinds,
// "JPG图片 宽:%d 高:%d" for the JPEG kinds.
std::string image_caption_text(int code, const DecodedImage& image);

// Why a lossless bitmap could not be decoded, for the user.
std::string bitmap_failure_text(int result, int format);
