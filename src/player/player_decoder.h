#pragma once
// The decoder a playback run uses, chosen by the payload's decoder_kind: the frame-list decoder
// for 0 or less (MPEG-1 streams), the streaming decoder above 0. The frame splitter hands it
// whole frames; it decodes each call's frames into one PCM buffer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

inline constexpr std::size_t kPlayerPcmBufferSize = 30000;

// Receives decoded PCM (signed 16-bit, channels interleaved) in stream order.
using PcmDelivery = std::function<void(std::span<const std::uint8_t>)>;

class PlayerDecoder {
 public:
  virtual ~PlayerDecoder() = default;
  // Sets the decoder up from the first frame kept in the run (before it is added).
  virtual void start(std::span<const std::uint8_t> first_frame) = 0;
  virtual void add_frame(std::span<const std::uint8_t> frame) = 0;
  // Decodes the frames added since the last call and hands the PCM to `deliver`; forgets the
  // frames. Gives up early when `playing` is cleared.
  virtual void decode(const std::atomic<bool>& playing, const PcmDelivery& deliver) = 0;
  // At the end of the stream: decodes what the decoder still holds.
  virtual void drain(const std::atomic<bool>& playing, const PcmDelivery& deliver) = 0;
};

std::unique_ptr<PlayerDecoder> make_player_decoder(int decoder_kind);
