#pragma once
// The call interface of the player-image component qelmplay.so.
#include <cstddef>

// The player program's image comes in this many pieces of at most kPlayerImagePieceSize bytes.
inline constexpr int kPlayerImagePieces = 7;
inline constexpr std::size_t kPlayerImagePieceSize = 82020;

extern "C" {
// Copies piece `piece` (1 to 7) of the player image into `buffer` (kPlayerImagePieceSize bytes)
// and returns its length; the pieces in order are the player file.
using QelmGetExeData = int (*)(int piece, unsigned char* buffer);
// Writes the whole player image to the file `path`; 0 on success, -1 otherwise.
using QelmWriteExeFile = int (*)(const char* path);
// Appends `length` bytes to the file `path`; 0 on success, -1 otherwise.
using QelmWriteExeData = int (*)(const char* path, const unsigned char* data, int length);
}
