// The compression component: compress and uncompress with zlib's contract. uncompress inflates
// whole buffers with libdeflate, several times faster than zlib; where libdeflate declines
// (damaged or truncated data, a destination too small) zlib repeats the work, so that the result
// code and the partial output are exactly zlib's. zlib's own functions of these names are
// reached through compress2 and uncompress2, so that this library's exports never call
// themselves.
#include <zlib.h>
#ifdef RAZIRI_WITH_LIBDEFLATE
#include <libdeflate.h>
#endif

#define RAZIRI_EXPORT extern "C" __attribute__((visibility("default")))

// Test builds leave out one export to prove that its absence is reported.
#ifndef RAZIRI_WITHOUT_COMPRESS
RAZIRI_EXPORT int compress(unsigned char* dest, unsigned long* dest_len,
                           const unsigned char* source, unsigned long source_len) {
  return compress2(dest, dest_len, source, source_len, Z_DEFAULT_COMPRESSION);
}
#endif

#ifndef RAZIRI_WITHOUT_UNCOMPRESS
namespace {

#ifdef RAZIRI_WITH_LIBDEFLATE
bool inflate_with_libdeflate(unsigned char* dest, unsigned long* dest_len,
                             const unsigned char* source, unsigned long source_len) {
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  if (!decompressor) return false;
  size_t consumed = 0;
  size_t produced = 0;
  const libdeflate_result result = libdeflate_zlib_decompress_ex(
      decompressor, source, source_len, dest, *dest_len, &consumed, &produced);
  libdeflate_free_decompressor(decompressor);
  if (result != LIBDEFLATE_SUCCESS) return false;
  *dest_len = produced;
  return true;
}
#else
bool inflate_with_libdeflate(unsigned char*, unsigned long*, const unsigned char*, unsigned long) {
  return false;
}
#endif

}  // namespace

RAZIRI_EXPORT int uncompress(unsigned char* dest, unsigned long* dest_len,
                             const unsigned char* source, unsigned long source_len) {
  if (inflate_with_libdeflate(dest, dest_len, source, source_len)) return Z_OK;
  unsigned long consumed = source_len;
  return uncompress2(dest, dest_len, source, &consumed);
}
#endif
