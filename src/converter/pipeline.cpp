#include "converter/pipeline.h"

#include "automation/variant.h"
#include "converter/source_type.h"

#include <Magick++.h>

#include <QFile>
#include <QScopeGuard>

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

namespace korv::converter {

using vips::VError;
using vips::VImage;
using vips::VOption;

void initImageLibraries() {
    static std::once_flag once;
    static bool started = false;
    static QString failure;
    std::call_once(once, [] {
        if (vips_init("korvimag") != 0) {
            failure = QString::fromUtf8(vips_error_buffer());
            vips_error_clear();
            return;
        }
        vips_cache_set_max(0);
        vips_cache_set_max_mem(0);
        vips_cache_set_max_files(0);
        // One worker: decoding reads the file front to back anyway, and a picture of a few
        // thousand pixels gains nothing from more, while every extra thread brings its buffers
        // and, on a busy machine, waits for a core.
        if (!qEnvironmentVariableIsSet("VIPS_CONCURRENCY")) vips_concurrency_set(1);
        Magick::InitializeMagick(nullptr);
        started = true;
    });
    if (!started)
        throw automation::AutomationError(QStringLiteral("the image library could not be started: %1").arg(failure));
}

namespace {

[[noreturn]] void fail(ConversionFailure::Kind kind, const QString& detail) {
    throw ConversionFailure{kind, detail};
}

// libvips keeps its messages in one process-wide buffer; take them and leave it empty for the
// next conversion.
QString takeVipsError(const VError& e) {
    QString text = QString::fromUtf8(e.what()).trimmed();
    vips_error_clear();
    return text;
}

void checkDeclaredSize(qint64 width, qint64 height) {
    if (width <= 0 || height <= 0)
        fail(ConversionFailure::Kind::Undecodable, QStringLiteral("no picture size in the header"));
    if (width > kMaxSourcePixels / height)
        throw ConversionFailure{ConversionFailure::Kind::TooLarge, QString(), width, height};
}

// Every loader reads top to bottom once and stops at the first sign of a truncated file, rather
// than painting the missing part grey.
VOption* loadOptions() {
    return VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
}

// Which part of a width × height picture becomes the output, and at what size (before any
// border is added), all in the picture's stored orientation.
struct Plan {
    int left = 0, top = 0, width = 0, height = 0;
    int outWidth = 0, outHeight = 0;
};

Plan planFor(int width, int height, int targetWidth, int targetHeight, ZoomMode mode) {
    Plan plan{0, 0, width, height, targetWidth, targetHeight};
    switch (mode) {
        case ZoomMode::Stretch:
            break;
        case ZoomMode::Cover:
            // The largest centred part with the target's proportions.
            if (qint64(width) * targetHeight > qint64(height) * targetWidth)
                plan.width = std::clamp<int>(std::lround(double(height) * targetWidth / targetHeight), 1, width);
            else
                plan.height = std::clamp<int>(std::lround(double(width) * targetHeight / targetWidth), 1, height);
            plan.left = (width - plan.width) / 2;
            plan.top = (height - plan.height) / 2;
            break;
        case ZoomMode::FitWithBorder:
        case ZoomMode::Fit: {
            const double scale = std::min(double(targetWidth) / width, double(targetHeight) / height);
            plan.outWidth = std::clamp<int>(std::lround(width * scale), 1, targetWidth);
            plan.outHeight = std::clamp<int>(std::lround(height * scale), 1, targetHeight);
            break;
        }
    }
    return plan;
}

// libjpeg can decode at 1/2, 1/4 or 1/8 scale for almost nothing. Block-averaging all the way
// down would alias, so a factor of at least two is left for the real reduction filter.
int jpegShrinkFor(const Plan& plan) {
    const double reduction = std::min(double(plan.width) / plan.outWidth, double(plan.height) / plan.outHeight);
    if (reduction >= 16) return 8;
    if (reduction >= 8) return 4;
    if (reduction >= 4) return 2;
    return 1;
}

int orientationOf(const VImage& image) {
    if (!image.get_typeof(VIPS_META_ORIENTATION)) return 1;
    const int o = image.get_int(VIPS_META_ORIENTATION);
    return o >= 1 && o <= 8 ? o : 1;
}

// The output size in the picture's stored orientation: swapped when the EXIF orientation and
// the extra rotation together turn the picture by a quarter.
std::pair<int, int> storedTarget(int orientation, const JobSettings& job) {
    const bool quarterTurn = (orientation >= 5) != (job.imageRotate == 90 || job.imageRotate == 270);
    return quarterTurn ? std::pair{job.cyImage, job.cxImage} : std::pair{job.cxImage, job.cyImage};
}

// Holds a file's bytes for a loader that reads from memory; mapped, not copied.
class MappedFile {
public:
    explicit MappedFile(const QString& path) : file_(path) {
        if (!file_.open(QIODevice::ReadOnly)) fail(ConversionFailure::Kind::Unreadable, file_.errorString());
        size_ = file_.size();
        data_ = size_ > 0 ? file_.map(0, size_) : nullptr;
        if (!data_) fail(ConversionFailure::Kind::Unreadable, file_.errorString());
    }
    const uchar* data() const { return data_; }
    qint64 size() const { return size_; }

private:
    QFile file_;
    uchar* data_ = nullptr;
    qint64 size_ = 0;
};

// PhotoCD stores Kodak PhotoYCC. ImageMagick reads the file (layout, chroma upsampling, the
// disc's rotation flag) but is asked for the raw Y, C1, C2 planes ("PCDS"): its own YCC
// conversion scales reference white down to about 188. The standard PhotoYCC decode follows,
// with highlights above white clipped.
VImage loadPhotoCd(const MappedFile& file) {
    VImage ycc;
    try {
        Magick::Blob blob(file.data(), size_t(file.size()));
        Magick::Image picture;
        picture.quiet(true);
        picture.magick("PCDS");
        picture.read(blob);
        checkDeclaredSize(picture.columns(), picture.rows());
        const int width = int(picture.columns());
        const int height = int(picture.rows());
        std::vector<unsigned char> planes(size_t(width) * height * 3);
        picture.write(0, 0, width, height, "RGB", Magick::CharPixel, planes.data());
        // A copy: copy_memory() of an image that wraps memory only takes another reference.
        VipsImage* copied =
            vips_image_new_from_memory_copy(planes.data(), planes.size(), width, height, 3, VIPS_FORMAT_UCHAR);
        if (!copied) throw VError();
        ycc = VImage(copied);
    } catch (const Magick::Exception& e) {
        fail(ConversionFailure::Kind::Undecodable, QString::fromLocal8Bit(e.what()));
    }
    const VImage toRgb = VImage::new_matrixv(3, 3,                            //
                                             1.3584, 0.0, 1.8215,             //
                                             1.3584, -0.4302726, -0.9271435,  //
                                             1.3584, 2.2179, 0.0);
    return (ycc - std::vector<double>{0, 156, 137})
        .recomb(toRgb)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .copy_memory();
}

// The JPEG decode is nearly all of a conversion's time, and libjpeg-turbo's own API decodes
// about 13 % faster than libvips' loader on the same library here. So ordinary JPEGs (YCbCr or
// grey, 8-bit) are decoded by it, at the scale chosen, while libvips has already read the header
// for the EXIF orientation and the ICC profile. Anything else (CMYK, YCCK, 12-bit) goes to
// libvips. Returns nothing to mean "let libvips decode it".
std::optional<VImage> decodeWithTurboJpeg(const QString& path, const VImage& header, int shrink) {
    if (header.interpretation() == VIPS_INTERPRETATION_CMYK) return std::nullopt;
    const MappedFile file(path);
    tjhandle tj = tjInitDecompress();
    if (!tj) return std::nullopt;
    const auto release = qScopeGuard([&] { tjDestroy(tj); });

    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(tj, file.data(), static_cast<unsigned long>(file.size()), &width, &height, &subsampling,
                            &colourspace) != 0 ||
        colourspace == TJCS_CMYK || colourspace == TJCS_YCCK)
        return std::nullopt;
    const bool grey = colourspace == TJCS_GRAY;
    const int bands = grey ? 1 : 3;
    const tjscalingfactor factor{1, shrink};
    const int scaledWidth = TJSCALED(width, factor);
    const int scaledHeight = TJSCALED(height, factor);
    // Whole-picture decoding suits the small scales the wallpaper needs; a large output from a
    // large photograph is left to libvips, which streams it.
    if (qint64(scaledWidth) * scaledHeight * bands > 64 * 1024 * 1024) return std::nullopt;
    std::vector<unsigned char> pixels(size_t(scaledWidth) * scaledHeight * bands);
    if (tjDecompress2(tj, file.data(), static_cast<unsigned long>(file.size()), pixels.data(), scaledWidth, 0,
                      scaledHeight, grey ? TJPF_GRAY : TJPF_RGB, 0) != 0) {
        // Warnings such as stray bytes before a marker are common in camera files and harmless;
        // a file that ends early is not: libjpeg would paint the rest grey.
        const QString message = QString::fromLocal8Bit(tjGetErrorStr2(tj));
        if (tjGetErrorCode(tj) != TJERR_WARNING || message.contains(QLatin1String("Premature end")))
            fail(ConversionFailure::Kind::Undecodable, message);
    }
    VipsImage* decoded = vips_image_new_from_memory_copy(pixels.data(), pixels.size(), scaledWidth, scaledHeight, bands,
                                                         VIPS_FORMAT_UCHAR);
    if (!decoded) throw VError();
    vips_image_set_int(decoded, VIPS_META_ORIENTATION, orientationOf(header));
    if (header.get_typeof(VIPS_META_ICC_NAME)) {
        size_t length = 0;
        const void* profile = header.get_blob(VIPS_META_ICC_NAME, &length);
        vips_image_set_blob_copy(decoded, VIPS_META_ICC_NAME, profile, length);
    }
    return VImage(decoded);
}

// Opens the picture lazily (pixels are decoded later, as the pipeline asks for them), JPEG at
// the smallest scale that still leaves the reduction filter its work.
VImage openSource(const QString& path, SourceType type, const JobSettings& job, std::unique_ptr<MappedFile>& mapped) {
    const QByteArray file = QFile::encodeName(path);
    VImage image;
    switch (type) {
        case SourceType::Jpeg: {
            VImage header = VImage::jpegload(file.constData(), loadOptions());
            checkDeclaredSize(header.width(), header.height());
            const auto [tw, th] = storedTarget(orientationOf(header), job);
            const int shrink = jpegShrinkFor(planFor(header.width(), header.height(), tw, th, job.imageZoom));
            if (auto decoded = decodeWithTurboJpeg(path, header, shrink)) return *decoded;
            return shrink > 1 ? VImage::jpegload(file.constData(), loadOptions()->set("shrink", shrink)) : header;
        }
        case SourceType::Png:
            image = VImage::pngload(file.constData(), loadOptions());
            break;
        case SourceType::Gif:
            image = VImage::gifload(file.constData(), loadOptions()->set("n", 1));
            break;
        case SourceType::Tiff:
            image = VImage::tiffload(file.constData(), loadOptions());
            break;
        case SourceType::Bitmap: {
            // ImageMagick reads BMP. It is handed the bytes rather than the name, so that a name
            // like "a[1].bmp" is not taken for one of its own frame selectors.
            mapped = std::make_unique<MappedFile>(path);
            const QByteArray head(reinterpret_cast<const char*>(mapped->data()),
                                  std::min<qint64>(mapped->size(), kRecogniseBytes));
            const auto declared = bitmapDeclaredSize(head);
            if (!declared) fail(ConversionFailure::Kind::Undecodable, QStringLiteral("bitmap header cut short"));
            checkDeclaredSize(declared->width, declared->height);
            VipsBlob* blob = vips_blob_new(nullptr, mapped->data(), size_t(mapped->size()));
            try {
                image = VImage::magickload_buffer(blob, loadOptions());
            } catch (...) {
                vips_area_unref(VIPS_AREA(blob));
                throw;
            }
            vips_area_unref(VIPS_AREA(blob));
            break;
        }
        case SourceType::PhotoCd:
            mapped = std::make_unique<MappedFile>(path);
            image = loadPhotoCd(*mapped);
            break;
    }
    checkDeclaredSize(image.width(), image.height());
    return image;
}

// Plain 8-bit sRGB, three bands: an embedded profile is honoured, CMYK, grey, 16-bit and Lab
// pictures are converted, and transparency is laid onto white.
VImage toOpaqueSrgb(VImage image) {
    bool converted = false;
    if (image.get_typeof(VIPS_META_ICC_NAME)) {
        try {
            image = image.icc_transform("srgb",
                                        VImage::option()->set("embedded", true)->set("intent", VIPS_INTENT_RELATIVE));
            converted = true;
        } catch (const VError& e) {
            takeVipsError(e);  // a broken profile: fall back to the picture's own colour space
        }
    }
    if (!converted) image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.format() == VIPS_FORMAT_USHORT)
        image = (image >> 8).cast(VIPS_FORMAT_UCHAR);
    else if (image.format() != VIPS_FORMAT_UCHAR)
        image = image.cast(VIPS_FORMAT_UCHAR);
    if (image.has_alpha())
        image = image.flatten(VImage::option()->set("background", std::vector<double>{255, 255, 255}));
    if (image.bands() > 3) image = image.extract_band(0, VImage::option()->set("n", 3));
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    return image;
}

VipsKernel kernelFor(int zoomFilter) {
    switch (zoomFilter) {
        case 0:
            return VIPS_KERNEL_NEAREST;
        case 2:
            return VIPS_KERNEL_LINEAR;
        case 3:
            return VIPS_KERNEL_CUBIC;
        case 4:
            return VIPS_KERNEL_MITCHELL;
        case 5:
            return VIPS_KERNEL_LANCZOS2;
        default:
            return VIPS_KERNEL_LANCZOS3;
    }
}

// Filter 1–3 soften and 4–9 sharpen, each as one 3 × 3 step on the finished picture:
// out = in + a · (in − the mean of its 3 × 3 neighbourhood), a < 0 softening. Filter 6 is the
// classic mild thumbnail sharpening, a = 3/8 (centre 32/24, neighbours −1/24): it gives back the
// crispness a strong reduction takes away without haloes at this size.
VImage applyFilter(const VImage& image, int filter) {
    static constexpr double amount[] = {0.0, -1.0, -0.6, -0.3, 0.15, 0.25, 0.375, 0.6, 0.9, 1.3};
    const double a = amount[std::clamp(filter, 0, 9)];
    if (a == 0.0) return image;
    const double side = -a / 9;
    const double centre = 1 + a + side;
    const VImage mask = VImage::new_matrixv(3, 3, side, side, side, side, centre, side, side, side, side);
    return image.conv(mask, VImage::option()->set("precision", VIPS_PRECISION_FLOAT)).cast(VIPS_FORMAT_UCHAR);
}

VipsAngle angleFor(int degrees) {
    switch (degrees) {
        case 90:
            return VIPS_ANGLE_D90;
        case 180:
            return VIPS_ANGLE_D180;
        case 270:
            return VIPS_ANGLE_D270;
        default:
            return VIPS_ANGLE_D0;
    }
}

VImage render(const QString& path, SourceType type, const JobSettings& job) {
    std::unique_ptr<MappedFile> mapped;  // must outlive the decoding below
    VImage image = openSource(path, type, job, mapped);

    const int orientation = orientationOf(image);
    const auto [targetWidth, targetHeight] = storedTarget(orientation, job);
    const Plan plan = planFor(image.width(), image.height(), targetWidth, targetHeight, job.imageZoom);

    if (plan.width != image.width() || plan.height != image.height())
        image = image.extract_area(plan.left, plan.top, plan.width, plan.height);
    // Colour conversion waits for the small picture, where it costs nothing, unless transparency
    // must first be laid on white (resampling would mix the hidden colours in) or the pixels are
    // coded.
    if (image.has_alpha() || image.coding() != VIPS_CODING_NONE) image = toOpaqueSrgb(image);
    if (plan.outWidth != plan.width || plan.outHeight != plan.height)
        image = image.resize(double(plan.outWidth) / plan.width,
                             VImage::option()
                                 ->set("vscale", double(plan.outHeight) / plan.height)
                                 ->set("kernel", kernelFor(job.zoomFilter))
                                 // Up to 4× the kernel does all the work (sharper, and faster than
                                 // libvips' default box pre-shrink); beyond, a box shrink first.
                                 ->set("gap", 4.0));
    // Rounding inside the resampler may leave a pixel too many or too few; an edge copy keeps
    // the border free of black.
    if (image.width() != plan.outWidth || image.height() != plan.outHeight)
        image = image.gravity(VIPS_COMPASS_DIRECTION_CENTRE, plan.outWidth, plan.outHeight,
                              VImage::option()->set("extend", VIPS_EXTEND_COPY));

    // Decode the whole source now, so that nothing is read from it once writing begins: the
    // output may replace the very file we read.
    image = toOpaqueSrgb(image).copy_memory();

    image = image.autorot();
    if (job.imageRotate != 0) image = image.rot(angleFor(job.imageRotate));
    if (job.sharpensOrSoftens()) image = applyFilter(image, job.filter);
    if (job.imageZoom == ZoomMode::FitWithBorder && (image.width() != job.cxImage || image.height() != job.cyImage))
        image = image.gravity(VIPS_COMPASS_DIRECTION_CENTRE, job.cxImage, job.cyImage,
                              VImage::option()
                                  ->set("extend", VIPS_EXTEND_BACKGROUND)
                                  ->set("background", std::vector<double>{255, 255, 255}));
    return image.copy_memory();
}

QByteArray takeBlob(VipsBlob* blob) {
    size_t length = 0;
    const void* data = vips_blob_get(blob, &length);
    QByteArray bytes(static_cast<const char*>(data), qsizetype(length));
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

// 0 when the job asks for full colour, else the palette depth in bits.
int paletteBits(const JobSettings& job) {
    return job.bitCount == 1 || job.bitCount == 4 || job.bitCount == 8 ? job.bitCount : 0;
}

QByteArray encodeBitmap(const VImage& pixels, const JobSettings& job) {
    try {
        size_t size = 0;
        void* raw = pixels.write_to_memory(&size);
        Magick::Image picture(size_t(pixels.width()), size_t(pixels.height()), "RGB", Magick::CharPixel, raw);
        g_free(raw);
        picture.strip();
        int bits = paletteBits(job);
        if (job.bitmapIsRle && bits == 0) bits = 8;  // RLE exists for 256-colour bitmaps only
        if (bits > 0) {
            picture.quantizeColors(size_t(1) << bits);
            picture.quantizeDither(job.dithers());
            picture.quantize();
            picture.type(Magick::PaletteType);
            if (job.bitmapIsRle && bits == 8) picture.compressType(Magick::RLECompression);
        } else {
            picture.type(Magick::TrueColorType);
        }
        picture.magick("BMP3");  // the plain Windows 3 header: no colour-space block
        Magick::Blob blob;
        picture.write(&blob);
        return QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    } catch (const Magick::Exception& e) {
        fail(ConversionFailure::Kind::Unencodable, QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace

VImage renderWallpaper(const QString& path, SourceType type, const JobSettings& job) {
    try {
        return render(path, type, job);
    } catch (const VError& e) {
        fail(ConversionFailure::Kind::Undecodable, takeVipsError(e));
    } catch (const std::bad_alloc&) {
        fail(ConversionFailure::Kind::TooLarge, QStringLiteral("out of memory"));
    }
}

QByteArray encodeWallpaper(const VImage& pixels, const JobSettings& job) {
    try {
        const double dither = job.dithers() ? 1.0 : 0.0;
        const int bits = paletteBits(job);
        switch (job.targetType) {
            case TargetType::Gif: {
                // A still picture: loop count 1 keeps the NETSCAPE looping block out of the file.
                VImage still = pixels.copy();
                still.set("loop", 1);
                return takeBlob(still.gifsave_buffer(VImage::option()
                                                         ->set("bitdepth", bits > 0 ? bits : 8)
                                                         // libimagequant at effort 4 takes a quarter of
                                                         // the default's time for 0.4 dB less PSNR.
                                                         ->set("effort", 4)
                                                         ->set("dither", dither)
                                                         ->set("interlace", job.gifIsInterlace)
                                                         ->set("strip", true)));
            }
            case TargetType::Jpeg:
                // Full colour resolution: at 112 × 94 halving the chroma visibly blurs colour edges.
                return takeBlob(pixels.jpegsave_buffer(VImage::option()
                                                           ->set("Q", job.jpegQuality)
                                                           ->set("interlace", job.jpegIsProgressive)
                                                           ->set("optimize_coding", true)
                                                           ->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF)
                                                           ->set("strip", true)));
            case TargetType::Png: {
                VOption* options = VImage::option()->set("interlace", job.pngIsInterlace)->set("strip", true);
                if (bits > 0) options->set("palette", true)->set("bitdepth", bits)->set("dither", dither);
                return takeBlob(pixels.pngsave_buffer(options));
            }
            case TargetType::Bitmap:
                return encodeBitmap(pixels, job);
        }
    } catch (const VError& e) {
        fail(ConversionFailure::Kind::Unencodable, takeVipsError(e));
    }
    fail(ConversionFailure::Kind::Unencodable, QStringLiteral("unknown target type"));
}

}  // namespace korv::converter
