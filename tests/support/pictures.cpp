/*
 * Makes and measures test pictures with libvips. writeTestPicture builds a two-colour image with a
 * vertical shade in memory, then saves it through one of three savers chosen by the file name's
 * extension. readPictureSize opens a file and reports its size. Both start libvips first, once per
 * process.
 */
#include "support/pictures.h"

#include "support/files.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <vips/vips8>

#include <mutex>

namespace korv::test {
namespace {

void initVips() {
    static std::once_flag once;
    // call_once makes concurrent first calls start libvips only a single time.
    std::call_once(once, [] { VIPS_INIT("korvimag-tests"); });
}

}  // namespace

void writeTestPicture(const QString& path, int width, int height) {
    initVips();
    using vips::VImage;
    // Band 0 holds each pixel's x and band 1 its y.
    const VImage xy = VImage::xyz(width, height);
    const VImage black = VImage::black(width, height, VImage::option()->set("bands", 3));
    const VImage left = black + std::vector<double>{220, 30, 30};
    const VImage right = black + std::vector<double>{30, 60, 220};
    // Rises from 0 on the top row to 30 on the bottom: for height 101 the factor is 0.3, so row
    // 100 adds 30. The max keeps a height of 1 from dividing by zero.
    const VImage shade = xy[1] * (30.0 / std::max(1, height - 1));
    // Pixels with x below width / 2 take the left colour; the cast gives 8-bit bands.
    VImage picture = ((xy[0] < width / 2).ifthenelse(left, right) + shade).cast(VIPS_FORMAT_UCHAR);
    // Marks the three bands as sRGB so savers treat them as colour.
    picture = picture.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // The format follows the extension; a name without a known one gets a JPEG.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QStringList known{"gif", "jpg", "jpeg", "png", "bmp", "tif", "tiff", "heic", "avif", "webp", "jxl"};
    const QString format = known.contains(suffix) ? suffix : QStringLiteral("jpg");
    if (format == QLatin1String("bmp")) {
        // libvips writes BMP through ImageMagick.
        picture.magicksave(path.toUtf8().constData(), VImage::option()->set("format", "BMP3"));
        return;
    }
    if (format == QLatin1String("avif")) {
        // libvips saves AVIF to memory only when asked for the AV1 coding by name.
        VipsBlob* blob = picture.heifsave_buffer(
            VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1));
        size_t length = 0;
        const void* data = vips_blob_get(blob, &length);
        writeBytes(path, QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(length)));
        // The blob is released only after its bytes have been copied into the QByteArray.
        vips_area_unref(VIPS_AREA(blob));
        return;
    }
    void* buffer = nullptr;
    size_t length = 0;
    // write_to_buffer picks the saver from this suffix, for example ".png"; the buffer it
    // allocates is freed with g_free below.
    picture.write_to_buffer(("." + format.toStdString()).c_str(), &buffer, &length);
    writeBytes(path, QByteArray(static_cast<const char*>(buffer), static_cast<qsizetype>(length)));
    g_free(buffer);
}

PictureSize readPictureSize(const QString& path) {
    initVips();
    try {
        // A file libvips cannot open throws VError, which yields the default -1 × -1.
        vips::VImage image = vips::VImage::new_from_file(path.toUtf8().constData());
        return {image.width(), image.height()};
    } catch (const vips::VError&) {
        return {};
    }
}

}  // namespace korv::test
