// What the framing window ("範囲の選択") asks of the component: SourceRegion, the part of the
// upright picture that becomes the wallpaper; RenderPreview, the picture to frame; and
// FindInterestingRegion, where the frame starts.

#include "converter_test_base.h"

#include <QFile>
#include <QImage>

using namespace korv::converter::test;
using korv::automation::Object;
using korv::automation::Variant;

namespace {

// The two quadrant colours the fixtures do not give. With kRed and kBlue, each pair of the four
// differs by well over 100 in at least one channel, so the tolerances of 8 to 12 used below cannot
// mistake one quadrant for another.
constexpr Rgb kGreen{30, 170, 60};
constexpr Rgb kYellow{230, 210, 40};

// Four flat quadrants, as stored: red top left, blue top right, green bottom left, yellow bottom
// right.
vips::VImage quadrants(int width, int height) {
    // Adding the constant vector turns the black three-band image into a flat colour, but the sum
    // is not 8-bit, which is why the joined picture is cast to unsigned char at the end.
    const auto block = [](int w, int h, Rgb c) {
        return vips::VImage::black(w, h, vips::VImage::option()->set("bands", 3)) +
               std::vector<double>{c[0], c[1], c[2]};
    };
    // The right and bottom blocks take the remainder, so odd sizes still add up exactly: a width
    // of 1201 gives 600 red and 601 blue columns.
    const int w = width / 2, h = height / 2;
    // The top row is red beside blue, the bottom row green beside yellow, and the rows are then
    // stacked. The sRGB interpretation makes savers treat the three bands as colour.
    return block(w, h, kRed)
        .join(block(width - w, h, kBlue), VIPS_DIRECTION_HORIZONTAL)
        .join(block(w, height - h, kGreen).join(block(width - w, height - h, kYellow), VIPS_DIRECTION_HORIZONTAL),
              VIPS_DIRECTION_VERTICAL)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Encodes to memory rather than to a file, so a test can add EXIF or cut the bytes before writing
// them. The bytes are copied into the QByteArray before the blob's reference is dropped, because
// `data` points into the blob.
QByteArray jpegBytes(const vips::VImage& picture, int quality = 90) {
    VipsBlob* blob = picture.jpegsave_buffer(vips::VImage::option()->set("Q", quality));
    size_t length = 0;
    const void* data = vips_blob_get(blob, &length);
    QByteArray bytes(static_cast<const char*>(data), qsizetype(length));
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

// Sizes go as 16-bit integers, as RenderPreview's arguments are passed. The Result comes back as
// it is, so a test can look at a failure's reason.
korv::Result<Variant> preview(Object& converter, const QString& path, int width, int height) {
    QList<Variant> args{Variant(path), Variant(i16(width)), Variant(i16(height))};
    return converter.invoke("RenderPreview", args);
}

// Passes only the path; the turned test calls FindInterestingRegion itself to pass a turn as well.
korv::Result<Variant> interestingRegion(Object& converter, const QString& path) {
    QList<Variant> args{Variant(path)};
    return converter.invoke("FindInterestingRegion", args);
}

// Worked mapping: EXIF 6 turns the stored picture clockwise, so the upright top-left quarter is
// the stored bottom left (green); 8 brings the stored top right (blue) there; 5 transposes, so the
// upright top right is the stored bottom left; 2 mirrors, so the small region inside the upright
// top left lies in stored blue.
TEST_F(ConverterTest, SourceRegionOfTheUprightPictureBecomesTheWallpaper) {
    struct Case {
        int orientation;
        const char* region;
        Rgb colour;
    };
    // The upright picture's top-left quarter is a different stored quarter for each orientation.
    const Case cases[] = {
        {1, "0 0 0.5 0.5", kRed},       {1, "0.5 0.5 0.5 0.5", kYellow}, {6, "0 0 0.5 0.5", kGreen},
        {3, "0 0 0.5 0.5", kYellow},    {8, "0 0 0.5 0.5", kBlue},       {5, "0.5 0 0.5 0.5", kGreen},
        {2, "0.05 0.1 0.3 0.3", kBlue}, {7, "0 0 0.5 0.5", kYellow},
    };
    // Encoded once; only the EXIF orientation differs between cases. The upright picture is 1200 ×
    // 1000 or 1000 × 1200 depending on the orientation, yet the wallpaper's size does not change.
    const QByteArray plain = jpegBytes(quadrants(1200, 1000));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "orientation " << c.orientation << ", region " << c.region);
        writeBytes(source("framed.jpg"), withExifAndComment(plain, c.orientation, "x"));
        // A fresh converter each case, so no SourceRegion carries over from the one before.
        auto converter = makeConverter(folder(), "png");
        set(*converter, "SourceRegion", Variant(QString(c.region)));
        ASSERT_EQ(convert(*converter, source("framed.jpg")), "");
        const vips::VImage w = loadRgb(target("framed.png"));
        ASSERT_EQ(w.width(), 112);
        ASSERT_EQ(w.height(), 94);
        // The patch keeps 4 pixels off each side: 4 + 104 = 108 of 112 columns and 4 + 86 = 90 of
        // 94 rows.
        expectNear(patchMean(w, 4, 4, 104, 86), c.colour, 8);
    }
}

// The region's numbers work out to whole pixels: 0.488333 × 4800 ≈ 2344 and 0.023333 × 4800 ≈ 112
// columns, 0.48825 × 4000 = 1953 and 0.0235 × 4000 = 94 rows. The region is thus exactly the
// wallpaper's size, and the edge at x = 2400 falls on wallpaper column 56.
TEST_F(ConverterTest, SourceRegionIsDecodedAtTheScaleOfTheRegionNotOfThePicture) {
    // A 4800 × 4000 photograph with a hard black-to-white edge in the middle of a 112 × 94
    // region. Read at 1/8 scale for the whole picture's sake, the edge would spread over some
    // nine pixels of the wallpaper; read at the region's scale it stays sharp.
    const vips::VImage xyz = vips::VImage::xyz(4800, 4000);
    // Band 0 of xyz is each pixel's x, so everything left of x = 2400 is black and the rest white.
    const vips::VImage edge =
        (xyz[0] < 2400).ifthenelse(std::vector<double>{0, 0, 0}, std::vector<double>{255, 255, 255});
    writeBytes(
        source("edge.jpg"),
        jpegBytes(
            edge.cast(VIPS_FORMAT_UCHAR).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)),
            95));
    auto converter = makeConverter(folder(), "png");
    set(*converter, "IsFilterEffective", Variant(false));
    set(*converter, "SourceRegion", Variant(QStringLiteral("0.488333 0.48825 0.023333 0.0235")));
    ASSERT_EQ(convert(*converter, source("edge.jpg")), "");
    const vips::VImage w = loadRgb(target("edge.png"));
    // Columns 48 to 50 are six to eight pixels left of column 56, and 61 to 63 are five to seven
    // to its right, both in the middle rows 40 to 53.
    EXPECT_LT(patchMean(w, 48, 40, 3, 14)[0], 40) << "three pixels left of the edge";
    EXPECT_GT(patchMean(w, 61, 40, 3, 14)[0], 215) << "three pixels right of the edge";
}

// The GIF written with no SourceRegion is the reference; "" and "0 0 1 1" must each give the same
// bytes. Setting another region first shows that a later value replaces an earlier one instead of
// combining with it.
TEST_F(ConverterTest, EmptySourceRegionIsTheWholePictureExactly) {
    writePicture(halves(900, 500, kRed, kBlue), source("photo.jpg"), PictureFormat::Jpeg);
    auto plain = makeConverter(folder(), "gif");
    ASSERT_EQ(convert(*plain, source("photo.jpg")), "");
    const QByteArray expected = readBytes(target("photo.gif"));
    for (const char* region : {"", "0 0 1 1"}) {
        SCOPED_TRACE(region);
        auto framed = makeConverter(folder(), "gif");
        set(*framed, "SourceRegion", Variant(QStringLiteral("0.2 0.2 0.5 0.5")));
        set(*framed, "SourceRegion", Variant(QString(region)));  // the last value counts
        ASSERT_EQ(convert(*framed, source("photo.jpg")), "");
        EXPECT_EQ(readBytes(target("photo.gif")), expected);
    }
}

TEST_F(ConverterTest, SourceRegionRefusesWhatItCannotReadOrWhatLiesOutside) {
    // Each fails for its own reason: three fields, a fifth field of 0.5, a decimal comma, a
    // doubled or leading space, a negative left, 0.6 + 0.5 > 1 across, 0.7 + 0.4 > 1 down, a zero
    // width, a height above 1, exponent notation, nan.
    const char* refused[] = {
        "0.1 0.2 0.5", "0.1 0.2 0.5 0.5 0.5", "0,1 0.2 0.5 0.5",   "0.1  0.2 0.5 0.5",
        " 0 0 1 1",    "-0.1 0 0.5 0.5",      "0.6 0 0.5 0.5",     "0 0.7 0.5 0.4",
        "0 0 0 0.5",   "0 0 1 1.5",           "0.1 0.2 0.5 0.5e0", "nan 0 1 1",
    };
    auto converter = makeConverter(folder(), "gif");
    for (const char* value : refused) {
        SCOPED_TRACE(value);
        // setProperty is called directly rather than through set(), which requires acceptance.
        const korv::Outcome outcome = converter->setProperty("SourceRegion", Variant(QString(value)));
        ASSERT_FALSE(outcome.ok());
        expectJapaneseReason(outcome.failure().reason);
        expectAdvice(outcome.failure().reason);
        EXPECT_TRUE(outcome.failure().reason.contains("SourceRegion"));
    }
    // A number instead of a string is refused too.
    EXPECT_FALSE(converter->setProperty("SourceRegion", Variant(i16(1))).ok());
    // "0.25 0.5 0.75 0.5" reaches exactly 1 both across (0.25 + 0.75) and down (0.5 + 0.5), so a
    // region touching the far edges is accepted.
    for (const char* value : {"0 0 1 1", "0.25 0.5 0.75 0.5", "0.1 0.2 0.3 0.4"})
        EXPECT_TRUE(converter->setProperty("SourceRegion", Variant(QString(value))).ok()) << value;
}

TEST_F(ConverterTest, RenderPreviewIsTheWholeUprightPictureFittedAsAPpm) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> write;
        int maxWidth, maxHeight;
        int width, height;
        Rgb topLeft;
    };
    const QByteArray quarters = jpegBytes(quadrants(1200, 800));
    // Worked fits: 1200 × 800 in 600 × 600 halves to 600 × 400. EXIF 6 makes it 800 × 1200, and a
    // quarter of that is 200 × 300, with green at the top left. 120 × 80 already fits 800 × 600
    // and is not enlarged. A 400 × 300 HEIC turned by 8 is 300 × 400; fitted to 150 high it is
    // 112.5 wide, answered as 113.
    const Case cases[] = {
        {"landscape JPEG", [&](const QString& p) { writeBytes(p, quarters); }, 600, 600, 600, 400, kRed},
        {"JPEG turned by EXIF", [&](const QString& p) { writeBytes(p, withExifAndComment(quarters, 6, "x")); }, 300,
         300, 200, 300, kGreen},
        {"never enlarged", [](const QString& p) { writePicture(quadrants(120, 80), p, PictureFormat::Png); }, 800, 600,
         120, 80, kRed},
        {"HEIC turned by irot", [](const QString& p) { writeHeicWithOrientation(quadrants(400, 300), p, 8); }, 150, 150,
         113, 150, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case writes the same path, which has no extension.
        c.write(source("picture"));
        auto converter = makeConverter(folder(), "gif");
        const auto answer = preview(*converter, source("picture"), c.maxWidth, c.maxHeight);
        ASSERT_TRUE(answer.ok()) << answer.failure().reason.toStdString();
        ASSERT_EQ(answer->kind(), Variant::Kind::ByteArray);
        const QByteArray ppm = answer->toByteArray();
        EXPECT_TRUE(ppm.startsWith("P6\n"));
        const QImage image = QImage::fromData(ppm, "PPM");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.height);
        // One eighth in from each side lies well inside the top-left quarter, away from the
        // boundaries between colours.
        const QColor corner = image.pixelColor(image.width() / 8, image.height() / 8);
        expectNear({double(corner.red()), double(corner.green()), double(corner.blue())}, c.topLeft, 10);
        // Only the source folder receives files; the target folder must stay empty.
        EXPECT_EQ(filesIn(folder()), QStringList()) << "a preview writes nothing, not even the log";
    }
}

TEST_F(ConverterTest, RenderPreviewAndFindInterestingRegionFailWithTheConversionsReasons) {
    writeBytes(source("notes.jpg"), "not a picture\n");
    // A JPEG cut to its first 900 bytes, beside a text file and a path that does not exist, gives
    // three different failures.
    writeBytes(source("cut.jpg"), jpegBytes(quadrants(400, 300)).left(900));
    for (const QString& path : {source("notes.jpg"), source("cut.jpg"), source("missing.jpg")}) {
        SCOPED_TRACE(path.toStdString());
        auto converter = makeConverter(folder(), "gif");
        // ConvertFiles answers with the reason, which must be non-empty here; the preview and the
        // region search must then fail with exactly that text, on the same converter after its
        // failed conversion.
        const QString reason = convert(*converter, path);
        ASSERT_FALSE(reason.isEmpty());
        const auto shown = preview(*converter, path, 640, 480);
        ASSERT_FALSE(shown.ok());
        EXPECT_EQ(shown.failure().reason, reason);
        const auto region = interestingRegion(*converter, path);
        ASSERT_FALSE(region.ok());
        EXPECT_EQ(region.failure().reason, reason);
    }
}

// Worked shape: holding the full 500-pixel height at 112 : 94, the region is 500 × 112 / 94 ≈ 596
// pixels wide, about 40 % of 1500. It must still cover the disk from x 160 to 280 and y 240 to
// 360, with one pixel of slack at the bottom.
TEST_F(ConverterTest, FindInterestingRegionCoversTheOneBrightObject) {
    // A wide dark scene, 3 : 1, with one bright disk near its left end. The region has the
    // wallpaper's shape, so it can hold only about 40 % of the width.
    const int width = 1500, height = 500;
    const vips::VImage xyz = vips::VImage::xyz(width, height);
    // Inside the disk of radius 60 around (220, 300) the mask is set, and ifthenelse picks yellow
    // there and the grainy dark colour elsewhere.
    const vips::VImage disk = ((xyz[0] - 220).pow(2) + (xyz[1] - 300).pow(2)) < 60 * 60;
    const vips::VImage scene = disk.ifthenelse(std::vector<double>{kYellow[0], kYellow[1], kYellow[2]},
                                               grainyColour(width, height, {50, 55, 60}));
    writePicture(
        scene.cast(VIPS_FORMAT_UCHAR).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)),
        source("scene.jpg"), PictureFormat::Jpeg);

    // ImageRotate 90 changes the region's shape to 94 : 112, but the answer stays in fractions of
    // the unturned 1500 × 500 scene, as the checks below multiply by width and height in both
    // cases.
    for (int rotate : {0, 90}) {
        SCOPED_TRACE(::testing::Message() << "ImageRotate " << rotate);
        auto converter = makeConverter(folder(), "png");
        set(*converter, "ImageRotate", Variant(i16(rotate)));
        const auto answer = interestingRegion(*converter, source("scene.jpg"));
        ASSERT_TRUE(answer.ok()) << answer.failure().reason.toStdString();
        // Four fields: the answer carries no turn, even with ImageRotate set.
        const QStringList parts = answer->toString().split(' ');
        ASSERT_EQ(parts.size(), 4) << answer->toString().toStdString();
        const double left = parts[0].toDouble(), top = parts[1].toDouble();
        const double w = parts[2].toDouble(), h = parts[3].toDouble();
        // The wallpaper's shape in pixels: 112 : 94, or 94 : 112 when turned by a quarter.
        const double shape = rotate == 0 ? 112.0 / 94 : 94.0 / 112;
        EXPECT_NEAR(w * width / (h * height), shape, 0.01);
        EXPECT_LE(left * width, 220 - 60);
        EXPECT_GE((left + w) * width, 220 + 60);
        EXPECT_LE(top * height, 300 - 60);
        EXPECT_GE((top + h) * height, 300 + 60 - 1);

        // The answer is a SourceRegion the component takes back, and the disk is in the wallpaper.
        set(*converter, "SourceRegion", *answer);
        ASSERT_EQ(convert(*converter, source("scene.jpg")), "");
        const vips::VImage wallpaper = loadRgb(target("scene.png"));
        // Yellow's red channel is 230 and the scene's is 50, so a red value above 200 can only
        // come from the disk. The sampling skips the outermost pixels.
        double brightest = 0;
        for (int y = 4; y < wallpaper.height() - 8; y += 4)
            for (int x = 4; x < wallpaper.width() - 8; x += 4)
                brightest = std::max(brightest, pixel(wallpaper, x, y)[0]);
        EXPECT_GT(brightest, 200);
    }
}

// --- The user's turn ----------------------------------------------------------------------------

TEST_F(ConverterTest, SourceRegionsTurnIsAppliedToTheUprightPictureBeforeTheRegionIsTaken) {
    // The order under test: EXIF orientation first, then the region's own clockwise turn, then the
    // region is taken from the turned picture, and ImageRotate last. Worked: EXIF 6 plus a turn of
    // 270 gives 360, the stored layout; a turn of 90 then ImageRotate 90 gives 180, so yellow
    // comes to the top left.
    struct Case {
        int orientation;  // EXIF
        const char* region;
        int rotate;  // ImageRotate
        Rgb topLeft, topRight, bottomLeft, bottomRight;
    };
    // Stored: red top left, blue top right, green bottom left, yellow bottom right.
    const Case cases[] = {
        // Turned clockwise, the bottom left quarter comes to the top left.
        {1, "0 0 1 1 90", 0, kGreen, kRed, kYellow, kBlue},
        {1, "0 0 1 1 180", 0, kYellow, kGreen, kBlue, kRed},
        {1, "0 0 1 1 270", 0, kBlue, kYellow, kRed, kGreen},
        // The fractions are of the turned picture.
        {1, "0 0 0.5 0.5 90", 0, kGreen, kGreen, kGreen, kGreen},
        {1, "0.5 0.5 0.5 0.5 270", 0, kGreen, kGreen, kGreen, kGreen},
        // The picture's own orientation first, then the turn: EXIF 6 and a turn of 270 cancel.
        {6, "0 0 1 1 270", 0, kRed, kBlue, kGreen, kYellow},
        {6, "0 0 0.5 0.5 270", 0, kRed, kRed, kRed, kRed},
        // ImageRotate turns further, after the region is taken.
        {1, "0 0 1 1 90", 90, kYellow, kGreen, kBlue, kRed},
        // A four-field value is as it has always been.
        {1, "0 0 0.5 0.5", 0, kRed, kRed, kRed, kRed},
    };
    const QByteArray plain = jpegBytes(quadrants(1200, 1000));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "orientation " << c.orientation << ", region " << c.region
                                          << ", ImageRotate " << c.rotate);
        writeBytes(source("turned.jpg"), withExifAndComment(plain, c.orientation, "x"));
        auto converter = makeConverter(folder(), "png");
        set(*converter, "ImageZoom", Variant(i16(0)));
        set(*converter, "ImageRotate", Variant(i16(c.rotate)));
        set(*converter, "SourceRegion", Variant(QString(c.region)));
        ASSERT_EQ(convert(*converter, source("turned.jpg")), "");
        const vips::VImage w = loadRgb(target("turned.png"));
        ASSERT_EQ(w.width(), 112);
        ASSERT_EQ(w.height(), 94);
        // Each patch is 10 × 10, six pixels in from its corner: 96 + 10 = 106 of 112 and 78 + 10 =
        // 88 of 94. The tolerance is 12.
        expectNear(patchMean(w, 6, 6, 10, 10), c.topLeft, 12);
        expectNear(patchMean(w, 96, 6, 10, 10), c.topRight, 12);
        expectNear(patchMean(w, 6, 78, 10, 10), c.bottomLeft, 12);
        expectNear(patchMean(w, 96, 78, 10, 10), c.bottomRight, 12);
    }
}

// Turned clockwise, the left side comes to the top, so rows 4 to 39 are red and rows 54 to 89 of
// 94 blue.
TEST_F(ConverterTest, ALeftHalfRedPictureTurnedClockwiseGivesARedTopHalf) {
    writePicture(halves(900, 600, kRed, kBlue), source("sideways.png"), PictureFormat::Png);
    auto converter = makeConverter(folder(), "gif");
    set(*converter, "SourceRegion", Variant(QStringLiteral("0 0 1 1 90")));
    ASSERT_EQ(convert(*converter, source("sideways.png")), "");
    const vips::VImage w = loadRgb(target("sideways.gif"));
    EXPECT_TRUE(isRed(patchMean(w, 10, 4, 92, 36)));
    EXPECT_TRUE(isBlue(patchMean(w, 10, 54, 92, 36)));
}

TEST_F(ConverterTest, SourceRegionsTurnMustBeAQuarter) {
    auto converter = makeConverter(folder(), "gif");
    // Refused: 45, a negative turn, 360, a sixth field, a decimal point, a doubled space. Only 0,
    // 90, 180 and 270 pass.
    for (const char* value : {"0 0 1 1 45", "0 0 1 1 -90", "0 0 1 1 360", "0 0 1 1 90 0", "0 0 1 1 90.0", "0 0 1 1  90"}) {
        SCOPED_TRACE(value);
        const korv::Outcome outcome = converter->setProperty("SourceRegion", Variant(QString(value)));
        ASSERT_FALSE(outcome.ok());
        expectJapaneseReason(outcome.failure().reason);
    }
    for (const char* value : {"0 0 1 1 0", "0.1 0.2 0.3 0.4 90", "0 0 1 1 180", "0 0 1 1 270"})
        EXPECT_TRUE(converter->setProperty("SourceRegion", Variant(QString(value))).ok()) << value;
}

TEST_F(ConverterTest, FindInterestingRegionAnswersInFractionsOfTheTurnedPicture) {
    // A wide dark scene with one bright disk near its left end; turned clockwise, the disk is
    // near the top of a tall picture.
    const int width = 1500, height = 500;
    const vips::VImage xyz = vips::VImage::xyz(width, height);
    const vips::VImage disk = ((xyz[0] - 220).pow(2) + (xyz[1] - 250).pow(2)) < 60 * 60;
    writePicture(disk.ifthenelse(std::vector<double>{kYellow[0], kYellow[1], kYellow[2]},
                                 grainyColour(width, height, {50, 55, 60}))
                     .cast(VIPS_FORMAT_UCHAR)
                     .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)),
                 source("scene.jpg"), PictureFormat::Jpeg);
    auto converter = makeConverter(folder(), "png");
    // The second argument is the turn, so the answer is in fractions of the turned picture.
    QList<Variant> args{Variant(source("scene.jpg")), Variant(i16(90))};
    const auto answer = converter->invoke("FindInterestingRegion", args);
    ASSERT_TRUE(answer.ok()) << answer.failure().reason.toStdString();
    const QStringList parts = answer->toString().split(' ');
    ASSERT_EQ(parts.size(), 4) << answer->toString().toStdString();
    // The turned picture is 500 × 1500, the disk's centre at (250, 220).
    const double left = parts[0].toDouble() * 500, top = parts[1].toDouble() * 1500;
    const double w = parts[2].toDouble() * 500, h = parts[3].toDouble() * 1500;
    EXPECT_NEAR(w / h, 112.0 / 94, 0.01);
    EXPECT_NEAR(w, 500, 1) << "as wide as the turned picture";
    EXPECT_LE(top, 220 - 60);
    EXPECT_GE(top + h, 220 + 60);
    EXPECT_LE(left, 250 - 60);

    set(*converter, "SourceRegion", Variant(answer->toString() + " 90"));
    ASSERT_EQ(convert(*converter, source("scene.jpg")), "");
    const vips::VImage wallpaper = loadRgb(target("scene.png"));
    // With the region covering the disk, the patch at columns 46 to 65 and rows 36 to 55 of 112 ×
    // 94 must be the disk's yellow, whose red channel is 230.
    EXPECT_GT(patchMean(wallpaper, 46, 36, 20, 20)[0], 180) << "the disk in the middle";

    QList<Variant> badTurn{Variant(source("scene.jpg")), Variant(i16(45))};
    // FindInterestingRegion checks its turn argument just as SourceRegion does, refusing 45 with a
    // reason in Japanese.
    const auto refused = converter->invoke("FindInterestingRegion", badTurn);
    ASSERT_FALSE(refused.ok());
    expectJapaneseReason(refused.failure().reason);
}

}  // namespace
