/*
 * Draws a small test picture with libvips and saves it in the format its extension names. The left
 * half is one colour and the right half another, each brightening towards the bottom. Every entry
 * point starts libvips once per process through call_once. ReadPictureSize, WriteBytes and
 * ReadBytes read and write files for the tests.
 */
#include "support/test_pictures.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <vips/vips8>

#include <mutex>

namespace korv::testing {
namespace {

void InitVips() {
    static std::once_flag once;
    std::call_once(once, [] { VIPS_INIT("korvimag-tests"); });
}

}  // namespace

void WriteTestPicture(const QString& path, int width, int height) {
    InitVips();
    using vips::VImage;
    const VImage xy = VImage::xyz(width, height);
    const VImage black = VImage::black(width, height, VImage::option()->set("bands", 3));
    const VImage left = black + std::vector<double>{220, 30, 30};
    const VImage right = black + std::vector<double>{30, 60, 220};
    // xy[1] is the row index. Each row adds up to 30 in all: with height 94 the step is 30/93, so
    // row 93 gains 30. The max keeps a one-row picture from dividing by zero.
    const VImage shade = xy[1] * (30.0 / std::max(1, height - 1));
    // Pixels with x below width/2 take the left colour. The sum is cast to 8-bit bands.
    VImage picture = ((xy[0] < width / 2).ifthenelse(left, right) + shade).cast(VIPS_FORMAT_UCHAR);
    picture = picture.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // The format follows the extension; a name without a known one gets a JPEG.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QStringList known{"gif", "jpg", "jpeg", "png", "bmp", "tif", "tiff"};
    const QString format = known.contains(suffix) ? suffix : QStringLiteral("jpg");
    if (format == QLatin1String("bmp")) {
        // libvips writes BMP through ImageMagick.
        picture.magicksave(path.toUtf8().constData(), VImage::option()->set("format", "BMP3"));
        return;
    }
    void* buffer = nullptr;
    size_t length = 0;
    // The saver is chosen by suffix, such as ".gif". libvips allocates the buffer; it is copied
    // into a QByteArray and then freed with g_free.
    picture.write_to_buffer(("." + format.toStdString()).c_str(), &buffer, &length);
    WriteBytes(path, QByteArray(static_cast<const char*>(buffer), static_cast<qsizetype>(length)));
    g_free(buffer);
}

PictureSize ReadPictureSize(const QString& path) {
    InitVips();
    try {
        vips::VImage image = vips::VImage::new_from_file(path.toUtf8().constData());
        return {image.width(), image.height()};
    } catch (const vips::VError&) {
        return {};
    }
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // When the file cannot be opened, nothing is written and nothing is reported.
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    // An unreadable file gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace korv::testing
