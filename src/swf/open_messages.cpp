/*
 * Picks the message shown when a movie opens empty, according to the reader's load result, with
 * the file's path prefixed.
 */
#include "swf/open_messages.h"

#include "swf/reader.h"

std::string empty_open_text(const std::filesystem::path& path, int load_result) {
  if (load_result == kSwfNotInflated)
    return path.string() + "\n压缩的SWF文件无法解压，文件可能已损坏。";
  if (load_result == kSwfLzmaDamaged)
    return path.string() + "\nLZMA压缩的SWF文件无法解压：数据已损坏或不完整，或与文件头声明的长度不符。";
  if (load_result == kSwfTooLarge)
    return path.string() + "\nSWF文件声明的长度超过1 GiB，无法打开。";
  // Any other result gets the generic invalid-or-too-short text.
  return path.string() + "\n不是有效的SWF文件，或文件太短，没有找到任何标记。";
}
