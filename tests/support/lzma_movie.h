#pragma once
// LZMA-compressed ("ZWS") copies of movies, written with liblzma's encoder for tests and fuzzing.
#include "swf_writer.h"

enum class LzmaEnd { Marker, NoMarker };  // whether the LZMA data ends with an end-of-stream marker

// An FWS movie as it is; a CWS movie with its body inflated by zlib and its signature made FWS.
Bytes plain_movie(const Bytes& movie);

// A plain movie as ZWS: its version and declared length, the length of the LZMA data, the 5
// property bytes, then the raw LZMA data of everything after the plain movie's first 8 bytes.
Bytes zws_movie(const Bytes& plain, LzmaEnd end);
