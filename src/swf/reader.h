#pragma once
// The SWF reader: loads one movie whole, inflates a compressed body (CWS through the compression
// component, ZWS with liblzma), decodes the header and walks the top-level tags once.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "swf/compression.h"

struct SwfFileImage {
  std::vector<uint8_t> bytes;  // a CWS or ZWS movie's first 8 bytes, then its inflated body
};

struct SwfHeaderInfo {
  uint8_t version = 0;
  uint32_t fileLength = 0;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  double frameRate = 0;
  uint16_t frameCount = 0;
};

struct TagRecord {
  std::string_view name;  // from the TagCatalogue
  int32_t bodyOffset = 0;
  int32_t length = 0;  // as declared; the body may run past the end of the image
  int32_t code = 0;
  int32_t characterId = -1;
  const uint8_t* body = nullptr;  // SwfFileImage start + bodyOffset
};

struct TagRecordTable {
  static constexpr uint32_t kCapacity = 100000;  // a record is added while count + 1 < kCapacity
  std::vector<TagRecord> records;
  uint32_t count() const { return static_cast<uint32_t>(records.size()); }
};

struct JpegTablesBlock {
  std::vector<uint8_t> bytes;  // the last JPEGTables body without its first and last two bytes
};

// A DefineBitsJPEG4 tag (code 90): past the catalogue's codes, so the walk does not record it,
// but kept beside the records for the image list, with the number of records made before it.
struct UnlistedBitmap {
  TagRecord record;
  uint32_t after_record = 0;
};

// The open movie: everything one open replaces. `generation` grows by one with every open, so
// pages can tell a newly opened movie from the one they last showed.
struct SwfMovie {
  SwfFileImage image;
  SwfHeaderInfo header;
  TagRecordTable tags;
  JpegTablesBlock jpeg_tables;
  std::vector<UnlistedBitmap> unlisted_bitmaps;  // in file order
  uint64_t generation = 0;
};

// The bytes of a record's body that lie inside the image (a truncated last tag has fewer than
// its declared length).
std::span<const uint8_t> tag_body(const SwfFileImage& image, const TagRecord& record);

enum SwfParserResult { SWF_NEED_DATA = 1, SWF_BAD_SIGNATURE = 3, SWF_DONE = 4 };

enum class SwfStage { ReadSignature, ReadHeader, ReadTags, Finished };

struct SwfCursor {
  size_t position = 0;
  int bit = 0;  // 0 means byte-aligned
  size_t end = 0;
};

struct SwfParser {
  // header results
  uint8_t version = 0;
  uint32_t fileLength = 0;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  double frameRate = 0;
  uint16_t frameCount = 0;
  bool compressed = false;

  std::vector<uint8_t> buffer;
  SwfCursor committed;
  SwfCursor working;
  SwfStage stage = SwfStage::ReadSignature;
  int tagCode = 0;
  uint32_t tagLength = 0;
  // The tag header last recorded: a run resumed inside that tag's body must not record it again.
  size_t recordedTagAt = SIZE_MAX;

  // Where the walk records: the table, the JPEG tables block and the image the bodies point into.
  TagRecordTable* tags = nullptr;
  JpegTablesBlock* jpegTables = nullptr;
  const uint8_t* bodyBase = nullptr;
  std::vector<UnlistedBitmap>* unlistedBitmaps = nullptr;  // where DefineBitsJPEG4 tags go, if anywhere
};

std::unique_ptr<SwfParser> swf_parser_new(TagRecordTable& tags, JpegTablesBlock& jpeg_tables);
int swf_parser_append(SwfParser& parser, const uint8_t* data, size_t length);
int swf_parser_run(SwfParser& parser);
void swf_parser_free(std::unique_ptr<SwfParser>& parser);

enum SwfLoadResult {
  kSwfLoaded = 0,         // walked; the records made before the parser stopped stand
  kSwfUnreadable = -1,    // the file cannot be opened or read; error_text says why
  kSwfNotInflated = -2,   // a CWS body that does not inflate; nothing recorded
  kSwfLzmaDamaged = -3,   // a ZWS body that does not decode to exactly its declared length
  kSwfTooLarge = -4,      // a ZWS body declared larger than a body may inflate to
};

// Reads `path` into movie.image, inflates a CWS or ZWS body, appends the image to the parser and runs it.
int swf_load_file(const std::filesystem::path& path, SwfParser& parser, SwfMovie& movie,
                  const CompressionComponent& compression, std::string& error_text);

// The same for a file already read into movie.image.
int swf_load_image(SwfParser& parser, SwfMovie& movie, const CompressionComponent& compression);

// The open sequence: count := 0, a new parser, load and walk, header copied, parser freed.
int open_swf_movie(const std::filesystem::path& path, SwfMovie& movie,
                   const CompressionComponent& compression, std::string& error_text);

// Room for an inflated body: the larger of three times the file's size and the declared length
// minus 8, at most 1 GiB.
size_t inflation_capacity(size_t file_size, uint32_t declared_length);
