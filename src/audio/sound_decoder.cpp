/*
 * Names the non-MP3 codecs, corrects a declared coding to what each codec decodes to, and picks
 * the decoder for a coding. PCM is decoded here, ADPCM and Nellymoser through the libav decoder,
 * and Speex through its own decoder.
 */
#include "audio/sound_decoder.h"

const char* sound_codec_name(int format) {
  switch (format) {
    case kPcmNativeFormat:
    case kPcmLittleEndianFormat: return "PCM";
    case kAdpcmFormat: return "ADPCM";
    case kMp3SoundFormat: return "MP3";
    case kNellymoser16kFormat:
    case kNellymoser8kFormat:
    case kNellymoserFormat: return "Nellymoser";
    case kSpeexFormat: return "Speex";
  }
  // MP3 gets a name here but has no case in make_sound_decoder, which reports it as an unknown
  // format.
  return nullptr;
}

SoundCoding decoded_coding(SoundCoding declared) {
  SoundCoding coding = declared;
  switch (declared.format) {
    case kNellymoser16kFormat: coding.sample_rate = 16000; break;
    case kNellymoser8kFormat: coding.sample_rate = 8000; break;
    case kSpeexFormat: coding.sample_rate = 16000; break;
    default: break;
  }
  // Every code from 4 up counts as mono, so Speex's 11 is included.
  bool mono_codec = declared.format >= kNellymoser16kFormat;
  if (mono_codec) coding.channels = 1;
  // ADPCM and the mono codecs decode to 16 bits whatever size is declared; PCM keeps its declared
  // size.
  bool compressed = declared.format == kAdpcmFormat || mono_codec;
  if (compressed) coding.bits_per_sample = 16;
  return coding;
}

std::unique_ptr<SoundDecoder> make_sound_decoder(const SoundCoding& coding, std::string& error_text) {
  switch (coding.format) {
    case kPcmNativeFormat:
    case kPcmLittleEndianFormat: return make_pcm_decoder(coding);
    case kAdpcmFormat:
    case kNellymoser16kFormat:
    case kNellymoser8kFormat:
    case kNellymoserFormat: return make_libav_decoder(coding, error_text);
    // The Speex decoder takes no coding; decoded_coding fixes its rate and channel count.
    case kSpeexFormat: return make_speex_decoder(error_text);
  }
  error_text = "unknown sound format " + std::to_string(coding.format);
  return nullptr;
}
