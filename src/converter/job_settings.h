#pragma once

#include "automation/variant.h"

#include <QList>
#include <QString>

namespace korv::converter {

// The picture types the converter reads, each recognised by its first bytes.
enum class SourceType { Bitmap, Jpeg, Gif, Png, Tiff, PhotoCd };

// The file types the converter writes.
enum class TargetType { Gif, Jpeg, Png, Bitmap };

// How the picture is brought to cxImage × cyImage (the values of ImageZoom).
enum class ZoomMode {
    Stretch = 0,        // exactly cx × cy, proportions not kept
    Cover = 1,          // fills cx × cy, the centre is kept and the overhang cut off
    FitWithBorder = 2,  // whole picture inside cx × cy, centred on white
    Fit = 3,            // whole picture inside cx × cy, output only as large as the picture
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
                                  SourceType::Png,    SourceType::Tiff, SourceType::PhotoCd};
    int targetFileMode = 1;
    QString targetFolder;
    int targetFolderMode = 0;
    TargetType targetType = TargetType::Gif;
    int zoomFilter = 1;

    bool dithers() const { return palette == 0; }
    bool sharpensOrSoftens() const { return isFilterEffective && filter != 0; }
};

// Stores one property by its exact name. An unknown name, a value of another kind or a value
// outside the property's range raises AutomationError and leaves the settings unchanged.
void setJobProperty(JobSettings& job, const QString& name, const automation::Variant& value);

// The names SourceImageTypes and TargetImageType use: "bitmap", "jpeg", "gif", "png", "tiff",
// "photoCD".
QString sourceTypeName(SourceType type);
QString targetExtension(TargetType type);  // ".gif", ".jpg", ".png", ".bmp"

}  // namespace korv::converter
