#include "swf/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <sys/mman.h>
#include <sys/stat.h>

#include "platform/paths.h"
#include "swf/lzma_body.h"
#include "swf/tag_catalogue.h"

namespace {

constexpr size_t kReadBlock = 4096;
constexpr size_t kMaxInflated = size_t{1} << 30;

size_t remaining(const SwfParser& p) { return p.working.end - p.working.position; }

uint8_t byte_at(const SwfParser& p, size_t offset) { return p.buffer[p.working.position + offset]; }

uint32_t read_u16(SwfParser& p) {
  uint32_t v = byte_at(p, 0) | (byte_at(p, 1) << 8);
  p.working.position += 2;
  return v;
}

uint32_t read_u32(SwfParser& p) {
  uint32_t v = byte_at(p, 0) | (byte_at(p, 1) << 8) | (byte_at(p, 2) << 16) |
               (uint32_t{byte_at(p, 3)} << 24);
  p.working.position += 4;
  return v;
}

// Bits are taken most significant first; after the eighth bit the position moves on.
uint32_t read_bits(SwfParser& p, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    uint8_t byte = p.buffer[p.working.position];
    value = (value << 1) | ((byte >> (7 - p.working.bit)) & 1);
    if (++p.working.bit == 8) {
      p.working.bit = 0;
      ++p.working.position;
    }
  }
  return value;
}

int32_t read_signed_bits(SwfParser& p, int count) {
  if (count == 0) return 0;
  uint32_t raw = read_bits(p, count);
  if (count < 32 && (raw & (1u << (count - 1)))) raw |= ~((1u << count) - 1);
  return static_cast<int32_t>(raw);
}

void align_to_byte(SwfParser& p) {
  if (p.working.bit != 0) {
    p.working.bit = 0;
    ++p.working.position;
  }
}

void commit(SwfParser& p) { p.committed = p.working; }

int read_signature(SwfParser& p) {
  if (remaining(p) < 8) return SWF_NEED_DATA;
  uint8_t first = byte_at(p, 0);
  if ((first != 'F' && first != 'C' && first != 'Z') || byte_at(p, 1) != 'W' || byte_at(p, 2) != 'S')
    return SWF_BAD_SIGNATURE;
  p.compressed = first != 'F';
  p.version = byte_at(p, 3);
  p.working.position += 4;
  p.fileLength = read_u32(p);
  commit(p);
  p.stage = SwfStage::ReadHeader;
  return 0;
}

int read_header(SwfParser& p) {
  if (remaining(p) < 32) return SWF_NEED_DATA;
  int n = static_cast<int>(read_bits(p, 5));
  read_signed_bits(p, n);  // xmin
  int32_t xmax = read_signed_bits(p, n);
  read_signed_bits(p, n);  // ymin
  int32_t ymax = read_signed_bits(p, n);
  p.frameWidth = static_cast<int32_t>(xmax * 0.05);
  p.frameHeight = static_cast<int32_t>(ymax * 0.05);
  align_to_byte(p);
  p.frameRate = read_u16(p) / 256.0;
  p.frameCount = static_cast<uint16_t>(read_u16(p));
  commit(p);
  p.stage = SwfStage::ReadTags;
  return 0;
}

TagRecord make_record(const SwfParser& p, std::string_view name, uint32_t length) {
  size_t body_offset = p.working.position;
  size_t available = p.working.end - body_offset;
  TagRecord record;
  record.name = name;
  record.bodyOffset = static_cast<int32_t>(body_offset);
  record.length = static_cast<int32_t>(length);
  record.code = p.tagCode;
  record.characterId = -1;
  if (name.starts_with("Def") && available >= 2)
    record.characterId = p.buffer[body_offset] | (p.buffer[body_offset + 1] << 8);
  record.body = p.bodyBase ? p.bodyBase + body_offset : nullptr;
  return record;
}

constexpr int kDefineBitsJpeg4 = 90;

void keep_unlisted_bitmap(SwfParser& p, uint32_t length) {
  if (p.unlistedBitmaps->size() + 1 < TagRecordTable::kCapacity)
    p.unlistedBitmaps->push_back({make_record(p, "DefineBitsJPEG4", length), p.tags->count()});
}

void record_tag(SwfParser& p, uint32_t length) {
  size_t body_offset = p.working.position;
  TagRecordTable& table = *p.tags;
  if (table.count() + 1 < TagRecordTable::kCapacity)
    table.records.push_back(make_record(p, TagCatalogue::name(p.tagCode), length));
  if (p.tagCode == 8 && p.jpegTables) {
    // The copy drops the body's first and last two bytes; a body under 4 bytes gives an empty
    // block, and a truncated body gives only what the image holds.
    std::vector<uint8_t>& block = p.jpegTables->bytes;
    block.clear();
    if (length >= 4) {
      size_t begin = std::min(body_offset + 2, p.working.end);
      size_t end = std::min<size_t>(body_offset + 2 + (length - 4), p.working.end);
      block.assign(p.buffer.begin() + begin, p.buffer.begin() + end);
    }
  }
}

int read_tag(SwfParser& p) {
  if (remaining(p) < 2) return SWF_NEED_DATA;
  size_t tag_at = p.working.position;
  uint32_t h = read_u16(p);
  p.tagCode = static_cast<int>((h >> 6) & 0x3FF);
  uint32_t length = h & 0x3F;
  if (length == 0x3F) {
    if (remaining(p) < 4) return SWF_NEED_DATA;
    length = read_u32(p);
  }
  p.tagLength = length;
  if (p.tagCode < TagCatalogue::kSize && tag_at != p.recordedTagAt) {
    record_tag(p, length);
    p.recordedTagAt = tag_at;
  } else if (p.tagCode == kDefineBitsJpeg4 && p.unlistedBitmaps && tag_at != p.recordedTagAt) {
    keep_unlisted_bitmap(p, length);
    p.recordedTagAt = tag_at;
  }
  if (length > remaining(p)) return SWF_NEED_DATA;
  p.working.position += length;
  commit(p);
  if (p.tagCode == 0) p.stage = SwfStage::Finished;
  return 0;
}

bool read_whole_file(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                     std::string& error_text) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error_text = system_error_text(path, errno);
    return false;
  }
  // One read into a buffer of the file's size; whatever a growing file adds comes in blocks.
  struct stat status {};
  bytes.resize(fstat(fileno(file), &status) == 0 ? static_cast<size_t>(status.st_size) : 0);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  uint8_t block[kReadBlock];
  size_t got;
  while ((got = std::fread(block, 1, kReadBlock, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  bool failed = std::ferror(file);
  int error_number = errno;
  std::fclose(file);
  if (failed) {
    error_text = system_error_text(path, error_number);
    return false;
  }
  return true;
}

// A movie's image can be hundreds of megabytes: in 2 MB pages it is filled with a few hundred
// page faults instead of one for every 4 KB. Only a hint; where the system declines nothing
// changes.
void ask_for_huge_pages(uint8_t* bytes, size_t size) {
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(bytes) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + size) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Inflates into `room` bytes behind the 8 header bytes; false when the body does not inflate
// completely into that room (or into fewer than 10 bytes).
bool inflate_into(const std::vector<uint8_t>& image, unsigned long room,
                  const CompressionComponent& compression, std::vector<uint8_t>& inflated) {
  try {
    inflated.reserve(8 + room);
    ask_for_huge_pages(inflated.data(), 8 + room);
    inflated.assign(image.begin(), image.begin() + 8);
    inflated.resize(8 + room);
  } catch (const std::bad_alloc&) {
    return false;
  }
  unsigned long produced = room;
  int result = compression.uncompress(inflated.data() + 8, &produced, image.data() + 8, image.size() - 8);
  if (result != 0 || produced < 10) return false;
  inflated.resize(8 + produced);
  return true;
}

// An honest movie inflates to exactly its declared length, so the body is inflated straight into
// a buffer of that size; that room is bounded by what a zlib stream of the body's size can give
// (about 1032 times its size), so a small file declaring a huge length cannot make us fill a
// huge buffer. A body longer than declared is inflated again into the full capacity, left
// uninitialised because only the pages that the inflation writes are ever touched.
bool inflate_body(std::vector<uint8_t>& image, const CompressionComponent& compression) {
  if (!compression.uncompress || image.size() < 8) return false;
  uint32_t declared = image[4] | (image[5] << 8) | (image[6] << 16) | (uint32_t{image[7]} << 24);
  const unsigned long capacity = inflation_capacity(image.size(), declared);
  const uint64_t most_inflated = uint64_t{image.size() - 8} * 1032 + 1024;
  const unsigned long declared_room = static_cast<unsigned long>(
      std::min<uint64_t>({declared > 8 ? declared - 8u : 0u, capacity, most_inflated}));
  std::vector<uint8_t> inflated;
  if (inflate_into(image, declared_room, compression, inflated)) {
    image = std::move(inflated);
    return true;
  }
  inflated = {};
  unsigned long produced = capacity;
  std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[produced]);
  if (!body) return false;
  int result = compression.uncompress(body.get(), &produced, image.data() + 8, image.size() - 8);
  if (result != 0 || produced < 10) return false;
  inflated.reserve(8 + produced);
  inflated.insert(inflated.end(), image.begin(), image.begin() + 8);
  inflated.insert(inflated.end(), body.get(), body.get() + produced);
  image = std::move(inflated);
  return true;
}

// A ZWS body decodes to exactly its declared size, so it is bounded as a zlib body is: by the
// capacity that size gives, at most 1 GiB.
int decompress_lzma(std::vector<uint8_t>& image) {
  uint32_t declared = image.size() >= 8 ? image[4] | (image[5] << 8) | (image[6] << 16) |
                                              (uint32_t{image[7]} << 24)
                                        : 0;
  LzmaBody result = decompress_lzma_body(image, inflation_capacity(image.size(), declared));
  if (result == LzmaBody::Decoded) return kSwfLoaded;
  image.clear();
  return result == LzmaBody::TooLarge ? kSwfTooLarge : kSwfLzmaDamaged;
}

}  // namespace

std::span<const uint8_t> tag_body(const SwfFileImage& image, const TagRecord& record) {
  size_t size = image.bytes.size();
  size_t begin = std::min<size_t>(static_cast<uint32_t>(record.bodyOffset), size);
  size_t length = std::min<size_t>(static_cast<uint32_t>(record.length), size - begin);
  return {image.bytes.data() + begin, length};
}

std::unique_ptr<SwfParser> swf_parser_new(TagRecordTable& tags, JpegTablesBlock& jpeg_tables) {
  auto parser = std::make_unique<SwfParser>();
  parser->tags = &tags;
  parser->jpegTables = &jpeg_tables;
  return parser;
}

int swf_parser_append(SwfParser& parser, const uint8_t* data, size_t length) {
  parser.buffer.insert(parser.buffer.end(), data, data + length);
  parser.committed.end = parser.buffer.size();
  return 0;
}

int swf_parser_run(SwfParser& parser) {
  for (;;) {
    parser.working = parser.committed;
    int result = 0;
    switch (parser.stage) {
      case SwfStage::ReadSignature: result = read_signature(parser); break;
      case SwfStage::ReadHeader: result = read_header(parser); break;
      case SwfStage::ReadTags: result = read_tag(parser); break;
      case SwfStage::Finished: return SWF_DONE;
    }
    if (result != 0) return result;
  }
}

void swf_parser_free(std::unique_ptr<SwfParser>& parser) { parser.reset(); }

size_t inflation_capacity(size_t file_size, uint32_t declared_length) {
  size_t declared_body = declared_length > 8 ? declared_length - 8 : 0;
  return std::min(std::max(file_size * 3, declared_body), kMaxInflated);
}

int swf_load_file(const std::filesystem::path& path, SwfParser& parser, SwfMovie& movie,
                  const CompressionComponent& compression, std::string& error_text) {
  std::vector<uint8_t>& image = movie.image.bytes;
  if (!read_whole_file(path, image, error_text)) {
    image.clear();
    return kSwfUnreadable;
  }
  return swf_load_image(parser, movie, compression);
}

int swf_load_image(SwfParser& parser, SwfMovie& movie, const CompressionComponent& compression) {
  std::vector<uint8_t>& image = movie.image.bytes;
  if (!image.empty() && image[0] == 'C' && !inflate_body(image, compression)) {
    image.clear();
    return kSwfNotInflated;
  }
  if (!image.empty() && image[0] == 'Z') {
    if (int result = decompress_lzma(image); result != kSwfLoaded) return result;
  }
  parser.bodyBase = image.data();
  if (parser.buffer.empty()) {
    // The parser walks the image in place instead of copying it (a movie may inflate to a
    // gigabyte): the bytes move into the parser and back, their address and the bodies'
    // pointers unchanged.
    parser.buffer.swap(image);
    parser.committed.end = parser.buffer.size();
    swf_parser_run(parser);
    image.swap(parser.buffer);
    parser.committed.end = 0;
  } else {
    swf_parser_append(parser, image.data(), image.size());
    swf_parser_run(parser);
  }
  return kSwfLoaded;
}

int open_swf_movie(const std::filesystem::path& path, SwfMovie& movie,
                   const CompressionComponent& compression, std::string& error_text) {
  movie.tags.records.clear();
  movie.unlisted_bitmaps.clear();
  ++movie.generation;
  auto parser = swf_parser_new(movie.tags, movie.jpeg_tables);
  parser->unlistedBitmaps = &movie.unlisted_bitmaps;
  int result = swf_load_file(path, *parser, movie, compression, error_text);
  movie.header = SwfHeaderInfo{parser->version,    parser->fileLength, parser->frameWidth,
                               parser->frameHeight, parser->frameRate,  parser->frameCount};
  swf_parser_free(parser);
  return result;
}
