#pragma once

// Pictures made at run time for the converter tests, and small readers that look at what the
// converter wrote: its size, colours and the structure of the file, never stored copies.

#include "converter/pipeline.h"  // first: libvips must be included before Qt's keywords

#include "automation/object.h"
#include "converter/job_settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

namespace korv::converter::testing {

using Rgb = std::array<double, 3>;

inline constexpr Rgb kOrange{200, 120, 40};
inline constexpr Rgb kRed{220, 20, 20};
inline constexpr Rgb kBlue{20, 20, 220};

// A flat colour with a little grain, as a photograph has.
vips::VImage grainyColour(int width, int height, Rgb colour);
// Left half one colour, right half another.
vips::VImage halves(int width, int height, Rgb left, Rgb right);

// Writes `picture` in the given format; PhotoCD and BMP through ImageMagick.
void writePicture(const vips::VImage& picture, const QString& path, SourceType type);

QByteArray readBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);

// A JPEG's bytes with an EXIF block (orientation, and an image description standing in for the
// owner's private data) and a comment inserted after the start marker.
QByteArray withExifAndComment(const QByteArray& jpeg, int orientation, const QByteArray& secret);

// A tiny, well-formed PNG whose header declares width × height.
QByteArray pngDeclaring(quint32 width, quint32 height);
// `jpeg` with the size in its frame header replaced.
QByteArray jpegDeclaring(QByteArray jpeg, quint16 width, quint16 height);

// A converter with the 23 settings the main window stores, in its order.
std::unique_ptr<automation::Object> makeConverter(const QString& folder, const QString& targetType);

// Calls ConvertFiles as the main window does; returns its answer.
QString convert(automation::Object& converter, const QString& sourcePath);

// Names of the files in a folder, sorted.
QStringList filesIn(const QString& folder);

// A written wallpaper decoded to 8-bit sRGB, three bands.
vips::VImage loadRgb(const QString& path);
Rgb meanColour(const vips::VImage& rgb);
Rgb pixel(const vips::VImage& rgb, int x, int y);
Rgb patchMean(const vips::VImage& rgb, int left, int top, int width, int height);
// The darkest channel maximum along the outermost rows and columns: low means a dark border.
double brightestChannelMinimumOnBorder(const vips::VImage& rgb);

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

}  // namespace korv::converter::testing
