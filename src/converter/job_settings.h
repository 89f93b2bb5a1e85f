#pragma once

#include "automation/variant.h"
#include "base/result.h"

#include <QList>
#include <QString>

#include <optional>

namespace korv::converter {

// The picture types the converter reads, each recognised by its first bytes. Heif covers HEIC
// and AVIF: one container, one loader.
enum class SourceType { Bitmap, Jpeg, Gif, Png, Tiff, PhotoCd, Heif, Webp, Jxl };

// The file types the converter writes.
enum class TargetType { Gif, Jpeg, Png, Bitmap };

// How the picture is brought to cxImage × cyImage (the values of ImageZoom).
enum class ZoomMode {
    Stretch = 0,        // exactly cx × cy, proportions not kept
    Cover = 1,          // fills cx × cy, the centre is kept and the overhang cut off
    FitWithBorder = 2,  // whole picture inside cx × cy, centred on white
    Fit = 3,            // whole picture inside cx × cy, output only as large as the picture
};

// A part of the picture as it is shown upright and then turned clockwise by `turn` degrees (0,
// 90, 180 or 270: the user's correction of a missing or wrong orientation), in fractions of the
// turned picture's width and height.
struct Region {
    double left = 0;
    double top = 0;
    double width = 1;
    double height = 1;
    int turn = 0;

    bool operator==(const Region&) const = default;
};

// Everything one conversion is told through the component's properties. The defaults are the
// values the main window sends, except that no log is written and no target folder is known
// until they are set.
struct JobSettings {
    int bitCount = 0;
    bool bitmapIsRle = false;
    int convertEndMode = 0;
    int cxImage = 112;
    int cyImage = 94;
    int filter = 6;
    bool gifIsInterlace = false;
    int imageRotate = 0;  // clockwise degrees
    ZoomMode imageZoom = ZoomMode::Cover;
    bool isFilterEffective = true;
    bool jpegIsProgressive = false;
    int jpegQuality = 75;
    int logFileMode = 0;
    QString logFileName;
    int palette = 0;
    bool pngIsInterlace = false;
    int sourceFileMode = 0;
    QList<SourceType> sourceTypes{SourceType::Bitmap, SourceType::Jpeg, SourceType::Gif,
                                  SourceType::Png,    SourceType::Tiff, SourceType::PhotoCd,
                                  SourceType::Heif,   SourceType::Webp, SourceType::Jxl};
    std::optional<Region> sourceRegion;  // nothing: the whole picture
    int targetFileMode = 1;
    QString targetFolder;
    int targetFolderMode = 0;
    TargetType targetType = TargetType::Gif;
    int zoomFilter = 1;

    bool dithers() const { return palette == 0; }
    bool sharpensOrSoftens() const { return isFilterEffective && filter != 0; }
};

// Stores one property by its exact name. An unknown name, a value of another kind or a value
// outside the property's range is refused with a Japanese reason and leaves the settings as
// they were.
Outcome setJobProperty(JobSettings& job, const QString& name, const automation::Variant& value);

// SourceRegion's text: "" is the whole picture; otherwise "left top width height", four
// decimal fractions written with "." and separated by single spaces, the region lying inside
// the picture, and optionally a fifth field, the clockwise turn 0, 90, 180 or 270. Anything else
// is refused. formatRegion writes the turn only when there is one.
Result<std::optional<Region>> parseRegion(const QString& text);
QString formatRegion(const Region& region);

// The names SourceImageTypes and TargetImageType use: "bitmap", "jpeg", "gif", "png", "tiff",
// "photoCD", "heif", "webp", "jxl".
QString sourceTypeName(SourceType type);
// How the type is named to a person: "JPEG", "HEIF/AVIF", ...
QString sourceTypeLabel(SourceType type);
QString targetExtension(TargetType type);  // ".gif", ".jpg", ".png", ".bmp"

}  // namespace korv::converter
