/*
 * Loads raziri.so from a directory and binds its compress and uncompress entry points into a
 * CompressionComponent, reporting each failure through show_message.
 */
#include "swf/compression.h"

#include "platform/messages.h"

int bind_compression_component(CompressionComponent& component,
                               const std::filesystem::path& directory) {
  // The component is reset first, so after a failure the later fields stay null while the earlier
  // ones remain bound.
  component = CompressionComponent{};
  if (!component.library.load("raziri.so", directory)) {
    show_message("load raziri.dll error");
    return -1;
  }
  component.compress = reinterpret_cast<CompressionFunction>(component.library.symbol("compress"));
  if (!component.compress) {
    show_message("load proc error");
    return -2;
  }
  component.uncompress =
      reinterpret_cast<CompressionFunction>(component.library.symbol("uncompress"));
  if (!component.uncompress) {
    show_message("load proc error");
    return -3;
  }
  return 0;
}
