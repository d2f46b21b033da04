#pragma once
// How the frame-list decoder reads one frame: its header rules (Layers I to III, no free format,
// any frame whose second byte lies below 0xF0 taken as MPEG-2.5), the "Xing" (or "Info") and "VBRI" tags, the
// frame sizes and the PCM each frame gives. Versions are numbered 1 to 3 here.
#include <cstdint>

#include "mp3dec/frame_header.h"

// MPEG-1 is 1, MPEG-2 is 2, MPEG-2.5 is 3.
inline int frame_list_version(const FrameHeader& header) { return header.versionIndex + 1; }

// What a slot asks of its output; mp3fl_start sets the defaults.
struct FrameListParameters {
  int down_shift = 0;           // 0 full rate, 1 half, 2 quarter
  bool mono = false;            // fold two channels into one
  bool eight_bit = false;       // unsigned 8-bit samples instead of signed 16-bit
  int frequency_limit = 24000;  // Hz; caps the subbands computed
};

// Subbands computed: the frequency limit in subbands, and at most 31, 15 or 8 at full, half and
// quarter rate, so subband 31 stays silent at every sampling frequency. Higher subbands are
// parsed from the stream but not dequantized.
int frame_list_subband_limit(int sample_rate, const FrameListParameters& parameters);

// A slot's description of the stream, rewritten by every frame read.
struct FrameListStream {
  FrameHeader header;
  int version = 0;  // 1 to 3
  int channels = 0;
  int sample_rate = 0;
  int bitrate = 0;  // bit/s; 0 for a frame that carries a VBR tag
  uint32_t vbr_frames = 0;
  uint32_t vbr_bytes = 0;
  int own_size = 0;  // a VBR tag frame's size with its padding; 0 for any other frame
  int smallest_size = 0;
  int largest_size = 0;
  int output_channels = 0;
  int output_bits = 0;
  int output_rate = 0;
  int output_samples = 0;  // per channel and frame
  int output_bytes = 0;    // per frame
};

// Validates the four header bytes at `frame`: no sync, a reserved sampling frequency, bitrate
// index 0 or 15 or layer code 0 reject it.
bool read_frame_list_header(const uint8_t* frame, FrameHeader& header);

// Reads the header and the VBR tag (looked for at one place only) of the frame at `frame`, which
// must have at least 64 readable bytes, into `stream`. False when the header is rejected or a
// "Xing" or "Info" tag sets neither count flag.
bool read_frame_list_stream(const uint8_t* frame, const FrameListParameters& parameters,
                            FrameListStream& stream);

// Frame size in bytes at `bitrate` bit/s and `sample_rate` Hz, padding included. Layer III
// frames of MPEG-2 and MPEG-2.5 hold one granule, so their size is half the MPEG-1 rule's.
int frame_list_frame_size(const FrameHeader& header, int bitrate, int sample_rate, int padding);

// The size the slot takes for the frame just read: the largest of the description when the
// padding bit is set, else the smallest. 0 (not to be decoded) when it is 4 bytes or less or
// below the size that the frame's own bitrate gives.
int checked_frame_size(const FrameListStream& stream);
