/*
 * Implements the handle-based streaming decoder: bytes fed into an input ring are synced to
 * frames, and each Layer III frame is decoded to interleaved PCM. mp3dec_decode handles one frame
 * per call. sync_next_frame finds a header and tag frames are skipped. decode_frame copies the
 * frame out of the ring, checks its CRC, reads side info and joins the main data through the
 * reservoir. decode_granules then decodes each channel's spectrum, and synthesize_granule does
 * stereo, mono folding, filter banks and PCM conversion. Layer3State holds what survives between
 * frames and is reset on open and after lost sync.
 */
#include "mp3dec/streaming_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "mp3dec/frame_sync.h"
#include "mp3dec/huffman.h"
#include "mp3dec/hybrid_filter_bank.h"
#include "mp3dec/input_ring.h"
#include "mp3dec/main_data_reservoir.h"
#include "mp3dec/requantize.h"
#include "mp3dec/scale_factors.h"
#include "mp3dec/side_info.h"
#include "mp3dec/stereo.h"
#include "mp3dec/synthesis.h"

namespace {

constexpr uint32_t kHandleMagic = 0x00726973;  // "sir" and a zero byte
constexpr int kMaxFrameBytes = 2048;           // the longest Layer III frame has 1441

// Scratch space that every granule overwrites; nothing in it carries over.
struct GranuleWork {
  int32_t values[2][kGranuleLines];
  alignas(32) float lines[2][kGranuleLines];
  alignas(32) float slots[kSlotsPerGranule][kSubbands];
  alignas(32) float samples[kSlotsPerGranule * kSubbands];
  int nonZeroLines[2];
};

// State that carries across frames: reservoir bytes for later main data, scale factors for granule
// 1's scfsi reuse, and overlap and synthesis history for the filter banks.
struct Layer3State {
  MainDataReservoir reservoir;
  SideInfo side;
  ScaleFactors factors[2];
  alignas(32) float overlap[2][kGranuleLines];
  SynthesisChannel synthesis[2];
};

}  // namespace

struct Mp3StreamingDecoder {
  Mp3StreamInfo info;
  InputRing input;
  FrameSync sync;
  uint8_t frame[kMaxFrameBytes];
  Layer3State layer3;
  GranuleWork work;
  int downShift = 0;
  bool eightBit = false;
  bool mono = false;
  int reserved = 0;
  bool endOfStream = false;
};

struct Mp3Handle {
  uint32_t magic = kHandleMagic;
  Mp3StreamingDecoder* decoder = nullptr;
};

namespace {

// Returns null for a null handle or one whose magic does not match, and callers report that as
// kSscBadHandle.
Mp3StreamingDecoder* decoder_of(const Mp3Handle* handle) {
  if (!handle || handle->magic != kHandleMagic) return nullptr;
  return handle->decoder;
}

void reset_layer3(Layer3State& state) {
  empty_reservoir(state.reservoir);
  state.side = SideInfo{};
  for (ScaleFactors& factors : state.factors) factors = ScaleFactors{};
  std::memset(state.overlap, 0, sizeof state.overlap);
  for (SynthesisChannel& channel : state.synthesis) reset_synthesis(channel);
}

void reset_decoder(Mp3StreamingDecoder& decoder) {
  decoder.endOfStream = false;
  reset_ring(decoder.input);
  decoder.sync = FrameSync{};
  reset_layer3(decoder.layer3);
}

// Mono output folds two channels into one.
int output_channels(const Mp3StreamingDecoder& decoder, const FrameHeader& header) {
  return decoder.mono ? 1 : header.channels;
}

int32_t output_bytes(const Mp3StreamingDecoder& decoder, const FrameHeader& header) {
  int shift = output_channels(decoder, header) == 2 ? 2 : 1;
  // Example: MPEG-1 stereo at 1152 samples gives 1152 << 2 = 4608 bytes of 16-bit PCM. downShift 1
  // halves that to 2304, and eight-bit output halves it again to 1152.
  return (header.samplesPerFrame << shift) >> (decoder.downShift + (decoder.eightBit ? 1 : 0));
}

// Scale factors, Huffman data and requantization of one granule channel.
void decode_spectrum(Mp3StreamingDecoder& decoder, const FrameHeader& header, int gr, int ch,
                     BitReader& reader) {
  Layer3State& state = decoder.layer3;
  GranuleWork& work = decoder.work;
  GranuleChannel& channel = state.side.granules[gr][ch];
  const ScaleFactorBands& bands = scale_factor_bands(header);
  // part2_3_length counts the scale factors too, so the end is fixed before they are read.
  size_t part23End = reader.position + static_cast<size_t>(channel.part23Length);
  if (is_lsf(header)) {
    bool intensityRight = ch == 1 && header.mode == 1 && (header.modeExtension & 1);
    read_scale_factors_lsf(reader, channel, intensityRight, state.factors[ch]);
  } else {
    // In granule 1, scfsi-marked bands keep the granule 0 values still held in state.factors[ch].
    read_scale_factors_mpeg1(reader, channel, state.side.scfsi[ch], gr, state.factors[ch]);
  }
  // A silenced channel still has its scale factors read, which keeps the reader position and scfsi
  // reuse right, and is then skipped to its end.
  if (channel.silenced) {
    std::fill(std::begin(work.lines[ch]), std::end(work.lines[ch]), 0.0f);
    work.nonZeroLines[ch] = 0;
    reader.position = part23End;
    return;
  }
  HuffmanRegions regions = huffman_regions(channel, bands, is_lsf(header));
  work.nonZeroLines[ch] = decode_huffman(reader, part23End, channel, regions, kGranuleLines, work.values[ch]);
  // The reader jumps to the end whatever the Huffman decoder consumed, so the next channel starts
  // where the side info puts it.
  reader.position = part23End;
  requantize(work.values[ch], work.nonZeroLines[ch], channel, state.factors[ch], bands, is_lsf(header),
             work.lines[ch]);
}

// Filter banks and PCM of one granule; `pcm` points at the granule's first sample.
void synthesize_granule(Mp3StreamingDecoder& decoder, const FrameHeader& header, int gr, uint8_t* pcm) {
  Layer3State& state = decoder.layer3;
  GranuleWork& work = decoder.work;
  int channels = output_channels(decoder, header);
  // Mode 1 is joint stereo, and the left channel's granule decides the band layout.
  if (header.channels == 2 && header.mode == 1) {
    decode_joint_stereo(header, state.side.granules[gr][0], state.factors[1], work.lines[0], work.lines[1],
                        work.nonZeroLines);
  }
  if (header.channels == 2 && channels == 1) {
    // Folding covers the longer of the two spectra.
    int lines = std::max(work.nonZeroLines[0], work.nonZeroLines[1]);
    fold_to_mono(work.lines[0], work.lines[1], lines);
    work.nonZeroLines[0] = lines;
  }
  const ScaleFactorBands& bands = scale_factor_bands(header);
  // Example: downShift 1 keeps 16 subbands and halves the output rate.
  int subbands = kSubbands >> decoder.downShift;
  PcmConversion conversion = decoder.eightBit ? PcmConversion::kUnsigned8 : PcmConversion::kSymmetric16;
  int bytesPerSample = decoder.eightBit ? 1 : 2;
  for (int ch = 0; ch < channels; ++ch) {
    const GranuleChannel& channel = state.side.granules[gr][ch];
    int nonZero = reorder_short_blocks(work.lines[ch], channel, bands, work.nonZeroLines[ch]);
    hybrid_filter_bank(work.lines[ch], nonZero, channel, mixed_long_subbands(header.sampleRate), subbands,
                       state.overlap[ch], work.slots);
    synthesize(state.synthesis[ch], work.slots, kSlotsPerGranule, decoder.downShift, work.samples);
    // Samples are interleaved: channel ch starts ch x bytesPerSample bytes in and steps by
    // channels.
    convert_pcm(work.samples, kSlotsPerGranule * subbands, conversion, pcm + ch * bytesPerSample, channels);
  }
}

void decode_granules(Mp3StreamingDecoder& decoder, const FrameHeader& header, BitReader* reader,
                     uint8_t* pcm) {
  // Example: MPEG-1 stereo 16-bit gives 4608 / 2 = 2304 bytes per granule.
  int granuleBytes = output_bytes(decoder, header) / granules_per_frame(header);
  for (int gr = 0; gr < granules_per_frame(header); ++gr) {
    for (int ch = 0; ch < header.channels; ++ch) {
      if (reader) {
        decode_spectrum(decoder, header, gr, ch, *reader);
      } else {
        // Without main data the granule is silent, but it still runs through synthesis, so overlap
        // and filter history move on.
        std::fill(std::begin(decoder.work.lines[ch]), std::end(decoder.work.lines[ch]), 0.0f);
        decoder.work.nonZeroLines[ch] = 0;
      }
    }
    synthesize_granule(decoder, header, gr, pcm + gr * granuleBytes);
  }
}

// Side information, main data and PCM of the frame at the ring's read position.
Mp3Ssc decode_frame(Mp3StreamingDecoder& decoder, uint8_t* pcm, bool& crcError) {
  const FrameHeader& header = decoder.sync.header;
  Layer3State& state = decoder.layer3;
  int frameBytes = decoder.sync.frameBits / 8;
  ring_peek_bytes(decoder.input, decoder.frame, static_cast<uint32_t>(frameBytes));

  int sideStart = has_crc(header) ? 6 : 4;
  int sideBytes = side_info_bytes(header);
  // On a CRC mismatch the side info is not parsed and keeps its zeroed defaults.
  crcError = has_crc(header) && !side_info_crc_matches(decoder.frame, header);
  state.side = SideInfo{};
  if (!crcError) {
    BitReader sideReader = make_bit_reader(decoder.frame, static_cast<size_t>(frameBytes), static_cast<size_t>(sideStart) * 8);
    read_side_info(sideReader, header, SideInfoRules{}, state.side);
  }

  int mainStart = sideStart + sideBytes;
  // A frame shorter than its header plus side info gives zero main-data bytes rather than a
  // negative count.
  int mainBytes = std::max(0, frameBytes - mainStart);
  BitReader reader;
  bool haveMainData = add_main_data(state.reservoir, decoder.frame + mainStart, mainBytes, state.side.mainDataBegin, reader);
  decode_granules(decoder, header, haveMainData ? &reader : nullptr, pcm);
  if (haveMainData) finish_main_data(state.reservoir, reader);
  // kSscNoMainData has information severity, so the caller still gets this frame's PCM.
  return haveMainData ? kSscSuccess : kSscNoMainData;
}

// A VBR tag frame at the read position carries no audio; its bytes are not main data either.
bool at_tag_frame(Mp3StreamingDecoder& decoder) {
  const FrameHeader& header = decoder.sync.header;
  // Copies only enough bytes to reach the tag name, and never more than the frame holds.
  const int probe = std::min(decoder.sync.frameBits / 8, vbr_tag_offset(header) + 4);
  ring_peek_bytes(decoder.input, decoder.frame, static_cast<uint32_t>(probe));
  return vbr_tag_name(decoder.frame, probe, header) != 0;
}

void update_info(Mp3StreamingDecoder& decoder, Mp3Ssc result) {
  const FrameHeader& header = decoder.sync.header;
  Mp3StreamInfo& info = decoder.info;
  info.layer = header.layer;
  info.versionIndex = header.versionIndex;
  info.bitrate = header.bitrate;
  info.bitrateIndex = header.bitrateIndex;
  info.channels = header.channels;
  info.sampleRate = header.sampleRate;
  info.outputChannels = output_channels(decoder, header);
  info.outputSampleRate = header.sampleRate >> decoder.downShift;
  info.outputBitsPerSample = decoder.eightBit ? 8 : 16;
  info.frameBits = decoder.sync.frameBits;
  // Example: 1152 samples at 44100 Hz give about 26.12 ms.
  info.frameMilliseconds = static_cast<float>(header.samplesPerFrame * 1000.0 / header.sampleRate);
  info.crcError = result == kSscCrcError;
  info.missingMainData = result == kSscNoMainData;
}

}  // namespace

Mp3Ssc mp3dec_open(Mp3Handle** handle_out, int32_t down_shift, int32_t eight_bit, int32_t mono, int32_t reserved) {
  if (!handle_out) return kSscBadParameter;
  *handle_out = nullptr;
  if (down_shift < 0 || down_shift > 2) return kSscBadParameter;
  // nothrow new returns null instead of throwing, so running out of memory becomes a status code.
  auto* handle = new (std::nothrow) Mp3Handle;
  auto* decoder = new (std::nothrow) Mp3StreamingDecoder;
  if (!handle || !decoder) {
    // Deleting null does nothing, so whichever allocation succeeded is freed.
    delete handle;
    delete decoder;
    return kSscNoMemory;
  }
  decoder->downShift = down_shift;
  decoder->eightBit = eight_bit != 0;
  decoder->mono = mono != 0;
  decoder->reserved = reserved;
  reset_decoder(*decoder);
  handle->decoder = decoder;
  *handle_out = handle;
  return kSscSuccess;
}

Mp3Ssc mp3dec_close(Mp3Handle* handle) {
  Mp3StreamingDecoder* decoder = decoder_of(handle);
  if (!decoder) return kSscBadHandle;
  handle->magic = 0;
  delete decoder;
  delete handle;
  return kSscSuccess;
}

Mp3Ssc mp3dec_feed(Mp3Handle* handle, const uint8_t* data, int32_t length, int32_t* consumed_out) {
  Mp3StreamingDecoder* decoder = decoder_of(handle);
  if (!decoder) return kSscBadHandle;
  if (!consumed_out) return kSscBadParameter;
  *consumed_out = 0;
  // Empty or null input is not an error: the call succeeds with nothing consumed.
  if (length <= 0 || !data) return kSscSuccess;
  *consumed_out = static_cast<int32_t>(ring_feed(decoder->input, data, static_cast<uint32_t>(length)));
  return kSscSuccess;
}

Mp3Ssc mp3dec_decode(Mp3Handle* handle, uint8_t* pcm_out, int32_t out_size, int32_t* produced_out) {
  Mp3StreamingDecoder* decoder = decoder_of(handle);
  if (!decoder) return kSscBadHandle;
  if (produced_out) *produced_out = 0;

  Mp3Ssc result = sync_next_frame(decoder->input, decoder->sync);
  // Each tag frame is consumed whole and sync is tried again, as many times as tag frames follow.
  while (ssc_produced_pcm(result) && at_tag_frame(*decoder)) {
    ring_skip_bits(decoder->input, static_cast<uint32_t>(decoder->sync.frameBits));
    result = sync_next_frame(decoder->input, decoder->sync);
  }
  if (!ssc_produced_pcm(result)) {
    // A warning or error ends the call with no PCM produced.
    if (result == kSscSyncEof) decoder->endOfStream = true;
    // Lost sync resets all Layer III state, so the next frame decodes without carrying over
    // anything from before the gap.
    if (result == kSscSyncLost) reset_layer3(decoder->layer3);
    return result;
  }
  const FrameHeader& header = decoder->sync.header;
  if (header.layer != 3) return kSscWrongLayer;
  int32_t bytes = output_bytes(*decoder, header);
  // The size is checked before the null pointer, so a buffer that is too small reports
  // kSscBufferTooSmall even when it is null.
  if (out_size < bytes) return kSscBufferTooSmall;
  if (!pcm_out) return kSscBadParameter;

  bool crcError = false;
  result = decode_frame(*decoder, pcm_out, crcError);
  // The frame is consumed even when its main data was missing.
  ring_skip_bits(decoder->input, static_cast<uint32_t>(decoder->sync.frameBits));
  if (produced_out) *produced_out = bytes;
  if (crcError) {
    // After a CRC error the reservoir is emptied and the result becomes kSscCrcError. That is
    // information severity, so the PCM still counts as produced.
    empty_reservoir(decoder->layer3.reservoir);
    result = kSscCrcError;
  }
  // The stored info describes the frame just decoded, including its CRC and missing-data flags.
  update_info(*decoder, result);
  return result;
}

Mp3Ssc mp3dec_get_info(const Mp3Handle* handle, Mp3StreamInfo* info_out) {
  const Mp3StreamingDecoder* decoder = decoder_of(handle);
  if (!decoder) return kSscBadHandle;
  if (!info_out) return kSscBadParameter;
  *info_out = decoder->info;
  return kSscSuccess;
}
