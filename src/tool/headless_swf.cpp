/*
 * Prints movie listings as tab-separated lines on stdout: one line per tag, or the movie's
 * properties followed by a count for each tag type.
 */
#include <cstdio>

#include "swf/tag_rows.h"
#include "tool/headless.h"

int run_tags_command(std::span<char*> args) {
  SwfMovie movie;
  if (int status = open_movie_argument(args, "tags", movie)) return status;
  for (const TagListRow& row : tag_list_rows(movie))
    std::printf("%s\t%s\t%s\t%s\t%s\n", row.number.c_str(), row.code.c_str(), row.name.c_str(),
                row.length.c_str(), row.marker.c_str());
  return kExitOk;
}

int run_info_command(std::span<char*> args) {
  SwfMovie movie;
  if (int status = open_movie_argument(args, "info", movie)) return status;
  for (const PropertyField& field : property_fields(movie))
    std::printf("%s\t%s\n", field.label.c_str(), field.value.c_str());
  // A header line starting with # separates the property lines from the tag-count table.
  std::printf("# 序号\t标记类型\t标记名称\t标记数量\n");
  for (const TagCountRow& row : tag_count_rows(movie.tags))
    std::printf("%s\t%s\t%s\t%s\n", row.number.c_str(), row.code.c_str(), row.name.c_str(),
                row.count.c_str());
  return kExitOk;
}
