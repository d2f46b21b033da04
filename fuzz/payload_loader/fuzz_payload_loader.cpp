// load_payload over mutated audio EXE files. The input is a plain payload header (320 bytes)
// followed by the data region; the first byte chooses how the file is made:
//   bit 0: the header is enciphered as the builder does (else stored as given, so the
//          deciphered fields are whatever the cipher makes of it);
//   bit 1: data_length and data_crc are set to match the data region, so that the loader gets
//          through to the CRC and the lyric records.
// The player part of the file is a hole of the payload offset's length.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "payload/crc32_mpeg2.h"
#include "payload/payload_loader.h"
#include "platform/messages.h"

namespace {

const std::string& file_path() {
  static const std::string path = "/tmp/fuzz_payload_loader_" + std::to_string(::getpid());
  return path;
}

void write_file(const PayloadHeaderBytes& header, const std::uint8_t* data, std::size_t size) {
  int fd = ::open(file_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  if (::ftruncate(fd, kPayloadOffset) != 0 ||
      ::pwrite(fd, header.data(), header.size(), kPayloadOffset) != static_cast<ssize_t>(header.size()) ||
      (size > 0 && ::pwrite(fd, data, size, kDataRegionOffset) != static_cast<ssize_t>(size)))
    std::abort();
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  static bool quiet = (set_message_sink([](const MessageBoxCall&) {}), true);
  (void)quiet;
  if (size < 1 + kPayloadHeaderSize) return 0;
  std::uint8_t mode = input[0];
  PayloadHeaderBytes header;
  std::copy_n(input + 1, header.size(), header.begin());
  const std::uint8_t* data = input + 1 + header.size();
  std::size_t data_size = size - 1 - header.size();

  if (mode & 2) {
    PayloadHeader fields = parse_payload_header(header);
    fields.data_length = static_cast<std::uint32_t>(data_size);
    fields.data_crc = crc32_mpeg2_update(kCrc32Mpeg2Initial, {data, data_size});
    header = serialize_payload_header(fields);
  }
  if (mode & 1) encipher_payload_header(header);
  write_file(header, data, data_size);

  PayloadInfo info;
  int result = load_payload(file_path(), info);
  if (result == kPayloadOk && info.lyrics.size() > kMaxLyricRecords) std::abort();
  return 0;
}
