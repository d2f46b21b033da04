/*
 * Builds an octree of colours in the flat nodes_ vector. add_colour walks down one child per
 * level, chosen by one bit each of red, green and blue, creating nodes as needed, and adds the
 * colour into the leaf at depth colour_bits_. Non-leaf nodes are linked per level in reducible_,
 * and after each colour, reduce folds the deepest listed node for as long as the leaf count
 * exceeds the limit. Freed nodes wait in free_nodes_ for reuse, and get_colour_table walks the
 * tree to average each leaf.
 */
#include "image/octree_quantizer.h"

#include <algorithm>

// The tree may keep up to colour_limit_ leaves, never fewer than 16, while output_count_ keeps the
// requested count, which cuts the table in get_colour_table.
OctreeQuantizer::OctreeQuantizer(int colour_limit, int colour_bits)
    : colour_limit_(std::max(colour_limit, 16)),
      output_count_(colour_limit),
      colour_bits_(std::clamp(colour_bits, 1, 8)) {
  reducible_.fill(kNone);
}

bool OctreeQuantizer::process_image(const PalettedImage& image) {
  if (image.bits != 1 && image.bits != 4 && image.bits != 8 && image.bits != 24) return false;
  for (int32_t y = 0; y < image.height; ++y) {
    if (image.bits == 24) {
      const uint8_t* pixel = image.row(y);
      for (int32_t x = 0; x < image.width; ++x, pixel += 3) add_colour({pixel[0], pixel[1], pixel[2], 0});
      continue;
    }
    for (int32_t x = 0; x < image.width; ++x) add_colour(get_pixel(image, x, y));
  }
  return true;
}

void OctreeQuantizer::add_colour(RgbQuad colour) {
  if (root_ == kNone) root_ = new_node(0);
  int32_t node = root_;
  for (int level = 0; !nodes_[node].leaf; ++level) {
    int shift = 7 - level;
    // Bit 7 − level of each channel picks the child: red 200, green 0 and blue 255 at level 0 give
    // bits 1, 0, 1, so child 5.
    int child = (((colour.red >> shift) & 1) << 2) | (((colour.green >> shift) & 1) << 1) |
                ((colour.blue >> shift) & 1);
    if (nodes_[node].children[child] == kNone) {
      // new_node may grow nodes_, so no reference into it is held across the call.
      int32_t created = new_node(level + 1);
      nodes_[node].children[child] = created;
    }
    node = nodes_[node].children[child];
  }
  Node& leaf = nodes_[node];
  leaf.pixels += 1;
  leaf.red += colour.red;
  leaf.green += colour.green;
  leaf.blue += colour.blue;
  leaf.alpha += colour.reserved;
  while (leaves_ > colour_limit_) reduce();
}

int32_t OctreeQuantizer::new_node(int level) {
  int32_t index;
  if (!free_nodes_.empty()) {
    index = free_nodes_.back();
    free_nodes_.pop_back();
    nodes_[index] = Node{};
  } else {
    index = static_cast<int32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  Node& node = nodes_[index];
  node.children.fill(kNone);
  // Only nodes at depth colour_bits_ start as leaves; every other node joins its level's reducible
  // list.
  if (level == colour_bits_) {
    node.leaf = true;
    ++leaves_;
  } else {
    node.next_reducible = reducible_[level];
    reducible_[level] = index;
  }
  return index;
}

void OctreeQuantizer::reduce() {
  // Taking the deepest listed level first means every child of the chosen node is already a leaf,
  // so folding sums only leaf totals.
  int level = colour_bits_ - 1;
  while (level > 0 && reducible_[level] == kNone) --level;
  int32_t index = reducible_[level];
  if (index == kNone) return;
  reducible_[level] = nodes_[index].next_reducible;
  int children = 0;
  for (int32_t& child : nodes_[index].children) {
    if (child == kNone) continue;
    const Node& folded = nodes_[child];
    Node& node = nodes_[index];
    node.pixels += folded.pixels;
    node.red += folded.red;
    node.green += folded.green;
    node.blue += folded.blue;
    node.alpha += folded.alpha;
    free_nodes_.push_back(child);
    child = kNone;
    ++children;
  }
  nodes_[index].leaf = true;
  // Folding n children removes n leaves and adds one: a node with three children lowers the count
  // by two.
  leaves_ -= children - 1;
}

void OctreeQuantizer::get_colour_table(std::span<RgbQuad> table) const {
  size_t filled = 0;
  if (root_ != kNone) collect_leaves(root_, table.first(std::min<size_t>(table.size(), output_count_)), filled);
}

void OctreeQuantizer::collect_leaves(int32_t index, std::span<RgbQuad> table,
                                     size_t& filled) const {
  const Node& node = nodes_[index];
  if (node.leaf) {
    if (filled < table.size())
      table[filled++] = {static_cast<uint8_t>(node.blue / node.pixels),
                         static_cast<uint8_t>(node.green / node.pixels),
                         static_cast<uint8_t>(node.red / node.pixels),
                         static_cast<uint8_t>(node.alpha / node.pixels)};
    return;
  }
  for (int32_t child : node.children)
    if (child != kNone) collect_leaves(child, table, filled);
}
