// Writes the converter fuzz targets' seeds with the tests' own fixture code: a few small files of
// every kind each reader meets. Built with the tests (converter_fuzz_seeds); run it with the
// seeds folder (fuzz/converter/seeds) to make them anew.
//
//   converter_fuzz_seeds fuzz/converter/seeds

#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace korv::converter::test;
using vips::VImage;

namespace {

// Writes the picture in the given format into a temporary folder and reads the bytes back before
// that folder is removed at the end of the scope.
QByteArray fileOf(const VImage& picture, PictureFormat format) {
    QTemporaryDir temporary;
    const QString path = temporary.filePath("seed" + extensionOf(format));
    writePicture(picture, path, format);
    return readBytes(path);
}

// Creates the subfolder if needed, so put works on an empty seeds folder, and prints each seed's
// path and size.
void put(const QString& folder, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(folder);
    writeBytes(folder + '/' + name, bytes);
    std::printf("%s/%s: %lld bytes\n", qPrintable(folder), qPrintable(name), qint64(bytes.size()));
}

}  // namespace

// Writes every seed into the folder named by the one argument, under subfolders per fuzz target:
// convert and sniff get whole files and their heads, jpeg_reader and bmp_reader get the reader
// cases, gif_writer gets settings bytes plus pixels.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEEDS_FOLDER\n", argv[0]);
        return 2;
    }
    // Must run before any VImage is made below, since halves and grainyColour build pictures with
    // the image libraries.
    startImageLibraries();
    const QString seeds = QString::fromLocal8Bit(argv[1]);
    const VImage picture = halves(64, 48, kRed, kBlue);
    const VImage grainy = grainyColour(40, 30, kOrange);

    // Every kind the component reads, small: the whole conversion and the recognition of types.
    for (PictureFormat format : {PictureFormat::Jpeg, PictureFormat::Png, PictureFormat::Gif, PictureFormat::Tiff,
                                 PictureFormat::Bitmap, PictureFormat::Webp, PictureFormat::Heic,
                                 PictureFormat::Avif, PictureFormat::Jxl}) {
        const QByteArray bytes = fileOf(grainy, format);
        const QString name = "picture" + extensionOf(format);
        put(seeds + "/convert", name, bytes);
        // Only the first 64 bytes go to sniff, since that target is about recognising a file's
        // kind from its head.
        put(seeds + "/sniff", name, bytes.left(64));
    }
    {
        QTemporaryDir temporary;
        HeifOptions options;
        options.orientation = 6;
        options.thumbnailSize = 16;
        options.nclx = {12, 13, 6};
        writeHeif(picture, temporary.filePath("p3.heic"), options);
        put(seeds + "/convert", "turned-p3-thumbnail.heic", readBytes(temporary.filePath("p3.heic")));
    }
    // A head of 2048 zero bytes followed by a marker, for the sniff target alone.
    put(seeds + "/sniff", "photocd-head", QByteArray(2048, '\0') + "PCD_IPI\0");

    // JPEG: baseline, progressive, grey, turned by EXIF.
    const QByteArray jpeg = fileOf(picture, PictureFormat::Jpeg);
    put(seeds + "/jpeg_reader", "baseline.jpg", jpeg);
    put(seeds + "/jpeg_reader", "exif-6.jpg", withExifAndComment(jpeg, 6, "x"));
    {
        // Saved through libvips directly because the interlace option makes the progressive JPEG
        // that fileOf's plain save would not.
        VipsBlob* blob = picture.jpegsave_buffer(VImage::option()->set("interlace", true)->set("Q", 60));
        size_t length = 0;
        const void* data = vips_blob_get(blob, &length);
        put(seeds + "/jpeg_reader", "progressive.jpg", QByteArray(static_cast<const char*>(data), qsizetype(length)));
        vips_area_unref(VIPS_AREA(blob));
    }
    put(seeds + "/jpeg_reader", "grey.jpg", fileOf(picture.extract_band(0), PictureFormat::Jpeg));

    // BMP: the odd kinds the reader handles, 16 × 12.
    const auto layout = [](int bits, int compression, int colours) {
        BitmapLayout l;
        l.width = 16;
        l.height = 12;
        l.bits = bits;
        l.compression = compression;
        // Each palette entry is masked to its low 24 bits, so i * 0x0B1D3F never spills into the
        // fourth byte.
        for (int i = 0; i < colours; ++i) l.palette.push_back(quint32(i * 0x0B1D3F) & 0xFFFFFF);
        return l;
    };
    // Pixel value (x + 3y) mod modulo keeps indices below the palette size: for 1bit.bmp, x = 5, y
    // = 2 gives 11 mod 2 = 1.
    const auto pattern = [](quint32 modulo) { return [modulo](int x, int y) { return quint32(x + 3 * y) % modulo; }; };
    struct Seed {
        const char* name;
        BitmapLayout layout;
        quint32 modulo;
    };
    BitmapLayout topDown = layout(24, 0, 0);
    topDown.topDown = true;
    BitmapLayout fields = layout(16, 3, 0);
    fields.masks = {0xF800, 0x07E0, 0x001F, 0};
    BitmapLayout alpha = layout(32, 3, 0);
    alpha.headerSize = 124;
    alpha.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    BitmapLayout os2 = layout(8, 0, 256);
    os2.headerSize = 12;
    const Seed bitmaps[] = {
        {"1bit.bmp", layout(1, 0, 2), 2},        {"4bit.bmp", layout(4, 0, 16), 16},
        {"8bit.bmp", layout(8, 0, 256), 256},    {"rle8.bmp", layout(8, 1, 256), 7},
        {"rle4.bmp", layout(4, 2, 16), 5},       {"24bit-top-down.bmp", topDown, 0xFFFFFF},
        {"16bit-565.bmp", fields, 0xFFFF},       {"32bit-alpha.bmp", alpha, 0xFFFFFFFF},
        {"os2-8bit.bmp", os2, 256},
    };
    for (const Seed& s : bitmaps)
        put(seeds + "/bmp_reader", s.name, bitmapBytes(s.layout, bitmapPixels(s.layout, pattern(s.modulo))));

    // The GIF writer: four bytes of settings (width, height, colours, flags), then pixels.
    size_t size = 0;
    void* raw = grainy.write_to_memory(&size);
    // At most 3000 bytes are kept; the GIF fuzzer repeats whatever pixels it gets to fill its
    // picture.
    const QByteArray pixels(static_cast<const char*>(raw), qsizetype(std::min<size_t>(size, 3000)));
    g_free(raw);
    // By the fuzzer's rules: width 1 + 0x27 % 128 = 40, height 1 + 0x1D % 128 = 30, colours 2 +
    // 255 % 255 = 2, bit 1 set for dithering.
    put(seeds + "/gif_writer", "photo-dithered", QByteArray("\x27\x1D\xFF\x01", 4) + pixels);
    // Width and height 1 + 16 = 17, colours 2, bit 2 set for interlacing; the six bytes repeat to
    // fill 17 × 17 pixels.
    put(seeds + "/gif_writer", "two-colours", QByteArray("\x10\x10\x00\x02", 4) + QByteArray("\x00\x00\x00\xFF\xFF\xFF", 6));
    // Width 1 + 127 = 128, height 2, colours 2 + 14 = 16, no dithering or interlacing.
    put(seeds + "/gif_writer", "sixteen-colours", QByteArray("\x7F\x01\x0E\x00", 4) + pixels.left(600));
    return 0;
}
