#pragma once

// Pictures made at run time for the converter tests, the converter itself as the program gets
// it (from korvimag-converter.so, through the registry), and small readers that look at what the
// converter wrote: its size, colours and the structure of the file, never stored copies.

// Qt defines "signals" as a keyword; GLib's headers use it as a field name.
#pragma push_macro("signals")
#undef signals
#include <vips/vips8>
#pragma pop_macro("signals")

#include "automation/object.h"

#include "support/files.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>
#include <memory>
#include <optional>

namespace korv::converter::test {

using Rgb = std::array<double, 3>;

inline constexpr Rgb kOrange{200, 120, 40};
inline constexpr Rgb kRed{220, 20, 20};
inline constexpr Rgb kBlue{20, 20, 220};

// The kinds of file the tests write. Heic and Avif are the two HEIF flavours.
enum class PictureFormat { Bitmap, Jpeg, Gif, Png, Tiff, PhotoCd, Heic, Avif, Webp, Jxl };
// "bitmap", "jpeg", ... as SourceImageTypes names them ("heif" for both HEIF flavours), and the
// extension a file of the format usually has.
QString typeName(PictureFormat format);
QString extensionOf(PictureFormat format);

// Starts libvips for the tests' own picture making (the converter starts it too).
void startImageLibraries();

// A flat colour with a little grain, as a photograph has.
vips::VImage grainyColour(int width, int height, Rgb colour);
// Left half one colour, right half another.
vips::VImage halves(int width, int height, Rgb left, Rgb right);

// Writes `picture` in the given format; PhotoCD and BMP through ImageMagick, the rest through
// libvips.
void writePicture(const vips::VImage& picture, const QString& path, PictureFormat format);
// HEIC and JPEG XL carry their orientation in their own headers (HEIF's irot/imir, JPEG XL's
// codestream), which libvips does not write: these go through libheif and libjxl directly.
// `orientation` is EXIF's 1–8. A HEIC may carry an EXIF block with an orientation of its own
// besides (0: none), as phones write it.
void writeHeicWithOrientation(const vips::VImage& picture, const QString& path, int orientation,
                              int exifOrientation = 0);

// A HEIC or AVIF written through libheif, with what phones and the web put in them.
struct HeifOptions {
    bool avif = false;
    int quality = 90;
    int orientation = 1;      // EXIF's 1–8, written as irot and imir
    int exifOrientation = 0;  // an EXIF block's own orientation besides; 0: no EXIF
    // A thumbnail: the picture scaled to fit this square (0: none), or `thumbnailPicture` as it
    // is; with its own orientation (0: the picture's).
    int thumbnailSize = 0;
    std::optional<vips::VImage> thumbnailPicture;
    int thumbnailOrientation = 0;
    // The colours as nclx code points (colour primaries, transfer characteristics, matrix
    // coefficients), full range; nothing: no colour box at all, as heif-enc writes a HEIC.
    std::optional<std::array<int, 3>> nclx;
    // 8, or 10 for a picture of 16-bit samples (0–65535), scaled down to 10 bits: HEIC only,
    // since libheif 1.15 with aom 3.6 fails an assertion on any AVIF of more than 8 bits.
    int bitDepth = 8;
};
void writeHeif(const vips::VImage& picture, const QString& path, const HeifOptions& options);

// A HEIC made of tiles, as phones write large pictures: a grid of columns × rows copies of one
// 512 × 512 tile, `width` × `height` of it shown, and a thumbnail (the picture given, if any).
// Every tile refers to the same coded data, so a picture of hundreds of megapixels takes a few
// kilobytes and a moment to write.
void writeTiledHeic(const vips::VImage& tile, int columns, int rows, int width, int height,
                    const std::optional<vips::VImage>& thumbnail, const QString& path);
void writeJxlWithOrientation(const vips::VImage& picture, const QString& path, int orientation);

// A bitmap laid out byte by byte, for the kinds ImageMagick does not write (RLE4, top-down rows,
// bit fields, small palettes, OS/2 headers).
struct BitmapLayout {
    int width = 0;
    int height = 0;
    int bits = 24;
    int compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    bool topDown = false;
    int headerSize = 40;             // 12 (OS/2 1.x), 40, 108 (version 4), 124 (version 5)
    std::vector<quint32> palette;    // 0xRRGGBB
    quint32 coloursUsed = 0;         // the header's count (0: all that the bits allow)
    std::array<quint32, 4> masks{};  // red, green, blue, alpha: bit fields, version 4 and 5 headers
};
// The file: headers, palette, and the pixel data given as it is stored.
QByteArray bitmapBytes(const BitmapLayout& layout, const QByteArray& pixelData);
// The pixel data of an uncompressed or run-length bitmap whose pixel at (x, y) of the upright
// picture has value(x, y): a palette index, 0xRRGGBB for 24 bits, the stored value for 16 and
// 32. Runs of one value are run-length coded, others written as they are.
QByteArray bitmapPixels(const BitmapLayout& layout, const std::function<quint32(int x, int y)>& value);

// Whole files, and what a folder holds, as every test reads them.
using korv::test::filesIn;
using korv::test::readBytes;
using korv::test::writeBytes;

// A JPEG's bytes with an EXIF block (orientation, and an image description standing in for the
// owner's private data), little- or big-endian, and a comment inserted after the start marker.
QByteArray withExifAndComment(const QByteArray& jpeg, int orientation, const QByteArray& secret,
                              bool bigEndian = false);

// A tiny, well-formed PNG whose header declares width × height.
QByteArray pngDeclaring(quint32 width, quint32 height);
// `jpeg` with the size in its frame header replaced.
QByteArray jpegDeclaring(QByteArray jpeg, quint16 width, quint16 height);

// A new converter from korvimag-converter.so, as the program creates it.
std::unique_ptr<automation::Object> createConverter();
// A converter with the 23 settings the main window stores, in its order.
std::unique_ptr<automation::Object> makeConverter(const QString& folder, const QString& targetType);
// Sets a property that must be accepted.
void set(automation::Object& converter, const QString& name, const automation::Variant& value);

// Calls ConvertFiles as the main window does; returns its answer.
QString convert(automation::Object& converter, const QString& sourcePath);

// A written wallpaper decoded to 8-bit sRGB, three bands.
vips::VImage loadRgb(const QString& path);
Rgb meanColour(const vips::VImage& rgb);
Rgb pixel(const vips::VImage& rgb, int x, int y);
Rgb patchMean(const vips::VImage& rgb, int left, int top, int width, int height);
// The darkest channel maximum along the outermost rows and columns: low means a dark border.
double brightestChannelMinimumOnBorder(const vips::VImage& rgb);

bool isRed(const Rgb& c);
bool isBlue(const Rgb& c);
bool isWhite(const Rgb& c);

struct JpegStructure {
    QList<quint8> markers;          // every marker byte up to the scan, in order
    QList<quint8> samplingFactors;  // one per component, 0x11 = full resolution
    int firstLumaQuantiser = -1;    // first entry of quantisation table 0
};
JpegStructure jpegStructure(const QByteArray& jpeg);

struct GifStructure {
    QList<quint8> extensionLabels;  // 0xF9 graphics control, 0xFE comment, 0xFF application, ...
    int globalPaletteSize = 0;
    bool interlaced = false;
    bool wellFormed = false;
};
GifStructure gifStructure(const QByteArray& gif);

}  // namespace korv::converter::test
