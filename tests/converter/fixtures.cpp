#include "fixtures.h"

#include "converter/easythumbnail.h"

#include <Magick++.h>

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <stdexcept>

namespace korv::converter::testing {

using automation::Variant;
using vips::VImage;

namespace {

QByteArray be16(quint16 v) {
    QByteArray b(2, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray le16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

QByteArray segment(quint8 marker, const QByteArray& data) {
    return QByteArray("\xFF", 1) + char(marker) + be16(quint16(data.size() + 2)) + data;
}

// Pixels of an 8-bit image, for looking at a few of them.
struct Pixels {
    explicit Pixels(const VImage& image) : width(image.width()), height(image.height()), bands(image.bands()) {
        size_t size = 0;
        void* raw = image.write_to_memory(&size);
        data.assign(static_cast<const quint8*>(raw), static_cast<const quint8*>(raw) + size);
        g_free(raw);
    }
    Rgb at(int x, int y) const {
        const quint8* p = &data[(size_t(y) * width + x) * bands];
        return {double(p[0]), double(p[1]), double(p[2])};
    }
    int width, height, bands;
    std::vector<quint8> data;
};

void writeWithMagick(const VImage& picture, const QString& path, const char* format) {
    size_t size = 0;
    void* raw = picture.write_to_memory(&size);
    Magick::Image image(size_t(picture.width()), size_t(picture.height()), picture.bands() == 4 ? "RGBA" : "RGB",
                        Magick::CharPixel, raw);
    g_free(raw);
    image.magick(format);
    Magick::Blob blob;
    image.write(&blob);
    writeBytes(path, QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length())));
}

// ImageMagick 6 writes PhotoCD, but its encoder stores wrong colours (black reads back as grey
// 208), so the tests lay out a base-resolution image pack themselves: the "PCD_IPI" signature at
// 0x800, and from sector 96 the 768 × 512 picture in PhotoYCC, two luma rows followed by one
// row each of the 2 × 2-subsampled C1 and C2.
void writePhotoCd(const VImage& picture, const QString& path) {
    constexpr int width = 768, height = 512;
    VImage base = picture.resize(double(width) / picture.width(),
                                 VImage::option()->set("vscale", double(height) / picture.height()));
    base =
        base.gravity(VIPS_COMPASS_DIRECTION_CENTRE, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    const Pixels pixels(base.cast(VIPS_FORMAT_UCHAR));
    // The inverse of the PhotoYCC decode: R = 1.3584 Y + 1.8215 (C2 - 137), and so on.
    const auto ycc = [&](int x, int y) {
        const Rgb p = pixels.at(x, y);
        const double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        return std::array<double, 3>{luma / 1.3584, 156 + (p[2] - luma) / 2.2179, 137 + (p[0] - luma) / 1.8215};
    };
    const auto byte = [](double v) { return char(std::clamp(std::lround(v), 0L, 255L)); };
    QByteArray file(96 * 0x800, '\0');
    file.replace(0x800, 7, "PCD_IPI");
    for (int y = 0; y < height; y += 2) {
        for (int row = y; row < y + 2; ++row)
            for (int x = 0; x < width; ++x) file += byte(ycc(x, row)[0]);
        for (int plane = 1; plane <= 2; ++plane)
            for (int x = 0; x < width; x += 2)
                file += byte(
                    (ycc(x, y)[plane] + ycc(x + 1, y)[plane] + ycc(x, y + 1)[plane] + ycc(x + 1, y + 1)[plane]) / 4);
    }
    file += QByteArray(0x800, '\0');
    writeBytes(path, file);
}

}  // namespace

VImage grainyColour(int width, int height, Rgb colour) {
    const VImage grain = VImage::gaussnoise(width, height, VImage::option()->set("mean", 0.0)->set("sigma", 6.0));
    const VImage flat = VImage::black(width, height, VImage::option()->set("bands", 3)) +
                        std::vector<double>{colour[0], colour[1], colour[2]};
    return (flat + grain)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

VImage halves(int width, int height, Rgb left, Rgb right) {
    const auto block = [&](int w, Rgb c) {
        return VImage::black(w, height, VImage::option()->set("bands", 3)) + std::vector<double>{c[0], c[1], c[2]};
    };
    return block(width / 2, left)
        .join(block(width - width / 2, right), VIPS_DIRECTION_HORIZONTAL)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

void writePicture(const VImage& picture, const QString& path, SourceType type) {
    const QByteArray file = QFile::encodeName(path);
    switch (type) {
        case SourceType::Jpeg:
            picture.jpegsave(file.constData(), VImage::option()->set("Q", 90));
            break;
        case SourceType::Png:
            picture.pngsave(file.constData());
            break;
        case SourceType::Gif:
            picture.gifsave(file.constData());
            break;
        case SourceType::Tiff:
            picture.tiffsave(file.constData());
            break;
        case SourceType::Bitmap:
            writeWithMagick(picture, path, "BMP3");
            break;
        case SourceType::PhotoCd:
            writePhotoCd(picture, path);
            break;
    }
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write fixture " + path.toStdString());
}

QByteArray withExifAndComment(const QByteArray& jpeg, int orientation, const QByteArray& secret) {
    // Little-endian TIFF block with IFD0 holding ImageDescription and Orientation, in tag order.
    const QByteArray text = secret + '\0';
    const quint32 textOffset = 8 + 2 + 2 * 12 + 4;
    QByteArray tiff = QByteArray("II") + le16(42) + le32(8) + le16(2);
    tiff += le16(0x010E) + le16(2) + le32(quint32(text.size())) + le32(textOffset);
    tiff += le16(0x0112) + le16(3) + le32(1) + le16(quint16(orientation)) + le16(0);
    tiff += le32(0) + text;
    const QByteArray exif = segment(0xE1, QByteArray("Exif\0\0", 6) + tiff);
    const QByteArray comment = segment(0xFE, "comment: " + secret);
    return jpeg.left(2) + exif + comment + jpeg.mid(2);
}

QByteArray pngDeclaring(quint32 width, quint32 height) {
    const QByteArray ihdr = be32(width) + be32(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    const QByteArray zlib = qCompress(QByteArray(64, '\0')).mid(4);  // drop Qt's length prefix
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", zlib) + pngChunk("IEND", {});
}

QByteArray jpegDeclaring(QByteArray jpeg, quint16 width, quint16 height) {
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF) {
        const quint8 marker = quint8(jpeg[at + 1]);
        const quint16 length = qFromBigEndian<quint16>(jpeg.constData() + at + 2);
        if (marker == 0xC0 || marker == 0xC2) {
            qToBigEndian(height, jpeg.data() + at + 5);
            qToBigEndian(width, jpeg.data() + at + 7);
            return jpeg;
        }
        at += 2 + length;
    }
    throw std::runtime_error("no frame header in fixture");
}

std::unique_ptr<automation::Object> makeConverter(const QString& folder, const QString& targetType) {
    auto c = automation::createObject(kProgId);
    c->setProperty("BitCount", Variant(std::int16_t{0}));
    c->setProperty("BitmapIsRLE", Variant(false));
    c->setProperty("ConvertEndMode", Variant(std::int16_t{0}));
    c->setProperty("cxImage", Variant(std::int16_t{112}));
    c->setProperty("cyImage", Variant(std::int16_t{94}));
    c->setProperty("Filter", Variant(std::int16_t{6}));
    c->setProperty("GifIsInterlace", Variant(false));
    c->setProperty("ImageRotate", Variant(std::int16_t{0}));
    c->setProperty("ImageZoom", Variant(std::int16_t{1}));
    c->setProperty("IsFilterEffective", Variant(true));
    c->setProperty("JpegIsProgressive", Variant(false));
    c->setProperty("JpegQuality", Variant(std::int16_t{75}));
    c->setProperty("LogFileMode", Variant(std::int16_t{2}));
    c->setProperty("LogFileName", Variant(folder + "/korvimag.log"));
    c->setProperty("Palette", Variant(std::int16_t{0}));
    c->setProperty("PngIsInterlace", Variant(false));
    c->setProperty("SourceFileMode", Variant(std::int16_t{0}));
    c->setProperty("SourceImageTypes", Variant::stringArray({"bitmap", "jpeg", "gif", "png", "tiff", "photoCD"}));
    c->setProperty("TargetFileMode", Variant(std::int16_t{1}));
    c->setProperty("TargetFolder", Variant(folder));
    c->setProperty("TargetFolderMode", Variant(std::int16_t{0}));
    c->setProperty("TargetImageType", Variant(targetType));
    c->setProperty("ZoomFilter", Variant(std::int16_t{1}));
    return c;
}

QString convert(automation::Object& converter, const QString& sourcePath) {
    QList<Variant> args{Variant(sourcePath)};
    return converter.invoke("ConvertFiles", args).toString();
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

VImage loadRgb(const QString& path) {
    VImage image = VImage::new_from_file(QFile::encodeName(path).constData());
    if (image.has_alpha())
        image = image.flatten(VImage::option()->set("background", std::vector<double>{255, 255, 255}));
    return image.colourspace(VIPS_INTERPRETATION_sRGB).cast(VIPS_FORMAT_UCHAR);
}

Rgb patchMean(const VImage& rgb, int left, int top, int width, int height) {
    const Pixels pixels(rgb.extract_area(left, top, width, height));
    Rgb sum{0, 0, 0};
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            for (int b = 0; b < 3; ++b) sum[b] += pixels.at(x, y)[b];
    const double n = double(pixels.width) * pixels.height;
    return {sum[0] / n, sum[1] / n, sum[2] / n};
}

Rgb meanColour(const VImage& rgb) {
    return patchMean(rgb, 0, 0, rgb.width(), rgb.height());
}

Rgb pixel(const VImage& rgb, int x, int y) {
    return patchMean(rgb, x, y, 1, 1);
}

double brightestChannelMinimumOnBorder(const VImage& rgb) {
    const Pixels pixels(rgb);
    double lowest = 255;
    const auto look = [&](int x, int y) {
        const Rgb p = pixels.at(x, y);
        lowest = std::min(lowest, std::max({p[0], p[1], p[2]}));
    };
    for (int x = 0; x < pixels.width; ++x) look(x, 0), look(x, pixels.height - 1);
    for (int y = 0; y < pixels.height; ++y) look(0, y), look(pixels.width - 1, y);
    return lowest;
}

JpegStructure jpegStructure(const QByteArray& jpeg) {
    JpegStructure s;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF) {
        const quint8 marker = quint8(jpeg[at + 1]);
        s.markers.append(marker);
        if (marker == 0xDA) break;
        const quint16 length = qFromBigEndian<quint16>(jpeg.constData() + at + 2);
        const QByteArray data = jpeg.mid(at + 4, length - 2);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
            for (int c = 0; c < quint8(data[5]); ++c) s.samplingFactors.append(quint8(data[6 + 3 * c + 1]));
        if (marker == 0xDB && quint8(data[0]) == 0x00 && s.firstLumaQuantiser < 0)
            s.firstLumaQuantiser = quint8(data[1]);
        at += 2 + length;
    }
    return s;
}

GifStructure gifStructure(const QByteArray& gif) {
    GifStructure s;
    if (gif.size() < 13 || !gif.startsWith("GIF8")) return s;
    const auto byte = [&](qsizetype i) { return i < gif.size() ? quint8(gif[i]) : quint8(0); };
    const quint8 screen = byte(10);
    qsizetype at = 13;
    if (screen & 0x80) {
        s.globalPaletteSize = 1 << ((screen & 7) + 1);
        at += 3 * s.globalPaletteSize;
    }
    const auto skipSubBlocks = [&] {
        while (at < gif.size() && byte(at) != 0) at += 1 + byte(at);
        ++at;
    };
    while (at < gif.size()) {
        const quint8 kind = byte(at);
        if (kind == 0x21) {
            s.extensionLabels.append(byte(at + 1));
            at += 2;
            skipSubBlocks();
        } else if (kind == 0x2C) {
            const quint8 flags = byte(at + 9);
            s.interlaced = s.interlaced || (flags & 0x40);
            at += 10;
            if (flags & 0x80) at += 3 * (1 << ((flags & 7) + 1));
            ++at;  // LZW minimum code size
            skipSubBlocks();
        } else {
            s.wellFormed = kind == 0x3B;
            break;
        }
    }
    return s;
}

}  // namespace korv::converter::testing
