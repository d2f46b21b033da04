// The player-image component: the padded pelidor file, embedded when the component is built,
// handed out in seven pieces of at most kPlayerImagePieceSize bytes.
#include <algorithm>
#include <cstdio>

#include "audio/player_builder_component.h"
#include "payload/payload_header.h"

#define QELMPLAY_EXPORT extern "C" __attribute__((visibility("default")))

// Test builds leave out one export to prove that its absence is reported.

asm(R"(.section .rodata
.balign 16
.hidden qelmplay_player_image_begin
.hidden qelmplay_player_image_end
qelmplay_player_image_begin:
.incbin ")" QELMPLAY_PLAYER_IMAGE R"("
qelmplay_player_image_end:
.previous
)");

extern "C" const unsigned char qelmplay_player_image_begin[];
extern "C" const unsigned char qelmplay_player_image_end[];

namespace {

// The size is the distance between the two labels around the embedded file, so it is fixed at
// build time.
std::size_t image_size() { return qelmplay_player_image_end - qelmplay_player_image_begin; }

bool write_to(const char* path, const char* mode, const unsigned char* bytes, std::size_t length) {
  if (!path || !bytes) return false;
  std::FILE* file = std::fopen(path, mode);
  if (!file) return false;
  bool written = std::fwrite(bytes, 1, length, file) == length;
  // fclose is checked as well, since buffered bytes can fail to reach the file only when it is
  // closed.
  return std::fclose(file) == 0 && written;
}

}  // namespace

#ifndef QELMPLAY_WITHOUT_GETEXEDATA
QELMPLAY_EXPORT int qelm_getexedata(int piece, unsigned char* buffer) {
  if (piece < 1 || piece > kPlayerImagePieces || !buffer) return 0;
  // Clamping both bounds to the image size makes a piece past the end copy 0 bytes and the last
  // partial piece copy only its remainder; buffer must hold kPlayerImagePieceSize bytes.
  std::size_t start = std::min(image_size(), (piece - 1) * kPlayerImagePieceSize);
  std::size_t end = std::min(image_size(), piece * kPlayerImagePieceSize);
  std::copy(qelmplay_player_image_begin + start, qelmplay_player_image_begin + end, buffer);
  return static_cast<int>(end - start);
}
#endif

#ifndef QELMPLAY_WITHOUT_WRITEEXEFILE
QELMPLAY_EXPORT int qelm_writeexefile(const char* path) {
  // Mode "wb" replaces any existing file with the whole image; 0 on success, -1 otherwise.
  return write_to(path, "wb", qelmplay_player_image_begin, image_size()) ? 0 : -1;
}
#endif

#ifndef QELMPLAY_WITHOUT_WRITEEXEDATA
QELMPLAY_EXPORT int qelm_writeexedata(const char* path, const unsigned char* data, int length) {
  // Mode "ab" appends, so data written after qelm_writeexefile lands after the image; a negative
  // length fails with -1.
  return length >= 0 && write_to(path, "ab", data, static_cast<std::size_t>(length)) ? 0 : -1;
}
#endif
