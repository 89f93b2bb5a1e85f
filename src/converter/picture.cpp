#include "converter/picture.h"

#include "converter/bmp_reader.h"
#include "converter/cancellation.h"
#include "converter/heif_reader.h"
#include "converter/jpeg_reader.h"
#include "converter/reasons.h"
#include "converter/source_type.h"

#include <Magick++.h>

#include <algorithm>
#include <vector>

namespace korv::converter {

using vips::VError;
using vips::VImage;
using vips::VOption;

namespace {

// Every loader reads top to bottom once and stops at the first sign of a truncated file, rather
// than painting the missing part grey.
VOption* loadOptions() {
    return VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
}

int orientationOf(const VImage& image) {
    if (!image.get_typeof(VIPS_META_ORIENTATION)) return 1;
    const int o = image.get_int(VIPS_META_ORIENTATION);
    return o >= 1 && o <= 8 ? o : 1;
}

// A picture that is only looked at may come out this much smaller than asked where the format
// decodes at a reduced scale (JPEG at 1/4 rather than 1/8 costs a third more time, and an
// enlargement by a tenth does not show).
constexpr double kEnlargementUnseen = 1 / 0.9;

// The largest of the reduced scales that reduces no more than `reduction`: libjpeg's 1/2, 1/4
// and 1/8, and 1/16 from our own reader, which averages libjpeg's 1/8 further.
int jpegShrinkFor(double reduction, bool ownReader) {
    for (int shrink : {16, 8, 4, 2})
        if (reduction >= shrink && (shrink < 16 || ownReader)) return shrink;
    return 1;
}

// PhotoCD stores Kodak PhotoYCC. ImageMagick reads the file (layout, chroma upsampling, the
// disc's rotation flag) but is asked for the raw Y, C1, C2 planes ("PCDS"): its own YCC
// conversion scales reference white down to about 188. The standard PhotoYCC decode follows,
// with highlights above white clipped.
Result<VImage> loadPhotoCd(const SourceFile& file) {
    auto bytes = file.readAll();
    if (!bytes) return bytes.failure();
    VImage ycc;
    try {
        Magick::Blob blob(bytes->constData(), size_t(bytes->size()));
        Magick::Image picture;
        picture.quiet(true);
        picture.magick("PCDS");
        picture.read(blob);
        const int width = int(picture.columns());
        const int height = int(picture.rows());
        if (width <= 0 || height <= 0 || qint64(width) * height > kMaxDecodedPixels)
            return reasons::undecodable(file.name(), QStringLiteral("unexpected PhotoCD size"));
        std::vector<unsigned char> planes(size_t(width) * height * 3);
        picture.write(0, 0, width, height, "RGB", Magick::CharPixel, planes.data());
        // A copy: copy_memory() of an image that wraps memory only takes another reference.
        VipsImage* copied =
            vips_image_new_from_memory_copy(planes.data(), planes.size(), width, height, 3, VIPS_FORMAT_UCHAR);
        if (!copied) return reasons::outOfMemory(file.name());
        ycc = VImage(copied);
    } catch (const Magick::Exception& e) {
        return reasons::undecodable(file.name(), QString::fromLocal8Bit(e.what()));
    }
    try {
        const VImage toRgb = VImage::new_matrixv(3, 3,                            //
                                                 1.3584, 0.0, 1.8215,             //
                                                 1.3584, -0.4302726, -0.9271435,  //
                                                 1.3584, 2.2179, 0.0);
        return (ycc - std::vector<double>{0, 156, 137})
            .recomb(toRgb)
            .cast(VIPS_FORMAT_UCHAR)
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
            .copy_memory();
    } catch (const VError& e) {
        return reasons::undecodable(file.name(), takeVipsError(e));
    }
}

int sampleBytes(const VImage& image) {
    return int(vips_format_sizeof(image.format()));
}

}  // namespace

struct Picture::Impl {
    const SourceFile& file;
    SourceType type = SourceType::Jpeg;
    QByteArray head;
    int width = 0;
    int height = 0;
    int orientation = 1;
    // JPEG, decoded by our own reader unless it holds CMYK.
    std::unique_ptr<JpegReader> jpeg;
    JpegHeader jpegHeader;
    // BMP, decoded by our own reader as its rows come.
    std::unique_ptr<BmpReader> bitmap;
    // HEIF and AVIF, through libheif: the picture and its thumbnails.
    std::unique_ptr<HeifReader> heif;
    // The other formats libvips reads: the loaded header, pixels not yet decoded.
    VImage header;
    // PhotoCD, decoded whole when opened: it is never larger than 3072 × 2048.
    VImage photoCd;

    explicit Impl(const SourceFile& f) : file(f) {}

    Outcome readHeader();
    // A libvips loader over the file; what it loads is watched by the call's cancellation.
    Result<VImage> load(VOption* options);
    Result<VImage> loadUnwatched(VOption* options);
    Outcome checkCost(qint64 decodedPixels, qint64 bytes) const;
};

Result<VImage> Picture::Impl::load(VOption* options) {
    auto loaded = loadUnwatched(options);
    if (loaded && file.cancellation()) file.cancellation()->watch(*loaded);
    return loaded;
}

Result<VImage> Picture::Impl::loadUnwatched(VOption* options) {
    try {
        const vips::VSource source = file.vipsSource();
        switch (type) {
            case SourceType::Jpeg:
                return VImage::jpegload_source(source, options);
            case SourceType::Png:
                return VImage::pngload_source(source, options);
            case SourceType::Gif:
                return VImage::gifload_source(source, options->set("n", 1));
            case SourceType::Tiff:
                return VImage::tiffload_source(source, options);
            case SourceType::Webp:
                return VImage::webpload_source(source, options->set("n", 1));
            case SourceType::Jxl:
                return VImage::jxlload_source(source, options);
            case SourceType::Bitmap:
            case SourceType::PhotoCd:
            case SourceType::Heif:
                break;
        }
        delete options;
        return reasons::undecodable(file.name(), QStringLiteral("no libvips loader"));
    } catch (const VError& e) {
        return reasons::undecodable(file.name(), takeVipsError(e));
    }
}

Outcome Picture::Impl::readHeader() {
    switch (type) {
        case SourceType::Jpeg: {
            jpeg = std::make_unique<JpegReader>(file);
            auto h = jpeg->readHeader();
            if (!h) return h.failure();
            jpegHeader = *h;
            width = h->width;
            height = h->height;
            orientation = h->orientation;
            if (!h->cmyk) return {};
            jpeg.reset();
            break;  // libvips reads CMYK below
        }
        case SourceType::Bitmap: {
            bitmap = std::make_unique<BmpReader>(file);
            if (Outcome read = bitmap->readHeader(); !read) return read;
            width = bitmap->width();
            height = bitmap->height();
            return {};
        }
        case SourceType::Heif: {
            heif = std::make_unique<HeifReader>(file);
            if (Outcome read = heif->readHeader(); !read) return read;
            // libheif turns the picture as the file says (irot, imir) when it decodes it; an
            // EXIF block it may carry is not applied a second time.
            width = heif->width();
            height = heif->height();
            return {};
        }
        case SourceType::PhotoCd: {
            auto decoded = loadPhotoCd(file);
            if (!decoded) return decoded.failure();
            photoCd = *decoded;
            width = photoCd.width();
            height = photoCd.height();
            return {};
        }
        default:
            break;
    }
    auto loaded = load(loadOptions());
    if (!loaded) return loaded.failure();
    header = *loaded;
    width = header.width();
    height = header.height();
    // JPEG XL's decoder applies its codestream orientation; an EXIF block it may carry is not
    // applied a second time.
    if (type != SourceType::Jpeg) orientation = type == SourceType::Jxl ? 1 : orientationOf(header);
    return {};
}

Outcome Picture::Impl::checkCost(qint64 decodedPixels, qint64 bytes) const {
    if (decodedPixels > kMaxDecodedPixels) return reasons::tooManyPixels(file.name(), width, height, decodedPixels);
    if (bytes > kMaxDecodeBytes) return reasons::tooMuchMemory(file.name(), width, height, bytes);
    return {};
}

Picture::Picture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Picture::Picture(Picture&&) noexcept = default;
Picture::~Picture() = default;

Result<Picture> Picture::open(const SourceFile& file, const JobSettings& job) {
    auto impl = std::make_unique<Impl>(file);
    auto head = file.read(0, kRecogniseBytes);
    if (!head) return head.failure();
    impl->head = *head;
    const auto type = recogniseSource(impl->head);
    if (!type) return reasons::notRecognised(file.name());
    if (!job.sourceTypes.contains(*type)) return reasons::typeNotAccepted(file.name(), *type);
    impl->type = *type;
    if (Outcome read = impl->readHeader(); !read) return read.failure();
    if (impl->width <= 0 || impl->height <= 0)
        return reasons::undecodable(file.name(), QStringLiteral("no picture size in the header"));
    return Picture(std::move(impl));
}

const QString& Picture::name() const {
    return impl_->file.name();
}
SourceType Picture::type() const {
    return impl_->type;
}
int Picture::width() const {
    return impl_->width;
}
int Picture::height() const {
    return impl_->height;
}
int Picture::orientation() const {
    return impl_->orientation;
}

Result<VImage> Picture::decode(double reduction, bool forViewing) {
    Impl& d = *impl_;
    const qint64 pixels = qint64(d.width) * d.height;
    const qint64 fileSize = d.file.size();

    if (d.type == SourceType::Jpeg) {
        const int shrink = jpegShrinkFor(forViewing ? reduction * kEnlargementUnseen : reduction, d.jpeg != nullptr);
        const qint64 scaledWidth = (d.width + shrink - 1) / shrink, scaledHeight = (d.height + shrink - 1) / shrink;
        const qint64 scaled = scaledWidth * scaledHeight;
        // libjpeg keeps a progressive picture's every coefficient until its last scan is read.
        const qint64 bytes = scaled * std::max(d.jpegHeader.components, 3) + d.jpegHeader.coefficientBytes;
        if (Outcome fits = d.checkCost(scaled, bytes); !fits) return fits.failure();
        if (d.jpeg) return d.jpeg->decode(shrink, forViewing);
        return d.load(loadOptions()->set("shrink", shrink));
    }

    qint64 bytes = 0;
    switch (d.type) {
        case SourceType::PhotoCd:
            return d.photoCd;
        case SourceType::Bitmap: {
            // Every pixel is read, even those averaged away at once: the count is the declared
            // size (a run-length file of a few bytes may declare billions). Memory holds the
            // reduced picture, a piece of the file, and a run-length picture's indices.
            const int shrink = std::max(1, int(forViewing ? reduction * kEnlargementUnseen : reduction));
            const qint64 reduced = qint64((d.width + shrink - 1) / shrink) * ((d.height + shrink - 1) / shrink);
            if (Outcome fits = d.checkCost(pixels, reduced * 3 + d.bitmap->workingBytes()); !fits)
                return fits.failure();
            return d.bitmap->decode(shrink);
        }
        case SourceType::Png:
            // Interlaced PNG is decoded whole; otherwise a few rows at a time.
            if (d.head.size() > 28 && d.head[28] != 0) bytes = pixels * d.header.bands() * sampleBytes(d.header);
            break;
        case SourceType::Gif:
            bytes = fileSize + pixels * 4;  // the file in memory and one RGBA frame
            break;
        case SourceType::Tiff:
            bytes = pixels * d.header.bands() * sampleBytes(d.header);  // a strip may be the whole picture
            break;
        case SourceType::Webp:
            // libwebp decodes every pixel even when it scales, and a lossless picture keeps all
            // of them as 32-bit values; the file is read into memory too.
            bytes = fileSize + pixels * 4;
            break;
        case SourceType::Heif: {
            // What is decoded is what counts: a thumbnail that serves, else the picture. libheif
            // holds the file's media data, the decoded planes and the interleaved picture.
            const auto cost = [&](int index) {
                const HeifReader::Image& image = d.heif->image(index);
                const qint64 decoded = qint64(image.width) * image.height;
                return std::pair{decoded, fileSize + decoded * (d.heif->keepsHighBits(index) ? 16 : 8)};
            };
            const int chosen = d.heif->choose(reduction);
            if (chosen != 0) {
                const auto [thumbnailPixels, thumbnailBytes] = cost(chosen);
                if (Outcome fits = d.checkCost(thumbnailPixels, thumbnailBytes); !fits) return fits.failure();
                auto thumbnail = d.heif->decode(chosen);
                // A thumbnail that cannot be decoded leaves the picture itself.
                if (thumbnail || d.file.cancelled()) return thumbnail;
            }
            const auto [primaryPixels, primaryBytes] = cost(0);
            if (Outcome fits = d.checkCost(primaryPixels, primaryBytes); !fits) return fits.failure();
            return d.heif->decode(0);
        }
        case SourceType::Jxl:
            bytes = pixels * 16;  // libjxl works in 32-bit floats, three channels, plus the result
            break;
        default:
            break;
    }
    if (Outcome fits = d.checkCost(pixels, bytes); !fits) return fits.failure();
    if (d.type == SourceType::Webp) {
        const double scaled = forViewing ? reduction * kEnlargementUnseen : reduction;
        if (scaled >= 2) return d.load(loadOptions()->set("scale", 1.0 / scaled));
    }
    return d.header;
}

}  // namespace korv::converter
