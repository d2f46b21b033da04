#pragma once
// The body of an LZMA-compressed movie ("ZWS", SWF version 13 and later). After the 8 bytes every
// movie starts with (signature, version, declared length) come the length of the LZMA data, the 5
// LZMA property bytes and then the raw LZMA data, with or without an end-of-stream marker.
#include <cstddef>
#include <cstdint>
#include <vector>

enum class LzmaBody { Decoded, Damaged, TooLarge };

// Replaces `image` by its first 8 bytes followed by the decoded body, which must come out at
// exactly the declared length minus 8 bytes. The LZMA data is read no further than its stated
// length and the end of the file. TooLarge when that body would be larger than `max_body`;
// Damaged when the data does not decode to exactly that many bytes. On failure `image` is left as
// it was.
LzmaBody decompress_lzma_body(std::vector<uint8_t>& image, size_t max_body);
