// BMP is read by our own reader now, row by row; every kind of bitmap must still give what
// ImageMagick gave when it read them (through libvips), and what it refused stays refused.

#include "converter_test_base.h"

#include <QFile>

#include <cmath>
#include <memory>

using namespace korv::converter::test;
using korv::automation::Variant;
using vips::VImage;

namespace {

// A pattern that shows misplaced rows, columns or colours: diagonal bands of palette indices or
// of colours.
quint32 band(int x, int y, quint32 count) {
    return quint32((x / 3 + y / 5 + (x * y) % 7) % int(count));
}

std::vector<quint32> paletteOf(int count) {
    std::vector<quint32> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back(quint32((i * 37 + 20) % 256) << 16 | quint32((i * 91 + 60) % 256) << 8 |
                          quint32((i * 53 + 140) % 256));
    return colours;
}

struct BitmapCase {
    const char* what;
    BitmapLayout layout;
    std::function<quint32(int, int)> value;  // the pixels; none: `raw` holds the pixel data
    QByteArray raw = {};
    int cut = 0;           // bytes cut off the end of the file
    double tolerance = 0;  // 16-bit and alpha values are scaled to 8 bits a little differently
    friend void PrintTo(const BitmapCase& c, std::ostream* os) { *os << c.what; }
};

BitmapLayout layout(int bits, int compression = 0, int palette = 0) {
    BitmapLayout l;
    l.width = 112;
    l.height = 94;
    l.bits = bits;
    l.compression = compression;
    l.palette = paletteOf(palette);
    return l;
}

template <typename Change>
BitmapLayout with(BitmapLayout l, Change change) {
    change(l);
    return l;
}

std::vector<BitmapCase> bitmapCases() {
    const auto indices = [](quint32 count) { return [count](int x, int y) { return band(x, y, count); }; };
    const auto colours = [](int x, int y) { return quint32(x * 2 << 16 | y * 2 << 8 | (x + y) % 256); };
    const auto rgb555 = [](int x, int y) { return quint32((x % 32) << 10 | (y % 32) << 5 | (x + y) % 32); };
    const auto rgb565 = [](int x, int y) { return quint32((x % 32) << 11 | (y % 64) << 5 | (x + y) % 32); };
    const auto rgba = [](int x, int y) {
        return quint32((x < 56 ? 255 : x * 2) << 24 | (x * 2) << 16 | (y * 2) << 8 | 100);
    };
    const auto small = [](int x, int y) { return band(x, y, 5); };
    // RLE8 by hand: a run, an absolute stretch, a delta over part of a row, then an early end.
    const QByteArray rle8 = QByteArray("\x20\x03", 2) + QByteArray("\x00\x05\x01\x02\x04\x05\x06\x00", 8) +
                            QByteArray("\x00\x02\x10\x03", 4) + QByteArray("\x30\x07", 2) + QByteArray("\x00\x00", 2) +
                            QByteArray("\xF0\x01", 2) + QByteArray("\x00\x01", 2);
    return {
        {"1 bit", layout(1, 0, 2), indices(2)},
        {"4 bits", layout(4, 0, 16), indices(16)},
        {"4 bits, five colours", with(layout(4, 0, 5), [](auto& l) { l.coloursUsed = 5; }), small},
        {"8 bits", layout(8, 0, 256), indices(256)},
        {"8 bits, twenty colours", with(layout(8, 0, 20), [](auto& l) { l.coloursUsed = 20; }), indices(20)},
        {"8 bits, an index past the palette", with(layout(8, 0, 20), [](auto& l) { l.coloursUsed = 20; }),
         indices(40)},
        {"8 bits, top-down", with(layout(8, 0, 256), [](auto& l) { l.topDown = true; }), indices(256)},
        {"24 bits", layout(24), colours},
        {"24 bits, top-down", with(layout(24), [](auto& l) { l.topDown = true; }), colours},
        {"24 bits, odd width",
         with(layout(24),
              [](auto& l) {
                  l.width = 111;
                  l.height = 93;
              }),
         colours},
        {"16 bits, 5-5-5", layout(16), rgb555, {}, 0, 2},
        {"16 bits, 5-6-5 bit fields",
         with(layout(16, 3), [](auto& l) { l.masks = {0xF800, 0x07E0, 0x001F, 0}; }), rgb565, {}, 0, 2},
        {"32 bits", layout(32), colours},
        {"32 bits, bit fields", with(layout(32, 3), [](auto& l) { l.masks = {0xFF0000, 0xFF00, 0xFF, 0}; }),
         colours},
        {"32 bits with alpha, version 5 header",
         with(layout(32, 3),
              [](auto& l) {
                  l.headerSize = 124;
                  l.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
              }),
         rgba, {}, 0, 2},
        {"32 bits, version 4 header without bit fields",
         with(layout(32),
              [](auto& l) {
                  l.headerSize = 108;
                  l.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
              }),
         rgba, {}, 0, 2},
        {"RLE8", layout(8, 1, 256), indices(256)},
        {"RLE8, few colours", layout(8, 1, 16), [](int x, int y) { return quint32((x / 20 + y / 20) % 16); }},
        {"RLE4", layout(4, 2, 16), [](int x, int y) { return quint32((x / 9 + y / 11) % 16); }},
        {"RLE8 with a delta and an early end", layout(8, 1, 256), nullptr, rle8},
        {"OS/2 header, 8 bits", with(layout(8, 0, 256), [](auto& l) { l.headerSize = 12; }), indices(256)},
        {"OS/2 header, 24 bits", with(layout(24), [](auto& l) { l.headerSize = 12; }), colours},
        {"24 bits cut short", layout(24), colours, {}, 5000},
        {"24 bits missing the last padding", with(layout(24), [](auto& l) { l.width = 111; }), colours, {}, 1},
        {"RLE8 cut short", layout(8, 1, 256), indices(256), {}, 3000},
        {"RLE8 without its end", layout(8, 1, 256), nullptr, QByteArray("\x70\x02\x00\x00", 4)},
    };
}

class BitmapKinds : public ConverterTest, public ::testing::WithParamInterface<BitmapCase> {};

// A 112 × 94 bitmap becomes a 112 × 94 wallpaper with no resampling and no filter: the
// wallpaper is the decoded pixels themselves, ours against ImageMagick's.
TEST_P(BitmapKinds, GiveWhatImageMagickGives) {
    const BitmapCase& c = GetParam();
    QByteArray file = bitmapBytes(c.layout, c.value ? bitmapPixels(c.layout, c.value) : c.raw);
    file.chop(c.cut);
    writeBytes(source("odd.bmp"), file);

    // What the component made of it before: ImageMagick's reading through libvips, as it was
    // called (the file's bytes, read top to bottom, stopping at a file cut short), handed on as
    // a PNG.
    bool refused = false;
    try {
        const std::unique_ptr<VipsBlob, void (*)(VipsBlob*)> blob(
            vips_blob_copy(file.constData(), size_t(file.size())), [](VipsBlob* b) { vips_area_unref(VIPS_AREA(b)); });
        const VImage before = VImage::magickload_buffer(
            blob.get(),
            VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
        before.pngsave(QFile::encodeName(source("reference.png")).constData());
    } catch (const vips::VError&) {
        vips_error_clear();
        refused = true;
    }

    auto converter = makeConverter(folder(), "png");
    set(*converter, "IsFilterEffective", Variant(false));
    const QString reason = convert(*converter, source("odd.bmp"));
    if (refused) {
        EXPECT_TRUE(reason.contains("読み取れません")) << reason.toStdString();
        expectTargetHolds({});
        return;
    }
    ASSERT_EQ(reason, "");
    auto reference = makeConverter(folder(), "png");
    set(*reference, "IsFilterEffective", Variant(false));
    ASSERT_EQ(convert(*reference, source("reference.png")), "");
    const VImage ours = loadRgb(target("odd.png")), theirs = loadRgb(target("reference.png"));
    ASSERT_EQ(ours.width(), theirs.width());
    ASSERT_EQ(ours.height(), theirs.height());
    EXPECT_LE((ours.cast(VIPS_FORMAT_INT) - theirs.cast(VIPS_FORMAT_INT)).abs().max(), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, BitmapKinds, ::testing::ValuesIn(bitmapCases()));

double psnr(const VImage& a, const VImage& b) {
    const double meanSquare = ((a.cast(VIPS_FORMAT_DOUBLE) - b.cast(VIPS_FORMAT_DOUBLE)).pow(2)).avg();
    return meanSquare == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / meanSquare);
}

TEST_F(ConverterTest, ALargeBitmapShrunkAsItsRowsArriveMatchesTheWholeDecode) {
    // 3000 × 2000 of fine detail, bottom-up and top-down, against the same picture as a PNG,
    // which is decoded whole and reduced by libvips alone.
    const VImage xyz = VImage::xyz(3000, 2000);
    const VImage picture = VImage::bandjoin({(xyz[0] * 7 + xyz[1] * 3) & 255, (xyz[0] ^ xyz[1]) & 255,
                                             ((xyz[0] / 40).sin() * 100 + 128)})
                               .cast(VIPS_FORMAT_UCHAR)
                               .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                               .copy_memory();
    writePicture(picture, source("whole.png"), PictureFormat::Png);
    const auto* p = static_cast<const quint8*>(picture.data());
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        BitmapLayout l = layout(24);
        l.width = 3000;
        l.height = 2000;
        l.topDown = topDown;
        writeBytes(source("rows.bmp"), bitmapBytes(l, bitmapPixels(l, [&](int x, int y) {
                                                       const quint8* px = p + (size_t(y) * 3000 + size_t(x)) * 3;
                                                       return quint32(px[0] << 16 | px[1] << 8 | px[2]);
                                                   })));
        for (const char* type : {"png", "gif"}) {
            SCOPED_TRACE(type);
            ASSERT_EQ(convert(*makeConverter(folder(), type), source("rows.bmp")), "");
            ASSERT_EQ(convert(*makeConverter(folder(), type), source("whole.png")), "");
            const QString ext = extensionFor(type);
            EXPECT_GE(psnr(loadRgb(target("rows" + ext)), loadRgb(target("whole" + ext))), QString(type) == "png" ? 35 : 28);
        }
    }
}

}  // namespace
