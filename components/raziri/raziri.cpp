// The compression component: compress and uncompress with zlib's contract, on zlib.
// zlib's own functions of these names are reached through compress2 and uncompress2, so that
// this library's exports never call themselves.
#include <zlib.h>

#define RAZIRI_EXPORT extern "C" __attribute__((visibility("default")))

// Test builds leave out one export to prove that its absence is reported.
#ifndef RAZIRI_WITHOUT_COMPRESS
RAZIRI_EXPORT int compress(unsigned char* dest, unsigned long* dest_len,
                           const unsigned char* source, unsigned long source_len) {
  return compress2(dest, dest_len, source, source_len, Z_DEFAULT_COMPRESSION);
}
#endif

#ifndef RAZIRI_WITHOUT_UNCOMPRESS
RAZIRI_EXPORT int uncompress(unsigned char* dest, unsigned long* dest_len,
                             const unsigned char* source, unsigned long source_len) {
  unsigned long consumed = source_len;
  return uncompress2(dest, dest_len, source, &consumed);
}
#endif
