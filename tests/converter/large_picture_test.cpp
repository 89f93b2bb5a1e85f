// Pictures are measured by what decoding them costs: a 200-megapixel JPEG, read at 1/8 scale,
// converts; a PNG, which has no reduced decoding, is refused from its header when it declares
// more pixels than the limit.

#include "converter_test_base.h"

#include <QFile>

using namespace korv::converter::test;

namespace {

TEST_F(ConverterTest, A200MegapixelJpegConverts) {
    // 16320 × 12240, flat halves: quick to write, and the halves show the crop is centred.
    const QString picture = source("huge.jpg");
    halves(16320, 12240, kRed, kBlue)
        .jpegsave(QFile::encodeName(picture).constData(), vips::VImage::option()->set("Q", 80));
    auto converter = makeConverter(folder(), "gif");
    ASSERT_EQ(convert(*converter, picture), "");
    const vips::VImage w = loadRgb(target("huge.gif"));
    EXPECT_EQ(w.width(), 112);
    EXPECT_EQ(w.height(), 94);
    EXPECT_TRUE(isRed(patchMean(w, 4, 30, 20, 30)));
    EXPECT_TRUE(isBlue(patchMean(w, 88, 30, 20, 30)));
}

TEST_F(ConverterTest, PicturesWithoutReducedDecodingAreRefusedFromTheirHeader) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* size;
    };
    const Case cases[] = {
        {"bomb.png", pngDeclaring(65535, 65535), "65535 × 65535"},
        // Just over the limit: 10001 × 10000 is 100.01 million pixels.
        {"wide.png", pngDeclaring(10001, 10000), "10001 × 10000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), 2048);
        writeBytes(source(c.name), c.bytes);
        auto converter = makeConverter(folder(), "gif");
        const QString reason = convert(*converter, source(c.name));
        EXPECT_TRUE(reason.contains("大きすぎる")) << reason.toStdString();
        EXPECT_TRUE(reason.contains(c.size)) << reason.toStdString();
        EXPECT_TRUE(reason.contains("1 億画素")) << "the reason names the limit: " << reason.toStdString();
        expectAdvice(reason);
        EXPECT_TRUE(reason.contains(c.name));
        expectTargetHolds({});
    }
    // One pixel row fewer is within the limit: refused only because the file holds no picture.
    writeBytes(source("within.png"), pngDeclaring(10000, 10000));
    auto converter = makeConverter(folder(), "gif");
    const QString reason = convert(*converter, source("within.png"));
    EXPECT_FALSE(reason.contains("大きすぎる")) << reason.toStdString();
    EXPECT_TRUE(reason.contains("読み取れません")) << reason.toStdString();
}

}  // namespace
