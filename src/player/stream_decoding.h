#pragma once
// The playback decoder's data path: reads the payload's MP3 stream from the player's own file
// in small chunks, unscrambles each chunk, cuts the stream into frames and decodes them with
// the decoder the payload names.
#include <atomic>

#include "payload/payload_loader.h"
#include "player/player_decoder.h"

// Chunks are small so that progress and lyrics follow the sound closely.
int stream_chunk_size(const PayloadInfo& info);

// Decodes the whole stream (or until `playing` is cleared), handing the PCM to `deliver` in
// stream order. 0, or -1 when the stream cannot be read at all.
int decode_payload_stream(const PayloadInfo& info, const std::atomic<bool>& playing, const PcmDelivery& deliver);
