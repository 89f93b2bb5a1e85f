#pragma once

#include "converter/vips.h"

#include <array>
#include <optional>

namespace korv::converter {

// A picture's colours given as code points (ITU-T H.273, the "nclx" colour box of HEIF and AVIF)
// instead of an ICC profile: the chromaticities of its primaries and white, and its transfer
// function. The matrix coefficients are already spent: libheif used them to turn YCbCr into RGB.
struct NclxColour {
    // Red x, y; green x, y; blue x, y; white x, y.
    std::array<double, 8> primaries{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
    int transfer = 13;  // H.273 transfer characteristics: 13 is sRGB's

    // Whether the picture is plain sRGB (BT.709 primaries, the sRGB curve) and needs nothing done.
    bool isSrgb() const;
    // PQ (16) and HLG (18): high dynamic range, brought into the wallpaper's range by a tone curve.
    bool isHighDynamicRange() const { return transfer == 16 || transfer == 18; }
};

// The description of the pixels of a decoded picture, carried with it through libvips' operations
// (which copy an image's metadata to what they make of it) until toSrgb spends it.
void attachNclx(vips::VImage& image, const NclxColour& colour);
std::optional<NclxColour> nclxOf(const vips::VImage& image);

// The picture's colours as 8-bit sRGB, alpha kept: each value taken through the inverse of its
// transfer function to linear light, through the primaries to sRGB's (white adapted by Bradford
// where it is not D65), colours outside sRGB clipped, and the sRGB curve applied. High dynamic
// range is first brought down: diffuse white (203 cd/m², BT.2408) is taken as sRGB's white, light
// up to 0.6 of it passes unchanged, and above that brightness rolls off smoothly, reaching white
// at 1000 cd/m², so that highlights keep their shape instead of clipping together. The description
// is removed from the result.
vips::VImage nclxToSrgb(const vips::VImage& image, const NclxColour& colour);

}  // namespace korv::converter
