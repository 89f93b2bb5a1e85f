#pragma once

// The picture converter component, created by ProgID "ZICONVINP.EasyThumbnail.1" from the module
// korvimag-converter.so. It turns one picture into a small wallpaper file; the program knows it
// only by ProgID and names, and a fresh instance serves each conversion.
//
// Properties (set by exact name; a value of another kind or outside its range is refused with a
// Japanese reason and the property keeps its value). "(job)" marks the value the main window
// sends.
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
// | ImageRotate       | Int16    | 0 (job), 90, 180, 270: a further clockwise turn; the picture's own   |
// |                   |          | orientation is always applied first (EXIF for JPEG, TIFF, WebP;      |
// |                   |          | HEIF's irot/imir and JPEG XL's codestream orientation, which their   |
// |                   |          | decoders apply)                                                     |
// | ImageZoom         | Int16    | 0 stretch to cx × cy; 1 (job) cover cx × cy, cutting the overhang    |
// |                   |          | off both sides equally; 2 fit inside, centred on white, exactly      |
// |                   |          | cx × cy; 3 fit inside, output only as large as the fitted picture    |
// | IsFilterEffective | Boolean  | True (job): apply Filter                                             |
// | JpegIsProgressive | Boolean  | JPEG only: progressive (job False)                                   |
// | JpegQuality       | Int16    | 1–100 (job 75); JPEG always keeps full chroma (4:4:4)                |
// | LogFileMode       | Int16    | 0 no log; 1 the log holds only the latest conversion; 2 (job) append |
// | LogFileName       | String   | the log: one UTF-8 line per conversion, tab-separated: local time   |
// |                   |          | (ISO 8601), source, output, "OK" or "NG: " and the reason. A line   |
// |                   |          | is written whole or not at all, never through a link; a log that    |
// |                   |          | cannot be written never fails the conversion                        |
// | Palette           | Int16    | where a palette is used: 0 (job) adaptive, Floyd–Steinberg dithered; |
// |                   |          | 1 adaptive, not dithered                                             |
// | PngIsInterlace    | Boolean  | PNG only: Adam7 interlaced (job False)                               |
// | SourceFileMode    | Int16    | 0 (job): ConvertFiles gets the path of one picture file              |
// | SourceImageTypes  | String() | the types accepted, of "bitmap", "jpeg", "gif", "png", "tiff",       |
// |                   |          | "photoCD", "heif" (HEIC and AVIF), "webp", "jxl" (any case; job:     |
// |                   |          | all nine); a file's type is recognised by its first bytes, never by  |
// |                   |          | its name                                                            |
// | SourceRegion      | String   | "" (default) the whole picture; otherwise "left top width height",  |
// |                   |          | four decimal fractions written with "." and separated by single      |
// |                   |          | spaces, of the picture as it is shown upright (its own orientation   |
// |                   |          | applied, ImageRotate not), and optionally " turn", a fifth field:    |
// |                   |          | 0, 90, 180 or 270, a clockwise quarter turn applied to the upright   |
// |                   |          | picture before the region is taken (the user's correction of a       |
// |                   |          | missing or wrong orientation tag); the four fractions are then of    |
// |                   |          | the turned picture, and ImageRotate turns further. Only this region  |
// |                   |          | becomes the wallpaper, brought to cx × cy as ImageZoom says. Set     |
// |                   |          | only when the user framed the picture by hand (the 24th property). A |
// |                   |          | region reaching outside 0..1, empty, another turn, or not in this    |
// |                   |          | form is refused; a four-field value means what it always has         |
// | TargetFileMode    | Int16    | 1 (job): the source's file name up to its last ".", without leading  |
// |                   |          | and trailing spaces (U+0020 only), the whole name when it has no    |
// |                   |          | "." (korv::pictureStem); 0 the whole file name. The type's extension |
// |                   |          | is appended                                                         |
// | TargetFolder      | String   | folder of the output, joined to the name with "/" as given (job      |
// |                   |          | the work folder or a private staging folder)                        |
// | TargetFolderMode  | Int16    | 0 (job) into TargetFolder; 1 into the source's own folder            |
// | TargetImageType   | String   | "gif" → .gif, "jpeg" → .jpg, "png" → .png, "bitmap" → .bmp (any case)|
// | ZoomFilter        | Int16    | reduction filter: 0 nearest, 1 (job) Lanczos 3, 2 bilinear,          |
// |                   |          | 3 bicubic, 4 Mitchell, 5 Lanczos 2                                   |
//
// Methods (a wrong argument count or kind makes the call fail with a Japanese reason):
// - ConvertFiles(ref String path) → String: "" once the output has been written completely,
//   through a temporary file beside it renamed over the name (a link of that name is replaced,
//   never written through; a file of that name is replaced only by a complete new one);
//   otherwise a Japanese sentence naming the file and the reason, and nothing has been written.
//   A bad picture never makes the call itself fail. The argument comes back unchanged.
// - ConvertSettingUI() → Boolean: shows the settings dialog (needs a QApplication); True when
//   the user pressed OK, and the changes then apply to this instance's conversions.
// - RenderPreview(String path, Int16 maxWidth, Int16 maxHeight) → Byte(): the whole upright
//   picture (SourceRegion and ImageRotate not applied) fitted inside maxWidth × maxHeight with
//   its proportions kept, never enlarged, as a binary PPM (P6, 8-bit sRGB) that QImage loads. A
//   picture that cannot be converted makes the call fail with the reason ConvertFiles would give.
// - FindInterestingRegion(String path [, Int16 turn]) → String: the four fractions of a
//   SourceRegion value, the largest region of the wallpaper's shape (cx:cy as set, default
//   112:94; cy:cx when ImageRotate turns by a quarter) placed over the most interesting part of
//   the upright picture (libvips' attention-based smart crop), turned clockwise by `turn` (0, 90,
//   180, 270; 0 when left out) first; the fractions are then of the turned picture, and the
//   turn is not repeated in the answer: it goes with them as SourceRegion's fifth field. Fails
//   like RenderPreview.
// - Cancel() → Boolean: 中止. The one method that may be called from any thread, while
//   ConvertFiles, RenderPreview or FindInterestingRegion runs on another thread on the same
//   instance. It is sticky: every later call on the instance stops at once too (one instance
//   serves one conversion). True when the running call (or, when none runs, the next) is stopped
//   in time: that call returns promptly and writes nothing at all, no output, no temporary file,
//   no log line; ConvertFiles returns exactly "変換を中止しました。", and RenderPreview and
//   FindInterestingRegion fail with that reason. False when the call had already committed its
//   result; it then returns it as if no Cancel had come. ConvertFiles commits in one step under
//   a lock that Cancel also takes (the output renamed into place and the log line written), so
//   the answer is exact. Prompt means within a few tens of milliseconds (a 24-megapixel JPEG,
//   PNG, TIFF or BMP; a progressive JPEG within about a tenth of a second): our JPEG and BMP
//   readers look between rows, every read of the file fails once cancelled, and libvips'
//   computations are killed at their next region. Three decoders decode a whole picture in one
//   call that cannot be stopped part-way; there the call runs on until that call ends, then
//   returns the same way, having written nothing: libheif decoding one HEIF/AVIF image (seconds
//   for a 12-megapixel HEIC without a thumbnail that serves; a picture made of tiles, as phones
//   write large ones, stops between tiles), libwebp decoding a WebP and libnsgif a GIF frame
//   (a quarter and three quarters of a second at 24 megapixels).
//
// The output is 8-bit sRGB with no metadata of the source (no EXIF, GPS, comments or ICC
// profile). The user's file is only ever read with read(2), never mapped, so a picture cut short
// or rewritten during the conversion gives a reason and nothing else. A picture is refused from
// its header when decoding it would produce more than 100 million pixels or need more than
// 1 GiB of memory (picture.h). The pixels counted are those decoded after the reduced decoding
// JPEG allows (1/2 to 1/16, chosen from the size of the region that becomes the wallpaper), or
// those of the HEIF thumbnail decoded in the picture's place: a 200-megapixel JPEG converts, and
// so does a 200-megapixel HEIC whose thumbnail serves, while a PNG declaring 65535 × 65535 is
// refused at once. A BMP counts every pixel it declares (each is read, even when averaged away
// at once).
//
// HEIF and AVIF: the thumbnail stored beside the picture is decoded instead of the picture when
// it has the picture's shape (within 1 %), the same rotation, mirroring and crop (irot, imir,
// clap), and still covers the part that becomes the wallpaper (the centre, or SourceRegion) at
// twice the wallpaper's size; RenderPreview uses it only when it is as large as the preview. A
// picture whose colours are given as nclx code points instead of an ICC profile is converted from
// its primaries and transfer function to sRGB (BT.709, Display P3, BT.2020 and others libheif
// names; the sRGB, BT.709, BT.601 and BT.2020 curves, gamma 2.2 and 2.8, linear); PQ and HLG
// pictures are tone-mapped: light is measured against diffuse white (203 cd/m², taken as sRGB's
// white), passes unchanged up to 0.6 of it and rolls off above, reaching white at 1000 cd/m².

#include "automation/object.h"
#include "converter/job_settings.h"

#include <memory>

namespace korv::converter {

// What korvimag_warm_up does: pays the first-use costs of a conversion ahead of it.
void warmUpComponent();

class Cancellation;

class EasyThumbnail : public automation::Object {
public:
    EasyThumbnail();
    ~EasyThumbnail() override;

    Outcome setProperty(const QString& name, const automation::Variant& value) override;
    Result<automation::Variant> invoke(const QString& method, QList<automation::Variant>& args) override;

    using automation::Object::invoke;

    // Converts one picture; "" on success, else the reason for the user.
    QString convertFile(const QString& sourcePath);

private:
    Result<bool> showSettingsDialog();
    Result<QByteArray> renderPreview(const QString& path, int maxWidth, int maxHeight);
    Result<QString> findInterestingRegion(const QString& path, int turn);

    JobSettings job_;
    // Shared with a thread that calls Cancel while another converts.
    std::unique_ptr<Cancellation> cancellation_;
};

}  // namespace korv::converter
