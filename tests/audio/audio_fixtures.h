#pragma once
// Fixtures for the audio tests: hand-made MP3 frames, streams encoded with lame, the MP3 sounds
// of the corpus movies, and a sink that records the frames the assembler delivers.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "audio/frame_assembler.h"
#include "audio/sound_extraction.h"
#include "swf_writer.h"

// One frame of `length` bytes (its header's own length when 0) behind the header bytes
// 0xFF b1 b2 b3, filled with bytes that never form a sync pair.
Bytes make_frame(uint8_t b1, uint8_t b2, uint8_t b3, size_t length = 0);
Bytes join(const std::vector<Bytes>& pieces);

// A frame per header byte 2 of an MPEG-1 Layer III stereo stream (0x90 = 128 kbit/s, 44100 Hz).
Bytes mpeg1_frames(const std::vector<uint8_t>& byte2_values);

// The movie at `path`, opened as the tool opens it.
SwfMovie open_movie_file(const std::filesystem::path& path);

// A private directory for one test's files.
std::filesystem::path test_directory(const std::string& name);

// `seconds` of a two-tone signal as 16-bit PCM, encoded by lame with `options` (e.g.
// "-b 128 -t"); the MP3 bytes.
Bytes lame_mp3(const std::string& name, double seconds, int sample_rate, int channels,
               const std::string& options);

// The length of the frame whose header starts `header`, by the standard's bit rate and sample
// rate tables (data/mpeg-audio-tables); 0 for free format or no usable header.
size_t table_frame_length(std::span<const uint8_t> header);

// The frames of a stream walked by the lengths their own headers give (by the tables), from
// `offset` while a whole frame with a usable header lies there.
std::vector<Bytes> frames_by_headers(const Bytes& data, size_t offset);

class RecordingSink : public FrameSink {
 public:
  void start(FrameBytes first_frame) override;
  void deliver(std::span<const FrameBytes> frames) override;
  Bytes first;
  int starts = 0;
  std::vector<Bytes> frames;
  std::vector<size_t> batch_sizes;
};

// Feeds `data` from `offset` in chunks as the worker does, then finishes the stream.
void frame_stream(const Bytes& data, size_t offset, size_t chunk_size, int vbr_header_kind,
                  FrameSink& sink);

// A movie with one MP3 DefineSound (rate code 3 = 44100, stereo, 16 bit).
Bytes define_sound_movie(const Bytes& mp3, uint8_t flags = 0x2F);

// Every MP3 sound of the corpus movies: file and record number, and its extracted sound.
struct CorpusSound {
  std::string file;
  uint32_t record = 0;
  ExtractedSound sound;
};
std::vector<CorpusSound> corpus_mp3_sounds();
