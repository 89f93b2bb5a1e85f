// The conversion: the chosen picture becomes korvimag.gif or korvimag.jpg in the working folder
// through the converter component, known only by its ProgID.

#include "automation/converter_class.h"
#include "base/safe_write.h"
#include "base/system_errors.h"
#include "base/text.h"
#include "core/converter_job.h"
#include "core/pictures.h"
#include "core/session.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace korv {
namespace {

using automation::Variant;

Variant int16(int value) {
    return Variant(static_cast<std::int16_t>(value));
}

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
    struct stat sa {}, sb{};
    if (::lstat(native(a).constData(), &sa) != 0 || ::lstat(native(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// "left top width height", fractions of the upright picture, as the component reads them.
QString regionText(const QRectF& frame) {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(frame.left(), 0, 'f', 6)
        .arg(frame.top(), 0, 'f', 6)
        .arg(frame.width(), 0, 'f', 6)
        .arg(frame.height(), 0, 'f', 6);
}

}  // namespace

QList<std::pair<QString, Variant>> converterJob(const QString& logFile, const QString& targetFolder, WallpaperKind kind) {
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

Outcome Session::checkConvertible() const {
    if (!isPictureChosen()) return fail(QStringLiteral("画像ファイルを選んでください"));
    if (!mail_.deviceAddress.contains(u'@')) return fail(QStringLiteral("メールアドレスが不正です"));
    return {};
}

Result<std::unique_ptr<automation::Object>> Session::createConverter() {
    auto converter = registry_.createObject(automation::kConverterProgId);
    if (!converter)
        return fail(QStringLiteral("変換部品を使えませんでした: %1").arg(converter.failure().reason),
                    converter.failure().details);
    return converter;
}

Result<Wallpaper> Session::convert(const ConversionHooks& hooks) {
    if (const Outcome ready = checkConvertible(); !ready) return ready.failure();
    auto converted = [&]() -> Result<Wallpaper> {
        const WallpaperKind kind = choices_.wallpaperKind;
        const QString extension = WorkingFolder::wallpaperExtension(kind);
        const QString wallpaper = folder_.wallpaperFile(kind);
        const QString stem = pictureStem(picture_.title);  // the name the component gives its output

        // The component writes its output into the working folder under the picture's own name.
        // When something other than the wallpaper already bears that name (the user's photo.gif
        // lying there, perhaps the very picture being converted, or a link of theirs), the output
        // goes to a private folder instead, so nothing of the user's is overwritten or removed.
        QString targetFolder = folder_.path();
        std::optional<StagingFolder> staging;
        const QString expected = folder_.file(stem + extension);
        if (entryExists(expected) && !sameEntry(expected, wallpaper)) {
            auto made = StagingFolder::create(folder_.path());
            if (!made)
                return fail(QStringLiteral("作業用フォルダを作れませんでした: %1").arg(made.failure().reason),
                            made.failure().details);
            staging.emplace(std::move(*made));
            targetFolder = staging->path();
        }
        const QString output = targetFolder + u'/' + stem + extension;

        auto created = createConverter();
        if (!created) return created.failure();
        automation::Object& converter = **created;
        const auto job = converterJob(folder_.logFile(), targetFolder, kind);
        for (const auto& [name, value] : job)
            if (const Outcome set = converter.setProperty(name, value); !set)
                return fail(QStringLiteral("変換部品を使えませんでした: %1").arg(set.failure().reason));
        // A frame chosen by hand; without one the conversion is the centre, as it has always been.
        if (frame_)
            if (const Outcome set = converter.setProperty(QStringLiteral("SourceRegion"), Variant(regionText(*frame_)));
                !set)
                return fail(QStringLiteral("変換部品を使えませんでした: %1").arg(set.failure().reason));

        if (choices_.settingsDialog == SettingsDialogChoice::Ticked) {
            if (hooks.settingsDialog) hooks.settingsDialog(true);
            const auto shown = converter.invoke(QStringLiteral("ConvertSettingUI"));
            if (hooks.settingsDialog) hooks.settingsDialog(false);
            // What the user did in the dialog does not stop the conversion.
            if (!shown) return fail(QStringLiteral("変換部品を使えませんでした: %1").arg(shown.failure().reason));
        }

        QList<Variant> args{Variant(picture_.path)};
        const auto result = converter.invoke(QStringLiteral("ConvertFiles"), args);
        if (!result) return fail(QStringLiteral("変換部品を使えませんでした: %1").arg(result.failure().reason));
        if (args.constFirst().is(Variant::Kind::String)) picture_.path = args.constFirst().toString();
        if (result->is(Variant::Kind::String) && !result->toString().isEmpty()) return fail(result->toString());
        if (result->is(Variant::Kind::Boolean) && !result->toBool())
            return fail(QStringLiteral("変換部品が失敗を報告しました。"));

        if (!entryExists(output))
            return fail(QStringLiteral("変換結果のファイル「%1」ができていません。").arg(QDir::toNativeSeparators(output)));
        // The output becomes the wallpaper in one step: a rename within the working folder
        // replaces the old wallpaper's entry (a link included, never what it points to).
        if (!sameEntry(output, wallpaper) && std::rename(native(output).constData(), native(wallpaper).constData()) != 0)
        {
            const int error = errno;
            return fail(QStringLiteral("壁紙ファイル「%1」を保存できませんでした。\n理由: %2。\n%3")
                            .arg(QDir::toNativeSeparators(wallpaper), writeErrorText(error), writeErrorAdvice(error)),
                        systemErrorDetails(error));
        }

        auto image = loadPicture(wallpaper);
        if (!image)
            return fail(
                QStringLiteral("壁紙ファイル「%1」を表示できませんでした。").arg(QDir::toNativeSeparators(wallpaper)));
        return Wallpaper{wallpaper, kind, QFileInfo(wallpaper).size(), *image};
    }();
    if (!converted)
        return fail(QStringLiteral("画像を変換できませんでした。\n%1").arg(converted.failure().reason),
                    converted.failure().details);
    lastWallpaper_ = *converted;
    return converted;
}

Result<QImage> Session::renderPreview(const QSize& size) {
    auto created = createConverter();
    if (!created) return created.failure();
    QList<Variant> args{Variant(picture_.path), int16(size.width()), int16(size.height())};
    const auto rendered = (*created)->invoke(QStringLiteral("RenderPreview"), args);
    if (!rendered) return rendered.failure();
    QImage image;
    if (!image.loadFromData(rendered->toByteArray(), "PPM"))
        return fail(QStringLiteral("画像「%1」の縮小版を表示できませんでした。").arg(picture_.title));
    return image;
}

Result<QRectF> Session::findInterestingFrame() {
    auto created = createConverter();
    if (!created) return created.failure();
    QList<Variant> args{Variant(picture_.path)};
    const auto found = (*created)->invoke(QStringLiteral("FindInterestingRegion"), args);
    if (!found) return found.failure();
    const QStringList parts = found->toString().split(u' ');
    bool ok = parts.size() == 4;
    double v[4] = {};
    for (int i = 0; ok && i < 4; ++i) v[i] = parts[i].toDouble(&ok);
    if (!ok) return fail(QStringLiteral("画像の見どころを見つけられませんでした。"));
    return QRectF(v[0], v[1], v[2], v[3]);
}

}  // namespace korv
