#include "converter/pipeline.h"

#include "converter/colour.h"
#include "converter/gif_writer.h"
#include "converter/reasons.h"

#include <Magick++.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <tuple>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace korv::converter {

using vips::VError;
using vips::VImage;
using vips::VOption;

Outcome initImageLibraries() {
    static std::once_flag once;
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
    });
    if (!failure.isEmpty()) return reasons::imageLibrariesNotStarted(failure);
    return {};
}

namespace {

struct RectF {
    double left = 0, top = 0, width = 0, height = 0;
};

// Which part of a frame (the picture, or the region of it that was chosen) becomes the output,
// and at what size before any border is added; all in the picture's stored orientation.
struct Plan {
    RectF crop;  // relative to the frame
    int outWidth = 0, outHeight = 0;
};

Plan planFor(double width, double height, int targetWidth, int targetHeight, ZoomMode mode) {
    Plan plan{{0, 0, width, height}, targetWidth, targetHeight};
    switch (mode) {
        case ZoomMode::Stretch:
            break;
        case ZoomMode::Cover:
            // The largest centred part with the target's proportions.
            if (width * targetHeight > height * targetWidth)
                plan.crop.width = height * targetWidth / targetHeight;
            else
                plan.crop.height = width * targetHeight / targetWidth;
            plan.crop.left = (width - plan.crop.width) / 2;
            plan.crop.top = (height - plan.crop.height) / 2;
            break;
        case ZoomMode::FitWithBorder:
        case ZoomMode::Fit: {
            const double scale = std::min(targetWidth / width, targetHeight / height);
            plan.outWidth = std::clamp<int>(int(std::lround(width * scale)), 1, targetWidth);
            plan.outHeight = std::clamp<int>(int(std::lround(height * scale)), 1, targetHeight);
            break;
        }
    }
    return plan;
}

bool turnsAQuarter(int orientation) {
    return orientation >= 5;
}

// The output size in the picture's stored orientation: swapped when the EXIF orientation and
// the extra rotation together turn the picture by a quarter.
std::pair<int, int> storedTarget(int orientation, const JobSettings& job) {
    const bool quarterTurn = turnsAQuarter(orientation) != (job.imageRotate == 90 || job.imageRotate == 270);
    return quarterTurn ? std::pair{job.cyImage, job.cxImage} : std::pair{job.cxImage, job.cyImage};
}

// Where a point of the upright picture (fractions u, v) lies in the stored one, for each EXIF
// orientation: the inverse of what autorot does.
std::pair<double, double> storedPoint(double u, double v, int orientation) {
    switch (orientation) {
        case 2:
            return {1 - u, v};
        case 3:
            return {1 - u, 1 - v};
        case 4:
            return {u, 1 - v};
        case 5:
            return {v, u};
        case 6:
            return {v, 1 - u};
        case 7:
            return {1 - v, 1 - u};
        case 8:
            return {1 - v, u};
        default:
            return {u, v};
    }
}

// The orientation (1–8) that shows the stored picture upright as `orientation` does and then
// turned clockwise by `turn` degrees: the one whose mapping of points agrees with the two.
int withTurn(int orientation, int turn) {
    if (turn == 0) return orientation;
    const auto agrees = [&](int candidate) {
        for (const auto& [u, v] : {std::pair{0.2, 0.3}, {0.7, 0.1}, {0.4, 0.9}}) {
            // A point of the turned picture is, in the upright one, turned back counterclockwise.
            double x = u, y = v;
            for (int q = 0; q < turn / 90; ++q) std::tie(x, y) = std::pair{y, 1 - x};
            const auto want = storedPoint(x, y, orientation), got = storedPoint(u, v, candidate);
            if (std::abs(want.first - got.first) > 1e-9 || std::abs(want.second - got.second) > 1e-9) return false;
        }
        return true;
    };
    for (int candidate = 1; candidate <= 8; ++candidate)
        if (agrees(candidate)) return candidate;
    return orientation;
}

// A region of the upright picture as a rectangle of the stored one, in stored pixels.
RectF storedFrame(const Region& region, int orientation, int width, int height) {
    const auto [x0, y0] = storedPoint(region.left, region.top, orientation);
    const auto [x1, y1] = storedPoint(region.left + region.width, region.top + region.height, orientation);
    const double left = std::clamp(std::min(x0, x1), 0.0, 1.0), right = std::clamp(std::max(x0, x1), 0.0, 1.0);
    const double top = std::clamp(std::min(y0, y1), 0.0, 1.0), bottom = std::clamp(std::max(y0, y1), 0.0, 1.0);
    return {left * width, top * height, (right - left) * width, (bottom - top) * height};
}

// Plain 8-bit sRGB, three bands: an embedded profile or nclx description is honoured, CMYK,
// grey, 16-bit and Lab pictures are converted, and transparency is laid onto white.
VImage toOpaqueSrgb(VImage image) {
    bool converted = false;
    if (const auto nclx = nclxOf(image)) {
        image = nclxToSrgb(image, *nclx);
        converted = true;
    } else if (image.get_typeof(VIPS_META_ICC_NAME)) {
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

// Transparency must be laid on white before resampling (it would mix the hidden colours in), and
// coded pixels cannot be resampled at all; everything else waits for the small picture, where
// colour conversion costs nothing.
VImage readyForResampling(const VImage& image) {
    return image.has_alpha() || image.coding() != VIPS_CODING_NONE ? toOpaqueSrgb(image) : image;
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

// Exactly width × height: the resampler's rounding may leave a pixel too many or too few, and an
// edge copy keeps the border free of black.
VImage resizeTo(const VImage& image, int width, int height, VipsKernel kernel) {
    VImage out = image;
    if (width != image.width() || height != image.height())
        out = image.resize(double(width) / image.width(),
                           VImage::option()
                               ->set("vscale", double(height) / image.height())
                               ->set("kernel", kernel)
                               // Up to 4× the kernel does all the work (sharper, and faster than
                               // libvips' default box pre-shrink); beyond, a box shrink first.
                               ->set("gap", 4.0));
    if (out.width() != width || out.height() != height)
        out = out.gravity(VIPS_COMPASS_DIRECTION_CENTRE, width, height,
                          VImage::option()->set("extend", VIPS_EXTEND_COPY));
    return out;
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

// Decoded, in memory, turned upright.
VImage upright(const VImage& image, int orientation) {
    VImage out = toOpaqueSrgb(image).copy_memory();
    out.set(VIPS_META_ORIENTATION, orientation);
    return out.autorot();
}

// Runs a stage that uses libvips, turning the exceptions of libvips' C++ API and running out of
// memory into the reasons people read.
template <typename T, typename Stage>
Result<T> guarded(const QString& name, Stage stage) {
    try {
        return stage();
    } catch (const VError& e) {
        return reasons::undecodable(name, takeVipsError(e));
    } catch (const std::bad_alloc&) {
        return reasons::outOfMemory(name);
    }
}

// An integer rectangle of a decoded picture `scale` times the size of the stored one.
VipsRect scaledRect(const RectF& r, double scaleX, double scaleY, int width, int height) {
    const int left = std::clamp(int(std::lround(r.left * scaleX)), 0, width - 1);
    const int top = std::clamp(int(std::lround(r.top * scaleY)), 0, height - 1);
    return {left, top, std::clamp(int(std::lround(r.width * scaleX)), 1, width - left),
            std::clamp(int(std::lround(r.height * scaleY)), 1, height - top)};
}

}  // namespace

Result<VImage> renderWallpaper(Picture& picture, const JobSettings& job) {
    // The user's turn is one more orientation: the region's fractions are of the turned picture.
    const int orientation = withTurn(picture.orientation(), job.sourceRegion ? job.sourceRegion->turn : 0);
    const int storedWidth = picture.width(), storedHeight = picture.height();
    const RectF frame = job.sourceRegion ? storedFrame(*job.sourceRegion, orientation, storedWidth, storedHeight)
                                         : RectF{0, 0, double(storedWidth), double(storedHeight)};
    const auto [targetWidth, targetHeight] = storedTarget(orientation, job);
    const Plan plan =
        planFor(std::max(frame.width, 1.0), std::max(frame.height, 1.0), targetWidth, targetHeight, job.imageZoom);
    // Block-averaging all the way down would alias, so a factor of at least two is left for the
    // real reduction filter.
    const double reduction = std::min(plan.crop.width / plan.outWidth, plan.crop.height / plan.outHeight);
    auto decoded = picture.decode(reduction / 2);
    if (!decoded) return decoded.failure();

    return guarded<VImage>(picture.name(), [&] {
        VImage image = *decoded;
        const RectF wanted{frame.left + plan.crop.left, frame.top + plan.crop.top, plan.crop.width, plan.crop.height};
        const VipsRect area = scaledRect(wanted, double(image.width()) / storedWidth,
                                         double(image.height()) / storedHeight, image.width(), image.height());
        if (area.width != image.width() || area.height != image.height())
            image = image.extract_area(area.left, area.top, area.width, area.height);
        image = resizeTo(readyForResampling(image), plan.outWidth, plan.outHeight, kernelFor(job.zoomFilter));

        // Decode the whole source now, so that nothing is read from it once writing begins: the
        // output may replace the very file we read.
        image = upright(image, orientation);
        if (job.imageRotate != 0) image = image.rot(angleFor(job.imageRotate));
        if (job.sharpensOrSoftens()) image = applyFilter(image, job.filter);
        if (job.imageZoom == ZoomMode::FitWithBorder && (image.width() != job.cxImage || image.height() != job.cyImage))
            image = image.gravity(VIPS_COMPASS_DIRECTION_CENTRE, job.cxImage, job.cyImage,
                                  VImage::option()
                                      ->set("extend", VIPS_EXTEND_BACKGROUND)
                                      ->set("background", std::vector<double>{255, 255, 255}));
        return image.copy_memory();
    });
}

Result<VImage> renderPreview(Picture& picture, int maxWidth, int maxHeight) {
    const int orientation = picture.orientation();
    const bool quarter = turnsAQuarter(orientation);
    const int storedWidth = picture.width(), storedHeight = picture.height();
    const int uprightWidth = quarter ? storedHeight : storedWidth;
    const int uprightHeight = quarter ? storedWidth : storedHeight;
    const double scale = std::min({double(maxWidth) / uprightWidth, double(maxHeight) / uprightHeight, 1.0});
    const int outWidth = std::clamp(int(std::lround(uprightWidth * scale)), 1, maxWidth);
    const int outHeight = std::clamp(int(std::lround(uprightHeight * scale)), 1, maxHeight);
    const int storedOutWidth = quarter ? outHeight : outWidth, storedOutHeight = quarter ? outWidth : outHeight;
    // A preview is looked at, not printed: decoded quickly (a HEIF thumbnail only when it is as
    // large as the preview).
    auto decoded =
        picture.decode(std::min(double(storedWidth) / storedOutWidth, double(storedHeight) / storedOutHeight), true);
    if (!decoded) return decoded.failure();
    return guarded<VImage>(picture.name(), [&] {
        // Bilinear: the preview is at most 1.5 times smaller than the decoded picture, where a
        // longer kernel costs far more time than it shows.
        const VImage small =
            resizeTo(readyForResampling(*decoded), storedOutWidth, storedOutHeight, VIPS_KERNEL_LINEAR);
        return upright(small, orientation);
    });
}

QByteArray toPpm(const VImage& rgb) {
    QByteArray ppm = QByteArrayLiteral("P6\n") + QByteArray::number(rgb.width()) + ' ' +
                     QByteArray::number(rgb.height()) + QByteArrayLiteral("\n255\n");
    size_t size = 0;
    void* pixels = vips_image_write_to_memory(rgb.get_image(), &size);
    if (!pixels) return QByteArray();
    ppm.append(static_cast<const char*>(pixels), qsizetype(size));
    g_free(pixels);
    return ppm;
}

Result<Region> findInterestingRegion(Picture& picture, const JobSettings& job, int turn) {
    // Attention is judged on a small picture: libvips itself reduces to a 32 × 32 grid of scores.
    constexpr int kLongSide = 320;
    const int orientation = withTurn(picture.orientation(), turn);
    const int storedWidth = picture.width(), storedHeight = picture.height();
    const double scale = std::min(1.0, double(kLongSide) / std::max(storedWidth, storedHeight));
    const int smallWidth = std::max(1, int(std::lround(storedWidth * scale)));
    const int smallHeight = std::max(1, int(std::lround(storedHeight * scale)));
    auto decoded = picture.decode(std::min(double(storedWidth) / smallWidth, double(storedHeight) / smallHeight), true);
    if (!decoded) return decoded.failure();
    return guarded<Region>(picture.name(), [&]() -> Region {
        const VImage small =
            upright(resizeTo(readyForResampling(*decoded), smallWidth, smallHeight, VIPS_KERNEL_LINEAR), orientation);
        // The region's shape in upright pixels: the wallpaper's, or its quarter turn.
        const bool turned = job.imageRotate == 90 || job.imageRotate == 270;
        const double aspect = turned ? double(job.cyImage) / job.cxImage : double(job.cxImage) / job.cyImage;
        const bool quarter = turnsAQuarter(orientation);
        const double uprightWidth = quarter ? storedHeight : storedWidth;
        const double uprightHeight = quarter ? storedWidth : storedHeight;
        const double regionWidth = std::min(uprightWidth, uprightHeight * aspect);
        const double regionHeight = regionWidth / aspect;
        Region region{0, 0, regionWidth / uprightWidth, regionHeight / uprightHeight};
        const int cropWidth = std::clamp(int(std::lround(region.width * small.width())), 1, small.width());
        const int cropHeight = std::clamp(int(std::lround(region.height * small.height())), 1, small.height());
        const VImage chosen =
            small.smartcrop(cropWidth, cropHeight, VImage::option()->set("interesting", VIPS_INTERESTING_ATTENTION));
        // The crop's place in the picture is kept as its offset.
        region.left = std::clamp(-double(chosen.xoffset()) / small.width(), 0.0, 1.0 - region.width);
        region.top = std::clamp(-double(chosen.yoffset()) / small.height(), 0.0, 1.0 - region.height);
        return region;
    });
}

namespace {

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

Result<QByteArray> encodeBitmap(const VImage& pixels, const JobSettings& job, const QString& output) {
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
        return reasons::unencodable(output, QString::fromLocal8Bit(e.what()));
    } catch (const VError& e) {
        return reasons::unencodable(output, takeVipsError(e));
    }
}

}  // namespace

Result<QByteArray> encodeWallpaper(const VImage& pixels, const JobSettings& job, const QString& output) {
    try {
        const int bits = paletteBits(job);
        switch (job.targetType) {
            case TargetType::Gif: {
                // Our own quantiser: libimagequant spends 6–12 ms setting up for a picture of ten
                // thousand pixels, a tenth of the whole conversion.
                // The pixels are in memory already (renderWallpaper's result): read in place.
                const IndexedPicture indexed = quantise(static_cast<const std::uint8_t*>(pixels.data()), pixels.width(),
                                                        pixels.height(), bits > 0 ? 1 << bits : 256, job.dithers());
                auto gif = writeGif(indexed, job.gifIsInterlace);
                if (!gif) return reasons::unencodable(output, gif.failure().details);
                return *gif;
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
                if (bits > 0)
                    options->set("palette", true)->set("bitdepth", bits)->set("dither", job.dithers() ? 1.0 : 0.0);
                return takeBlob(pixels.pngsave_buffer(options));
            }
            case TargetType::Bitmap:
                return encodeBitmap(pixels, job, output);
        }
    } catch (const VError& e) {
        return reasons::unencodable(output, takeVipsError(e));
    } catch (const std::bad_alloc&) {
        return reasons::unencodable(output, QStringLiteral("out of memory"));
    }
    return reasons::unencodable(output, QStringLiteral("unknown target type"));
}

void warmUpImageLibraries() {
    if (!initImageLibraries()) return;
    try {
        // A picture large enough that the JPEG is read at 1/8 scale, as photographs are, with
        // an ICC profile as cameras write, through the real file-reading path: a file in memory.
        const VImage xyz = VImage::xyz(1800, 1350);
        const VImage photo = VImage::bandjoin({xyz[0] / 8, xyz[1] / 6, (xyz[0] + xyz[1]) / 13})
                                 .cast(VIPS_FORMAT_UCHAR)
                                 .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        QByteArray jpeg;
        {
            VipsBlob* blob = photo.jpegsave_buffer(VImage::option()->set("Q", 80)->set("profile", "srgb"));
            jpeg = takeBlob(blob);
        }
        const int fd = ::memfd_create("korvimag-warm-up", MFD_CLOEXEC);
        if (fd < 0) return;
        const bool written = ::write(fd, jpeg.constData(), size_t(jpeg.size())) == jpeg.size();
        auto file = written ? SourceFile::open(QStringLiteral("/proc/self/fd/%1").arg(fd)) : reasons::noPath();
        ::close(fd);
        if (!file) return;
        JobSettings job;
        for (TargetType target : {TargetType::Gif, TargetType::Jpeg}) {
            job.targetType = target;
            auto picture = Picture::open(*file, job);
            if (!picture) return;
            auto pixels = renderWallpaper(*picture, job);
            if (!pixels) return;
            (void)encodeWallpaper(*pixels, job, QString());
        }
    } catch (const VError& e) {
        takeVipsError(e);
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace korv::converter
