#include "audio/encoder_binding.h"

#include "audio/component_export.h"
#include "platform/messages.h"

namespace {

int missing_export(const char* message) {
  show_message(message);
  return -2;
}

}  // namespace

int bind_encoder(EncoderComponent& encoder, const std::filesystem::path& directory) {
  encoder = EncoderComponent{};
  ComponentLibrary& library = encoder.library;
  if (!library.load("wave_enmp3.so", directory)) {
    show_message("装载动态库wave_enmp3.dll错误");
    return -1;
  }
  if (!resolve_export(library, "wave_enmp3init_new", encoder.init_new) ||
      !resolve_export(library, "wave_enmp3init_abr", encoder.init_abr) ||
      !resolve_export(library, "wave_enmp3init_vbr", encoder.init_vbr))
    return missing_export("取函数1错误，请检查是否该版本动态库");
  if (!resolve_export(library, "wave_enmp3code", encoder.code))
    return missing_export("取函数2错误，请检查是否该版本动态库");
  if (!resolve_export(library, "wave_enmp3end", encoder.end) ||
      !resolve_export(library, "wave_enmp3_vbrheader", encoder.vbr_header))
    return missing_export("取函数4错误，请检查是否该版本动态库");
  return 0;
}

void release_encoder(EncoderComponent& encoder) { encoder = EncoderComponent{}; }
