#pragma once

// What the decoding of one bitmap record gives. The page tests only for kBitmapDecoded; every
// other result leaves DecodedImage as it was.
enum BitmapDecodeResult {
  kBitmapDecoded = 0,
  kBitmapNotInflated = 77,    // uncompress failed, or the data inflates past the bitmap's buffer
  kBitmapNotABitmap = -1,     // no such record, or not one of the five bitmap kinds
  kBitmapUnknownFormat = -2,  // a lossless format other than 3, 4 and 5
  kBitmapIncomplete = -3,     // the data ends before the bitmap it describes
  kBitmapTooLarge = -4,       // more than kMaxPicturePixels, or no memory for it
  kBitmapJpegFailed = -5,     // the JPEG decode failed; its message has been shown
  kBitmapPictureFailed = -6,  // PNG or GIF data that libpng or giflib could not decode
};
