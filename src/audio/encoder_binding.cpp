/*
 * Loads the MP3 encoder component from a directory and resolves its six exports into an
 * EncoderComponent. Any failure stores its message in failure_text, shows it and returns the code.
 * Release resets the whole struct, the library member included.
 */
#include "audio/encoder_binding.h"

#include "audio/component_export.h"
#include "platform/messages.h"

namespace {

int fail(EncoderComponent& encoder, const char* message, int result) {
  encoder.failure_text = message;
  show_message(message);
  return result;
}

}  // namespace

int bind_encoder(EncoderComponent& encoder, const std::filesystem::path& directory) {
  // Resetting first keeps pointers from an earlier binding from surviving a failed bind.
  encoder = EncoderComponent{};
  ComponentLibrary& library = encoder.library;
  if (!library.load("wave_enmp3.so", directory)) {
    return fail(encoder, "装载动态库wave_enmp3.dll错误", -1);
  }
  // The three init exports share one message, so the message does not say which of them is
  // missing.
  if (!resolve_export(library, "wave_enmp3init_new", encoder.init_new) ||
      !resolve_export(library, "wave_enmp3init_abr", encoder.init_abr) ||
      !resolve_export(library, "wave_enmp3init_vbr", encoder.init_vbr))
    return fail(encoder, "取函数1错误，请检查是否该版本动态库", -2);
  if (!resolve_export(library, "wave_enmp3code", encoder.code))
    return fail(encoder, "取函数2错误，请检查是否该版本动态库", -2);
  if (!resolve_export(library, "wave_enmp3end", encoder.end) ||
      !resolve_export(library, "wave_enmp3_vbrheader", encoder.vbr_header))
    return fail(encoder, "取函数4错误，请检查是否该版本动态库", -2);
  return 0;
}

void release_encoder(EncoderComponent& encoder) { encoder = EncoderComponent{}; }
