#include "swf/open_messages.h"

#include "swf/reader.h"

std::string empty_open_text(const std::filesystem::path& path, int load_result) {
  if (load_result == kSwfNotInflated)
    return path.string() + "\n压缩的SWF文件无法解压，文件可能已损坏。";
  return path.string() + "\n不是有效的SWF文件，或文件太短，没有找到任何标记。";
}
