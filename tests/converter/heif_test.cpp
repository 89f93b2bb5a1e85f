// HEIC and AVIF as phones and the web write them: a thumbnail decoded in the picture's place
// when it serves, and colours given as nclx code points (Display P3, BT.2020, HDR) made sRGB.

#include "converter_test_base.h"

#include <QFile>

#include <cmath>

using namespace korv::converter::test;
using korv::automation::Variant;
using vips::VImage;

namespace {

constexpr Rgb kGreen{30, 170, 60};
constexpr Rgb kYellow{230, 210, 40};

enum class Side { Left, Top, Right, Bottom };

bool near(const Rgb& a, const Rgb& b, double tolerance) {
    return std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance && std::abs(a[2] - b[2]) <= tolerance;
}

// The colour of a 112 × 94 wallpaper's side.
Rgb sideOf(const VImage& w, Side side) {
    switch (side) {
        case Side::Left:
            return patchMean(w, 2, 30, 14, 34);
        case Side::Right:
            return patchMean(w, 96, 30, 14, 34);
        case Side::Top:
            return patchMean(w, 30, 2, 52, 14);
        case Side::Bottom:
            return patchMean(w, 30, 78, 52, 14);
    }
    return {};
}

Side opposite(Side s) {
    return s == Side::Left ? Side::Right : s == Side::Right ? Side::Left : s == Side::Top ? Side::Bottom : Side::Top;
}

double psnr(const VImage& a, const VImage& b) {
    const double meanSquare = ((a.cast(VIPS_FORMAT_DOUBLE) - b.cast(VIPS_FORMAT_DOUBLE)).pow(2)).avg();
    return meanSquare == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / meanSquare);
}

// A photograph's worth of detail at every scale: light and shade, texture and grain.
VImage photoLike(int width, int height) {
    const auto perlin = [&](int cell) {
        return VImage::perlin(width, height, VImage::option()->set("cell_size", cell));
    };
    const VImage xyz = VImage::xyz(width, height);
    const VImage light = perlin(400) * 0.5 + perlin(90) * 0.3 + perlin(16) * 0.2;
    const VImage grain = VImage::gaussnoise(width, height, VImage::option()->set("mean", 0.0)->set("sigma", 2.0));
    const VImage y = xyz[1] / double(height);
    return VImage::bandjoin({light * 60 + y * 80 + grain + 90, light * 50 - y * 30 + grain + 120,
                             light * 40 - y * 90 + grain + 170})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

QString convertTo(const QString& picture, const QString& folder, const QString& type,
                  const QString& region = QString()) {
    auto converter = makeConverter(folder, type);
    if (!region.isEmpty()) set(*converter, "SourceRegion", Variant(region));
    return convert(*converter, picture);
}

// --- Thumbnails -------------------------------------------------------------------------------

TEST_F(ConverterTest, AHeifThumbnailIsDecodedInsteadOfThePictureOnlyWhenItServesTheWallpaper) {
    // The picture is red on the left and blue on the right; each thumbnail shows green and
    // yellow instead, so the wallpaper tells which of the two was decoded.
    const VImage picture = halves(800, 600, kRed, kBlue);
    struct Case {
        const char* what;
        HeifOptions options;
        const char* region;
        bool thumbnailUsed;
        Side firstColour;  // where red (or green) ends up
    };
    const auto with = [](VImage thumbnail, int orientation = 1, int thumbnailOrientation = 0) {
        HeifOptions o;
        o.thumbnailPicture = thumbnail;
        o.orientation = orientation;
        o.thumbnailOrientation = thumbnailOrientation;
        return o;
    };
    const VImage other = halves(320, 240, kGreen, kYellow);
    const Case cases[] = {
        {"a thumbnail of its shape and orientation", with(other), "", true, Side::Left},
        {"both turned by irot", with(other, 6), "", true, Side::Top},
        {"both mirrored by imir", with(other, 2), "", true, Side::Right},
        {"a frame the thumbnail covers at twice the wallpaper's size", with(other), "0 0 0.9 0.9", true, Side::Left},
        {"a thumbnail of another shape", with(halves(240, 240, kGreen, kYellow)), "", false, Side::Left},
        {"a thumbnail turned otherwise than its picture", with(other, 3, 1), "", false, Side::Right},
        {"a thumbnail mirrored otherwise than its picture", with(other, 1, 2), "", false, Side::Left},
        {"a thumbnail too small", with(halves(160, 120, kGreen, kYellow)), "", false, Side::Left},
        {"a frame too small for the thumbnail", with(other), "0.02 0.2 0.4 0.4", false, Side::Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeHeif(picture, source("phone.heic"), c.options);
        ASSERT_EQ(convertTo(source("phone.heic"), folder(), "png", c.region), "");
        const VImage w = loadRgb(target("phone.png"));
        const Rgb first = c.thumbnailUsed ? kGreen : kRed;
        if (QString(c.region).startsWith("0.02")) {
            EXPECT_TRUE(near(meanColour(w), first, 12)) << "the whole frame lies in the left half";
            continue;
        }
        EXPECT_TRUE(near(sideOf(w, c.firstColour), first, 12));
        EXPECT_TRUE(near(sideOf(w, opposite(c.firstColour)), c.thumbnailUsed ? kYellow : kBlue, 12));
    }
}

TEST_F(ConverterTest, RenderPreviewDecodesAHeifThumbnailOnlyWhenItIsAsLargeAsThePreview) {
    HeifOptions options;
    options.thumbnailPicture = halves(320, 240, kGreen, kYellow);
    writeHeif(halves(800, 600, kRed, kBlue), source("phone.heic"), options);
    for (const auto& [width, height, first] : {std::tuple{320, 240, kGreen}, {160, 160, kGreen}, {400, 300, kRed}}) {
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        auto converter = makeConverter(folder(), "gif");
        QList<Variant> args{Variant(source("phone.heic")), Variant(i16(width)), Variant(i16(height))};
        const auto answer = converter->invoke("RenderPreview", args);
        ASSERT_TRUE(answer.ok()) << answer.failure().reason.toStdString();
        const VImage preview = VImage::new_from_buffer(answer->toByteArray().toStdString(), "");
        EXPECT_EQ(preview.width(), width);
        EXPECT_TRUE(near(patchMean(preview, 4, preview.height() / 2 - 4, 8, 8), first, 12));
    }
}

TEST_F(ConverterTest, AHeicWithItsThumbnailGivesTheWallpaperOfTheHeicWithout) {
    // Large enough that the 320-pixel thumbnail serves (the wallpaper needs a 4.8th of it).
    const VImage photo = photoLike(1200, 900);
    HeifOptions withThumbnail;
    withThumbnail.thumbnailSize = 320;  // as heif-enc -t 320 and phones make it
    writeHeif(photo, source("with.heic"), withThumbnail);
    writeHeif(photo, source("without.heic"), HeifOptions{});
    for (const char* type : {"png", "gif"}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(convertTo(source("with.heic"), folder(), type), "");
        ASSERT_EQ(convertTo(source("without.heic"), folder(), type), "");
        const QString ext = extensionFor(type);
        EXPECT_GE(psnr(loadRgb(target("with" + ext)), loadRgb(target("without" + ext))), 30);
    }
}

TEST_F(ConverterTest, A200MegapixelHeicConvertsWhenItsThumbnailServesAndIsRefusedWithout) {
    // 12240 × 16320, in 24 × 32 tiles of 512, as a phone's 200-megapixel camera writes it.
    const VImage tile = grainyColour(512, 512, kOrange);
    writeTiledHeic(tile, 24, 32, 12240, 16320, grainyColour(240, 320, kOrange), source("huge.heic"));
    ASSERT_EQ(convertTo(source("huge.heic"), folder(), "gif"), "");
    expectNear(meanColour(loadRgb(target("huge.gif"))), kOrange, 8);

    writeTiledHeic(tile, 24, 32, 12240, 16320, std::nullopt, source("bare.heic"));
    const QString reason = convertTo(source("bare.heic"), folder(), "gif");
    EXPECT_TRUE(reason.contains("大きすぎる") && reason.contains("12240 × 16320")) << reason.toStdString();
    expectTargetHolds({"huge.gif"});
}

// --- Colours given as nclx --------------------------------------------------------------------

// Patches of colours that Display P3 and sRGB place visibly apart, each a flat 200 × 200.
const std::vector<Rgb> kPatches = {
    {200, 120, 40}, {60, 160, 90},  {70, 110, 200}, {180, 60, 140}, {220, 200, 80}, {90, 180, 190},
    {150, 90, 60},  {230, 170, 150}, {40, 80, 60},   {120, 60, 180}, {200, 80, 80},  {128, 128, 128},
};

VImage patchPicture(const std::vector<Rgb>& colours, int columns, int size, bool wide = false) {
    std::vector<VImage> rows;
    for (size_t start = 0; start < colours.size(); start += size_t(columns)) {
        std::vector<VImage> row;
        for (size_t i = start; i < start + size_t(columns); ++i)
            row.push_back(VImage::black(size, size, VImage::option()->set("bands", 3)) +
                          std::vector<double>{colours[i][0], colours[i][1], colours[i][2]});
        rows.push_back(VImage::arrayjoin(row));
    }
    const VImage joined = VImage::arrayjoin(rows, VImage::option()->set("across", 1));
    return wide ? joined.cast(VIPS_FORMAT_USHORT).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))
                : joined.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// The patches' colours in a stretched 112 × 94 wallpaper of `columns` × `rows` patches.
std::vector<Rgb> patchesOf(const VImage& w, int columns, int rows) {
    std::vector<Rgb> colours;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int x = int((c + 0.5) * w.width() / columns), y = int((r + 0.5) * w.height() / rows);
            colours.push_back(patchMean(w, x - 2, y - 2, 5, 5));
        }
    return colours;
}

VImage asImage(const std::vector<Rgb>& colours) {
    std::vector<double> values;
    for (const Rgb& c : colours) values.insert(values.end(), c.begin(), c.end());
    return VImage(vips_image_new_from_memory_copy(values.data(), values.size() * sizeof(double), int(colours.size()),
                                                  1, 3, VIPS_FORMAT_DOUBLE))
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

double meanDeltaE2000(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
    const auto lab = [](const std::vector<Rgb>& c) {
        return asImage(c).cast(VIPS_FORMAT_UCHAR).colourspace(VIPS_INTERPRETATION_LAB);
    };
    return lab(a).dE00(lab(b)).avg();
}

TEST_F(ConverterTest, ADisplayP3HeifDescribedByNclxGivesItsColoursInSrgb) {
    // The same values taken as Display P3 and brought to sRGB by lcms, through libvips.
    const VImage asP3 = asImage(kPatches).cast(VIPS_FORMAT_UCHAR);
    const VImage reference = asP3.icc_transform(
        "srgb", VImage::option()->set("input_profile", "p3")->set("intent", VIPS_INTENT_RELATIVE));
    std::vector<Rgb> expected;
    for (int i = 0; i < reference.width(); ++i) expected.push_back(patchMean(reference, i, 0, 1, 1));
    ASSERT_GT(meanDeltaE2000(expected, kPatches), 2.0) << "patches taken as sRGB must be visibly wrong";

    for (const bool avif : {false, true}) {
        SCOPED_TRACE(avif ? "AVIF" : "HEIC");
        HeifOptions options;
        options.avif = avif;
        options.quality = 95;
        options.nclx = {12, 13, 6};  // Display P3 as Android phones write it
        const QString picture = source(avif ? "p3.avif" : "p3.heic");
        writeHeif(patchPicture(kPatches, 6, 200), picture, options);
        auto converter = makeConverter(folder(), "png");
        set(*converter, "ImageZoom", Variant(i16(0)));
        set(*converter, "IsFilterEffective", Variant(false));
        ASSERT_EQ(convert(*converter, picture), "");
        const std::vector<Rgb> got = patchesOf(loadRgb(target("p3.png")), 6, 2);
        const double difference = meanDeltaE2000(got, expected);
        RecordProperty(avif ? "avifMeanDeltaE2000" : "heicMeanDeltaE2000", QString::number(difference).toStdString());
        EXPECT_LE(difference, 1.0);

        // The framing window's preview shows the same colours.
        QList<Variant> args{Variant(picture), Variant(i16(600)), Variant(i16(200))};
        const auto preview = converter->invoke("RenderPreview", args);
        ASSERT_TRUE(preview.ok()) << preview.failure().reason.toStdString();
        const VImage shown = VImage::new_from_buffer(preview->toByteArray().toStdString(), "");
        EXPECT_LE(meanDeltaE2000(patchesOf(shown, 6, 2), expected), 1.0);
    }
}

// Linear light of BT.2020 primaries, brought to sRGB's, as independent standard matrices have it.
Rgb bt2020ToSrgbLinear(const Rgb& c) {
    return {1.6605 * c[0] - 0.5876 * c[1] - 0.0728 * c[2], -0.1246 * c[0] + 1.1329 * c[1] - 0.0083 * c[2],
            -0.0182 * c[0] - 0.1006 * c[1] + 1.1187 * c[2]};
}

double srgbEncoded(double linear) {
    linear = std::clamp(linear, 0.0, 1.0);
    return 255 * (linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055);
}

TEST_F(ConverterTest, NclxPrimariesAndTransferFunctionsAreHonoured) {
    // One mid colour, coded as each combination would code it; the wallpaper must show the same
    // sRGB colour for all of them.
    const Rgb linear709{0.30, 0.12, 0.05};  // linear light, sRGB primaries: an orange brown
    const Rgb wanted{srgbEncoded(linear709[0]), srgbEncoded(linear709[1]), srgbEncoded(linear709[2])};
    // Linear sRGB to linear BT.2020 (the inverse of the matrix above).
    const Rgb linear2020{0.6274 * linear709[0] + 0.3293 * linear709[1] + 0.0433 * linear709[2],
                         0.0691 * linear709[0] + 0.9195 * linear709[1] + 0.0114 * linear709[2],
                         0.0164 * linear709[0] + 0.0880 * linear709[1] + 0.8956 * linear709[2]};
    ASSERT_TRUE(near(bt2020ToSrgbLinear(linear2020), linear709, 0.002));
    const auto bt709Coded = [](double l) { return l < 0.018 ? 4.5 * l : 1.099 * std::pow(l, 0.45) - 0.099; };
    const auto srgbCoded = [](double l) { return srgbEncoded(l) / 255; };
    struct Case {
        const char* what;
        std::array<int, 3> nclx;
        Rgb linear;
        std::function<double(double)> code;
    };
    const Case cases[] = {
        {"BT.709 primaries, sRGB curve", {1, 13, 6}, linear709, srgbCoded},
        {"BT.709 primaries, BT.709 curve", {1, 1, 1}, linear709, bt709Coded},
        {"BT.709 primaries, BT.601 curve", {1, 6, 6}, linear709, bt709Coded},
        {"BT.2020 primaries, BT.2020 curve", {9, 14, 9}, linear2020, bt709Coded},
        {"BT.2020 primaries, sRGB curve", {9, 13, 9}, linear2020, srgbCoded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rgb coded{255 * c.code(c.linear[0]), 255 * c.code(c.linear[1]), 255 * c.code(c.linear[2])};
        HeifOptions options;
        options.quality = 95;
        options.nclx = c.nclx;
        writeHeif(patchPicture({coded}, 1, 256), source("coded.heic"), options);
        ASSERT_EQ(convertTo(source("coded.heic"), folder(), "png"), "");
        expectNear(meanColour(loadRgb(target("coded.png"))), wanted, 3);
    }
}

// PQ: the coded value (0–1) of an absolute luminance in cd/m² (SMPTE ST 2084).
double pqCoded(double nits) {
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double y = std::pow(nits / 10000, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

// HLG: the coded value of a grey that a 1000 cd/m² display shows at `nits` (BT.2100: system
// gamma 1.2, so scene light E = (nits / 1000)^(1/1.2)).
double hlgCoded(double nits) {
    const double e = std::pow(nits / 1000, 1 / 1.2);
    const double a = 0.17883277, b = 1 - 4 * a, c = 0.55991073;
    return e <= 1.0 / 12 ? std::sqrt(3 * e) : a * std::log(12 * e - b) + c;
}

TEST_F(ConverterTest, HighDynamicRangeHeifIsBroughtToTheWallpapersRange) {
    // Diffuse white (203 cd/m²) is the wallpaper's white; a grey of 100 cd/m² is then 0.49 of it
    // in linear light, under the roll-off, and must come out as that.
    const double greyLevel = srgbEncoded(100.0 / 203);
    struct Case {
        const char* what;
        int transfer;
        std::function<double(double)> code;
    };
    const Case cases[] = {{"PQ", 16, pqCoded}, {"HLG", 18, hlgCoded}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Rgb> patches;
        for (double nits : {100.0, 203.0, 1000.0}) {
            const double v = 65535 * c.code(nits);
            patches.push_back({v, v, v});
        }
        HeifOptions options;
        options.quality = 95;
        options.bitDepth = 10;
        options.nclx = {9, c.transfer, 9};
        writeHeif(patchPicture(patches, 3, 200, true), source("hdr.heic"), options);
        auto converter = makeConverter(folder(), "png");
        set(*converter, "ImageZoom", Variant(i16(0)));
        set(*converter, "IsFilterEffective", Variant(false));
        ASSERT_EQ(convert(*converter, source("hdr.heic")), "");
        const std::vector<Rgb> got = patchesOf(loadRgb(target("hdr.png")), 3, 1);
        expectNear(got[0], {greyLevel, greyLevel, greyLevel}, 4);
        // Diffuse white rolls off a little below white, so that brighter light still shows
        // brighter instead of clipping together with it.
        EXPECT_GT(got[1][0], got[0][0] + 30);
        EXPECT_LT(got[1][0], 245);
        EXPECT_GT(got[2][0], got[1][0] + 10);
    }
}

}  // namespace
