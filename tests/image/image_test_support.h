#pragma once
// Shared fixtures of the image tests: the compression component, movies made
// with the SWF writer, JPEG fixtures; the independent readers are in picture_readers.h.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "image/rgb_image.h"
#include "message_recorder.h"
#include "picture_readers.h"
#include "platform/messages.h"
#include "swf/reader.h"
#include "swf_writer.h"

// raziri.so bound from the build's program directory.
const CompressionComponent& test_compression();

Bytes zlib_deflate(std::span<const uint8_t> bytes);

// A private directory for the files one test writes.
std::filesystem::path test_output_directory();

// Opens movie bytes as the tool does.
void open_movie_bytes(const Bytes& swf, SwfMovie& movie);

// A baseline JPEG of `image` made by libjpeg (as libjpeg lays it out: start marker, JFIF
// segment, two quantization tables, frame, four Huffman tables, scan).
Bytes make_jpeg(const RgbImage& image, int quality = 90, bool colour = true);

// The stream split as DefineBits and JPEGTables carry it: the tables segments (DQT, DHT) and
// the stream without them.
struct SplitJpeg {
  Bytes tables;
  Bytes abbreviated;
};
SplitJpeg split_jpeg_tables(const Bytes& jpeg);
