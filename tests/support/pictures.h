#pragma once

// Small pictures the tests make for themselves.

#include <QString>

namespace korv::test {

// Writes a w × h picture to path in the format its extension names (.gif, .jpg, .png, .bmp, .tif,
// .heic, .avif, .webp, .jxl; any other name gets a JPEG), through libvips: a colour gradient with a
// red left half, so orientation shows.
void writeTestPicture(const QString& path, int width, int height);

// The width and height of a picture file, read by libvips; (-1, -1) when it cannot be read.
struct PictureSize {
    int width = -1;
    int height = -1;
};
PictureSize readPictureSize(const QString& path);

}  // namespace korv::test
