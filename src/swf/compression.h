#pragma once
// The compression component raziri.so: `compress` and `uncompress` with zlib's contract.
#include <filesystem>

#include "platform/component_library.h"

using CompressionFunction = int (*)(unsigned char* dest, unsigned long* dest_len,
                                    const unsigned char* source, unsigned long source_len);

struct CompressionComponent {
  ComponentLibrary library;
  CompressionFunction compress = nullptr;
  CompressionFunction uncompress = nullptr;
};

// Binds raziri.so from `directory`: 0 when bound; -1 "load raziri.dll error" (no file),
// -2 "load proc error" (no compress), -3 "load proc error" (no uncompress). The messages go
// through show_message.
int bind_compression_component(CompressionComponent& component,
                               const std::filesystem::path& directory);
