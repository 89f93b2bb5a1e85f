// The conversion: the chosen picture becomes korvimag.gif or korvimag.jpg in the working folder
// through the converter component, on a thread of its own.

#include "base/safe_write.h"
#include "base/system_errors.h"
#include "base/text.h"
#include "core/converter_job.h"
#include "core/converter_task.h"
#include "core/pictures.h"
#include "core/reasons.h"
#include "core/session.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace korv {
namespace {

using automation::int16;
using automation::Variant;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Whether a directory entry of that name exists, whatever it is (a dangling link too).
bool entryExists(const QString& path) {
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0;
}

// Whether two names are one directory entry (a file system that ignores letter case), without
// following links: a link named korvimag.gif is not the file it points to.
bool sameEntry(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::lstat(native(a).constData(), &sa) != 0 || ::lstat(native(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

QList<std::pair<QString, Variant>> converterJob(const QString& logFile, const QString& targetFolder,
                                                WallpaperKind kind) {
    return {
        {QStringLiteral("BitCount"), int16(0)},
        {QStringLiteral("BitmapIsRLE"), Variant(false)},
        {QStringLiteral("ConvertEndMode"), int16(0)},
        {QStringLiteral("cxImage"), int16(kWallpaperWidth)},
        {QStringLiteral("cyImage"), int16(kWallpaperHeight)},
        {QStringLiteral("Filter"), int16(6)},
        {QStringLiteral("GifIsInterlace"), Variant(false)},
        {QStringLiteral("ImageRotate"), int16(0)},
        {QStringLiteral("ImageZoom"), int16(1)},
        {QStringLiteral("IsFilterEffective"), Variant(true)},
        {QStringLiteral("JpegIsProgressive"), Variant(false)},
        {QStringLiteral("JpegQuality"), int16(75)},
        {QStringLiteral("LogFileMode"), int16(2)},
        {QStringLiteral("LogFileName"), Variant(logFile)},
        {QStringLiteral("Palette"), int16(0)},
        {QStringLiteral("PngIsInterlace"), Variant(false)},
        {QStringLiteral("SourceFileMode"), int16(0)},
        {QStringLiteral("SourceImageTypes"),
         Variant::stringArray({QStringLiteral("bitmap"), QStringLiteral("jpeg"), QStringLiteral("gif"),
                               QStringLiteral("png"), QStringLiteral("tiff"), QStringLiteral("photoCD"),
                               QStringLiteral("heif"), QStringLiteral("webp"), QStringLiteral("jxl")})},
        {QStringLiteral("TargetFileMode"), int16(1)},
        {QStringLiteral("TargetFolder"), Variant(targetFolder)},
        {QStringLiteral("TargetFolderMode"), int16(0)},
        {QStringLiteral("TargetImageType"),
         Variant(kind == WallpaperKind::Gif ? QStringLiteral("gif") : QStringLiteral("jpeg"))},
        {QStringLiteral("ZoomFilter"), int16(1)},
    };
}

// Everything one conversion needs, taken from the session when it starts: the work runs on its
// own thread and never looks at the session.
struct Session::ConversionPlan {
    QString picturePath;
    std::optional<PictureFrame> frame;
    WallpaperKind kind = WallpaperKind::Gif;
    QString logFile;
    QString targetFolder;
    QString output;     // where the component is expected to write
    QString wallpaper;  // what the output becomes
    std::shared_ptr<StagingFolder> staging;
};

Outcome Session::checkConvertible() const {
    if (!isPictureChosen()) return reasons::choosePicture();
    if (!mail_.deviceAddress.contains(u'@')) return reasons::invalidAddress();
    return {};
}

Result<Session::ConversionPlan> Session::planConversion() const {
    if (hasUnrepresentableName(picture_->path)) return reasons::unrepresentableName(picture_->path);
    ConversionPlan plan;
    plan.picturePath = picture_->path;
    plan.frame = frame_;
    plan.kind = choices_.wallpaperKind;
    plan.logFile = folder_.logFile();
    plan.wallpaper = folder_.wallpaperFile(plan.kind);
    const QString extension = WorkingFolder::wallpaperExtension(plan.kind);
    // The component names its output after the picture file's own name. That is the name shown,
    // but for picture data kept under a name of the program's own ("貼り付けた画像").
    const QString stem = pictureStem(QFileInfo(picture_->path).fileName());

    // The component writes its output into the working folder under the picture's own name.
    // When something other than the wallpaper already bears that name (the user's photo.gif lying
    // there, perhaps the very picture being converted, or a link of theirs), the output goes to a
    // private folder instead, so nothing of the user's is overwritten or removed.
    plan.targetFolder = folder_.path();
    const QString expected = folder_.file(stem + extension);
    if (entryExists(expected) && !sameEntry(expected, plan.wallpaper)) {
        auto made = StagingFolder::create(folder_.path());
        if (!made) return reasons::stagingFolderNotMade(folder_.path(), made.failure());
        plan.staging = std::make_shared<StagingFolder>(std::move(*made));
        plan.targetFolder = plan.staging->path();
    }
    plan.output = plan.targetFolder + u'/' + stem + extension;
    return plan;
}

Outcome Session::configure(Converter& converter, const ConversionPlan& plan) {
    if (const Outcome set = converter.configure(converterJob(plan.logFile, plan.targetFolder, plan.kind)); !set)
        return set;
    // A frame chosen by hand; without one the conversion is the centre, as it has always been.
    if (plan.frame) return converter.setFrame(*plan.frame);
    return {};
}

Result<ConversionResult> Session::runConversion(const ConversionPlan& plan, Converter& converter) {
    QString path = plan.picturePath;
    if (const Outcome converted = converter.convertFile(path); !converted) return converted.failure();

    if (!entryExists(plan.output)) return reasons::outputMissing(plan.output);
    // The output becomes the wallpaper in one step: a rename within the working folder replaces
    // the old wallpaper's entry (a link included, never what it points to).
    if (!sameEntry(plan.output, plan.wallpaper) &&
        std::rename(native(plan.output).constData(), native(plan.wallpaper).constData()) != 0) {
        const int error = errno;
        return reasons::notSaved(reasons::KeptFile::Wallpaper, plan.wallpaper,
                                 Failure{writeErrorText(error), systemErrorDetails(error), error});
    }
    auto image = loadPicture(plan.wallpaper);
    if (!image) return reasons::wallpaperNotShown(plan.wallpaper, image.failure().details);
    return ConversionResult{Wallpaper{plan.wallpaper, plan.kind, QFileInfo(plan.wallpaper).size(), *image}, path};
}

void Session::take(const ConversionResult& converted) {
    if (picture_) picture_->path = converted.picturePath;
    lastWallpaper_ = converted.wallpaper;
}

Result<std::unique_ptr<Session::ConversionTask>> Session::startConversion(const ConversionHooks& hooks) {
    if (const Outcome ready = checkConvertible(); !ready) return ready.failure();
    auto planned = planConversion();
    if (!planned) return reasons::notConverted(planned.failure());
    const ConversionPlan plan = std::move(*planned);

    // The component's settings dialog is shown here, on the window's thread, before the work
    // starts; the converter it was shown on then does the conversion.
    std::unique_ptr<Converter> converter;
    if (choices_.settingsDialog == SettingsDialogChoice::Ticked) {
        auto created = Converter::create(registry_);
        if (!created) return reasons::notConverted(created.failure());
        converter = std::move(*created);
        if (const Outcome set = configure(*converter, plan); !set) return reasons::notConverted(set.failure());
        if (hooks.settingsDialog) hooks.settingsDialog(true);
        const Outcome shown = converter->showSettingsDialog();
        if (hooks.settingsDialog) hooks.settingsDialog(false);
        if (!shown) return reasons::notConverted(shown.failure());
    }
    const bool configured = converter != nullptr;
    return ConversionTask::start(
        converterThreads_, registry_, std::move(converter),
        [plan, configured](Result<Converter*> made) -> Result<ConversionResult> {
            Result<ConversionResult> result = [&]() -> Result<ConversionResult> {
                if (!made) return made.failure();
                if (!configured)
                    if (const Outcome set = configure(**made, plan); !set) return set.failure();
                return runConversion(plan, **made);
            }();
            if (!result) return reasons::notConverted(result.failure());
            return result;
        },
        [this](const Result<ConversionResult>& result) {
            if (result) take(*result);
        });
}

Result<ConversionResult> Session::convert(const ConversionHooks& hooks) {
    if (const Outcome ready = checkConvertible(); !ready) return ready.failure();
    auto result = [&]() -> Result<ConversionResult> {
        auto plan = planConversion();
        if (!plan) return plan.failure();
        auto converter = Converter::create(registry_);
        if (!converter) return converter.failure();
        if (const Outcome set = configure(**converter, *plan); !set) return set.failure();
        if (choices_.settingsDialog == SettingsDialogChoice::Ticked) {
            if (hooks.settingsDialog) hooks.settingsDialog(true);
            const Outcome shown = (*converter)->showSettingsDialog();
            if (hooks.settingsDialog) hooks.settingsDialog(false);
            if (!shown) return shown.failure();
        }
        return runConversion(*plan, **converter);
    }();
    if (!result) return reasons::notConverted(result.failure());
    take(*result);
    return result;
}

std::unique_ptr<Session::PreviewTask> Session::startPreview(const QSize& size) {
    const QString path = picture_ ? picture_->path : QString();
    const QString title = pictureTitle();
    return PreviewTask::start(converterThreads_, registry_, nullptr,
                              [path, title, size](Result<Converter*> converter) -> Result<QImage> {
                                  if (!converter) return converter.failure();
                                  auto rendered = (*converter)->renderPreview(path, size);
                                  if (!rendered) return rendered.failure();
                                  QImage image;
                                  if (!image.loadFromData(*rendered, "PPM")) return reasons::previewNotShown(title);
                                  return image;
                              });
}

std::unique_ptr<Session::FrameSearchTask> Session::startFindingInterestingFrame(int turn) {
    const QString path = picture_ ? picture_->path : QString();
    return FrameSearchTask::start(converterThreads_, registry_, nullptr,
                                  [path, turn](Result<Converter*> converter) -> Result<QRectF> {
                                      if (!converter) return converter.failure();
                                      return (*converter)->findInterestingRegion(path, turn);
                                  });
}

}  // namespace korv
