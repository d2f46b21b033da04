#include "mp3dec/frame_list_decoder.h"

#include <cstring>
#include <new>

namespace {

bool valid_slot(int slot) { return slot >= 0 && slot < kFrameListSlots; }

void clear_slot(FrameListSlot& slot) {
  slot.header = {};
  slot.stream = {};
  slot.sample_rate = 0;
  slot.output_bytes = 0;
}

// Runs the selected layer decoder on one frame; it writes the frame's PCM into the slot's output
// buffer, or leaves the buffer as it stands when the frame gives no new PCM.
bool decode_layer(int layer, FrameListSlot& slot, const uint8_t* frame, int size) {
  const FrameHeader& header = slot.header;
  if (layer == 3) {
    decode_frame_list_layer3(slot.layer3, slot.synthesis, header, frame, size, slot.parameters,
                             slot.output.data(), slot.output_bytes);
    return true;
  }
  const int limit = frame_list_subband_limit(slot.sample_rate, slot.parameters);
  const int slots = layer == 1 ? decode_layer1_frame(header, frame, size, limit, slot.layer12)
                               : decode_layer2_frame(header, frame, size, limit, slot.layer12);
  if (slots == 0) return false;
  const SubbandSlots subbands[2] = {slot.layer12.samples[0], slot.layer12.samples[1]};
  synthesize_time_slots(slot.synthesis, subbands, header.channels, slots, slot.parameters,
                        slot.output.data());
  return true;
}

enum class FrameOutcome { kFailed, kNoFrame, kDecoded };

// Reads, checks and decodes one record. A frame that fails the size check (a VBR tag frame,
// whose size the tag's bitrates describe) carries no audio: it is skipped and gives no PCM.
FrameOutcome decode_record(FrameListDecoder& decoder, FrameListSlot& slot,
                           const Mp3FrameRecord& record) {
  if (!read_frame_list_stream(record.frame, slot.parameters, slot.stream))
    return FrameOutcome::kFailed;
  slot.sample_rate = slot.stream.sample_rate;
  slot.output_bytes = slot.stream.output_bytes;
  slot.header = slot.stream.header;
  const int size = checked_frame_size(slot.stream);
  if (size == 0) return FrameOutcome::kNoFrame;
  // A frame of another layer than the run's, one longer than a record holds, or one whose PCM
  // is larger than the slot's buffer cannot be decoded by this run.
  if (slot.header.layer != decoder.selected_layer || size > Mp3FrameRecord::kCapacity ||
      slot.output_bytes > static_cast<int>(slot.output.size())) {
    return FrameOutcome::kFailed;
  }
  if (!decode_layer(decoder.selected_layer, slot, record.frame, size)) return FrameOutcome::kFailed;
  return FrameOutcome::kDecoded;
}

FrameListDecoder& process_decoder() {
  static FrameListDecoder decoder;
  return decoder;
}

}  // namespace

int mp3fl_reset(FrameListDecoder& decoder, int slot) {
  if (!valid_slot(slot)) return slot;
  clear_slot(decoder.slots[slot]);
  return 0;
}

int mp3fl_start(FrameListDecoder& decoder, int slot, const Mp3FrameRecord* first_frame) {
  return mp3fl_start(decoder, slot, first_frame, FrameListParameters{});
}

int mp3fl_start(FrameListDecoder& decoder, int slot_number, const Mp3FrameRecord* first_frame,
                const FrameListParameters& parameters) {
  if (!valid_slot(slot_number) || first_frame == nullptr) return -1;
  decoder.current_slot = slot_number;
  FrameListSlot& slot = decoder.slots[slot_number];
  slot.parameters = parameters;
  if (!read_frame_list_stream(first_frame->frame, parameters, slot.stream)) return -1;
  slot.header = slot.stream.header;
  if (slot.header.layer == 2 && layer2_allocation_table(slot.header) == nullptr) return -1;
  slot.sample_rate = slot.stream.sample_rate;
  slot.output_bytes = slot.stream.output_bytes;
  decoder.selected_layer = slot.header.layer;
  slot.layer12 = {};
  reset_frame_list_layer3(slot.layer3);
  reset_frame_list_synthesis(slot.synthesis);
  try {
    slot.output.assign(2 * static_cast<size_t>(slot.output_bytes), 0);
  } catch (const std::bad_alloc&) {
    return -2;
  }
  return 0;
}

int mp3fl_decode(FrameListDecoder& decoder, int slot_number, const Mp3FrameRecord* frames,
                 int count, void* pcm_out, int out_size) {
  if (count < 1) return 0;
  if (!valid_slot(slot_number) || frames == nullptr) return -1;
  decoder.current_slot = slot_number;
  FrameListSlot& slot = decoder.slots[slot_number];
  if (slot.output.empty()) return -1;  // not started
  auto* out = static_cast<uint8_t*>(pcm_out);
  bool failed = false;
  int written = 0;
  for (int i = 0; i < count; ++i) {
    const FrameOutcome outcome = decode_record(decoder, slot, frames[i]);
    if (outcome == FrameOutcome::kFailed) failed = true;
    if (outcome != FrameOutcome::kDecoded) continue;
    const int n = slot.output_bytes;
    if (!failed && out != nullptr && written + n < out_size) {
      std::memcpy(out + written, slot.output.data(), n);
      written += n;
    } else {
      failed = true;
    }
  }
  return failed ? -1 : written;
}

int mp3fl_release(FrameListDecoder& decoder, int slot) {
  if (!valid_slot(slot)) return slot;
  decoder.slots[slot].output = {};
  clear_slot(decoder.slots[slot]);
  return 0;
}

int mp3fl_reset(int slot) { return mp3fl_reset(process_decoder(), slot); }
int mp3fl_start(int slot, const Mp3FrameRecord* first_frame) {
  return mp3fl_start(process_decoder(), slot, first_frame);
}
int mp3fl_decode(int slot, const Mp3FrameRecord* frames, int count, void* pcm_out, int out_size) {
  return mp3fl_decode(process_decoder(), slot, frames, count, pcm_out, out_size);
}
int mp3fl_release(int slot) { return mp3fl_release(process_decoder(), slot); }
