/*
 * Writes an audio EXE through three calls on one ExeBuilder. begin_exe starts the MP3 encoder,
 * copies the player image and leaves a zeroed header placeholder. encode_block encodes PCM, and
 * each output run is scrambled, checksummed and appended. finish_exe flushes the encoder, appends
 * the lyrics, writes the enciphered header over the placeholder and makes the file executable. A
 * non-empty error_text stops every later step.
 */
#include "audio/exe_builder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "audio/component_export.h"
#include "payload/crc32_mpeg2.h"
#include "payload/gbk_text.h"
#include "payload/payload_header.h"
#include "platform/messages.h"
#include "platform/paths.h"

namespace {

constexpr char kCreditText[] = "Lumo LumoFLASH分离器制作";

// A zero draw is redrawn once, and the second draw is kept even if it is zero too.
std::uint8_t draw_key_byte() {
  int value = std::rand() % 256;
  if (value == 0) value = std::rand() % 256;
  return static_cast<std::uint8_t>(value);
}

bool fail(ExeBuilder& exe, std::string text) {
  exe.error_text = std::move(text);
  return false;
}

// Reads errno as it stands, so it must be called right after the failing call.
bool fail_with_errno(ExeBuilder& exe) { return fail(exe, system_error_text(exe.path, errno)); }

bool write_bytes(ExeBuilder& exe, const void* bytes, std::size_t count) {
  if (std::fwrite(bytes, 1, count, exe.file) == count) return true;
  return fail_with_errno(exe);
}

bool set_up_encoder(ExeBuilder& exe) {
  std::string error_text;
  if (start_mp3_encoding(exe.mp3, exe.format.sample_rate, exe.format.channels, exe.format.version_index,
                         kEncodedBitrateKbps, error_text))
    return true;
  return fail(exe, error_text);
}

// Scrambles, checksums and appends a run of encoder output.
bool write_encoded(ExeBuilder& exe, std::span<std::uint8_t> bytes) {
  // Order matters: the bytes are scrambled using data_length as it stands before this run, the CRC
  // is taken over the scrambled bytes, and only then does the length advance.
  scramble_bytes(exe.keys, exe.data_length, bytes);
  exe.crc = crc32_mpeg2_update(exe.crc, bytes);
  exe.data_length += static_cast<std::uint32_t>(bytes.size());
  return write_bytes(exe, bytes.data(), bytes.size());
}

EncodedFramesSink payload_sink(ExeBuilder& exe) {
  // The sink holds exe by reference, so it must not outlive the builder.
  return [&exe](std::span<std::uint8_t> bytes) { return write_encoded(exe, bytes); };
}

// The lyric records go behind the audio, enciphered with the lyric key and covered by the CRC.
bool write_lyrics(ExeBuilder& exe) {
  // For example, key_a 0x3C and key_b 0x0F give the lyric key 0x33.
  std::uint8_t lyric_key = exe.keys.key_a ^ exe.keys.key_b;
  for (const LyricRecord& record : exe.fields.lyrics) {
    std::array<std::uint8_t, kLyricRecordSize> stored = serialize_lyric_record(record, lyric_key);
    exe.crc = crc32_mpeg2_update(exe.crc, stored);
    exe.data_length += kLyricRecordSize;
    if (!write_bytes(exe, stored.data(), stored.size())) return false;
  }
  return true;
}

// Whole seconds of the PCM encoded; a sound shorter than a second counts as one, since the
// player refuses a payload that lasts no second at all.
std::int32_t duration_seconds(const ExeBuilder& exe) {
  // At 44100 Hz stereo this is 176400 bytes a second: 88200 bytes of PCM give 0 seconds, raised to
  // 1, while no PCM gives 0.
  std::uint64_t bytes_per_second = std::uint64_t(exe.format.sample_rate) * exe.format.channels * 2;
  std::uint64_t seconds = exe.mp3.pcm_total / bytes_per_second;
  return static_cast<std::int32_t>(exe.mp3.pcm_total > 0 ? std::max<std::uint64_t>(seconds, 1) : 0);
}

void set_title(PayloadHeader& h, const std::optional<std::string>& title) {
  std::string text = title ? *title : utf8_to_gbk(kCreditText);
  // At most kLayout2TitleSize - 1 bytes are copied, so a longer title is cut.
  std::copy_n(text.begin(), std::min(text.size(), kLayout2TitleSize - 1), h.title.begin());
}

PayloadHeader final_header(const ExeBuilder& exe) {
  const ExePayloadFields& fields = exe.fields;
  std::uint32_t lyric_bytes = static_cast<std::uint32_t>(fields.lyrics.size() * kLyricRecordSize);
  // data_length counts audio and lyrics together, so the audio is whatever remains after the lyric
  // records.
  std::uint32_t audio_bytes = exe.data_length - lyric_bytes;
  PayloadHeader h;
  h.layout = kLayout2;
  h.marker = kPayloadMarker;
  h.data_length = exe.data_length;
  h.duration_seconds = duration_seconds(exe);
  h.format_version = kPayloadFormatVersion;
  h.scramble_period = exe.keys.scramble_period;
  h.speed_adjustable = fields.speed_adjustable ? 1 : 0;
  h.password_required = fields.password.empty() ? 0 : 1;
  std::copy_n(fields.password.begin(), std::min(fields.password.size(), h.password.size() - 1), h.password.begin());
  h.key_a = exe.keys.key_a;
  h.key_b = exe.keys.key_b;
  h.key_c = exe.keys.key_c;
  h.key_d = exe.keys.key_d;
  h.key_e = exe.keys.key_e;
  set_title(h, fields.title);
  h.audio_offset = kDataRegionOffset;
  h.audio_length = lyric_bytes > 0 ? audio_bytes : 0;  // where the audio ends, when lyrics follow
  // With 5000 data bytes of which 200 are lyrics, audio_length is 4800 and the lyrics start at
  // kDataRegionOffset + 4800. With no lyrics, audio_length is 0 and lyrics_offset is the region
  // start.
  h.lyrics_offset = kDataRegionOffset + (lyric_bytes > 0 ? audio_bytes : 0);
  h.lyrics_length = lyric_bytes;
  h.sample_rate = exe.format.sample_rate;
  h.decoder_kind = exe.format.version_index;
  h.vbr = 0;
  h.channels = static_cast<std::uint8_t>(exe.format.channels);
  h.data_crc = exe.crc;
  return h;
}

bool write_header(ExeBuilder& exe) {
  PayloadHeaderBytes bytes = serialize_payload_header(final_header(exe));
  encipher_payload_header(bytes);
  // header_position marks the end of the player image, so this write lands on the placeholder that
  // begin_exe left there.
  if (std::fseek(exe.file, exe.header_position, SEEK_SET) != 0) return fail_with_errno(exe);
  return write_bytes(exe, bytes.data(), bytes.size());
}

// The audio EXE runs: executable bits for whoever may read it, within the umask.
bool make_executable(ExeBuilder& exe) {
  // umask can only be read by setting it, so it is set to 0 and restored at once. A umask of 022
  // gives 0755, and 077 gives 0700.
  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fileno(exe.file), 0755 & ~mask) == 0) return true;
  return fail_with_errno(exe);
}

void release(ExeBuilder& exe) {
  // The file pointer is only cleared here, not closed.
  exe.file = nullptr;
  release_mp3_encoding(exe.mp3);
}

}  // namespace

int bind_player_builder(PlayerBuilderComponent& builder, const std::filesystem::path& directory) {
  builder = PlayerBuilderComponent{};
  ComponentLibrary& library = builder.library;
  if (!library.load("qelmplay.so", directory)) {
    builder.failure_text = "load qelmplay.dll error";
    show_message(builder.failure_text);
    return -1;
  }
  // Each missing export gets its own code (-2, -3 or -4), but all of them share one message.
  int result = 0;
  if (!resolve_export(library, "qelm_writeexedata", builder.write_exe_data)) result = -2;
  else if (!resolve_export(library, "qelm_writeexefile", builder.write_exe_file)) result = -3;
  else if (!resolve_export(library, "qelm_getexedata", builder.get_exe_data)) result = -4;
  if (result != 0) {
    builder.failure_text = "load proc error";
    show_message(builder.failure_text);
  }
  return result;
}

ScrambleKeys draw_exe_random_values() {
  ScrambleKeys keys;
  keys.key_a = draw_key_byte();
  keys.key_b = draw_key_byte();
  keys.key_c = draw_key_byte();
  keys.key_d = draw_key_byte();
  keys.key_e = draw_key_byte();
  int period = std::rand() % 400;
  // period starts in 0..399, and draws under 80 are raised by 64, so the result lies in 64..399;
  // for example, 10 becomes 74.
  keys.scramble_period = static_cast<std::uint16_t>(period < 80 ? period + 64 : period);
  return keys;
}

bool begin_exe(ExeBuilder& exe, std::FILE* file, const std::filesystem::path& path, const ExeFormat& format,
               PlayerBuilderComponent& player_builder) {
  exe.format = format;
  exe.file = file;
  exe.path = path;
  exe.error_text.clear();
  bool ready = set_up_encoder(exe) && write_player_image(exe, player_builder);
  // The player component is cleared whether or not the image was written, because it is needed
  // only for the image.
  player_builder = PlayerBuilderComponent{};
  if (!ready) release(exe);
  return ready;
}

bool write_player_image(ExeBuilder& exe, const PlayerBuilderComponent& player_builder) {
  std::vector<unsigned char> piece(kPlayerImagePieceSize);
  exe.header_position = 0;
  for (int number = 1; number <= kPlayerImagePieces; ++number) {
    int length = player_builder.get_exe_data(number, piece.data());
    // Pieces are numbered from 1, and a negative length or one larger than the buffer is rejected.
    if (length < 0 || static_cast<std::size_t>(length) > piece.size())
      return fail(exe, "qelmplay.dll: 播放器数据错误");
    if (!write_bytes(exe, piece.data(), length)) return false;
    exe.header_position += static_cast<std::uint32_t>(length);
  }
  // The image must end exactly at kPayloadOffset, where the header is written later.
  if (exe.header_position != kPayloadOffset) return fail(exe, "qelmplay.dll: 播放器数据错误");
  PayloadHeaderBytes placeholder{};
  if (!write_bytes(exe, placeholder.data(), placeholder.size())) return false;
  // The counters restart after the placeholder, so neither the CRC nor data_length covers the
  // header.
  exe.crc = kCrc32Mpeg2Initial;
  exe.data_length = 0;
  exe.mp3.pcm_total = 0;
  return true;
}

bool encode_block(ExeBuilder& exe, const std::uint8_t* pcm, std::size_t bytes) {
  if (!exe.error_text.empty()) return false;
  return encode_pcm(exe.mp3, pcm, bytes, payload_sink(exe));
}

bool finish_exe(ExeBuilder& exe) {
  bool finished =
      exe.error_text.empty() && flush_mp3_encoding(exe.mp3, payload_sink(exe)) && write_lyrics(exe) && write_header(exe);
  if (finished && std::fflush(exe.file) != 0) finished = fail_with_errno(exe);
  finished = finished && make_executable(exe);
  release(exe);
  return finished;
}

int mpeg_version_index_for_rate(int sample_rate) {
  // 44100 Hz gives 0, 22050 Hz gives 1, and 11025 Hz gives 2.
  if (sample_rate >= 32000) return 0;
  return sample_rate >= 16000 ? 1 : 2;
}
