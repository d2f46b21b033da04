// Writes the demo movie: a compressed movie with a streamed MP3 tune, an MP3 event sound and one
// bitmap of every kind the tool decodes, a PNG file in a JPEG2 tag and a JPEG3 fading out.
#include <zlib.h>

#include <cstdio>
#include <exception>

#include "demo_parts.h"
#include "swf_writer.h"

namespace {

constexpr int kFrameRate = 12;

// Tag type codes as defined by the SWF file format.
enum TagCode {
  kShowFrame = 1, kDefineBits = 6, kJpegTables = 8, kSetBackgroundColor = 9, kDefineSound = 14,
  kSoundStreamBlock = 19, kDefineBitsLossless = 20, kDefineBitsJpeg2 = 21, kDefineBitsJpeg3 = 35,
  kDefineBitsLossless2 = 36, kSoundStreamHead2 = 45,
};

// compressBound gives the worst-case output size, and the buffer is then shrunk to what level-9
// compression actually produced. Any zlib failure becomes an exception, which main reports.
Bytes deflate(const Bytes& plain) {
  uLongf size = compressBound(plain.size());
  Bytes out(size);
  if (compress2(out.data(), &size, plain.data(), plain.size(), 9) != Z_OK) throw std::runtime_error("deflate");
  out.resize(size);
  return out;
}

// The common body shape: a 16-bit character id followed by the payload.
Bytes with_id(uint16_t id, const Bytes& data) {
  Bytes body;
  append_u16(body, id);
  append_bytes(body, data);
  return body;
}

// Format 3: a palette of 6-level colour cube entries and one index per pixel, rows padded to 4.
Bytes lossless_colour_mapped(uint16_t id, const RgbaPicture& p) {
  Bytes palette, rows;
  // 6 × 6 × 6 = 216 entries with channel levels 0, 51, …, 255. Red varies slowest, so entry = r·36
  // + g·6 + b.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) {
        palette.push_back(static_cast<uint8_t>(r * 51));
        palette.push_back(static_cast<uint8_t>(g * 51));
        palette.push_back(static_cast<uint8_t>(b * 51));
      }
  // Rows are padded to a multiple of 4 bytes: width 101 gives a stride of 104.
  int stride = (p.width + 3) / 4 * 4;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < stride; ++x) {
      // Padding columns repeat the row's last pixel through std::min.
      const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + std::min(x, p.width - 1)) * 4];
      // Rounds each channel to the nearest level, (v + 25) / 51. For example, (255, 128, 0) gives
      // 5·36 + 3·6 + 0 = 198.
      rows.push_back(static_cast<uint8_t>((px[0] + 25) / 51 * 36 + (px[1] + 25) / 51 * 6 + (px[2] + 25) / 51));
    }
  }
  Bytes body;
  append_u16(body, id);
  body.push_back(3);
  append_u16(body, static_cast<uint32_t>(p.width));
  append_u16(body, static_cast<uint32_t>(p.height));
  // The count byte holds the table size minus one, here 215.
  body.push_back(static_cast<uint8_t>(palette.size() / 3 - 1));
  // The palette and the index rows are deflated together as one zlib stream.
  palette.insert(palette.end(), rows.begin(), rows.end());
  append_bytes(body, deflate(palette));
  return body;
}

// Format 5: alpha (or reserved 0xFF), red, green, blue per pixel; colours premultiplied when
// the picture carries alpha.
Bytes lossless_direct(uint16_t id, const RgbaPicture& p, bool with_alpha) {
  Bytes pixels;
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    // Without alpha every pixel is written with 255, so the colours pass through unchanged.
    int a = with_alpha ? p.rgba[i + 3] : 255;
    pixels.push_back(static_cast<uint8_t>(a));
    // Premultiplied: colour 200 at alpha 128 becomes 200·128/255 = 100.
    for (int c = 0; c < 3; ++c) pixels.push_back(static_cast<uint8_t>(p.rgba[i + c] * a / 255));
  }
  Bytes body;
  append_u16(body, id);
  body.push_back(5);
  append_u16(body, static_cast<uint32_t>(p.width));
  append_u16(body, static_cast<uint32_t>(p.height));
  append_bytes(body, deflate(pixels));
  return body;
}

Bytes jpeg3_with_alpha(uint16_t id, const RgbaPicture& p) {
  Bytes jpeg = jpeg_stream(p, 85), alpha;
  // One alpha byte per pixel, in the same top-down order as the pixels.
  for (size_t i = 3; i < p.rgba.size(); i += 4) alpha.push_back(p.rgba[i]);
  Bytes body;
  append_u16(body, id);
  // The JPEG length tells a reader where the deflated alpha bytes begin.
  append_u32(body, static_cast<uint32_t>(jpeg.size()));
  append_bytes(body, jpeg);
  append_bytes(body, deflate(alpha));
  return body;
}

Bytes define_sound(uint16_t id, const std::vector<Mp3Frame>& frames) {
  // MP3, 22050 Hz (rate code 2), 16-bit, mono.
  uint32_t samples = 0;
  // The tag's sample count is the total over all frames.
  for (const Mp3Frame& f : frames) samples += static_cast<uint32_t>(f.samples);
  Bytes body;
  append_u16(body, id);
  body.push_back((2 << 4) | (2 << 2) | (1 << 1) | 0);
  append_u32(body, samples);
  append_u16(body, 0);  // seek samples
  for (const Mp3Frame& f : frames) append_bytes(body, f.bytes);
  return body;
}

int add_sound_stream(SwfWriter& movie, const std::vector<Mp3Frame>& frames, int sample_rate) {
  // 44100 / 12 = 3675 samples should be delivered per movie frame.
  int samples_per_swf_frame = sample_rate / kFrameRate;
  // The first byte describes playback and the second describes the stream's coding.
  Bytes head = {(3 << 2) | (1 << 1) | 1, (2 << 4) | (3 << 2) | (1 << 1) | 1};  // 44100 Hz 16-bit stereo, MP3
  append_u16(head, static_cast<uint32_t>(samples_per_swf_frame));
  append_u16(head, 0);  // latency seek
  movie.tag(kSoundStreamHead2, head);

  size_t next = 0;
  long long delivered = 0;
  int frame = 1;
  // Each iteration is one movie frame; the loop ends once every MP3 frame has been placed.
  for (; next < frames.size(); ++frame) {
    Bytes block(4);
    uint32_t samples = 0;
    // Whole MP3 frames are added until the running total reaches frame × 3675. With 1152-sample
    // frames, for example, frame 1 takes 4 (4608 samples) and frame 2 takes 3 (up to 8064 against
    // 7350).
    while (next < frames.size() && delivered < static_cast<long long>(frame) * samples_per_swf_frame) {
      append_bytes(block, frames[next].bytes);
      samples += static_cast<uint32_t>(frames[next].samples);
      delivered += frames[next].samples;
      ++next;
    }
    block[0] = samples & 0xFF;
    block[1] = (samples >> 8) & 0xFF;  // SampleCount; SeekSamples stays 0
    // A frame that received no MP3 data gets no block but still ends with ShowFrame.
    if (block.size() > 4) movie.tag(kSoundStreamBlock, block);
    movie.tag(kShowFrame, {});
  }
  // frame was incremented once past the last filled frame, so frame − 1 equals the number of
  // ShowFrame tags written.
  return frame - 1;
}

Bytes make_movie() {
  // The stage is 400 × 300 pixels in twips (20 per pixel). The frame rate is 8.8 fixed point, so
  // 12 << 8 means 12.0.
  SwfWriter movie(8, SwfFrame{0, 400 * 20, 0, 300 * 20}, kFrameRate << 8, 0);
  movie.tag(kSetBackgroundColor, {0x20, 0x30, 0x40});

  Bytes tables;
  Bytes abbreviated = jpeg_abbreviated(draw_sunset(160, 120), 80, tables);
  // The shared tables must be written before the DefineBits tag that depends on them.
  movie.tag(kJpegTables, tables);
  movie.tag(kDefineBits, with_id(1, abbreviated));

  // An end-of-image/start-of-image marker pair is placed ahead of the complete JPEG stream in this
  // tag.
  Bytes jpeg2 = {0xFF, 0xD9, 0xFF, 0xD8};
  append_bytes(jpeg2, jpeg_stream(draw_rings(120, 90), 90));
  movie.tag(kDefineBitsJpeg2, with_id(2, jpeg2));
  movie.tag(kDefineBitsJpeg3, jpeg3_with_alpha(3, draw_badge(96, 96)));
  movie.tag(kDefineBitsLossless, lossless_colour_mapped(4, draw_sunset(101, 60)));
  movie.tag(kDefineBitsLossless, lossless_direct(5, draw_rings(64, 48), false));
  movie.tag(kDefineBitsLossless2, lossless_direct(6, draw_badge(64, 64), true));
  movie.tag(kDefineSound, define_sound(7, encode_tune(22050, 1, 48, 2.5)));
  // After the sound, so that the records before keep their numbers.
  movie.tag(kDefineBitsJpeg2, with_id(8, png_file(draw_flower(100, 100))));
  movie.tag(kDefineBitsJpeg3, jpeg3_with_alpha(9, fading_to_the_right(draw_sunset(200, 150))));

  // The frame count is known only after the stream has been laid out, so it is set afterwards.
  int frames = add_sound_stream(movie, encode_tune(44100, 2, 128, 10.0), 44100);
  movie.set_frame_count(static_cast<uint16_t>(frames));
  movie.end();
  return movie.cws();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_movie OUT.swf\n");
    return 1;
  }
  try {
    // Any exception from building or writing the movie is reported and turned into exit status 1.
    write_file(argv[1], make_movie());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_demo_movie: %s\n", e.what());
    return 1;
  }
  return 0;
}
