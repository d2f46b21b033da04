// Decoding allocates nothing: every operator new between mp3dec_open and mp3dec_close is
// counted while the decoder is fed and decodes a whole stream in small chunks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "mp3_fixtures.h"
#include "mp3dec/frame_list_decoder.h"
#include "mp3dec/frame_records.h"
#include "mp3dec/streaming_decoder.h"

namespace {
// Set only around the code being measured, so setup and teardown allocations are not counted.
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
}  // namespace

// Replaces the global operator new for the whole test program. A zero size asks malloc for 1 byte
// so that each call returns a distinct pointer.
void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the counting operator new, so an array allocation is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
// Counted like the throwing form, but returns whatever malloc gives instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return std::malloc(size ? size : 1);
}
// Each replaced operator new takes its memory from malloc, so each delete form hands it back with
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(Allocation, FeedAndDecodeAllocateNothing) {
  std::vector<uint8_t> mp3 = encode_with_lame(test_signal(44100, 2, 2.0), 44100, 2, "-m j -V 2");
  std::vector<uint8_t> lsf = encode_with_lame(test_signal(22050, 2, 1.0), 22050, 2, "-m j -b 64");
  mp3.insert(mp3.end(), lsf.begin(), lsf.end());  // a loss of sync and a reset on the way
  Mp3Handle* handle = nullptr;
  // Opened before counting starts, so the decoder's own setup is not counted.
  ASSERT_EQ(mp3dec_open(&handle, 0, 0, 0, 1), kSscSuccess);
  std::vector<uint8_t> pcm(4608);
  int frames = 0;

  counting = true;
  size_t fed = 0;
  // Ends after two rounds in a row with all input fed and the decoder asking for more data or
  // having searched for sync.
  for (int idle = 0; idle < 2;) {
    int32_t consumed = 0;
    // At most 1000 bytes are offered per round, and fed only advances by what the decoder took.
    mp3dec_feed(handle, mp3.data() + fed, static_cast<int32_t>(std::min<size_t>(1000, mp3.size() - fed)), &consumed);
    fed += static_cast<size_t>(consumed);
    int32_t produced = 0;
    Mp3Ssc status = mp3dec_decode(handle, pcm.data(), static_cast<int32_t>(pcm.size()), &produced);
    frames += ssc_produced_pcm(status);
    idle = (fed == mp3.size() && (status == kSscSyncNeedData || status == kSscSyncSearched)) ? idle + 1 : 0;
  }
  counting = false;

  mp3dec_close(handle);
  EXPECT_GT(frames, 100);
  EXPECT_EQ(allocations.load(), 0);
}

// The frame-list decoder allocates its output buffer in mp3fl_start and nothing while decoding.
TEST(Allocation, FrameListDecodeAllocatesNothing) {
  const std::vector<int16_t> signal = test_signal(44100, 2, 1.0);
  for (const std::vector<uint8_t>& stream :
       {encode_with_lame(signal, 44100, 2, "-m j -V 2"), encode_with("twolame --quiet -b 192", signal, 44100, 2)}) {
    const std::vector<Mp3FrameRecord> records = cut_frame_records(stream);
    auto decoder = std::make_unique<FrameListDecoder>();
    // Started before counting, since this is where the output buffer is allocated.
    ASSERT_EQ(mp3fl_start(*decoder, 0, &records[0]), 0);
    std::vector<uint8_t> pcm(30000);
    int bytes = 0;

    // Reset so each stream is judged on its own decode.
    allocations = 0;
    counting = true;
    // Frames go in groups of 6; a final group of fewer than 6 records is not decoded.
    for (size_t first = 0; first + 6 <= records.size(); first += 6) {
      bytes += mp3fl_decode(*decoder, 0, &records[first], 6, pcm.data(), static_cast<int>(pcm.size()));
    }
    counting = false;

    mp3fl_release(*decoder, 0);
    EXPECT_GT(bytes, 100000);
    EXPECT_EQ(allocations.load(), 0);
  }
}

}  // namespace
