/*
 * Loads and validates the payload appended to the player's own file. load_payload reads the
 * 320-byte header at kPayloadOffset, deciphers and parses it, then checks the layout, marker, data
 * length against file size, duration, format version, scramble period, sample rate and channels in
 * that order, and returns the first failing code. It then copies the layout-dependent fields into
 * PayloadInfo and reopens the file once to CRC the whole data region and read the lyrics. Some
 * failures show a message box through fail; the others return their code silently.
 */
#include "payload/payload_loader.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "payload/crc32_mpeg2.h"
#include "payload/gbk_text.h"
#include "platform/messages.h"

namespace {

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

File open_for_reading(const std::filesystem::path& path) {
  return File(std::fopen(path.c_str(), "rb"), &std::fclose);
}

// Shows the text under the loader's caption with the error icon and passes the code through, so a
// check can return fail(...) in one expression.
int fail(int code, const char* text) {
  show_message(text, payload_message_caption(), MessageIcon::Error);
  return code;
}

// result is written only on failure; a file shorter than kPayloadOffset plus 320 bytes fails the
// read and gives kPayloadHeaderMissing.
bool read_header(const std::filesystem::path& path, PayloadHeaderBytes& bytes, int& result) {
  File stream = open_for_reading(path);
  if (!stream) {
    result = kPayloadStreamUnopened;
    return false;
  }
  if (std::fseek(stream.get(), kPayloadOffset, SEEK_SET) != 0 ||
      std::fread(bytes.data(), 1, bytes.size(), stream.get()) != bytes.size()) {
    result = kPayloadHeaderMissing;
    return false;
  }
  return true;
}

struct DataRegionCheck {
  std::uint32_t crc = kCrc32Mpeg2Initial;
  std::uint64_t byte_count = 0;
};

// Reads from the data region's start to the end of the file; the loop stops at the first short
// read. When the length is a multiple of 4096, that is a final 0-byte read, which adds nothing. A
// failed seek returns a count of 0, which then fails the length comparison because data_length is
// at least 100.
DataRegionCheck check_data_region(std::FILE* file) {
  DataRegionCheck check;
  if (std::fseek(file, kDataRegionOffset, SEEK_SET) != 0) return check;
  std::uint8_t block[4096];
  std::size_t got;
  do {
    got = std::fread(block, 1, sizeof block, file);
    check.crc = crc32_mpeg2_update(check.crc, std::span(block, got));
    check.byte_count += got;
  } while (got == sizeof block);
  return check;
}

std::vector<PayloadLyric> read_lyrics(std::FILE* file, const PayloadInfo& info) {
  std::vector<PayloadLyric> lyrics;
  // Layout 1 always has lyrics_length 0, so it never has lyrics. The record count is the length
  // divided by 260, capped at 512: 1000 bytes gives 3 records, and the trailing 220 bytes are
  // ignored. A short read ends the list early.
  if (info.lyrics_length <= 5 || std::fseek(file, info.lyrics_offset, SEEK_SET) != 0) return lyrics;
  std::size_t wanted = std::min<std::size_t>(info.lyrics_length / kLyricRecordSize, kMaxLyricRecords);
  std::uint8_t lyric_key = info.header.key_a ^ info.header.key_b;
  std::array<std::uint8_t, kLyricRecordSize> stored;
  while (lyrics.size() < wanted && std::fread(stored.data(), 1, stored.size(), file) == stored.size()) {
    LyricRecord record = parse_lyric_record(stored, lyric_key);
    lyrics.push_back({record.time_seconds, gbk_to_utf8(record.text)});
  }
  return lyrics;
}

void copy_layout_fields(PayloadInfo& info) {
  const PayloadHeader& h = info.header;
  bool layout1 = h.layout == kLayout1;
  // Layout 1 has no offset fields: the stream starts right after the header, and the lyrics are
  // marked empty.
  info.stream_start = layout1 ? kDataRegionOffset : h.audio_offset;
  info.lyrics_offset = layout1 ? kDataRegionOffset : h.lyrics_offset;
  info.lyrics_length = layout1 ? 0 : h.lyrics_length;
  std::size_t title_size = layout1 ? kLayout1TitleSize : kLayout2TitleSize;
  // Layout 2 reads only 200 title bytes because the rest of the 256 hold the offset and format
  // fields.
  info.title = gbk_to_utf8(std::span(h.title.data(), title_size));
  info.password = gbk_to_utf8(h.password);
}

}  // namespace

std::string payload_message_caption() {
  // An empty SORVEX_MAKER_WEB gives the bare caption; otherwise it follows after a space.
  std::string web = SORVEX_MAKER_WEB;
  return web.empty() ? "Lumo音频播放" : "Lumo音频播放 " + web;
}

int load_payload(const std::filesystem::path& own_file, PayloadInfo& info) {
  info = PayloadInfo{};
  info.own_file = own_file;
  std::error_code error;
  std::uintmax_t file_length = std::filesystem::file_size(own_file, error);
  // Opening only probes that the file is readable; the temporary stream closes at once.
  if (error || !open_for_reading(own_file)) return kPayloadFileUnreadable;

  PayloadHeaderBytes bytes;
  int result = kPayloadOk;
  if (!read_header(own_file, bytes, result)) return result;
  decipher_payload_header(bytes);
  PayloadHeader& h = info.header = parse_payload_header(bytes);

  if ((h.layout != kLayout1 && h.layout != kLayout2) || h.marker != kPayloadMarker)
    return fail(kPayloadBadMarker, "播放文件标志错误，无法使用");
  if (h.data_length < 100) return kPayloadDataTooShort;
  // The first test keeps the unsigned subtraction from wrapping when the file is shorter than the
  // header's end.
  if (file_length < kDataRegionOffset || file_length - kDataRegionOffset != h.data_length)
    return fail(kPayloadDamaged, "播放文件长度破坏，无法使用");
  if (h.duration_seconds < 1) return kPayloadBadDuration;
  if (h.format_version != kPayloadFormatVersion)
    return fail(kPayloadBadFormatVersion, "播放文件版本错误，无法使用");
  // A period below 16 would break scramble_key_at's precondition.
  if (h.scramble_period < 16) return kPayloadBadScramblePeriod;
  copy_layout_fields(info);
  if (h.sample_rate < kPayloadMinSampleRate) return kPayloadBadSampleRate;
  if (h.channels != 1 && h.channels != 2) return kPayloadBadChannels;

  File file = open_for_reading(own_file);
  if (!file) return kPayloadFileUnreadable;
  DataRegionCheck check = check_data_region(file.get());
  // Must follow copy_layout_fields, which sets lyrics_offset and lyrics_length; the lyrics stay in
  // info even if the CRC check below fails.
  info.lyrics = read_lyrics(file.get(), info);
  file.reset();

  // Both comparisons run after the file is closed; the counted length is checked again because the
  // file may differ from file_size's earlier report.
  if (check.byte_count != h.data_length) return fail(kPayloadDamaged, "播放文件长度1破坏，无法使用");
  if (check.crc != h.data_crc) return fail(kPayloadDamaged, "播放文件2破坏，无法使用");
  return kPayloadOk;
}
