// HEIF (HEIC and AVIF), WebP and JPEG XL: recognised by their first bytes, turned upright as the
// file says, and refused with the conversion's reasons when damaged or not accepted.

#include "converter_test_base.h"

#include <QFile>

using namespace korv::converter::test;
using korv::automation::Object;
using korv::automation::Variant;

namespace {

// Sides of the wallpaper, in the order that `redSide` reports them and the cases below expect.
enum class Side { Left, Top, Right, Bottom };

// Where the red half of a red-left, blue-right picture ended up in a 112 × 94 wallpaper.
std::optional<Side> redSide(const vips::VImage& w) {
    // Each sample is a small patch near one edge of the 112 × 94 wallpaper: left spans x 2–13 and
    // right x 98–109, both at y 40–53. Top and bottom share x 50–61, at y 2–13 and y 80–91. So the
    // patches stay clear of the centre line, where the halves meet.
    const Rgb left = patchMean(w, 2, 40, 12, 14), right = patchMean(w, 98, 40, 12, 14);
    const Rgb top = patchMean(w, 50, 2, 12, 12), bottom = patchMean(w, 50, 80, 12, 12);
    // A side counts only when its patch is red and the opposite patch is blue. Anything else falls
    // through to `nullopt`, and `nullopt` never equals an expected `Side`, so that case fails.
    if (isRed(left) && isBlue(right)) return Side::Left;
    if (isRed(right) && isBlue(left)) return Side::Right;
    if (isRed(top) && isBlue(bottom)) return Side::Top;
    if (isRed(bottom) && isBlue(top)) return Side::Bottom;
    return std::nullopt;
}

TEST_F(ConverterTest, NewFormatsAreRecognisedByTheirFirstBytesWhateverTheirName) {
    struct Case {
        PictureFormat format;
        const char* name;
        const char* output;
        // Most cases use the 300 × 200 default. The panorama overrides it with 2400 × 1600.
        int width = 300, height = 200;
    };
    // Each file name's extension is absent or misleading, so only the content can decide the
    // decoder. The expected output replaces the extension with .gif, or appends it when there is
    // none.
    const Case cases[] = {
        {PictureFormat::Heic, "holiday.jpg", "holiday.gif"},
        {PictureFormat::Avif, "no extension", "no extension.gif"},
        {PictureFormat::Webp, "sticker.png", "sticker.gif"},
        // Large enough that libwebp is asked to scale while it decodes.
        {PictureFormat::Webp, "panorama.webp", "panorama.gif", 2400, 1600},
        {PictureFormat::Jxl, "scan.gif", "scan.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writePicture(grainyColour(c.width, c.height, kBlue), source(c.name), c.format);
        if (c.format == PictureFormat::Jxl) {
            // FF 0A is the JPEG XL codestream signature. This confirms the writer produced a bare
            // codestream rather than the boxed container.
            ASSERT_TRUE(readBytes(source(c.name)).startsWith("\xFF\x0A"))
                << "a bare codestream; the container is below";
        }
        auto converter = makeConverter(folder(), "gif");
        ASSERT_EQ(convert(*converter, source(c.name)), "");
        const vips::VImage w = loadRgb(target(c.output));
        EXPECT_EQ(w.width(), 112);
        EXPECT_EQ(w.height(), 94);
        // Whatever the format and size, the result must be the full 112 × 94 wallpaper with the
        // picture's blue within 8 per channel.
        expectNear(meanColour(w), kBlue, 8);
    }
}

TEST_F(ConverterTest, NewFormatsAreTurnedUprightAsTheFileSays) {
    struct Case {
        const char* what;
        std::function<void(const vips::VImage&, const QString&)> write;
        Side red;  // where the stored picture's red left half must end up
    };
    const Case cases[] = {
        {"WebP with EXIF orientation 6",
         [](const vips::VImage& p, const QString& path) {
             // The copy gives the image its own metadata, so setting the orientation leaves
             // `plain`, which the other cases reuse, untouched.
             vips::VImage oriented = p.copy();
             // EXIF 6 means turn 90° clockwise to view, so the left half ends up on top. Likewise
             // EXIF 8 (turn 90° anticlockwise) sends it to the bottom, and 2 (mirror) sends it to
             // the right.
             oriented.set(VIPS_META_ORIENTATION, 6);
             writePicture(oriented, path, PictureFormat::Webp);
         },
         Side::Top},
        {"HEIC turned by irot",
         [](const vips::VImage& p, const QString& path) { writeHeicWithOrientation(p, path, 6); }, Side::Top},
        {"HEIC mirrored by imir",
         [](const vips::VImage& p, const QString& path) { writeHeicWithOrientation(p, path, 2); }, Side::Right},
        // As phones write it: the turn in irot and the same turn in EXIF, which must not be
        // applied a second time.
        {"HEIC with irot and EXIF alike",
         [](const vips::VImage& p, const QString& path) { writeHeicWithOrientation(p, path, 6, 6); }, Side::Top},
        {"JPEG XL with codestream orientation 8",
         [](const vips::VImage& p, const QString& path) { writeJxlWithOrientation(p, path, 8); }, Side::Bottom},
    };
    const vips::VImage plain = halves(240, 200, kRed, kBlue);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file has no extension, so the converter has to recognise each format from its bytes.
        c.write(plain, source("oriented"));
        auto converter = makeConverter(folder(), "png");
        ASSERT_EQ(convert(*converter, source("oriented")), "");
        const vips::VImage w = loadRgb(target("oriented.png"));
        // These are assertions so that `redSide`'s fixed patch coordinates are never read from an
        // image of another size.
        ASSERT_EQ(w.width(), 112);
        ASSERT_EQ(w.height(), 94);
        EXPECT_EQ(redSide(w), c.red);
    }
}

TEST_F(ConverterTest, AnimatedWebpGivesItsFirstFrame) {
    const vips::VImage red = grainyColour(200, 150, kRed), blue = grainyColour(200, 150, kBlue);
    // The two frames are stacked vertically into one 200 × 300 strip. A page height of 150 makes
    // the WebP writer store it as two frames, each with a 100 ms delay.
    vips::VImage frames = red.join(blue, VIPS_DIRECTION_VERTICAL).copy();
    frames.set(VIPS_META_PAGE_HEIGHT, 150);
    frames.set("delay", std::vector<int>{100, 100});
    frames.webpsave(QFile::encodeName(source("anim.webp")).constData());
    // This proves the file really holds two frames, so a red wallpaper shows that the first frame
    // was chosen rather than the only one.
    ASSERT_EQ(vips::VImage::new_from_file(QFile::encodeName(source("anim.webp")).constData()).get_int("n-pages"), 2);

    auto converter = makeConverter(folder(), "jpeg");
    ASSERT_EQ(convert(*converter, source("anim.webp")), "");
    const vips::VImage w = loadRgb(target("anim.jpg"));
    EXPECT_EQ(w.height(), 94);
    expectNear(meanColour(w), kRed, 8);
}

TEST_F(ConverterTest, DamagedOrRefusedNewFormatsGiveTheConversionsReasons) {
    struct Case {
        PictureFormat format;
        const char* name;
    };
    const Case formats[] = {{PictureFormat::Heic, "photo.heic"},
                            {PictureFormat::Avif, "photo.avif"},
                            {PictureFormat::Webp, "photo.webp"},
                            {PictureFormat::Jxl, "photo.jxl"}};
    for (const Case& c : formats) {
        SCOPED_TRACE(c.name);
        writePicture(grainyColour(300, 200, kOrange), source(c.name), c.format);
        const QByteArray whole = readBytes(source(c.name));
        // Both damages keep the file's first bytes. Halving cuts off the end, and the XOR touches
        // every third byte only from offset 64 on, so the format is still recognised and the
        // failure comes from decoding.
        for (const auto& [what, bytes] : {std::pair{"cut short", whole.left(whole.size() / 2)},
                                          std::pair{"scrambled", [&] {
                                                        QByteArray b = whole;
                                                        for (qsizetype i = 64; i < b.size(); i += 3)
                                                            b[i] = char(b[i] ^ 0xA5);
                                                        return b;
                                                    }()}}) {
            SCOPED_TRACE(what);
            writeBytes(source(c.name), bytes);
            auto converter = makeConverter(folder(), "gif");
            const QString reason = convert(*converter, source(c.name));
            EXPECT_TRUE(reason.contains("読み取れません")) << reason.toStdString();
            EXPECT_TRUE(reason.contains(c.name)) << reason.toStdString();
            expectAdvice(reason);
            expectTargetHolds({});
        }

        // The intact file is restored and the accepted types are limited to JPEG and PNG. The
        // refusal then comes from the type setting, not from damage, and no target may be written.
        writeBytes(source(c.name), whole);
        auto converter = makeConverter(folder(), "gif");
        set(*converter, "SourceImageTypes", Variant::stringArray({"jpeg", "png"}));
        const QString reason = convert(*converter, source(c.name));
        EXPECT_TRUE(reason.contains("形式は変換の対象になっていません")) << reason.toStdString();
        expectTargetHolds({});
    }

    // Plain text matches no format's first bytes, so the refusal must name each format the
    // converter reads, PhotoCD included.
    writeBytes(source("notes.txt"), "plain text, no picture\n");
    auto converter = makeConverter(folder(), "gif");
    const QString reason = convert(*converter, source("notes.txt"));
    for (const char* named : {"HEIC", "AVIF", "WebP", "JPEG XL", "PhotoCD"})
        EXPECT_TRUE(reason.contains(named)) << "the refusal names the accepted formats: " << reason.toStdString();
}

}  // namespace
