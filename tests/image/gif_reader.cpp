/*
 * Reads a GIF through libgif into a GifPicture, filling it only when the file holds exactly one
 * image and a global colour table; otherwise ok stays false.
 */
#include "gif_reader.h"

#include <gif_lib.h>

GifPicture read_gif(const std::filesystem::path& path) {
  GifPicture picture;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return picture;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap) {
    picture.width = gif->SWidth;
    picture.height = gif->SHeight;
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      picture.palette.push_back({c.Blue, c.Green, c.Red, 0});
    }
    const SavedImage& image = gif->SavedImages[0];
    // The raster copied is the image descriptor's width × height, which can differ from the screen
    // size kept in width and height.
    picture.indices.assign(image.RasterBits,
                           image.RasterBits + image.ImageDesc.Width * image.ImageDesc.Height);
    picture.ok = true;
  }
  DGifCloseFile(gif, &error);
  return picture;
}
