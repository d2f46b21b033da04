#pragma once
// The audio-EXE builder: a copy of the player program (from the player-image component),
// then the enciphered payload header, then the decoded sound re-encoded by the MP3 encoder
// component, scrambled and checksummed as it is written.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/mp3_encoding.h"
#include "audio/exe_payload_fields.h"
#include "audio/player_builder_component.h"
#include "payload/scrambling.h"
#include "platform/component_library.h"

struct PlayerBuilderComponent {
  ComponentLibrary library;
  QelmWriteExeData write_exe_data = nullptr;
  QelmWriteExeFile write_exe_file = nullptr;
  QelmGetExeData get_exe_data = nullptr;
  std::string failure_text;  // the message a failed binding showed
};

// Loads qelmplay.so from `directory` and resolves its three exports. 0 when bound; -1 when it
// cannot be loaded, -2, -3 or -4 when qelm_writeexedata, qelm_writeexefile or qelm_getexedata
// is missing, each with its message through show_message.
int bind_player_builder(PlayerBuilderComponent& builder, const std::filesystem::path& directory);

// The per-job key bytes and scramble period, drawn from rand() (never seeded by the tool).
ScrambleKeys draw_exe_random_values();

// The format of the PCM handed to the encoder and stated in the header.
struct ExeFormat {
  int sample_rate = 0;
  int channels = 0;
  int version_index = 0;  // of the source stream: the player decodes with the same decoder
};

struct ExeBuilder {
  ScrambleKeys keys;
  ExeFormat format;
  ExePayloadFields fields;
  Mp3Encoding mp3;
  std::filesystem::path path;
  std::FILE* file = nullptr;
  std::uint32_t header_position = 0;
  std::uint32_t data_length = 0;
  std::uint32_t crc = 0;
  std::string error_text;  // set when the job failed; the file is then incomplete
};

// Sets up the encoder (bound already) for `format` and writes the player image and the header
// placeholder into `file`, which the caller opened for writing at `path` and closes after
// finish_exe; releases the player-image component. Returns false with error_text set when the
// encoder cannot be set up, the image is not the player file, or the file cannot be written.
bool begin_exe(ExeBuilder& exe, std::FILE* file, const std::filesystem::path& path, const ExeFormat& format,
               PlayerBuilderComponent& player_builder);

// Writes the seven pieces of the player image and the 320 placeholder bytes; sets the header
// position. False with error_text set on failure.
bool write_player_image(ExeBuilder& exe, const PlayerBuilderComponent& player_builder);

// Encodes one block of PCM and writes what the encoder returns. False once a write failed.
bool encode_block(ExeBuilder& exe, const std::uint8_t* pcm, std::size_t bytes);

// Writes what the encoder still holds, the lyric records behind the audio and the final header, flushes the file and gives it the
// executable bits; releases the encoder. False with error_text set when writing failed.
bool finish_exe(ExeBuilder& exe);

// The MPEG version index of a stream encoded at `sample_rate`: the encoder keeps the rate, and
// the rate decides the version.
int mpeg_version_index_for_rate(int sample_rate);
