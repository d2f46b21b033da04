/*
 * Builds test sounds for the codecs other than MP3 and packs them into a movie.
 * ffmpeg_tone_packets runs ffmpeg to encode a tone into an FLV file, then cuts the audio payloads
 * out of that file's tags. speex_tone and pcm8_stereo_tone build their data in this process.
 * codec_movie stores three of these sounds as DefineSound tags. It streams the ADPCM packets
 * inside a sprite, one block per frame, and passes everything through SwfWriter.
 */
#include "codec_fixtures.h"

#include <speex/speex.h>

#include <cmath>
#include <cstdlib>

#include "tone_measure.h"

namespace fs = std::filesystem;

std::vector<Bytes> ffmpeg_tone_packets(const fs::path& dir, const char* codec, int rate) {
  fs::path flv = dir / (std::string(codec) + "-" + std::to_string(rate) + ".flv");
  // The FLV path is wrapped in single quotes, so a directory name with spaces still reaches ffmpeg
  // as one argument.
  std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) +
                        ":duration=1 -c:a " + codec + " -f flv '" + flv.string() + "'";
  // A failing command gives no packets. codec_movie then builds its sound from empty data rather
  // than stopping.
  if (std::system(command.c_str()) != 0) return {};
  Bytes file = read_file(flv);
  std::vector<Bytes> packets;
  // The FLV file header is 9 bytes, followed by a 4-byte previous-tag-size field. Each tag then
  // has an 11-byte header: its first byte is the tag type (8 for audio) and the next three bytes
  // are the big-endian data size.
  constexpr size_t kFlvHeader = 9 + 4, kTagHeader = 11, kAudioTag = 8;
  for (size_t at = kFlvHeader; at + kTagHeader <= file.size();) {
    size_t size = size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3];
    // A tag that would run past the end of the file stops the scan, so a cut-off file never makes
    // the loop read out of bounds.
    if (at + kTagHeader + size > file.size()) break;
    // The first data byte of an audio tag is its format byte, and it is left out. A tag that holds
    // only that byte gives no packet.
    if (file[at] == kAudioTag && size > 1)
      packets.emplace_back(file.begin() + at + kTagHeader + 1, file.begin() + at + kTagHeader + size);
    // Steps over the tag header, the data and the 4-byte size that follows every tag. For example,
    // a tag with 200 bytes of data moves `at` by 215.
    at += kTagHeader + size + 4;
  }
  return packets;
}

Bytes speex_tone() {
  void* encoder = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
  int quality = 8;
  speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
  int frame_size = 0;
  speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &frame_size);
  std::vector<int16_t> tone = sine_tone(16000, 1, 1.0, 440.0);
  SpeexBits bits;
  speex_bits_init(&bits);
  Bytes data;
  char packet[1024];
  // Only whole frames of frame_size samples are encoded. Any shorter remainder at the end of the
  // tone is dropped.
  for (size_t at = 0; at + frame_size <= tone.size(); at += frame_size) {
    // The bits are reset for each frame and a terminator is added before writing. This flushes
    // each packet and pads it to whole bytes on its own.
    speex_bits_reset(&bits);
    speex_encode_int(encoder, tone.data() + at, &bits);
    speex_bits_insert_terminator(&bits);
    // speex_bits_write writes at most sizeof packet bytes and returns the count it wrote. Only
    // that count is appended.
    int bytes = speex_bits_write(&bits, packet, sizeof packet);
    data.insert(data.end(), packet, packet + bytes);
  }
  speex_bits_destroy(&bits);
  speex_encoder_destroy(encoder);
  return data;
}

Bytes pcm8_stereo_tone() {
  Bytes data;
  // Turns signed 16-bit samples into unsigned 8-bit ones by dividing with truncation. For example,
  // -32768 gives 0, both 0 and -1 give 128, and 32767 gives 255.
  for (int16_t sample : sine_tone(5512, 2, 1.0, 440.0)) data.push_back(static_cast<uint8_t>(sample / 256 + 128));
  return data;
}

Bytes joined(const std::vector<Bytes>& packets) {
  Bytes data;
  for (const Bytes& packet : packets) append_bytes(data, packet);
  return data;
}

namespace {

Bytes define_sound_body(uint16_t id, uint8_t flags, uint32_t samples, const Bytes& data) {
  Bytes body;
  append_u16(body, id);
  body.push_back(flags);
  append_u32(body, samples);
  append_bytes(body, data);
  return body;
}

void append_tag(Bytes& body, int code, const Bytes& tag_body) {
  // Setting the low six bits to 0x3F selects the long tag header, so a 32-bit length always
  // follows. For example, code 19 becomes 19 << 6 | 0x3F, which is 0x04FF.
  append_u16(body, static_cast<uint32_t>(code << 6 | 0x3F));
  append_u32(body, static_cast<uint32_t>(tag_body.size()));
  append_bytes(body, tag_body);
}

}  // namespace

// flags: format << 4 | rate << 2 | 16-bit << 1 | stereo.
Bytes codec_movie(const fs::path& dir) {
  constexpr int kDefineSound = 14, kSoundStreamHead2 = 45, kSoundStreamBlock = 19, kShowFrame = 1, kDefineSprite = 39;
  SwfWriter writer;
  // By the flags layout above, 0x01 means format 0, rate field 0, 8-bit, stereo. The next two
  // sounds use 0x42 (format 4, 16-bit, mono) and 0xB2 (format 11, 16-bit, mono).
  writer.tag(kDefineSound, define_sound_body(1, 0x01, 5512, pcm8_stereo_tone()));
  writer.tag(kDefineSound, define_sound_body(2, 0x42, 16000, joined(ffmpeg_tone_packets(dir, "nellymoser", 16000))));
  writer.tag(kDefineSound, define_sound_body(3, 0xB2, 16000, speex_tone()));
  Bytes sprite = {4, 0, 3, 0};  // SpriteId, FrameCount
  append_tag(sprite, kSoundStreamHead2, {0x06, 0x16, 0x00, 0x10});
  // Each packet becomes a SoundStreamBlock followed by a ShowFrame, so the sprite plays one block
  // per frame.
  for (const Bytes& packet : ffmpeg_tone_packets(dir, "adpcm_swf", 11025)) {
    append_tag(sprite, kSoundStreamBlock, packet);
    append_tag(sprite, kShowFrame, {});
  }
  // A zero u16 is the End tag, which closes the sprite's own list of tags.
  append_u16(sprite, 0);
  writer.tag(kDefineSprite, sprite);
  return writer.end().fws();
}
