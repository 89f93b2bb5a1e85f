#pragma once

#include "converter/job_settings.h"

#include <QByteArray>
#include <QString>

// Qt defines "signals" as a keyword; GLib's headers use it as a field name.
#pragma push_macro("signals")
#undef signals
#include <vips/vips8>
#pragma pop_macro("signals")

namespace korv::converter {

// Starts libvips and ImageMagick once for the whole process. The operation cache is switched
// off: every conversion must read the file as it is now (korvimag.gif is rewritten between
// conversions), and a cache would only hold memory. Raises automation::AutomationError when
// libvips cannot start.
void initImageLibraries();

// Pictures that declare more pixels than this are refused from their header.
inline constexpr qint64 kMaxSourcePixels = 100'000'000;

// Why a picture could not become a wallpaper. The component turns it into the sentence the
// user reads; `detail` is the library's own words, for the log.
struct ConversionFailure {
    enum class Kind {
        Unreadable,   // the file could not be opened or mapped
        TooLarge,     // the header declares more than kMaxSourcePixels
        Undecodable,  // damaged, truncated, or a variant of the format we cannot read
        Unencodable,  // the wallpaper could not be coded (never the user's picture's fault)
    };
    Kind kind;
    QString detail;
    qint64 width = 0;
    qint64 height = 0;
};

// Decodes the picture at `path` (already recognised as `type`) and reduces it to the
// wallpaper's pixels as `job` describes them: oriented, 8-bit sRGB, three bands, transparency
// flattened onto white, filtered. The result lives in memory: the source has been read to the
// end it needs and is no longer open. Raises ConversionFailure.
vips::VImage renderWallpaper(const QString& path, SourceType type, const JobSettings& job);

// The wallpaper file's bytes in the job's target type, with no metadata at all. Raises
// ConversionFailure.
QByteArray encodeWallpaper(const vips::VImage& pixels, const JobSettings& job);

}  // namespace korv::converter
