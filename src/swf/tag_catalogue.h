#pragma once
#include <array>
#include <string_view>

// The names of tag codes 0..63; empty for codes without a name.
struct TagCatalogue {
  static constexpr int kSize = 64;
  static std::string_view name(int code);
  static const std::array<std::string_view, kSize> kNames;
};
