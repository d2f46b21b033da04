#pragma once
// The frame decoder of one job: the frame-list decoder for MPEG-1 streams, the streaming decoder
// for MPEG-2 and MPEG-2.5 ones.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "audio/frame_assembler.h"

class JobDecoder {
 public:
  virtual ~JobDecoder() = default;
  // Sets the decoder up from the first accepted frame of the job; 0, or negative when it cannot.
  virtual int start(FrameBytes first_frame) = 0;
  // Decodes consecutive frames, in stream order, into `pcm`; returns the PCM bytes written, 0 or
  // less when the batch gives none. Gives up early when `running` is cleared.
  virtual int decode(std::span<const FrameBytes> frames, std::span<uint8_t> pcm,
                     const std::atomic<bool>& running) = 0;
};

// Makes the decoder for a stream of the given MPEG version index (0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5).
using JobDecoderFactory = std::function<std::unique_ptr<JobDecoder>(int version_index)>;

// The engine's decoder for a stream of that version; null when it cannot be set up.
std::unique_ptr<JobDecoder> make_job_decoder(int version_index);
