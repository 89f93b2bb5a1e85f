/*
 * Builds the picture files the converter tests feed in and inspects what the converter writes
 * back. Most formats are written through libvips, BMP through ImageMagick, and PhotoCD, tiled
 * HEIC, bitmaps with chosen headers and JPEG or PNG with altered headers are laid out byte by byte
 * here; libheif and libjxl are called directly where orientation, thumbnails or colour profiles
 * must be set. The converter is made through the automation registry, given the program's own job
 * properties and run with ConvertFiles. Results are loaded as 8-bit sRGB and checked for colours,
 * borders and the segment and block layout of JPEG and GIF files. startImageLibraries must run
 * before any libvips or Magick call, and ConverterTest does this once per suite.
 */
#include "fixtures.h"

#include "core/converter_job.h"

#include "automation/converter_class.h"
#include "automation/registry.h"

#include <Magick++.h>
#include <jxl/encode.h>
#include <libheif/heif.h>

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <tuple>

namespace korv::converter::test {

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

// The reflected CRC-32 that PNG chunks carry. `0u - (crc & 1u)` is all ones when the low bit is
// set and zero otherwise, so the polynomial is XORed in only on a set bit, with no branch.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    // A PNG chunk is its data length, then the type, the data, and the CRC over type and data,
    // with the length not covered by the CRC.
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

QByteArray segment(quint8 marker, const QByteArray& data) {
    // The JPEG length field counts itself, so it is the payload size plus 2. Payloads over 65533
    // bytes would wrap the 16-bit length.
    return QByteArray("\xFF", 1) + char(marker) + be16(quint16(data.size() + 2)) + data;
}

// A TIFF block with IFD0 holding ImageDescription and Orientation, in tag order; little-endian
// ("II", as phones write it) or big-endian ("MM", as many cameras do).
QByteArray exifTiff(int orientation, const QByteArray& description, bool bigEndian = false) {
    const auto u16 = [&](quint16 v) { return bigEndian ? be16(v) : le16(v); };
    const auto u32 = [&](quint32 v) { return bigEndian ? be32(v) : le32(v); };
    const QByteArray text = description + '\0';
    // The description goes right after IFD0: 8 header bytes, 2 for the entry count, two 12-byte
    // entries and the 4-byte next-IFD link, which makes 38.
    const quint32 textOffset = 8 + 2 + 2 * 12 + 4;
    // The byte-order mark, the magic 42, IFD0 at offset 8 and an entry count of 2.
    QByteArray tiff = QByteArray(bigEndian ? "MM" : "II") + u16(42) + u32(8) + u16(2);
    // ImageDescription as ASCII (type 2). Its count includes the terminating NUL, and the value
    // field holds the offset of the text.
    tiff += u16(0x010E) + u16(2) + u32(quint32(text.size())) + u32(textOffset);
    // A SHORT value sits in the first two bytes of the value field, whatever the byte order.
    tiff += u16(0x0112) + u16(3) + u32(1) + u16(quint16(orientation)) + u16(0);
    // A next-IFD offset of zero ends the chain, and the text follows at textOffset.
    tiff += u32(0) + text;
    return tiff;
}

// Pixels of an 8-bit image, for looking at a few of them.
struct Pixels {
    // Copies the whole image into memory once, so at() can index it directly. The image is
    // expected to be 8 bits per band.
    explicit Pixels(const VImage& image) : width(image.width()), height(image.height()), bands(image.bands()) {
        size_t size = 0;
        void* raw = image.write_to_memory(&size);
        data.assign(static_cast<const quint8*>(raw), static_cast<const quint8*>(raw) + size);
        g_free(raw);
    }
    Rgb at(int x, int y) const {
        // Rows are packed with no padding: pixel (x, y) starts at (y × width + x) × bands. Only
        // the first three bands are read, so any alpha band is ignored.
        const quint8* p = &data[(size_t(y) * width + x) * bands];
        return {double(p[0]), double(p[1]), double(p[2])};
    }
    int width, height, bands;
    std::vector<quint8> data;
};

// Hands libvips' packed 8-bit pixels to Magick as RGB, or as RGBA when there are four bands, and
// lets Magick encode them in the named format. Other band counts or sample formats do not match
// the map string.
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
    // The horizontal and vertical scales are set separately, so any source is stretched to 768 ×
    // 512 whatever its aspect ratio.
    VImage base = picture.resize(double(width) / picture.width(),
                                 VImage::option()->set("vscale", double(height) / picture.height()));
    // Resizing can land a pixel short of 768 or 512, so the result is centred on the exact size
    // and any missing edge copies its neighbours.
    base =
        base.gravity(VIPS_COMPASS_DIRECTION_CENTRE, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    const Pixels pixels(base.cast(VIPS_FORMAT_UCHAR));
    // The inverse of the PhotoYCC decode: R = 1.3584 Y + 1.8215 (C2 - 137), and so on.
    const auto ycc = [&](int x, int y) {
        const Rgb p = pixels.at(x, y);
        const double luma = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        // Returns Y, C1 and C2. For white (255, 255, 255) luma is 255, giving Y ≈ 187.7, C1 = 156
        // and C2 = 137; for black it gives 0, 156 and 137, so greys carry no chroma offset.
        return std::array<double, 3>{luma / 1.3584, 156 + (p[2] - luma) / 2.2179, 137 + (p[0] - luma) / 1.8215};
    };
    // Rounds, then clamps to 0..255, so out-of-range chroma from saturated colours is kept in one
    // byte.
    const auto byte = [](double v) { return char(std::clamp(std::lround(v), 0L, 255L)); };
    // Sectors 0 to 95, 2048 bytes each, are zero apart from the signature, so the picture data
    // starts at byte 96 × 0x800.
    QByteArray file(96 * 0x800, '\0');
    file.replace(0x800, 7, "PCD_IPI");
    // Each pair of rows writes 768 + 768 luma bytes, then 384 C1 and 384 C2 bytes, each the mean
    // of a 2 × 2 block. That is 2304 bytes per pair and 256 pairs in all.
    for (int y = 0; y < height; y += 2) {
        for (int row = y; row < y + 2; ++row)
            for (int x = 0; x < width; ++x) file += byte(ycc(x, row)[0]);
        for (int plane = 1; plane <= 2; ++plane)
            for (int x = 0; x < width; x += 2)
                file += byte(
                    (ycc(x, y)[plane] + ycc(x + 1, y)[plane] + ycc(x, y + 1)[plane] + ycc(x + 1, y + 1)[plane]) / 4);
    }
    // One zero sector ends the file after the picture data.
    file += QByteArray(0x800, '\0');
    writeBytes(path, file);
}

}  // namespace

VImage grainyColour(int width, int height, Rgb colour) {
    // Zero-mean noise with a standard deviation of 6 levels, so the picture's mean stays near
    // `colour` while its pixels differ.
    const VImage grain = VImage::gaussnoise(width, height, VImage::option()->set("mean", 0.0)->set("sigma", 6.0));
    const VImage flat = VImage::black(width, height, VImage::option()->set("bands", 3)) +
                        std::vector<double>{colour[0], colour[1], colour[2]};
    // Tagged as sRGB so that savers and later colour conversions treat the bands as sRGB rather
    // than guessing from the band count.
    return (flat + grain)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// The left block is width / 2 columns wide and the right block takes the rest: a width of 5 gives
// 2 and 3.
VImage halves(int width, int height, Rgb left, Rgb right) {
    const auto block = [&](int w, Rgb c) {
        return VImage::black(w, height, VImage::option()->set("bands", 3)) + std::vector<double>{c[0], c[1], c[2]};
    };
    return block(width / 2, left)
        .join(block(width - width / 2, right), VIPS_DIRECTION_HORIZONTAL)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// HEIC and AVIF both map to "heif", so a test cannot tell them apart by this name. A value outside
// the enum gives an empty string.
QString typeName(PictureFormat format) {
    switch (format) {
        case PictureFormat::Bitmap:
            return QStringLiteral("bitmap");
        case PictureFormat::Jpeg:
            return QStringLiteral("jpeg");
        case PictureFormat::Gif:
            return QStringLiteral("gif");
        case PictureFormat::Png:
            return QStringLiteral("png");
        case PictureFormat::Tiff:
            return QStringLiteral("tiff");
        case PictureFormat::PhotoCd:
            return QStringLiteral("photoCD");
        case PictureFormat::Heic:
        case PictureFormat::Avif:
            return QStringLiteral("heif");
        case PictureFormat::Webp:
            return QStringLiteral("webp");
        case PictureFormat::Jxl:
            return QStringLiteral("jxl");
    }
    return QString();
}

// Unlike typeName, HEIC and AVIF get separate extensions here, and TIFF is spelled ".tif".
QString extensionOf(PictureFormat format) {
    switch (format) {
        case PictureFormat::Bitmap:
            return QStringLiteral(".bmp");
        case PictureFormat::Jpeg:
            return QStringLiteral(".jpg");
        case PictureFormat::Gif:
            return QStringLiteral(".gif");
        case PictureFormat::Png:
            return QStringLiteral(".png");
        case PictureFormat::Tiff:
            return QStringLiteral(".tif");
        case PictureFormat::PhotoCd:
            return QStringLiteral(".pcd");
        case PictureFormat::Heic:
            return QStringLiteral(".heic");
        case PictureFormat::Avif:
            return QStringLiteral(".avif");
        case PictureFormat::Webp:
            return QStringLiteral(".webp");
        case PictureFormat::Jxl:
            return QStringLiteral(".jxl");
    }
    return QString();
}

void startImageLibraries() {
    static std::once_flag once;
    // If vips_init throws, call_once leaves the flag unset, so the next caller tries again.
    std::call_once(once, [] {
        if (vips_init("korvimag-converter-tests") != 0) throw std::runtime_error("libvips cannot start");
        // With the operation cache cut to zero entries, loading a path again after it was
        // rewritten runs the loader anew.
        vips_cache_set_max(0);
        Magick::InitializeMagick(nullptr);
    });
}

void writePicture(const VImage& picture, const QString& path, PictureFormat format) {
    // libvips takes an 8-bit file name, so the path is encoded in the local file-name encoding
    // once for every case.
    const QByteArray file = QFile::encodeName(path);
    switch (format) {
        case PictureFormat::Jpeg:
            picture.jpegsave(file.constData(), VImage::option()->set("Q", 90));
            break;
        case PictureFormat::Png:
            picture.pngsave(file.constData());
            break;
        case PictureFormat::Gif:
            picture.gifsave(file.constData());
            break;
        case PictureFormat::Tiff:
            picture.tiffsave(file.constData());
            break;
        case PictureFormat::Bitmap:
            // libvips has no BMP saver here, so BMP goes through Magick. "BMP3" selects the
            // 40-byte Windows header.
            writeWithMagick(picture, path, "BMP3");
            break;
        case PictureFormat::PhotoCd:
            writePhotoCd(picture, path);
            break;
        case PictureFormat::Heic:
            picture.heifsave(file.constData(),
                             VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC)->set("Q", 90));
            break;
        case PictureFormat::Avif:
            // AV1 at a low effort to keep the encode short. HEIC takes the libvips default effort.
            picture.heifsave(file.constData(), VImage::option()
                                                   ->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1)
                                                   ->set("Q", 90)
                                                   ->set("effort", 2));
            break;
        case PictureFormat::Webp:
            picture.webpsave(file.constData(), VImage::option()->set("Q", 90));
            break;
        case PictureFormat::Jxl:
            picture.jxlsave(file.constData(), VImage::option()->set("Q", 90)->set("effort", 3));
            break;
    }
}

namespace {

// Pixels of an 8-bit three-band picture, row after row.
std::vector<quint8> rgbBytes(const VImage& picture) {
    size_t size = 0;
    // Takes the first three bands, dropping alpha, and casts to 8 bits. The result is row-major
    // RGB with 3 × width bytes per row.
    void* raw = picture.extract_band(0, VImage::option()->set("n", 3)).cast(VIPS_FORMAT_UCHAR).write_to_memory(&size);
    std::vector<quint8> bytes(static_cast<quint8*>(raw), static_cast<quint8*>(raw) + size);
    g_free(raw);
    return bytes;
}

}  // namespace

namespace {

void check(heif_error e) {
    // Every libheif call made in this file goes through check, so any failure becomes an exception
    // carrying libheif's message.
    if (e.code != heif_error_Ok) throw std::runtime_error(std::string("libheif: ") + e.message);
}

// A libheif image of an 8-bit (or, for 10 bits, 16-bit) RGB picture.
heif_image* heifImage(const VImage& picture, int bitDepth) {
    const int width = picture.width(), height = picture.height();
    heif_image* image = nullptr;
    const bool wide = bitDepth > 8;
    // For bit depths above 8 the plane holds 16-bit little-endian samples, and its rows may be
    // longer than width × 3 samples, which is why stride is used below.
    check(heif_image_create(width, height, heif_colorspace_RGB,
                            wide ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB, &image));
    check(heif_image_add_plane(image, heif_channel_interleaved, width, height, bitDepth));
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    if (!wide) {
        const std::vector<quint8> pixels = rgbBytes(picture);
        // Copies row by row because the plane's stride can exceed width × 3.
        for (int y = 0; y < height; ++y)
            std::copy_n(&pixels[size_t(y) * width * 3], width * 3, plane + size_t(y) * stride);
        return image;
    }
    // Scales from the 0..65535 range to the target depth, and the +0.5 makes the cast to unsigned
    // short round. At 10 bits, 65535 becomes 1023.5, stored as 1023, and 32768 becomes 512.
    const VImage samples = (picture.extract_band(0, VImage::option()->set("n", 3)).cast(VIPS_FORMAT_DOUBLE) *
                                (double((1 << bitDepth) - 1) / 65535) +
                            0.5)
                               .cast(VIPS_FORMAT_USHORT);
    size_t size = 0;
    void* raw = samples.write_to_memory(&size);
    const auto* values = static_cast<const quint16*>(raw);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            qToLittleEndian<quint16>(values[size_t(y) * width * 3 + x], plane + size_t(y) * stride + 2 * x);
    g_free(raw);
    return image;
}

// A libheif writer callback that appends each chunk to the QByteArray passed as userdata and
// always reports success.
heif_error writeToBytes(heif_context*, const void* data, size_t size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

}  // namespace

void writeHeif(const VImage& picture, const QString& path, const HeifOptions& o) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    check(heif_context_get_encoder_for_format(context, o.avif ? heif_compression_AV1 : heif_compression_HEVC,
                                              &encoder));
    check(heif_encoder_set_lossy_quality(encoder, o.quality));
    // Only the AV1 encoder gets a speed setting. HEVC keeps its defaults apart from the quality.
    if (o.avif) check(heif_encoder_set_parameter_integer(encoder, "speed", 8));  // aom's quickest
    heif_encoding_options* options = heif_encoding_options_alloc();
    heif_color_profile_nclx* nclx = nullptr;
    if (o.nclx) {
        nclx = heif_nclx_color_profile_alloc();
        check(heif_nclx_color_profile_set_color_primaries(nclx, uint16_t((*o.nclx)[0])));
        check(heif_nclx_color_profile_set_transfer_characteristics(nclx, uint16_t((*o.nclx)[1])));
        check(heif_nclx_color_profile_set_matrix_coefficients(nclx, uint16_t((*o.nclx)[2])));
        // Marks the samples as full range. The same profile is used for the encoder output and is
        // also attached to each image.
        nclx->full_range_flag = 1;
        // libheif leaves nclx out of a HEIC unless told otherwise (for an old macOS).
        options->macOS_compatibility_workaround_no_nclx_profile = 0;
        options->output_nclx_profile = nclx;
    }
    heif_image* image = heifImage(picture, o.bitDepth);
    if (nclx) check(heif_image_set_nclx_color_profile(image, nclx));
    // The orientation is read from options when the image is encoded, so it has to be set before
    // the primary image is encoded.
    options->image_orientation = static_cast<heif_orientation>(o.orientation);
    heif_image_handle* handle = nullptr;
    check(heif_context_encode_image(context, image, encoder, options, &handle));
    // Switched after the primary image is encoded, so only the thumbnail gets
    // thumbnailOrientation. When that is zero, the thumbnail uses the primary's orientation.
    options->image_orientation = static_cast<heif_orientation>(o.thumbnailOrientation ? o.thumbnailOrientation
                                                                                       : o.orientation);
    // A given thumbnail picture takes priority over thumbnailSize. With neither, the file has no
    // thumbnail.
    if (o.thumbnailPicture) {
        heif_image* own = heifImage(*o.thumbnailPicture, o.bitDepth);
        if (nclx) check(heif_image_set_nclx_color_profile(own, nclx));
        heif_image_handle* thumbnail = nullptr;
        check(heif_context_encode_image(context, own, encoder, options, &thumbnail));
        // libheif 1.15 writes this reference the wrong way round ("the picture is a thumbnail of
        // the thumbnail"): the arguments are given reversed so that the file says it right.
        check(heif_context_assign_thumbnail(context, thumbnail, handle));
        heif_image_handle_release(thumbnail);
        heif_image_release(own);
    } else if (o.thumbnailSize > 0) {
        heif_image_handle* thumbnail = nullptr;
        // Here libheif scales the primary image down to thumbnailSize and links it to the primary
        // itself.
        check(heif_context_encode_thumbnail(context, image, handle, encoder, options, o.thumbnailSize, &thumbnail));
        if (thumbnail) heif_image_handle_release(thumbnail);
    }
    if (o.exifOrientation != 0) {
        // The Exif block carries a one-letter description, and only its orientation value matters.
        const QByteArray tiff = exifTiff(o.exifOrientation, "x");
        check(heif_context_add_exif_metadata(context, handle, tiff.constData(), int(tiff.size())));
    }
    // The handle can be released before writing because the context keeps the encoded item.
    heif_image_handle_release(handle);
    check(heif_context_write_to_file(context, QFile::encodeName(path).constData()));
    heif_encoding_options_free(options);
    if (nclx) heif_nclx_color_profile_free(nclx);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

// Writes a HEIC with every other option at its HeifOptions default. An exifOrientation of 0 means
// no Exif block at all.
void writeHeicWithOrientation(const VImage& picture, const QString& path, int orientation, int exifOrientation) {
    HeifOptions options;
    options.orientation = orientation;
    options.exifOrientation = exifOrientation;
    writeHeif(picture, path, options);
}

namespace {

QByteArray box(const char* type, const QByteArray& payload) {
    // An ISO box: a 32-bit big-endian size that includes the 8-byte header, then the
    // four-character type.
    return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

QByteArray fullBox(const char* type, quint8 version, quint32 flags, const QByteArray& payload) {
    // A full box puts the version in the top byte of a 32-bit word and the flags in the lower 24
    // bits, in front of the payload.
    return box(type, be32(quint32(version) << 24 | flags) + payload);
}

// The content of the first box of this type inside `data` (the top level, or a box's content),
// looking through meta, iprp and ipco on the way.
QByteArray findBox(const QByteArray& data, const char* type, bool whole = false) {
    qsizetype at = 0;
    while (at + 8 <= data.size()) {
        const quint32 size = qFromBigEndian<quint32>(data.constData() + at);
        // A size below 8 (including 0, meaning "to the end") or one running past the data stops
        // the walk, so such boxes and anything after them are not searched.
        if (size < 8 || at + size > data.size()) break;
        const QByteArray kind = data.mid(at + 4, 4);
        // With whole set, the header is kept. codedAlone relies on this for hvcC, which is placed
        // as a complete property box.
        if (kind == type) return whole ? data.mid(at, size) : data.mid(at + 8, size - 8);
        if (kind == "meta" || kind == "iprp" || kind == "ipco") {
            // meta is a full box, so its 4 version and flags bytes are skipped before its
            // children. A match with empty content reads the same as no match, and the search goes
            // on.
            const QByteArray inner = findBox(data.mid(at + 8 + (kind == "meta" ? 4 : 0), size - 8), type, whole);
            if (!inner.isEmpty()) return inner;
        }
        at += size;
    }
    return {};
}

// One picture coded alone: its hvcC box, whole, and its coded data.
std::pair<QByteArray, QByteArray> codedAlone(const VImage& picture) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    check(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder));
    check(heif_encoder_set_lossy_quality(encoder, 85));
    heif_image* image = heifImage(picture, 8);
    // Encodes one image into a fresh context with no options and no handle kept, then serialises
    // the whole file to memory.
    check(heif_context_encode_image(context, image, encoder, nullptr, nullptr));
    QByteArray file;
    // The 1 is the heif_writer version field.
    heif_writer writer{1, writeToBytes};
    check(heif_context_write(context, &writer, &file));
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    // One item: the media data holds its coded data and nothing else.
    return {findBox(file, "hvcC", true), findBox(file, "mdat")};
}

}  // namespace

void writeTiledHeic(const VImage& tile, int columns, int rows, int width, int height,
                    const std::optional<VImage>& thumbnail, const QString& path) {
    // The grid uses a single coded tile: every tile item points at the same bytes in mdat.
    const auto [tileConfig, tileData] = codedAlone(tile);
    QByteArray thumbnailConfig, thumbnailData;
    if (thumbnail) std::tie(thumbnailConfig, thumbnailData) = codedAlone(*thumbnail);
    const int tiles = columns * rows;
    // Item IDs: the grid is 1, tiles are 2 to tiles + 1, and the thumbnail follows. With a 2 × 2
    // grid, the tiles are 2 to 5 and the thumbnail is 6.
    const quint16 gridId = 1, thumbnailId = quint16(tiles + 2);
    const auto tileId = [](int i) { return quint16(i + 2); };
    const auto ispe = [](int w, int h) { return fullBox("ispe", 0, 0, be32(quint32(w)) + be32(quint32(h))); };
    // The grid payload: version and flags as zero bytes, then rows − 1 and columns − 1, then the
    // output size in 16 bits each. This limits the output size to 65535 and each count to 256.
    const QByteArray gridDescription =
        QByteArray(2, '\0') + char(rows - 1) + char(columns - 1) + be16(quint16(width)) + be16(quint16(height));

    // The media data: the grid's description, the one tile, the thumbnail.
    const auto meta = [&](quint32 dataStart) {
        QByteArray infe, iloc, dimg, ipma;
        quint16 items = 0;
        const auto item = [&](quint16 id, const char* type, quint32 flags, quint32 offset, quint32 length,
                              QByteArray properties) {
            ++items;
            // infe version 2: item ID, protection index 0, item type and an empty name. The tiles
            // pass flag 1, which HEIF reads as a hidden item.
            infe += fullBox("infe", 2, flags, be16(id) + be16(0) + QByteArray(type, 4) + QByteArray(1, '\0'));
            // An iloc entry: item ID, data reference 0 (this file), one extent, then its 32-bit
            // offset and length.
            iloc += be16(id) + be16(0) + be16(1) + be32(offset) + be32(length);
            // An ipma entry: item ID, a count byte, then one byte per associated property from the
            // numbered list.
            ipma += be16(id) + char(properties.size()) + properties;
        };
        const quint32 tileAt = dataStart + quint32(gridDescription.size());
        // Properties, 1-based: 1 tile hvcC, 2 tile ispe, 3 grid ispe, 4 thumbnail hvcC, 5 its ispe.
        item(gridId, "grid", 0, dataStart, quint32(gridDescription.size()), QByteArray(1, char(3)));
        for (int i = 0; i < tiles; ++i) {
            item(tileId(i), "hvc1", 1, tileAt, quint32(tileData.size()), QByteArray("\x81\x02", 2));
            dimg += be16(tileId(i));
        }
        if (thumbnail)
            item(thumbnailId, "hvc1", 0, tileAt + quint32(tileData.size()), quint32(thumbnailData.size()),
                 QByteArray("\x84\x05", 2));
        // dimg links the grid to its tiles in order. There is one reference per tile, all to the
        // same data.
        QByteArray references = box("dimg", be16(gridId) + be16(quint16(tiles)) + dimg);
        // thmb runs from the thumbnail to the grid, so the thumbnail is declared a thumbnail of
        // the primary item.
        if (thumbnail) references += box("thmb", be16(thumbnailId) + be16(1) + be16(gridId));
        // The tile's ispe always states 512 × 512, whatever size the tile passed in has.
        QByteArray properties = tileConfig + ispe(512, 512) + ispe(width, height);
        if (thumbnail) properties += thumbnailConfig + ispe(thumbnail->width(), thumbnail->height());
        const QByteArray content =
            fullBox("hdlr", 0, 0, be32(0) + "pict" + QByteArray(13, '\0')) + fullBox("pitm", 0, 0, be16(gridId)) +
            fullBox("iloc", 0, 0, QByteArray("\x44\x00", 2) + be16(items) + iloc) +
            fullBox("iinf", 0, 0, be16(items) + infe) + fullBox("iref", 0, 0, references) +
            box("iprp", box("ipco", properties) + fullBox("ipma", 0, 0, be32(items) + ipma));
        return fullBox("meta", 0, 0, content);
    };
    const QByteArray ftyp = box("ftyp", QByteArray("heic") + be32(0) + "mif1heic");
    // meta is built once with a zero start only to measure it. The data starts after ftyp, meta
    // and the 8-byte mdat header.
    const quint32 dataStart = quint32(ftyp.size() + meta(0).size() + 8);
    writeBytes(path, ftyp + meta(dataStart) + box("mdat", gridDescription + tileData + thumbnailData));
}

void writeJxlWithOrientation(const VImage& picture, const QString& path, int orientation) {
    const std::vector<quint8> pixels = rgbBytes(picture);
    JxlEncoder* encoder = JxlEncoderCreate(nullptr);
    // Container form only changes the wrapping. The orientation travels in the basic info set
    // below.
    JxlEncoderUseContainer(encoder, JXL_TRUE);  // the boxed form; libvips writes the bare codestream
    const auto check = [](JxlEncoderStatus status, const char* what) {
        if (status != JXL_ENC_SUCCESS) throw std::runtime_error(std::string("libjxl: ") + what);
    };
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(picture.width());
    info.ysize = uint32_t(picture.height());
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    // Orientation values 1 to 8 as in Exif. Other values pass through the cast unchecked.
    info.orientation = static_cast<JxlOrientation>(orientation);
    info.uses_original_profile = JXL_FALSE;
    check(JxlEncoderSetBasicInfo(encoder, &info), "basic info");
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
    check(JxlEncoderSetColorEncoding(encoder, &colour), "colour encoding");
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder, nullptr);
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    // pixels are row-major RGB, which matches the three-channel, 8-bit, unpadded format given
    // here.
    check(JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()), "frame");
    JxlEncoderCloseInput(encoder);
    QByteArray out(64 * 1024, '\0');
    size_t written = 0;
    // The output starts at 64 KiB and doubles on each NEED_MORE_OUTPUT. next is worked out again
    // from out.data() on every pass because resize can move the buffer.
    for (;;) {
        uint8_t* next = reinterpret_cast<uint8_t*>(out.data()) + written;
        size_t available = size_t(out.size()) - written;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &available);
        // written counts everything produced so far, taken from how far next moved.
        written = size_t(next - reinterpret_cast<uint8_t*>(out.data()));
        if (status == JXL_ENC_SUCCESS) break;
        if (status != JXL_ENC_NEED_MORE_OUTPUT) throw std::runtime_error("libjxl: encode");
        out.resize(out.size() * 2);
    }
    JxlEncoderDestroy(encoder);
    out.truncate(qsizetype(written));
    writeBytes(path, out);
}

QByteArray bitmapBytes(const BitmapLayout& l, const QByteArray& pixelData) {
    QByteArray info;
    // A 12-byte header is the OS/2 form, with 16-bit sizes and no compression, mask or
    // colour-count fields.
    const bool os2 = l.headerSize == 12;
    if (os2) {
        info = le32(12) + le16(quint16(l.width)) + le16(quint16(l.height)) + le16(1) + le16(quint16(l.bits));
    } else {
        // A negative height marks a top-down bitmap. The image size field is the length of the
        // pixel data as given.
        info = le32(quint32(l.headerSize)) + le32(quint32(l.width)) + le32(quint32(l.topDown ? -l.height : l.height)) +
               le16(1) + le16(quint16(l.bits)) + le32(quint32(l.compression)) + le32(quint32(pixelData.size())) +
               le32(2835) + le32(2835) + le32(l.coloursUsed) + le32(0);
        // Larger headers carry the RGB masks inside the header, and headers of 56 bytes and up
        // carry the alpha mask too.
        if (l.headerSize >= 52) info += le32(l.masks[0]) + le32(l.masks[1]) + le32(l.masks[2]);
        if (l.headerSize >= 56) info += le32(l.masks[3]);
        // Pads to headerSize. A 40-byte header has exactly 40 bytes by this point, and a 108-byte
        // one gets 52 zero bytes after its masks.
        info += QByteArray(l.headerSize - info.size(), '\0');  // colour space and the rest: none
        // With a 40-byte header and compression 3, the three masks follow the header instead,
        // ahead of any palette.
        if (l.headerSize == 40 && l.compression == 3)
            info += le32(l.masks[0]) + le32(l.masks[1]) + le32(l.masks[2]);
    }
    QByteArray palette;
    // Each palette entry is taken as 0xRRGGBB and stored blue, green, red, plus a zero byte except
    // in the OS/2 form.
    for (quint32 c : l.palette) {
        palette += char(c & 0xFF);
        palette += char(c >> 8 & 0xFF);
        palette += char(c >> 16 & 0xFF);
        if (!os2) palette += '\0';
    }
    // Pixels start after the 14-byte file header, the info header and the palette: a 40-byte
    // header with two colours gives 14 + 40 + 8 = 62.
    const quint32 offset = quint32(14 + info.size() + palette.size());
    return QByteArray("BM") + le32(offset + quint32(pixelData.size())) + le32(0) + le32(offset) + info + palette +
           pixelData;
}

QByteArray bitmapPixels(const BitmapLayout& l, const std::function<quint32(int x, int y)>& value) {
    QByteArray data;
    // Maps a stored row to a picture row. Bottom-up files store the last picture row first.
    const auto upright = [&](int stored) { return l.topDown ? stored : l.height - 1 - stored; };
    // Compression 1 is RLE8 and 2 is RLE4. RLE4 values must fit in four bits.
    if (l.compression == 1 || l.compression == 2) {
        const bool four = l.compression == 2;
        for (int row = 0; row < l.height; ++row) {
            const int y = upright(row);
            int x = 0;
            while (x < l.width) {
                int run = 1;
                while (x + run < l.width && run < 255 && value(x + run, y) == value(x, y)) ++run;
                if (run >= 2) {  // encoded: a count and the value (RLE4: twice in one byte)
                    const quint32 v = value(x, y);
                    data += char(run);
                    data += char(four ? (v << 4 | v) : v);
                    x += run;
                    continue;
                }
                // Absolute: the values up to the next run, at least three of them.
                int n = 1;
                while (x + n < l.width && n < 255 && (x + n + 1 >= l.width || value(x + n, y) != value(x + n + 1, y))) ++n;
                // An absolute run of 1 or 2 would be read as an escape (end of line, end of bitmap
                // or delta), so short stretches are written as runs of length one.
                if (n < 3) {
                    data += char(1);
                    data += char(four ? (value(x, y) << 4 | value(x, y)) : value(x, y));
                    ++x;
                    continue;
                }
                data += char(0);
                data += char(n);
                QByteArray values;
                for (int i = 0; i < n; ++i) {
                    if (!four)
                        values += char(value(x + i, y));
                    else if (i % 2 == 0)
                        values += char(value(x + i, y) << 4);
                    else
                        values.back() = char(values.back() | value(x + i, y));
                }
                // An absolute run has to end on a 16-bit boundary.
                if (values.size() % 2) values += '\0';
                data += values;
                x += n;
            }
            data += QByteArray("\0\0", 2);  // end of line
        }
        return data + QByteArray("\0\1", 2);  // end of bitmap
    }
    // Rows round up to whole 32-bit words: 5 pixels at 4 bits use 20 bits and take 4 bytes, and 3
    // pixels at 24 bits take 12.
    const int stride = (l.width * l.bits + 31) / 32 * 4;
    for (int row = 0; row < l.height; ++row) {
        const int y = upright(row);
        QByteArray line(stride, '\0');
        for (int x = 0; x < l.width; ++x) {
            const quint32 v = value(x, y);
            switch (l.bits) {
                case 1:
                case 4:
                case 8: {
                    const int perByte = 8 / l.bits;
                    // Packed formats put the leftmost pixel in the highest bits. At 4 bits, pixel
                    // 0 goes in bits 7 to 4 and pixel 1 in bits 3 to 0.
                    line[x / perByte] = char(line[x / perByte] | v << (8 - l.bits * (x % perByte + 1)));
                    break;
                }
                case 16:
                    qToLittleEndian<quint16>(quint16(v), line.data() + 2 * x);
                    break;
                case 24:
                    // The low byte of v is written first, so 0xRRGGBB is stored blue, green, red.
                    line[3 * x] = char(v & 0xFF);
                    line[3 * x + 1] = char(v >> 8 & 0xFF);
                    line[3 * x + 2] = char(v >> 16 & 0xFF);
                    break;
                case 32:
                    qToLittleEndian<quint32>(v, line.data() + 4 * x);
                    break;
            }
        }
        data += line;
    }
    return data;
}

QByteArray withExifAndComment(const QByteArray& jpeg, int orientation, const QByteArray& secret, bool bigEndian) {
    const QByteArray exif = segment(0xE1, QByteArray("Exif\0\0", 6) + exifTiff(orientation, secret, bigEndian));
    const QByteArray comment = segment(0xFE, "comment: " + secret);
    // The Exif APP1 and the comment go right after SOI, ahead of the encoder's own segments, and
    // both carry the given text so a test can check that the output has dropped it.
    return jpeg.left(2) + exif + comment + jpeg.mid(2);
}

QByteArray pngDeclaring(quint32 width, quint32 height) {
    const QByteArray ihdr = be32(width) + be32(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // qCompress puts a 4-byte length in front of a zlib stream. Dropping it leaves the zlib data
    // that IDAT holds. The 64 bytes do not grow with the declared size, so large declared
    // dimensions go with too little data.
    const QByteArray zlib = qCompress(QByteArray(64, '\0')).mid(4);  // drop Qt's length prefix
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", zlib) + pngChunk("IEND", {});
}

QByteArray jpegDeclaring(QByteArray jpeg, quint16 width, quint16 height) {
    qsizetype at = 2;
    // Walks the segments after SOI until a byte that does not start a marker, which also stops the
    // walk at the entropy-coded data.
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF) {
        const quint8 marker = quint8(jpeg[at + 1]);
        const quint16 length = qFromBigEndian<quint16>(jpeg.constData() + at + 2);
        if (marker == 0xC0 || marker == 0xC2) {
            // In SOF0 or SOF2 the precision byte sits at +4, the height at +5 and the width at +7.
            // Only the header changes: the coded data keeps its real size.
            qToBigEndian(height, jpeg.data() + at + 5);
            qToBigEndian(width, jpeg.data() + at + 7);
            return jpeg;
        }
        at += 2 + length;
    }
    throw std::runtime_error("no frame header in fixture");
}

std::unique_ptr<automation::Object> createConverter() {
    // One registry for the whole test run. The module is registered once, and every converter
    // comes from it.
    static automation::Registry registry;
    static std::once_flag once;
    std::call_once(once,
                   [] { registry.registerModule(automation::kConverterProgId, automation::kConverterModuleFile); });
    auto created = registry.createObject(automation::kConverterProgId);
    // A failed creation turns into an exception with the registry's reason, so a test stops at
    // once.
    if (!created) throw std::runtime_error(created.failure().reason.toStdString());
    return std::move(*created);
}

void set(automation::Object& converter, const QString& name, const Variant& value) {
    const Outcome stored = converter.setProperty(name, value);
    if (!stored) throw std::runtime_error(stored.failure().reason.toStdString());
}

std::unique_ptr<automation::Object> makeConverter(const QString& folder, const QString& targetType) {
    auto c = createConverter();
    // The program's own list, then another target type where one is asked for.
    const WallpaperKind kind = targetType == u"jpeg" ? WallpaperKind::Jpeg : WallpaperKind::Gif;
    // Applies the job's properties in the order they are listed, with the log file in the target
    // folder. This is the korvimag.log that expectTargetHolds always adds.
    for (const auto& [name, value] : korv::converterJob(folder + "/korvimag.log", folder, kind)) set(*c, name, value);
    if (targetType != u"gif" && targetType != u"jpeg") set(*c, "TargetImageType", Variant(targetType));
    return c;
}

QString convert(automation::Object& converter, const QString& sourcePath) {
    QList<Variant> args{Variant(sourcePath)};
    // A failed call throws. A successful one gives back the method's answer as a string.
    auto answer = converter.invoke("ConvertFiles", args);
    if (!answer) throw std::runtime_error(answer.failure().reason.toStdString());
    return answer->toString();
}

VImage loadRgb(const QString& path) {
    VImage image = VImage::new_from_file(QFile::encodeName(path).constData());
    // Transparent areas are laid over white, so colour checks see what a white page would show.
    if (image.has_alpha())
        image = image.flatten(VImage::option()->set("background", std::vector<double>{255, 255, 255}));
    return image.colourspace(VIPS_INTERPRETATION_sRGB).cast(VIPS_FORMAT_UCHAR);
}

Rgb patchMean(const VImage& rgb, int left, int top, int width, int height) {
    // Pixels reads only the first three bands, so this is the mean of red, green and blue over the
    // area. An area outside the image fails in libvips.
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

bool isRed(const Rgb& c) {
    // Strong red with little blue, ignoring green: (200, 40, 60) counts as red.
    return c[0] > 150 && c[2] < 90;
}
bool isBlue(const Rgb& c) {
    return c[2] > 150 && c[0] < 90;
}
bool isWhite(const Rgb& c) {
    return c[0] > 240 && c[1] > 240 && c[2] > 240;
}

// Takes each border pixel's largest channel and returns the smallest of these. Any near-black
// pixel on the edge pulls the result down, while saturated colours such as pure red still give
// 255.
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
    // Records each marker up to and including SOS. After SOS come entropy-coded data that are not
    // walked.
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF) {
        const quint8 marker = quint8(jpeg[at + 1]);
        s.markers.append(marker);
        if (marker == 0xDA) break;
        const quint16 length = qFromBigEndian<quint16>(jpeg.constData() + at + 2);
        const QByteArray data = jpeg.mid(at + 4, length - 2);
        // SOF markers are C0 to CF apart from C4 (DHT), C8 and CC (DAC).
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
            for (int c = 0; c < quint8(data[5]); ++c) s.samplingFactors.append(quint8(data[6 + 3 * c + 1]));
        // Only a table with 8-bit precision and ID 0 counts. Its first value, the DC step, is kept
        // from the first such table found.
        if (marker == 0xDB && quint8(data[0]) == 0x00 && s.firstLumaQuantiser < 0)
            s.firstLumaQuantiser = quint8(data[1]);
        at += 2 + length;
    }
    return s;
}

GifStructure gifStructure(const QByteArray& gif) {
    GifStructure s;
    // Anything shorter than the 6-byte signature plus the 7-byte screen descriptor, or not
    // starting with GIF8, gives the default structure.
    if (gif.size() < 13 || !gif.startsWith("GIF8")) return s;
    // Reads past the end return 0, so a truncated file ends the walks below instead of reading out
    // of bounds.
    const auto byte = [&](qsizetype i) { return i < gif.size() ? quint8(gif[i]) : quint8(0); };
    const quint8 screen = byte(10);
    qsizetype at = 13;
    if (screen & 0x80) {
        // The low three bits n give 2^(n + 1) entries of 3 bytes: 7 gives 256 entries, 768 bytes.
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
            // An image descriptor is 10 bytes, and its flags byte holds the interlace bit and any
            // local colour table, sized like the global one.
            if (flags & 0x80) at += 3 * (1 << ((flags & 7) + 1));
            ++at;  // LZW minimum code size
            skipSubBlocks();
        } else {
            // Only the trailer byte ends the walk as well formed. Any other unknown byte stops it
            // as malformed.
            s.wellFormed = kind == 0x3B;
            break;
        }
    }
    return s;
}

}  // namespace korv::converter::test
