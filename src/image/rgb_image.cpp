#include "image/rgb_image.h"

RgbImage::RgbImage(int32_t width, int32_t height)
    : width(width), height(height), pixels(stride_for(width) * static_cast<size_t>(height)) {}
