#pragma once
// Status codes of the streaming decoder. The top two bits give the severity: 00 success,
// 01 information (PCM was produced, with a remark), 10 warning (no PCM this time: more input
// or a new attempt is needed), 11 error.
#include <cstdint>
#include <string>

using Mp3Ssc = uint32_t;

constexpr Mp3Ssc kSscSuccess = 0x00000000;
constexpr Mp3Ssc kSscBadParameter = 0xC0000001;
constexpr Mp3Ssc kSscNoMemory = 0xC0000002;
constexpr Mp3Ssc kSscBadHandle = 0xC0000003;
constexpr Mp3Ssc kSscIoError = 0x80010001;
constexpr Mp3Ssc kSscIoOpenFailed = 0x80010002;
constexpr Mp3Ssc kSscIoCloseFailed = 0x80010003;
constexpr Mp3Ssc kSscIoReadError = 0x80010004;
constexpr Mp3Ssc kSscCrcError = 0x41010001;
constexpr Mp3Ssc kSscNoMainData = 0x41010002;
constexpr Mp3Ssc kSscDecoderError = 0xC1010001;
constexpr Mp3Ssc kSscWrongLayer = 0xC1010002;
constexpr Mp3Ssc kSscBufferTooSmall = 0xC1010003;
constexpr Mp3Ssc kSscSyncSearched = 0x81010001;
constexpr Mp3Ssc kSscSyncLost = 0x81010002;
constexpr Mp3Ssc kSscSyncNeedData = 0x81010003;
constexpr Mp3Ssc kSscSyncEof = 0x81010004;

// Whether a call with this result produced PCM (severity success or information).
constexpr bool ssc_produced_pcm(Mp3Ssc code) { return (code >> 31) == 0; }

struct Mp3SscText {
  Mp3Ssc code;
  const char* text;
};
// Every code with its text, in table order, ended by a row whose text is null.
extern const Mp3SscText kMp3SscTexts[];

// The text of the handle layer's own failure.
extern const char* const kMp3decInvalidHandleText;

// The text of `code`, or "(Mp3Ssc) unknown SSC (0x%.8x)" for a code the table does not hold.
std::string mp3_ssc_text(Mp3Ssc code);
