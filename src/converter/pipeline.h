#pragma once

#include "base/result.h"
#include "converter/job_settings.h"
#include "converter/picture.h"

#include <QByteArray>
#include <QString>

namespace korv::converter {

// Starts libvips and ImageMagick once for the whole process. The operation cache is switched
// off: every conversion must read the file as it is now (korvimag.gif is rewritten between
// conversions), and a cache would only hold memory.
Outcome initImageLibraries();

// Pays, once, the first-use costs of everything a conversion does (libraries' lazy set-up, code
// paged in, tables built), on tiny pictures made in memory, so that the first real conversion is
// as quick as later ones. Meant for a background thread while the program is idle.
void warmUpImageLibraries();

// The picture reduced to the wallpaper's pixels as `job` describes them: the region chosen (or
// all of it), oriented, 8-bit sRGB, three bands, transparency flattened onto white, filtered.
// The result lives in memory: nothing more is read from the file once it is returned.
Result<vips::VImage> renderWallpaper(Picture& picture, const JobSettings& job);

// The wallpaper file's bytes in the job's target type, with no metadata at all. `output` only
// names the file in the reason.
Result<QByteArray> encodeWallpaper(const vips::VImage& pixels, const JobSettings& job, const QString& output);

// The whole upright picture fitted inside maxWidth × maxHeight, proportions kept and never
// enlarged, 8-bit sRGB, three bands, in memory.
Result<vips::VImage> renderPreview(Picture& picture, int maxWidth, int maxHeight);

// Binary PPM (P6) of an 8-bit three-band picture held in memory.
QByteArray toPpm(const vips::VImage& rgb);

// The largest region of the wallpaper's shape (cx:cy, turned with ImageRotate) over the most
// interesting part of the upright picture turned clockwise by `turn` degrees, by libvips'
// attention-based smart crop on a small version of it; its fractions are of the turned picture.
Result<Region> findInterestingRegion(Picture& picture, const JobSettings& job, int turn = 0);

}  // namespace korv::converter
