// Real conversions through korvimag-converter.so, of pictures the tests make themselves.

#include "fixtures.h"
#include "converter_test_base.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>
#include <thread>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace korv::converter::test;
using korv::automation::Object;
using korv::automation::Variant;

namespace {

// Classifies a file by its leading signature bytes, testing GIF first and falling back to
// "unknown". Only the two bytes "BM" are checked for a bitmap, so any data starting with them
// counts as one. The names returned match the target type names passed to makeConverter, so tests
// can compare them directly with the type they asked for.
QString magicOf(const QByteArray& bytes) {
    if (bytes.startsWith("GIF89a") || bytes.startsWith("GIF87a")) return "gif";
    if (bytes.startsWith("\xFF\xD8\xFF")) return "jpeg";
    if (bytes.startsWith("\x89PNG\r\n\x1A\n")) return "png";
    if (bytes.startsWith("BM")) return "bitmap";
    return "unknown";
}

// Takes the list by value and sorts that copy, so expected file lists can be written in any order
// and still compare equal with filesIn's listing.
QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

// --- Properties and methods -------------------------------------------------------------------

TEST_F(ConverterTest, RefusesUnknownPropertiesWrongKindsAndValuesOutOfRange) {
    // One property assignment that the converter must refuse: a property name and the value
    // offered for it.
    struct Case {
        const char* name;
        Variant value;
    };
    // Rows cover an unknown name, a name differing only in letter case, a value of the wrong
    // Variant kind, and values outside what the property accepts, including a string array with
    // one unaccepted entry.
    const Case cases[] = {
        {"NoSuchProperty", Variant(i16(0))},
        {"cximage", Variant(i16(112))},  // names are exact
        {"cxImage", Variant(true)},
        {"BitmapIsRLE", Variant(i16(0))},
        {"TargetFolder", Variant(i16(1))},
        {"SourceImageTypes", Variant(QStringLiteral("jpeg"))},
        {"cxImage", Variant(i16(0))},
        {"JpegQuality", Variant(i16(101))},
        {"BitCount", Variant(i16(16))},
        {"ImageZoom", Variant(i16(4))},
        {"ImageRotate", Variant(i16(45))},
        {"ZoomFilter", Variant(i16(-1))},
        {"TargetImageType", Variant(QStringLiteral("webp"))},
        {"SourceImageTypes", Variant::stringArray({"jpeg", "raw"})},
    };
    // A single converter takes every refusal, so a failed set must leave it usable for the
    // conversion at the end.
    auto converter = makeConverter(folder(), "gif");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // setProperty reports a refusal through the Outcome rather than by throwing; a failure
        // carries a reason text.
        const korv::Outcome refused = converter->setProperty(c.name, c.value);
        ASSERT_FALSE(refused.ok());
        expectJapaneseReason(refused.failure().reason);
        expectAdvice(refused.failure().reason);
        // The reason must contain the property name exactly as it was passed, including the
        // wrong-case spelling.
        EXPECT_TRUE(refused.failure().reason.contains(c.name)) << "the reason names the property";
    }
    // A refused value leaves the property as it was: the job's JPEG quality still applies.
    ASSERT_FALSE(converter->setProperty("TargetImageType", Variant(QStringLiteral("webp"))).ok());
    // The target type was created as gif and the refused "webp" must not have replaced it, so the
    // output must still be a GIF.
    const QString picture = source("photo.png");
    writePicture(grainyColour(200, 150, kOrange), picture, PictureFormat::Png);
    // Throughout this file, convert returns an empty string on success and a reason text
    // otherwise.
    EXPECT_EQ(convert(*converter, picture), "");
    EXPECT_EQ(magicOf(readBytes(target("photo.gif"))), "gif");
}

// Misuse of a method fails the invoke call itself, while a file that is not a picture still gives
// a successful call whose answer is a reason string.
TEST_F(ConverterTest, MethodsRefuseMisuseButNeverThrowForABadPicture) {
    auto converter = makeConverter(folder(), "gif");
    // Each list below breaks one method's calling convention, by the number of arguments or by
    // their kind.
    QList<Variant> none;
    QList<Variant> two{Variant(source("a.jpg")), Variant(source("b.jpg"))};
    QList<Variant> wrongKind{Variant(i16(1))};
    QList<Variant> extra{Variant(true)};
    QList<Variant> previewWithoutSize{Variant(source("a.jpg"))};
    QList<Variant> previewOfNothing{Variant(source("a.jpg")), Variant(std::int16_t(0)), Variant(std::int16_t(10))};
    QList<Variant> regionOfANumber{Variant(std::int16_t(1))};
    // Pointers let one list serve several rows; the lists above outlive this array.
    const std::pair<const char*, QList<Variant>*> misuses[] = {
        {"ConvertFiles", &none},
        {"ConvertFiles", &two},
        {"ConvertFiles", &wrongKind},
        {"ConvertSettingUI", &extra},
        {"Convert", &none},
        {"RenderPreview", &previewWithoutSize},
        {"RenderPreview", &previewOfNothing},
        {"FindInterestingRegion", &regionOfANumber},
    };
    for (const auto& [method, args] : misuses) {
        SCOPED_TRACE(method);
        // Every misuse must come back as a failed Outcome carrying a Japanese reason with advice.
        const auto refused = converter->invoke(method, *args);
        ASSERT_FALSE(refused.ok());
        expectJapaneseReason(refused.failure().reason);
        expectAdvice(refused.failure().reason);
    }

    // The content is text, so only the ".jpg" name suggests a picture.
    writeBytes(source("not a picture.jpg"), "just text\n");
    QList<Variant> args{Variant(source("not a picture.jpg"))};
    // ConvertFiles takes the path inside a Variant list.
    const auto answer = converter->invoke("ConvertFiles", args);
    ASSERT_TRUE(answer.ok()) << "a bad picture is an answer, not a failed call";
    EXPECT_EQ(answer->kind(), Variant::Kind::String);
    expectJapaneseReason(answer->toString());
    // The call must not rewrite its argument list, so the path is still there afterwards.
    EXPECT_EQ(args[0].toString(), source("not a picture.jpg")) << "the argument comes back as it went";
}

// --- Every source type to every target type ---------------------------------------------------

struct FormatCase {
    // The format the test writes the source picture in, and the target type name handed to the
    // converter.
    PictureFormat source;
    const char* target;
    // Names the case in test listings: "heic_to_gif".
    friend void PrintTo(const FormatCase& c, std::ostream* os) {
        *os << extensionOf(c.source).mid(1).toStdString() << "_to_" << c.target;
    }
};

// Builds the full cross product, 10 source formats times 4 target types, giving 40 parameterised
// cases.
std::vector<FormatCase> everyPair() {
    std::vector<FormatCase> cases;
    for (PictureFormat source :
         {PictureFormat::Bitmap, PictureFormat::Jpeg, PictureFormat::Gif, PictureFormat::Png, PictureFormat::Tiff,
          PictureFormat::PhotoCd, PictureFormat::Heic, PictureFormat::Avif, PictureFormat::Webp, PictureFormat::Jxl})
        for (const char* target : {"gif", "jpeg", "png", "bitmap"}) cases.push_back({source, target});
    return cases;
}

// Combines the converter fixture with a FormatCase parameter so each case gets its own folders
// from ConverterTest.
class ConverterFormats : public ConverterTest, public ::testing::WithParamInterface<FormatCase> {};

// Converts a 300 by 200 orange picture and checks that the output is a single file with the right
// signature, measures 112 by 94, keeps the mean colour within 6 of orange, has no dark border, and
// that the source is untouched.
TEST_P(ConverterFormats, MakeAnExactWallpaperOfThePicturesColour) {
    const auto [sourceType, targetType] = GetParam();
    const QString picture = source("photo" + extensionOf(sourceType));
    writePicture(grainyColour(300, 200, kOrange), picture, sourceType);
    // Captured before converting so the final check can prove the source bytes were not modified.
    const QByteArray original = readBytes(picture);

    auto converter = makeConverter(folder(), targetType);
    ASSERT_EQ(convert(*converter, picture), "");

    const QString output = target("photo" + extensionFor(targetType));
    // The target folder must hold exactly the one output file.
    expectTargetHolds({QFileInfo(output).fileName()});
    EXPECT_EQ(magicOf(readBytes(output)), targetType);
    const vips::VImage wallpaper = loadRgb(output);
    EXPECT_EQ(wallpaper.width(), 112);
    EXPECT_EQ(wallpaper.height(), 94);
    expectNear(meanColour(wallpaper), kOrange, 6);
    // The dimmest border pixel must still have some channel above 120; a dark edge left by padding
    // or resampling would fail this.
    EXPECT_GT(brightestChannelMinimumOnBorder(wallpaper), 120) << "dark pixels on the border";
    EXPECT_EQ(readBytes(picture), original) << "the source is left as it was";
}

// Each of the 40 cases is listed under the name PrintTo gives it, such as "heic_to_gif".
INSTANTIATE_TEST_SUITE_P(AllTypes, ConverterFormats, ::testing::ValuesIn(everyPair()));

// --- What the wallpaper file carries ----------------------------------------------------------

TEST_F(ConverterTest, WallpaperCarriesNothingOfThePhotosMetadata) {
    // A metadata-free JPEG, which is then given EXIF with orientation 1 and a comment holding the
    // text the output must not contain.
    const QString plain = source("plain.jpg");
    writePicture(grainyColour(400, 300, kOrange), plain, PictureFormat::Jpeg);
    const QString photo = source("photo.jpg");
    writeBytes(photo, withExifAndComment(readBytes(plain), 1, "KorvSecret GPS 35.6N 139.7E"));
    // An embedded ICC profile must not travel either.
    vips::VImage::new_from_file(QFile::encodeName(photo).constData())
        .jpegsave(QFile::encodeName(source("profiled.jpg")).constData(),
                  vips::VImage::option()->set("profile", "srgb"));
    // Precondition: the profile really is embedded, otherwise the ICC checks below could never
    // fail.
    ASSERT_TRUE(readBytes(source("profiled.jpg")).contains("ICC_PROFILE"));

    // Two sources times four targets gives eight conversions; each output is searched for the byte
    // strings that name metadata blocks in JPEG and PNG files.
    for (const QString& picture : {photo, source("profiled.jpg")}) {
        for (const char* type : {"jpeg", "gif", "png", "bitmap"}) {
            SCOPED_TRACE(QString("%1 to %2").arg(QFileInfo(picture).fileName(), type).toStdString());
            auto converter = makeConverter(folder(), type);
            ASSERT_EQ(convert(*converter, picture), "");
            // completeBaseName drops only the last extension, so "photo.jpg" gives outputs named
            // "photo" plus the target's extension.
            const QByteArray bytes = readBytes(target(QFileInfo(picture).completeBaseName() + extensionFor(type)));
            for (const char* trace : {"KorvSecret", "Exif", "ICC", "iCCP", "tEXt", "zTXt", "iTXt", "eXIf"})
                EXPECT_FALSE(bytes.contains(trace)) << trace;
        }
    }

    // Uses the JPEG left by converting photo.jpg; any marker outside this short list fails the
    // test.
    const JpegStructure jpeg = jpegStructure(readBytes(target("photo.jpg")));
    for (quint8 marker : jpeg.markers) {
        const bool allowed =
            marker == 0xE0 /* JFIF */ || marker == 0xDB || marker == 0xC4 || marker == 0xC0 || marker == 0xDA;
        EXPECT_TRUE(allowed) << "unexpected marker 0x" << std::hex << int(marker);
    }
    // Each of the three components must carry the same sampling byte 0x11.
    EXPECT_EQ(jpeg.samplingFactors, (QList<quint8>{0x11, 0x11, 0x11})) << "chroma must keep full resolution";

    // The GIF written from photo.jpg must parse and carry neither of the two extension kinds
    // below.
    const GifStructure gif = gifStructure(readBytes(target("photo.gif")));
    EXPECT_TRUE(gif.wellFormed);
    EXPECT_FALSE(gif.extensionLabels.contains(0xFE)) << "comment extension";
    EXPECT_FALSE(gif.extensionLabels.contains(0xFF)) << "application extension";
}

TEST_F(ConverterTest, CodingOptionsTakeEffectWhereTheyApply) {
    // One coding option: the target type it applies to, the property and value to set, and a check
    // run on the output bytes.
    struct Case {
        const char* what;
        const char* type;
        const char* property;
        Variant value;
        std::function<void(const QByteArray&)> check;
    };
    const Case cases[] = {
        {"job's JPEG", "jpeg", "JpegQuality", Variant(i16(75)),
         [](const QByteArray& b) {
             // Also keeps this row's output baseline, as opposed to the progressive row below.
             EXPECT_EQ(jpegStructure(b).firstLumaQuantiser, 8);  // libjpeg's table at quality 75
             EXPECT_TRUE(jpegStructure(b).markers.contains(0xC0)) << "baseline";
         }},
        {"quality 20", "jpeg", "JpegQuality", Variant(i16(20)),
         [](const QByteArray& b) { EXPECT_EQ(jpegStructure(b).firstLumaQuantiser, 40); }},
        {"progressive", "jpeg", "JpegIsProgressive", Variant(true),
         [](const QByteArray& b) { EXPECT_TRUE(jpegStructure(b).markers.contains(0xC2)); }},
        {"job's GIF", "gif", "GifIsInterlace", Variant(false),
         [](const QByteArray& b) {
             EXPECT_FALSE(gifStructure(b).interlaced);
             // Without BitCount the palette exceeds 16 entries; the "16-colour GIF" row must bring
             // it to 16 or fewer.
             EXPECT_GT(gifStructure(b).globalPaletteSize, 16);
         }},
        {"interlaced GIF", "gif", "GifIsInterlace", Variant(true),
         [](const QByteArray& b) { EXPECT_TRUE(gifStructure(b).interlaced); }},
        {"16-colour GIF", "gif", "BitCount", Variant(i16(4)),
         [](const QByteArray& b) { EXPECT_LE(gifStructure(b).globalPaletteSize, 16); }},
        {"interlaced PNG", "png", "PngIsInterlace", Variant(true),
         [](const QByteArray& b) { EXPECT_EQ(quint8(b[28]), 1) << "IHDR interlace method"; }},
        {"palette PNG", "png", "BitCount", Variant(i16(8)),
         [](const QByteArray& b) { EXPECT_EQ(quint8(b[25]), 3) << "IHDR colour type"; }},
        {"job's bitmap", "bitmap", "BitmapIsRLE", Variant(false),
         [](const QByteArray& b) {
             // The BMP file header is 14 bytes, so in the info header the bit count starts at byte
             // 28 and the compression at byte 30; PNG's IHDR offsets follow the same way: an
             // 8-byte signature, 8 bytes of length and type, then width and height end at byte 24,
             // putting colour type at 25 and the interlace method at 28.
             EXPECT_EQ(quint8(b[28]), 24) << "bits per pixel";
             EXPECT_EQ(quint8(b[30]), 0) << "compression";
         }},
        {"RLE bitmap", "bitmap", "BitmapIsRLE", Variant(true),
         [](const QByteArray& b) {
             EXPECT_EQ(quint8(b[28]), 8) << "bits per pixel";
             EXPECT_EQ(quint8(b[30]), 1) << "BI_RLE8";
         }},
    };
    // One 400 by 300 JPEG source serves every row.
    const QString picture = source("photo.jpg");
    writePicture(grainyColour(400, 300, kOrange), picture, PictureFormat::Jpeg);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh converter per row keeps one row's option from carrying over to the next.
        auto converter = makeConverter(folder(), c.type);
        set(*converter, c.property, c.value);
        ASSERT_EQ(convert(*converter, picture), "");
        const QString output = target(QString("photo") + extensionFor(c.type));
        c.check(readBytes(output));
        EXPECT_EQ(loadRgb(output).width(), 112);
        // Removing the output ensures the next row with the same type checks only the file it
        // wrote itself.
        QFile::remove(output);
    }
}

// --- Geometry ---------------------------------------------------------------------------------

enum class Side { Left, Top, Right, Bottom };

TEST_F(ConverterTest, ExifOrientationIsAppliedAndImageRotateTurnsFurther) {
    struct Case {
        // An EXIF orientation value, the ImageRotate angle in degrees, the side red must end on,
        // and whether the EXIF block is written in big-endian byte order.
        int orientation;
        int rotate;
        Side red;  // where the stored picture's red left half must end up
        bool bigEndian = false;
    };
    // Worked through: orientation 6 turns the picture a quarter clockwise, moving red from left to
    // top; ImageRotate 90 on orientation 1 gives the same top, 6 plus 90 makes a half turn to the
    // right, and 1 plus 270 puts red at the bottom. The mirrored orientations 2, 4, 5 and 7 are
    // covered too.
    const Case cases[] = {
        {1, 0, Side::Left},      {6, 0, Side::Top},  {3, 0, Side::Right},  {8, 0, Side::Bottom},
        {2, 0, Side::Right},     {4, 0, Side::Left}, {5, 0, Side::Top},    {7, 0, Side::Bottom},
        {6, 0, Side::Top, true}, {1, 90, Side::Top}, {6, 90, Side::Right}, {1, 270, Side::Bottom},
    };
    // Red left half and blue right half, 240 by 200, so the red side shows where the picture's
    // left edge went.
    const QString plain = source("halves.jpg");
    writePicture(halves(240, 200, kRed, kBlue), plain, PictureFormat::Jpeg);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "orientation " << c.orientation << (c.bigEndian ? " (big-endian)" : "")
                                          << ", ImageRotate " << c.rotate);
        // Orientation 6 appears in three rows, so its source and output names repeat; each row
        // rewrites the source before converting and reads the fresh output.
        const QString picture = source(QString("oriented%1.jpg").arg(c.orientation));
        writeBytes(picture, withExifAndComment(readBytes(plain), c.orientation, "x", c.bigEndian));
        auto converter = makeConverter(folder(), "gif");
        set(*converter, "ImageRotate", Variant(i16(c.rotate)));
        ASSERT_EQ(convert(*converter, picture), "");
        const vips::VImage w = loadRgb(target(QString("oriented%1.gif").arg(c.orientation)));
        ASSERT_EQ(w.width(), 112);
        ASSERT_EQ(w.height(), 94);
        // Patches inside the 112 by 94 frame: left spans x 2 to 14 and right 98 to 110 at y 40 to
        // 54; top spans y 2 to 14 and bottom 80 to 92 at x 50 to 62.
        const Rgb left = patchMean(w, 2, 40, 12, 14), right = patchMean(w, 98, 40, 12, 14);
        const Rgb top = patchMean(w, 50, 2, 12, 12), bottom = patchMean(w, 50, 80, 12, 12);
        // Red must be on the expected side and blue on the opposite one, which also rules out a
        // picture only mirrored on the other axis.
        switch (c.red) {
            case Side::Left:
                EXPECT_TRUE(isRed(left) && isBlue(right));
                break;
            case Side::Right:
                EXPECT_TRUE(isRed(right) && isBlue(left));
                break;
            case Side::Top:
                EXPECT_TRUE(isRed(top) && isBlue(bottom));
                break;
            case Side::Bottom:
                EXPECT_TRUE(isRed(bottom) && isBlue(top));
                break;
        }
    }
}

TEST_F(ConverterTest, ImageZoomModesFillFitOrStretch) {
    // ImageZoom mode, the expected output size, and whether white bars must appear above and
    // below.
    struct Case {
        int zoom;
        int width, height;
        bool whiteAboveAndBelow;
    };
    // A wide 3 : 1 picture, red left half and blue right half.
    const Case cases[] = {
        {0, 112, 94, false},  // stretched: all of it, filling the frame
        {1, 112, 94, false},  // covered: the centre, filling the frame
        {2, 112, 94, true},   // fitted on white
        {3, 112, 37, false},  // fitted, no border
    };
    // 300 by 100 is 3:1, much wider than the 112 by 94 frame, so every mode gives a different
    // result. Mode 3 gives 112 wide and 112 / 3 = 37 high. Mode 2 puts that 37-row strip on white,
    // leaving roughly 28 white rows above and below. Mode 1 scales to 94 high, 282 wide, and keeps
    // the centre 112 columns, so red and blue still meet in the middle.
    const QString picture = source("wide.png");
    writePicture(halves(300, 100, kRed, kBlue), picture, PictureFormat::Png);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ImageZoom " << c.zoom);
        auto converter = makeConverter(folder(), "png");
        set(*converter, "ImageZoom", Variant(i16(c.zoom)));
        ASSERT_EQ(convert(*converter, picture), "");
        const vips::VImage w = loadRgb(target("wide.png"));
        EXPECT_EQ(w.width(), c.width);
        EXPECT_EQ(w.height(), c.height);
        // Sampled 4 pixels in from each side on the middle row, where every mode shows the
        // picture.
        const int middle = w.height() / 2;
        EXPECT_TRUE(isRed(pixel(w, 4, middle)));
        EXPECT_TRUE(isBlue(pixel(w, w.width() - 5, middle)));
        // y 3 and height minus 4 (90 for a 94-high frame) fall inside the white bars only in mode
        // 2.
        EXPECT_EQ(isWhite(pixel(w, 56, 3)), c.whiteAboveAndBelow);
        EXPECT_EQ(isWhite(pixel(w, 56, w.height() - 4)), c.whiteAboveAndBelow);
    }
}

TEST_F(ConverterTest, TransparentAreasBecomeWhite) {
    // Transparent pixels hold black underneath: only the alpha says they are not black.
    const vips::VImage green =
        vips::VImage::black(200, 160, vips::VImage::option()->set("bands", 3)) + std::vector<double>{30, 160, 60};
    // An 80 by 80 opaque square embedded at (60, 40) in a 200 by 160 fully transparent canvas.
    const vips::VImage alpha = (vips::VImage::black(80, 80) + 255).embed(60, 40, 200, 160);
    // Multiplying by alpha / 255 zeroes the colour wherever alpha is 0, so the transparent area is
    // stored as black.
    const vips::VImage rgba = (green * (alpha / 255))
                                  .bandjoin(alpha)
                                  .cast(VIPS_FORMAT_UCHAR)
                                  .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // Three source formats that carry transparency, each converted to a GIF and a JPEG target.
    for (PictureFormat type : {PictureFormat::Png, PictureFormat::Gif, PictureFormat::Tiff}) {
        SCOPED_TRACE(typeName(type).toStdString());
        const QString picture = source("cutout" + extensionOf(type));
        writePicture(rgba, picture, type);
        for (const char* target_ : {"gif", "jpeg"}) {
            SCOPED_TRACE(target_);
            auto converter = makeConverter(folder(), target_);
            ASSERT_EQ(convert(*converter, picture), "");
            const vips::VImage w = loadRgb(target(QString("cutout") + extensionFor(target_)));
            // The four corners lie outside the square, so white there shows the alpha was honoured
            // rather than the black beneath it.
            for (auto [x, y] : {std::pair{1, 1}, {110, 1}, {1, 92}, {110, 92}}) EXPECT_TRUE(isWhite(pixel(w, x, y)));
            // The square spans x 60 to 140 and y 40 to 120 of the source, so in the output the
            // patch at x 50 to 62, y 40 to 52 falls inside it and must stay green.
            expectNear(patchMean(w, 50, 40, 12, 12), {30, 160, 60}, 12);
        }
    }
}

TEST_F(ConverterTest, EveryColourSpaceEndsAsPlainSrgb) {
    // A case builds its source picture on demand, saves it in one format, and expects a mean
    // colour within its tolerance, 6 unless a row gives more.
    struct Case {
        const char* what;
        std::function<vips::VImage()> make;
        PictureFormat type;
        Rgb expected;
        double tolerance = 6;
    };
    const vips::VImage orange = grainyColour(300, 200, kOrange);
    const Case cases[] = {
        // Display P3 numbers for this orange are far from sRGB's: only honouring the profile gets it right.
        {"Display P3 JPEG", [&] { return orange.icc_transform("p3"); }, PictureFormat::Jpeg, kOrange},
        // Through a print profile and back, the blue channel lands about 6 high.
        {"CMYK JPEG with profile", [&] { return orange.icc_transform("cmyk"); }, PictureFormat::Jpeg, kOrange, 10},
        {"16-bit PNG",
         [&] {
             // Multiplying by 257 maps 8-bit values onto the full 16-bit range exactly: 255 times
             // 257 is 65535.
             return (orange.cast(VIPS_FORMAT_USHORT) * 257)
                 .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
         },
         PictureFormat::Png, kOrange},
        {"grey JPEG",
         [] { return (vips::VImage::black(300, 200) + 128).cast(VIPS_FORMAT_UCHAR); },
         PictureFormat::Jpeg,
         {128, 128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString picture = source("colour" + extensionOf(c.type));
        writePicture(c.make(), picture, c.type);
        auto converter = makeConverter(folder(), "jpeg");
        ASSERT_EQ(convert(*converter, picture), "");
        // Opened directly rather than through loadRgb so the band count and interpretation stored
        // in the file are checked, not ones produced while loading.
        const vips::VImage written = vips::VImage::new_from_file(QFile::encodeName(target("colour.jpg")).constData());
        EXPECT_EQ(written.bands(), 3);
        EXPECT_EQ(written.interpretation(), VIPS_INTERPRETATION_sRGB);
        // The one-band grey source must also come out as three-band sRGB with all channels near
        // 128.
        expectNear(meanColour(loadRgb(target("colour.jpg"))), c.expected, c.tolerance);
    }
}

// --- Output names -----------------------------------------------------------------------------

TEST_F(ConverterTest, OutputIsNamedAfterTheSourceFile) {
    struct Case {
        // The source file name, the TargetFileMode and TargetFolderMode values, and where the
        // output must appear.
        QString sourceName;
        int fileMode;
        int folderMode;
        QString output;  // relative to the target folder, or "src:" for the source folder
    };
    // Mode 1 replaces the extension, while mode 0 appends the new one to the whole name, giving
    // "photo.jpg.gif". Folder mode 1 writes beside the source. Ordinary spaces around the base
    // name are dropped, so "  holiday snap  .jpeg" becomes "holiday snap.gif".
    const Case cases[] = {
        {"photo.jpg", 1, 0, "photo.gif"},
        {"a.b.c.jpg", 1, 0, "a.b.c.gif"},
        {"  holiday snap  .jpeg", 1, 0, "holiday snap.gif"},
        {QStringLiteral("\u3000全角.jpg"), 1, 0,
         QStringLiteral("\u3000全角.gif")},          // only the ordinary space is trimmed
        {"no extension", 1, 0, "no extension.gif"},  // recognised by content
        {"misnamed.png", 1, 0, "misnamed.gif"},      // a JPEG named .png
        {"photo.jpg", 0, 0, "photo.jpg.gif"},
        {"photo.jpg", 1, 1, "src:photo.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceName.toStdString());
        // Fresh folders per row keep each listing to this row's files.
        QTemporaryDir sources;
        QTemporaryDir targets;
        const QString picture = QDir(sources.path()).filePath(c.sourceName);
        writePicture(grainyColour(200, 150, kOrange), picture, PictureFormat::Jpeg);
        auto converter = makeConverter(targets.path(), "gif");
        set(*converter, "TargetFileMode", Variant(i16(c.fileMode)));
        set(*converter, "TargetFolderMode", Variant(i16(c.folderMode)));
        ASSERT_EQ(convert(*converter, picture), "");
        // For "src:" rows the output must sit beside the source, while the target folder still
        // gains the log file and nothing else.
        if (c.output.startsWith("src:")) {
            const QString name = c.output.mid(4);
            EXPECT_EQ(filesIn(sources.path()), sorted({name, c.sourceName}));
            EXPECT_EQ(filesIn(targets.path()), QStringList{"korvimag.log"});
        } else {
            EXPECT_EQ(filesIn(targets.path()), sorted({"korvimag.log", c.output}));
            // A readable 112-wide picture proves the file under the expected name is the
            // conversion's result.
            EXPECT_EQ(loadRgb(QDir(targets.path()).filePath(c.output)).width(), 112);
        }
    }
}

// The source is already the wallpaper in the target folder, so reading and writing share one path;
// the result must replace it with a 112 by 94 picture and leave no other file.
TEST_F(ConverterTest, ConvertsKorvimagGifOntoItself) {
    const QString wallpaper = target("korvimag.gif");
    writePicture(grainyColour(640, 480, kOrange), wallpaper, PictureFormat::Gif);
    auto converter = makeConverter(folder(), "gif");
    ASSERT_EQ(convert(*converter, wallpaper), "");
    expectTargetHolds({"korvimag.gif"});
    const vips::VImage w = loadRgb(wallpaper);
    EXPECT_EQ(w.width(), 112);
    EXPECT_EQ(w.height(), 94);
    expectNear(meanColour(w), kOrange, 6);
}

// --- Pictures that cannot be converted --------------------------------------------------------

TEST_F(ConverterTest, RefusalsGiveAClearReasonAndWriteNothing) {
    // A valid JPEG whose bytes are the base for the truncated and oversized variants.
    const QString goodJpeg = source("good.jpg");
    writePicture(grainyColour(400, 300, kOrange), goodJpeg, PictureFormat::Jpeg);
    const QByteArray jpegBytes = readBytes(goodJpeg);

    struct Case {
        // A case prepares its source, names a phrase the reason must contain, and may adjust the
        // converter before converting; tweak stays null when no adjustment is needed.
        const char* what;
        std::function<QString()> prepare;  // makes the source, returns its path
        QString expected;                  // a phrase the reason must contain
        std::function<void(Object&)> tweak = nullptr;
    };
    const Case cases[] = {
        {"missing file", [&] { return source("gone.jpg"); }, "見つかりません"},
        {"folder",
         [&] {
             // A directory with a picture's name, so the name alone cannot tell it apart from a
             // file.
             QDir(sources_.path()).mkdir("album.jpg");
             return source("album.jpg");
         },
         "フォルダー"},
        {"text named .jpg",
         [&] {
             writeBytes(source("notes.jpg"), "これは画像ではありません\n");
             return source("notes.jpg");
         },
         "画像ファイルではない"},
        {"empty file",
         [&] {
             writeBytes(source("empty.png"), {});
             return source("empty.png");
         },
         "画像ファイルではない"},
        {"truncated JPEG",
         [&] {
             // Keeps the first 60 percent of the bytes, so the header parses and the data then
             // runs out.
             writeBytes(source("cut.jpg"), jpegBytes.left(jpegBytes.size() * 6 / 10));
             return source("cut.jpg");
         },
         "途中で切れて"},
        {"damaged PNG data",
         [&] {
             writePicture(grainyColour(300, 200, kOrange), source("damaged.png"), PictureFormat::Png);
             QByteArray b = readBytes(source("damaged.png"));
             // Flips bits in every seventh byte from offset 200 to 40 bytes before the end,
             // leaving the signature, the start of the file and its tail intact, so the damage is
             // found only in the data.
             for (qsizetype i = 200; i < b.size() - 40; i += 7) b[i] = char(b[i] ^ 0x5A);
             writeBytes(source("damaged.png"), b);
             return source("damaged.png");
         },
         "壊れて"},
        {"PNG declaring 100000 × 100000",
         [&] {
             writeBytes(source("bomb.png"), pngDeclaring(100000, 100000));
             return source("bomb.png");
         },
         "100000 × 100000"},
        // Read at 1/8 scale it is 66 million pixels, which is allowed: the decoder then finds the
        // data missing.
        {"JPEG declaring 65000 × 65000",
         [&] {
             writeBytes(source("bomb.jpg"), jpegDeclaring(jpegBytes, 65000, 65000));
             return source("bomb.jpg");
         },
         "途中で切れて"},
        // A progressive JPEG keeps every coefficient in memory until its last scan: 12 GB here.
        {"progressive JPEG declaring 65000 × 65000",
         [&] {
             grainyColour(400, 300, kOrange)
                 .jpegsave(QFile::encodeName(source("progressive.jpg")).constData(),
                           vips::VImage::option()->set("interlace", true));
             // Rewrites the declared size of a valid progressive JPEG, so the header is otherwise
             // well formed.
             writeBytes(source("progressive.jpg"), jpegDeclaring(readBytes(source("progressive.jpg")), 65000, 65000));
             return source("progressive.jpg");
         },
         "MB のメモリ"},
        {"bitmap declaring 100000 × 100000",
         [&] {
             writePicture(grainyColour(64, 48, kOrange), source("bomb.bmp"), PictureFormat::Bitmap);
             QByteArray b = readBytes(source("bomb.bmp"));
             // In a BMP, width and height are signed 32-bit little-endian values at offsets 18 and
             // 22.
             qToLittleEndian<qint32>(100000, b.data() + 18);
             qToLittleEndian<qint32>(100000, b.data() + 22);
             writeBytes(source("bomb.bmp"), b);
             return source("bomb.bmp");
         },
         "大きすぎる"},
        {"type not listed",
         [&] {
             // A valid PNG that the tweak excludes by listing only jpeg and gif as accepted source
             // types.
             writePicture(grainyColour(300, 200, kOrange), source("listed.png"), PictureFormat::Png);
             return source("listed.png");
         },
         "PNG 形式",
         [](Object& c) {
             set(c, "SourceImageTypes", Variant::stringArray({"jpeg", "gif"}));
         }},
        {"target folder missing", [&] { return goodJpeg; }, "書き込めません",
         [&](Object& c) { set(c, "TargetFolder", Variant(folder() + "/no such folder")); }},
    };
    // Every row uses a fresh converter targeting gif; the reason must contain its phrase and the
    // file name, be Japanese with advice, and no output may be written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString picture = c.prepare();
        auto converter = makeConverter(folder(), "gif");
        if (c.tweak) c.tweak(*converter);
        const QString reason = convert(*converter, picture);
        EXPECT_TRUE(reason.contains(c.expected)) << reason.toStdString();
        expectJapaneseReason(reason);
        expectAdvice(reason);
        EXPECT_TRUE(reason.contains(QFileInfo(picture).fileName()))
            << "the reason names the file: " << reason.toStdString();
        expectTargetHolds({});
    }
}

// The reading path says what stopped it, in a reader's words: not being allowed to read is not
// "書き込む権限がありません".
TEST_F(ConverterTest, APictureThatMayNotBeReadSaysSoAndWhatToDo) {
    // Clearing every permission bit makes the file unreadable to its owner too.
    writePicture(grainyColour(200, 150, kOrange), source("private.jpg"), PictureFormat::Jpeg);
    ASSERT_TRUE(QFile::setPermissions(source("private.jpg"), QFileDevice::Permissions()));
    // Root reads everything: on a thread of its own, the conversion runs without the two
    // capabilities that let root past permissions, as any user would.
    QString reason;
    // Stays true for a non-root user, who needs no capabilities dropped to be refused.
    bool dropped = true;
    // On Linux, capabilities belong to a thread, so dropping them here leaves the main thread's
    // rights intact.
    std::thread user([&] {
        if (::geteuid() == 0) {
            // Version 3 uses two data structs to cover 64 capabilities; pid 0 means the calling
            // thread.
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2] = {};
            dropped = ::syscall(SYS_capget, &header, data) == 0;
            // Both capabilities are numbered below 32, so they sit in the first struct; only the
            // effective set is cleared.
            data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            dropped = dropped && ::syscall(SYS_capset, &header, data) == 0;
            // If capset failed, the conversion is not attempted and the test is skipped below.
            if (!dropped) return;
        }
        auto converter = makeConverter(folder(), "gif");
        reason = convert(*converter, source("private.jpg"));
    });
    user.join();
    // Restored after the join, before any check or skip, so the file is readable again however the
    // test ends.
    QFile::setPermissions(source("private.jpg"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!dropped) GTEST_SKIP() << "cannot give up root's right to read everything here";
    EXPECT_TRUE(reason.contains("private.jpg")) << reason.toStdString();
    EXPECT_TRUE(reason.contains("読み取る権限がありません")) << reason.toStdString();
    EXPECT_TRUE(reason.endsWith("ファイルの読み取り権限を確認してください。")) << reason.toStdString();
    EXPECT_FALSE(reason.contains("書き込む")) << reason.toStdString();
    expectTargetHolds({});
}

// --- The log ----------------------------------------------------------------------------------

TEST_F(ConverterTest, LogGetsOneLinePerConversionAsLogFileModeSays) {
    const QString picture = source("photo.jpg");
    writePicture(grainyColour(300, 200, kOrange), picture, PictureFormat::Jpeg);
    // Two conversions per mode, one success then one failure: mode 0 writes no log, mode 1 logs
    // only the failure, mode 2 logs both.
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(::testing::Message() << "LogFileMode " << mode);
        // A fresh log folder per mode, so each count covers just that mode's two conversions.
        QTemporaryDir logFolder;
        const QString logName = QDir(logFolder.path()).filePath("korvimag.log");
        // Each conversion gets its own converter but the same log file, so lines from the second
        // must be added after the first.
        for (const QString& path : {picture, source("missing.jpg")}) {
            auto converter = makeConverter(folder(), "gif");
            set(*converter, "LogFileMode", Variant(i16(mode)));
            set(*converter, "LogFileName", Variant(logName));
            // The reason is ignored here; only what reaches the log is checked.
            convert(*converter, path);
        }
        if (mode == 0) {
            EXPECT_FALSE(QFileInfo::exists(logName));
            continue;
        }
        // SkipEmptyParts drops the empty piece after the final newline.
        const QStringList lines = QString::fromUtf8(readBytes(logName)).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), mode == 1 ? 1 : 2);
        QList<QStringList> fields;
        for (const QString& line : lines) fields.append(line.split('\t'));
        for (const QStringList& f : fields) {
            // Each line holds four tab-separated fields: an ISO time, the source path, the target
            // path and the result.
            ASSERT_EQ(f.size(), 4) << f.join('|').toStdString();
            EXPECT_TRUE(QDateTime::fromString(f[0], Qt::ISODate).isValid()) << f[0].toStdString();
        }
        const QStringList& last = fields.back();
        EXPECT_EQ(last[1], source("missing.jpg"));
        // The failed conversion still records the target path it would have written.
        EXPECT_EQ(last[2], target("missing.gif"));
        EXPECT_TRUE(last[3].startsWith("NG: ") && last[3].contains("見つかりません")) << last[3].toStdString();
        if (mode == 2) {
            // The timestamp is copied from the line itself since it cannot be predicted; the rest
            // must match exactly, with the result reading "OK".
            EXPECT_EQ(fields[0], (QStringList{fields[0][0], picture, target("photo.gif"), "OK"}));
        }
    }
}

}  // namespace
