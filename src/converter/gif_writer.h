#pragma once

#include "base/result.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

namespace korv::converter {

// A picture reduced to a palette: one index per pixel, row after row.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::array<std::uint8_t, 3>> palette;
    std::vector<std::uint8_t> indices;
};

// Reduces 8-bit RGB pixels (width × height × 3) to at most maxColours colours (2–256): every
// colour kept as it is when there are no more than that, else a palette from a variance-
// minimising median cut refined by k-means, the pixels mapped to it either to the nearest colour
// or with damped Floyd–Steinberg error diffusion. Made for wallpapers of a few thousand pixels, where
// general-purpose quantisers spend more time setting up than working.
IndexedPicture quantise(const std::uint8_t* rgb, int width, int height, int maxColours, bool dither);

// A still GIF of the picture: one global colour table, no extensions at all. The failure's
// details are the encoder's.
Result<QByteArray> writeGif(const IndexedPicture& picture, bool interlaced);

}  // namespace korv::converter
