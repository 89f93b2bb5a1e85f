// 中止: Cancel, called from another thread while a conversion, a preview or the search for the
// interesting part runs, stops it; what was stopped wrote nothing, and Cancel says exactly
// whether it came in time.

#include "converter_test_base.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <functional>
#include <thread>

#include <unistd.h>

using namespace korv::converter::test;
using korv::automation::Object;
using korv::automation::Variant;

namespace {

const QString kCancelled = QStringLiteral("変換を中止しました。");

bool cancel(Object& converter) {
    auto answer = converter.invoke("Cancel");
    if (!answer) throw std::runtime_error(answer.failure().reason.toStdString());
    return answer->toBool();
}

// Whether this process holds `path` open now: the component is reading the picture.
bool isOpenHere(const QString& path) {
    const QByteArray wanted = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    const QDir fds("/proc/self/fd");
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        if (n > 0 && QByteArray(target, n) == wanted) return true;
    }
    return false;
}

// Runs `call` on this thread while another waits until the picture is being read and then
// cancels; returns what Cancel answered.
bool cancelWhileReading(Object& converter, const QString& picture, const std::function<void()>& call) {
    std::atomic<bool> done = false;
    std::atomic<int> answer = -1;
    std::thread canceller([&] {
        QElapsedTimer waited;
        waited.start();
        while (!done && !isOpenHere(picture) && waited.elapsed() < 20000) std::this_thread::yield();
        if (!done) answer = cancel(converter) ? 1 : 0;
    });
    call();
    done = true;
    canceller.join();
    if (answer < 0) ADD_FAILURE() << "the call ended before the picture was seen open";
    return answer == 1;
}

// Pictures that take the component a second or more to convert, each through another decoder.
struct SlowPicture {
    const char* name;
    std::function<void(const QString&)> write;
    friend void PrintTo(const SlowPicture& p, std::ostream* os) { *os << p.name; }
};

// 100 megapixels of a pattern that costs little to write: libvips' PNG reading, stopped through
// its kill flag and the file's reads.
void writeHugePng(const QString& path) {
    const vips::VImage xyz = vips::VImage::xyz(10000, 10000);
    vips::VImage::bandjoin({xyz[0] & 255, xyz[1] & 255, (xyz[0] + xyz[1]) & 255})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .pngsave(QFile::encodeName(path).constData(), vips::VImage::option()->set("compression", 1));
}

// A progressive JPEG, which libjpeg reads whole before giving the first row: our reader, stopped
// between the chunks it reads.
void writeLargeProgressiveJpeg(const QString& path) {
    grainyColour(6000, 4000, kOrange)
        .jpegsave(QFile::encodeName(path).constData(), vips::VImage::option()->set("interlace", true)->set("Q", 95));
}

// 48 megapixels in 192 tiles, as phones write a HEIC: libheif, stopped between tiles.
void writeTiledHeic(const QString& path) {
    korv::converter::test::writeTiledHeic(grainyColour(512, 512, kOrange), 16, 12, 8000, 6000, std::nullopt, path);
}

class CancelDuringConversion : public ConverterTest, public ::testing::WithParamInterface<SlowPicture> {};

TEST_P(CancelDuringConversion, LeavesTheTargetFolderAndTheLogByteForByte) {
    const QString picture = source(GetParam().name);
    GetParam().write(picture);
    // What an earlier conversion left: a wallpaper of the same name and a log with its line.
    const QString output = target(QFileInfo(picture).completeBaseName() + ".gif");
    writeBytes(output, "the earlier wallpaper");
    writeBytes(target("korvimag.log"), "2024-01-01T00:00:00+09:00\tearlier.jpg\tearlier.gif\tOK\n");
    const QByteArray log = readBytes(target("korvimag.log"));

    auto converter = makeConverter(folder(), "gif");
    QString reason;
    const bool stopped = cancelWhileReading(*converter, picture, [&] { reason = convert(*converter, picture); });
    EXPECT_TRUE(stopped) << "Cancel came long before the conversion could end";
    EXPECT_EQ(reason, kCancelled);
    EXPECT_EQ(readBytes(output), "the earlier wallpaper");
    EXPECT_EQ(readBytes(target("korvimag.log")), log);
    expectTargetHolds({QFileInfo(output).fileName()});

    // Sticky: the instance converts nothing more.
    EXPECT_EQ(convert(*converter, picture), kCancelled);
    EXPECT_EQ(readBytes(target("korvimag.log")), log);
}

TEST_P(CancelDuringConversion, StopsAPreviewAndTheSearchForTheInterestingPart) {
    const QString picture = source(GetParam().name);
    GetParam().write(picture);
    for (const char* method : {"RenderPreview", "FindInterestingRegion"}) {
        SCOPED_TRACE(method);
        auto converter = makeConverter(folder(), "gif");
        QList<Variant> args{Variant(picture)};
        if (QString(method) == "RenderPreview") args << Variant(i16(800)) << Variant(i16(600));
        korv::Result<Variant> answer = korv::fail("not called");
        EXPECT_TRUE(cancelWhileReading(*converter, picture, [&] { answer = converter->invoke(method, args); }));
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.failure().reason, kCancelled);
    }
    EXPECT_EQ(filesIn(folder()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(SlowPictures, CancelDuringConversion,
                         ::testing::Values(SlowPicture{"huge.png", writeHugePng},
                                           SlowPicture{"progressive.jpg", writeLargeProgressiveJpeg},
                                           SlowPicture{"tiles.heic", writeTiledHeic}),
                         [](const auto& row) { return QFileInfo(row.param.name).suffix().toStdString(); });

TEST_F(ConverterTest, CancelAfterTheOutputIsInPlaceAnswersFalseAndTakesNothingBack) {
    writePicture(grainyColour(400, 300, kOrange), source("photo.jpg"), PictureFormat::Jpeg);
    auto converter = makeConverter(folder(), "gif");
    ASSERT_EQ(convert(*converter, source("photo.jpg")), "");
    const QByteArray wallpaper = readBytes(target("photo.gif"));
    const QByteArray log = readBytes(target("korvimag.log"));
    ASSERT_TRUE(log.endsWith("\tOK\n"));

    EXPECT_FALSE(cancel(*converter));
    EXPECT_EQ(readBytes(target("photo.gif")), wallpaper);
    EXPECT_EQ(readBytes(target("korvimag.log")), log);
    // A failed conversion has committed its answer and its log line just the same.
    auto failing = makeConverter(folder(), "gif");
    ASSERT_NE(convert(*failing, source("missing.jpg")), "");
    EXPECT_FALSE(cancel(*failing));
}

TEST_F(ConverterTest, CancelBeforeACallStopsItAtOnce) {
    writePicture(grainyColour(400, 300, kOrange), source("photo.jpg"), PictureFormat::Jpeg);
    auto converter = makeConverter(folder(), "gif");
    EXPECT_TRUE(cancel(*converter));
    EXPECT_EQ(convert(*converter, source("photo.jpg")), kCancelled);
    QList<Variant> args{Variant(source("photo.jpg")), Variant(i16(320)), Variant(i16(240))};
    const auto preview = converter->invoke("RenderPreview", args);
    ASSERT_FALSE(preview.ok());
    EXPECT_EQ(preview.failure().reason, kCancelled);
    EXPECT_TRUE(cancel(*converter)) << "nothing was committed since";
    EXPECT_EQ(filesIn(folder()), QStringList()) << "no output, no temporary file, no log";

    QList<Variant> extra{Variant(true)};
    const auto misuse = converter->invoke("Cancel", extra);
    ASSERT_FALSE(misuse.ok());
    expectJapaneseReason(misuse.failure().reason);
}

}  // namespace
