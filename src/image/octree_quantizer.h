#pragma once
// Picks a palette for a picture: every colour is counted into an octree on its top colour bits,
// and whenever the tree has more leaves than the colour limit, the deepest reducible node is
// folded into a leaf holding the sum of its children.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "image/paletted_image.h"

class OctreeQuantizer {
 public:
  // The colour limit is never below 16; depths above 8 bits are taken as 8.
  OctreeQuantizer(int colour_limit, int colour_bits);

  // Counts every pixel, bottom row first. Refuses (false) depths other than 1, 4, 8 and 24.
  bool process_image(const PalettedImage& image);

  // The leaves' average colours, depth first in child order, into the first entries of
  // `table`; the rest of `table` is left as it is.
  void get_colour_table(std::span<RgbQuad> table) const;

  int leaf_count() const { return leaves_; }

 private:
  static constexpr int32_t kNone = -1;
  struct Node {
    bool leaf = false;
    uint64_t pixels = 0;
    uint64_t red = 0, green = 0, blue = 0, alpha = 0;
    std::array<int32_t, 8> children;
    int32_t next_reducible = kNone;
  };

  void add_colour(RgbQuad colour);
  int32_t new_node(int level);
  void reduce();
  void collect_leaves(int32_t node, std::span<RgbQuad> table, size_t& filled) const;

  int colour_limit_;
  int output_count_;
  int colour_bits_;
  std::vector<Node> nodes_;
  std::vector<int32_t> free_nodes_;
  std::array<int32_t, 8> reducible_;  // per level, newest first
  int32_t root_ = kNone;
  int leaves_ = 0;
};
