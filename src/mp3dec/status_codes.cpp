/*
 * Maps status codes to fixed texts through a table searched in order up to its null-text row.
 */
#include "mp3dec/status_codes.h"

#include <cstdio>

const Mp3SscText kMp3SscTexts[] = {
    {kSscSuccess, "(Mp3Ssc) success: no error"},
    {kSscBadParameter, "(Mp3Ssc) error: at least one parameter is wrong"},
    {kSscNoMemory, "(Mp3Ssc) error: not enough memory"},
    {kSscBadHandle, "(Mp3Ssc) error: invalid handle"},
    {kSscIoError, "(Mp3Ssc) error: I/O - generic error"},
    {kSscIoOpenFailed, "(Mp3Ssc) error: I/O - open failed"},
    {kSscIoCloseFailed, "(Mp3Ssc) error: I/O - close failed"},
    {kSscIoReadError, "(Mp3Ssc) error: I/O - read error"},
    {kSscCrcError, "(Mp3Ssc) info: Decoder - CRC error"},
    {kSscNoMainData, "(Mp3Ssc) info: Decoder - not enough main data present"},
    {kSscDecoderError, "(Mp3Ssc) error: Decoder - generic error"},
    {kSscWrongLayer, "(Mp3Ssc) error: Decoder - wrong MPEG layer"},
    {kSscBufferTooSmall, "(Mp3Ssc) error: Decoder - buffer is too small"},
    {kSscSyncSearched, "(Mp3Ssc) warning: Decoder - sync searched"},
    {kSscSyncLost, "(Mp3Ssc) warning: Decoder - sync lost"},
    {kSscSyncNeedData, "(Mp3Ssc) warning: Decoder - sync need data"},
    {kSscSyncEof, "(Mp3Ssc) warning: Decoder - sync eof"},
    {0, nullptr},
};

const char* const kMp3decInvalidHandleText = "(mp3dec) error: invalid handle";

std::string mp3_ssc_text(Mp3Ssc code) {
  for (const Mp3SscText* row = kMp3SscTexts; row->text; ++row) {
    // The first matching row wins.
    if (row->code == code) return row->text;
  }
  char text[64];
  // Example: code 5 is not in the table and gives "(Mp3Ssc) unknown SSC (0x00000005)"; %.8x pads
  // to eight hex digits.
  std::snprintf(text, sizeof text, "(Mp3Ssc) unknown SSC (0x%.8x)", static_cast<unsigned>(code));
  return text;
}
