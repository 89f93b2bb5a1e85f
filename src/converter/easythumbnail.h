#pragma once

// The picture converter component, created by ProgID "ZICONVINP.EasyThumbnail.1". It turns
// one picture into a small wallpaper file; the main window knows it only by ProgID and names.
//
// Properties (set by exact name; a value of another kind or outside its range is refused with
// AutomationError). "(job)" marks the value the main window sends.
//
// | Property          | Kind     | Values                                                              |
// |-------------------|----------|---------------------------------------------------------------------|
// | BitCount          | Int16    | 0 automatic (job): GIF a 256-colour palette, PNG and BMP full colour;|
// |                   |          | 1, 4, 8: a palette of at most 2, 16, 256 colours (GIF, PNG, BMP);    |
// |                   |          | 24 full colour (GIF stays at 256 colours). JPEG is always 24-bit    |
// | BitmapIsRLE       | Boolean  | BMP only: True an RLE8-compressed 256-colour bitmap; False (job)    |
// | ConvertEndMode    | Int16    | 0 (job): the source is left as it was, nothing else is done          |
// | cxImage, cyImage  | Int16    | 1–4096: output width and height (job 112 × 94)                       |
// | Filter            | Int16    | applied after the reduction when IsFilterEffective: 0 none;          |
// |                   |          | 1, 2, 3 soften (strong to slight); 4–9 sharpen (slight to strong);   |
// |                   |          | 6 (job) the classic mild 3 × 3 thumbnail sharpening                  |
// | GifIsInterlace    | Boolean  | GIF only: interlaced (job False)                                     |
// | ImageRotate       | Int16    | 0 (job), 90, 180, 270: a further clockwise turn; the picture's EXIF  |
// |                   |          | orientation is always applied first                                 |
// | ImageZoom         | Int16    | 0 stretch to cx × cy; 1 (job) cover cx × cy, cutting the overhang    |
// |                   |          | off both sides equally; 2 fit inside, centred on white, exactly      |
// |                   |          | cx × cy; 3 fit inside, output only as large as the fitted picture    |
// | IsFilterEffective | Boolean  | True (job): apply Filter                                             |
// | JpegIsProgressive | Boolean  | JPEG only: progressive (job False)                                   |
// | JpegQuality       | Int16    | 1–100 (job 75); JPEG always keeps full chroma (4:4:4)                |
// | LogFileMode       | Int16    | 0 no log; 1 the log holds only the latest conversion; 2 (job) append |
// | LogFileName       | String   | the log: one UTF-8 line per conversion, tab-separated: local time   |
// |                   |          | (ISO 8601), source, output, "OK" or "NG: " and the reason           |
// | Palette           | Int16    | where a palette is used: 0 (job) adaptive, Floyd–Steinberg dithered; |
// |                   |          | 1 adaptive, not dithered                                             |
// | PngIsInterlace    | Boolean  | PNG only: Adam7 interlaced (job False)                               |
// | SourceFileMode    | Int16    | 0 (job): ConvertFiles gets the path of one picture file              |
// | SourceImageTypes  | String() | the types accepted, of "bitmap", "jpeg", "gif", "png", "tiff",       |
// |                   |          | "photoCD" (any case; job: all six); a file's type is recognised by   |
// |                   |          | its first bytes, never by its name                                  |
// | TargetFileMode    | Int16    | 1 (job): the source's file name up to its last ".", without leading  |
// |                   |          | and trailing spaces (U+0020 only), the whole name when it has no    |
// |                   |          | "."; 0 the whole file name. The type's extension is appended        |
// | TargetFolder      | String   | folder of the output, joined to the name with "/" as given (job      |
// |                   |          | AppFolder)                                                          |
// | TargetFolderMode  | Int16    | 0 (job) into TargetFolder; 1 into the source's own folder            |
// | TargetImageType   | String   | "gif" → .gif, "jpeg" → .jpg, "png" → .png, "bitmap" → .bmp (any case)|
// | ZoomFilter        | Int16    | reduction filter: 0 nearest, 1 (job) Lanczos 3, 2 bilinear,          |
// |                   |          | 3 bicubic, 4 Mitchell, 5 Lanczos 2                                   |
//
// Methods:
// - ConvertFiles(ref String path) → String: "" once the output has been written completely,
//   through a temporary file in the target folder renamed into place, replacing a file of the
//   same name; otherwise a Japanese sentence naming the file and the reason, and nothing has
//   been written. A bad picture never raises; only a wrong argument count or kind does. The
//   argument comes back unchanged.
// - ConvertSettingUI() → Boolean: shows the settings dialog (needs a QApplication); True when
//   the user pressed OK, and the changes then apply to this instance's conversions.
//
// The output is 8-bit sRGB with no metadata of the source (no EXIF, GPS, comments or ICC
// profile). A picture declaring more than 100 million pixels is refused from its header.

#include "automation/object.h"
#include "converter/job_settings.h"

namespace korv::converter {

inline const QString kProgId = QStringLiteral("ZICONVINP.EasyThumbnail.1");

// Registers the component under kProgId. Libraries are started when the first instance is
// created, so a failure there reaches the caller of createObject as AutomationError.
void registerComponent();

class EasyThumbnail : public automation::Object {
public:
    void setProperty(const QString& name, const automation::Variant& value) override;
    automation::Variant invoke(const QString& method, QList<automation::Variant>& args) override;

    using automation::Object::invoke;

    // Converts one picture; "" on success, else the reason for the user.
    QString convertFile(const QString& sourcePath);

private:
    bool showSettingsDialog();

    JobSettings job_;
};

}  // namespace korv::converter
