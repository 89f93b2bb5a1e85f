#include "core/pictures.h"

#include "core/reasons.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korv {
namespace {

// A wallpaper is a few kilobytes; anything far larger is not one of ours.
constexpr qint64 kMaxWallpaperBytes = 10 * 1024 * 1024;

// A complete GIF ends with its trailer byte, a complete JPEG with its end-of-image marker; a file
// cut short by a full disk or a killed write does not.
bool endsComplete(const QByteArray& bytes, WallpaperKind kind) {
    if (kind == WallpaperKind::Gif) return bytes.endsWith('\x3B');
    return bytes.endsWith("\xFF\xD9");
}

bool startsAs(const QByteArray& bytes, WallpaperKind kind) {
    if (kind == WallpaperKind::Gif) return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
    return bytes.startsWith("\xFF\xD8\xFF");
}

}  // namespace

QString pathFromArgument(const QString& argument) {
    if (!argument.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) return argument;
    const QUrl url(argument);
    return url.isLocalFile() ? url.toLocalFile() : argument;
}

bool hasUnrepresentableName(const QString& path) {
    return path.contains(QChar::ReplacementCharacter) &&
           QFile::decodeName(QFile::encodeName(path)) == path &&  // what the system would be asked for
           !QFileInfo::exists(path);
}

bool isLargerThanWallpaper(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead()) return true;  // a format only the converter reads
    QSize size = reader.size();
    if (!size.isValid()) return false;  // damaged
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
    return size.width() > kWallpaperWidth || size.height() > kWallpaperHeight;
}

bool isReadableFile(const QString& path) {
    if (path.isEmpty()) return false;
    // Opening a folder for reading succeeds here, and opening a pipe could wait for a writer, so
    // open without blocking and accept only a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

Result<QImage> loadPicture(const QString& path) {
    if (!isReadableFile(path)) return reasons::pictureNotOpened(path);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return reasons::pictureNotDecoded(path, reader.errorString());
    return image;
}

Outcome checkWallpaper(const QString& path, WallpaperKind kind) {
    using reasons::WallpaperFault;
    QFile file(path);
    if (!isReadableFile(path) || !file.open(QIODevice::ReadOnly))
        return reasons::wallpaperUnfit(path, kind, WallpaperFault::Unreadable);
    if (file.size() > kMaxWallpaperBytes) return reasons::wallpaperUnfit(path, kind, WallpaperFault::TooLarge);
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) return reasons::wallpaperUnfit(path, kind, WallpaperFault::Empty);
    if (!startsAs(bytes, kind)) return reasons::wallpaperUnfit(path, kind, WallpaperFault::NotOfKind);

    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, kind == WallpaperKind::Gif ? "gif" : "jpeg");
    const QImage image = reader.read();
    if (!endsComplete(bytes, kind) || image.isNull())
        return reasons::wallpaperUnfit(path, kind, WallpaperFault::CutShort);
    if (image.width() != kWallpaperWidth || image.height() != kWallpaperHeight)
        return reasons::wallpaperUnfit(path, kind, WallpaperFault::WrongSize, image.size());
    return {};
}

}  // namespace korv
