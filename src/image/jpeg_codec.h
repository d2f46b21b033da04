#pragma once
// JPEG files through libjpeg: reading a file into red, green, blue rows and writing such rows.
// Failures are shown through show_message with the library's texts.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// Decodes the JPEG file at `path` into width × height × 3 bytes: rows top-down without padding,
// red, green, blue per pixel (grey pictures give equal bytes). Empty on failure, after a message:
// "JPEG :\nCan't open %s\n", "JPEG Fatal Error" with the library's text, or
// "JpegFile :\nOut of memory" (also for pictures beyond kMaxPicturePixels).
std::vector<uint8_t> jpeg_read_rgb(const std::filesystem::path& path, int& width, int& height);

// Writes `rgb` (rows top-down without padding, red, green, blue) as a baseline JPEG of the given
// quality (1..100); with `colour` false the picture is stored as grey. 1 on success, 0 on failure
// after a message ("JpegFile :\nCan't open %s\n", "JPEG Fatal Error", "Memory error", or the
// system's text when the file cannot be completed); a file not completely written is removed.
int jpeg_write_rgb(const std::filesystem::path& path, std::span<const uint8_t> rgb, int width,
                   int height, bool colour, int quality);
