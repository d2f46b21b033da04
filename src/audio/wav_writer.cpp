/*
 * Builds WAV headers and completes both kinds of sound output. For WAV, begin_wav reserves 44 zero
 * bytes at the start of the target, the caller appends PCM after them, and finish_wav seeks back,
 * writes the real header over them and closes the file. For MP3, finish_mp3 closes the temporary
 * file, copies it into the target through write_target and copy_stream, then deletes it. write_all
 * and close_file are shared by both paths; close_file nulls the caller's pointer, so closing twice
 * does nothing.
 */
#include "audio/wav_writer.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/paths.h"

namespace {

constexpr size_t kCopyPiece = 4096;

// Little-endian: 0x1234 is stored as 0x34 then 0x12.
void put_u16(uint8_t* at, uint32_t value) {
  at[0] = value & 0xFF;
  at[1] = (value >> 8) & 0xFF;
}

// The low half goes first, so the four bytes run from least to most significant.
void put_u32(uint8_t* at, uint32_t value) {
  put_u16(at, value & 0xFFFF);
  put_u16(at + 2, value >> 16);
}

// Copies the rest of `in` to `out` in pieces; false when a write fails.
bool copy_stream(std::FILE* in, std::FILE* out) {
  std::vector<uint8_t> piece(kCopyPiece);
  for (;;) {
    // A short read means end of file or a read error; the caller tells them apart with ferror. An
    // empty read still counts as a successful write, because write_all accepts zero bytes.
    size_t got = std::fread(piece.data(), 1, piece.size(), in);
    if (!write_all(out, piece.data(), got)) return false;
    if (got < piece.size()) return true;
  }
}

// Copies the temporary file's bytes into a new `target`.
int write_target(const std::filesystem::path& temp_path,
                 const std::filesystem::path& target, std::string& error_text) {
  std::FILE* in = std::fopen(temp_path.c_str(), "rb");
  if (!in) {
    error_text = system_error_text(temp_path, errno);
    return -1;
  }
  std::FILE* out = std::fopen(target.c_str(), "wb");
  if (!out) {
    error_text = system_error_text(target, errno);
    std::fclose(in);
    return -1;
  }
  bool written = copy_stream(in, out);
  // errno is captured before the fclose calls below can overwrite it.
  int write_errno = errno;
  bool read_failed = std::ferror(in) != 0;
  std::fclose(in);
  bool closed = close_file(out);
  // A read failure is reported as EIO against the temporary file rather than the target.
  if (read_failed) {
    error_text = system_error_text(temp_path, EIO);
    return -1;
  }
  if (!written || !closed) {
    error_text = system_error_text(target, written ? errno : write_errno);
    return -1;
  }
  return 0;
}

}  // namespace

bool write_all(std::FILE* file, const void* bytes, size_t length) {
  return length == 0 || std::fwrite(bytes, 1, length, file) == length;
}

bool close_file(std::FILE*& file) {
  if (!file) return true;
  bool ok = std::fclose(file) == 0;
  file = nullptr;
  return ok;
}

std::array<uint8_t, kWavHeaderSize> wav_header(const PcmFormat& format, uint32_t pcm_bytes) {
  std::array<uint8_t, kWavHeaderSize> h{};
  std::memcpy(&h[0], "RIFF", 4);
  // The RIFF size counts everything after its own 8 bytes, which is 36 header bytes plus the data:
  // 1000 PCM bytes give 1036.
  put_u32(&h[4], pcm_bytes + 36);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  // The fmt chunk has length 16 and format tag 1, which is uncompressed PCM.
  put_u32(&h[16], 16);
  put_u16(&h[20], 1);
  put_u16(&h[22], format.channels);
  put_u32(&h[24], format.sample_rate);
  put_u32(&h[28], format.bytes_per_second());
  put_u16(&h[32], format.block_align());
  put_u16(&h[34], format.bits_per_sample);
  std::memcpy(&h[36], "data", 4);
  put_u32(&h[40], pcm_bytes);
  return h;
}

bool begin_wav(std::FILE* target) {
  const std::array<uint8_t, kWavHeaderSize> placeholder{};
  return write_all(target, placeholder.data(), placeholder.size());
}

int finish_wav(std::FILE*& target_file, const std::filesystem::path& target, const PcmFormat& format,
               int64_t pcm_bytes, std::string& error_text) {
  // This check comes before the narrowing to uint32_t, so an oversized count is never written
  // truncated.
  if (pcm_bytes > kWavLargestData) {
    error_text = target.string() + ": 声音数据超过WAV文件的4GB上限";
    return -1;
  }
  const auto header = wav_header(format, static_cast<uint32_t>(pcm_bytes));
  // If the seek fails, the short-circuit skips the header write.
  bool written = std::fseek(target_file, 0, SEEK_SET) == 0 && write_all(target_file, header.data(), header.size());
  int write_errno = errno;
  // The file is closed even after a failed write, so target_file is always null afterwards.
  bool closed = close_file(target_file);
  if (!written || !closed) {
    error_text = system_error_text(target, written ? errno : write_errno);
    return -1;
  }
  return 0;
}

int finish_mp3(std::FILE*& temp, const std::filesystem::path& temp_path,
               const std::filesystem::path& target, std::string& error_text) {
  if (!close_file(temp)) {
    error_text = system_error_text(temp_path, errno);
    return -1;
  }
  int result = write_target(temp_path, target, error_text);
  std::error_code ignored;
  // The temporary file is removed whether or not the copy worked; any error from the removal is
  // ignored.
  std::filesystem::remove(temp_path, ignored);
  return result;
}
