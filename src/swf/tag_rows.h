#pragma once
// What the tag-list and properties pages show, as plain text rows.
#include <string>
#include <vector>

#include "swf/reader.h"

// One tag-list row: "序号", "标记类型", "标记名称", "标记长度", "标记号".
struct TagListRow {
  std::string number, code, name, length, marker;
};

// A properties field: the edit control's id, its label and its text.
struct PropertyField {
  int id;
  std::string label;
  std::string value;
};

// One per-type row: "序号" (code + 1), "标记类型", "标记名称", "标记数量".
struct TagCountRow {
  std::string number, code, name, count;
};

std::vector<TagListRow> tag_list_rows(const SwfMovie& movie);
std::string tag_marker_text(const SwfFileImage& image, const TagRecord& record);
std::vector<PropertyField> property_fields(const SwfMovie& movie);
std::vector<TagCountRow> tag_count_rows(const TagRecordTable& tags);
