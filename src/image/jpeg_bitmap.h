#pragma once
// The four JPEG bitmap kinds: DefineBitsJPEG (code 6, sharing the movie's JPEGTables),
// DefineBitsJPEG2 (21), DefineBitsJPEG3 (35) and DefineBitsJPEG4 (90). JPEG data is turned into
// one JPEG stream, written to the temporary file, decoded with jpeg_read_rgb and converted into
// the tool's picture layout; the alpha block of DefineBitsJPEG3 and DefineBitsJPEG4 gives it
// its opacities. The last three kinds may hold a PNG or GIF file instead, decoded from memory
// with its own transparency.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "image/decode_result.h"
#include "image/rgb_image.h"
#include "swf/compression.h"
#include "swf/reader.h"

// DefineBitsJPEG2 data: the data less a leading 0xFF 0xD9 0xFF 0xD8 (the stray end and start
// markers that early encoders put before the stream); a tables-only stream followed by the
// picture's stream is joined into one by cutting out the end and start markers between them.
std::vector<uint8_t> jpeg2_stream(std::span<const uint8_t> data);

// The data of DefineBitsJPEG3 and DefineBitsJPEG4: a 32-bit count N, for DefineBitsJPEG4 a 16-bit
// deblocking value (a drawing filter, not needed to decode), N picture bytes (bounded by the
// data), then the alpha block: one opacity byte per pixel, zlib-compressed.
struct AlphaBitmapParts {
  std::span<const uint8_t> picture, alpha;
};
AlphaBitmapParts alpha_bitmap_parts(int code, std::span<const uint8_t> data);

// The JPEG stream of DefineBitsJPEG3 data: a 574-byte tables stream followed by a second stream
// is merged into one stream; otherwise the picture bytes are taken as DefineBitsJPEG2 data.
std::vector<uint8_t> jpeg3_stream(std::span<const uint8_t> data);

// DefineBitsJPEG data with the movie's tables block: the first 20 bytes of the data (start
// marker and JFIF segment), the tables, the rest. With an empty tables block, data that carries
// its own quantization tables is a complete stream and is taken as it is; otherwise there is no
// stream (nullopt).
std::optional<std::vector<uint8_t>> define_bits_stream(std::span<const uint8_t> data,
                                                       const JpegTablesBlock& tables);

// Decodes one JPEG bitmap record's data (after the character id); JPEG data goes through
// `temp_file`, which is deleted afterwards whatever the outcome, and the alpha block is inflated
// with `compression` (a block that does not inflate to one byte per pixel leaves the picture
// opaque). Replaces `image` only on success; a failure has been shown through show_message.
int decode_jpeg_bitmap(int code, std::span<const uint8_t> data, const JpegTablesBlock& tables,
                       const CompressionComponent& compression,
                       const std::filesystem::path& temp_file, DecodedImage& image);
