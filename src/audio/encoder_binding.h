#pragma once
// Binding of the MP3 encoder component wave_enmp3.so for the length of one audio-EXE job.
#include <filesystem>
#include <string>

#include "audio/encoder_component.h"
#include "platform/component_library.h"

struct EncoderComponent {
  ComponentLibrary library;
  WaveEnmp3InitNew init_new = nullptr;
  WaveEnmp3InitAbr init_abr = nullptr;
  WaveEnmp3InitVbr init_vbr = nullptr;
  WaveEnmp3Code code = nullptr;
  WaveEnmp3End end = nullptr;
  WaveEnmp3VbrHeader vbr_header = nullptr;
  std::string failure_text;  // the message a failed binding showed
};

// Loads wave_enmp3.so from `directory` and resolves its six exports; every one must be there,
// though only init_new, code and end are called. 0 when bound; -1 when the component cannot be
// loaded, -2 when an export is missing, each with its message through show_message.
int bind_encoder(EncoderComponent& encoder, const std::filesystem::path& directory);
void release_encoder(EncoderComponent& encoder);
