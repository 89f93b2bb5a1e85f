// A picture cut short or rewritten in place by another program while it is being converted:
// the conversion gives a reason or a whole wallpaper, and the process lives on. When the file
// was mapped into memory, such a cut killed the process with SIGBUS in about half the trials.

#include "converter_test_base.h"

#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace korv::converter::test;

namespace {

enum class Change { CutShort, RewrittenInPlace };

// Changes the file the way another program would, through its own descriptor: the same inode,
// so a reader that had it open sees the change.
void change(const QString& path, const QByteArray& original, Change how) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (how == Change::CutShort) {
        (void)::ftruncate(fd, original.size() / 3);
    } else {
        (void)::ftruncate(fd, 0);
        (void)::pwrite(fd, original.constData(), size_t(original.size()), 0);
    }
    ::close(fd);
}

class ChangingSourceTest : public ConverterTest, public ::testing::WithParamInterface<PictureFormat> {};

TEST_P(ChangingSourceTest, APictureChangedWhileItIsConvertedGivesAReasonOrAWholeWallpaper) {
    const PictureFormat format = GetParam();
    const QString picture = source("big" + extensionOf(format));
    // Large enough that decoding takes tens of milliseconds, the window another program hits.
    // ImageMagick reads a bitmap several times slower than libjpeg a JPEG.
    const bool bitmap = format == PictureFormat::Bitmap;
    writePicture(grainyColour(bitmap ? 2000 : 4000, bitmap ? 1500 : 3000, kOrange), picture, format);
    const QByteArray original = readBytes(picture);
    const QString output = target("big.gif");

    // How long an undisturbed conversion takes, so the changes fall all over it.
    QElapsedTimer clock;
    clock.start();
    {
        auto converter = makeConverter(folder(), "gif");
        ASSERT_EQ(convert(*converter, picture), "");
    }
    const auto duration = std::chrono::nanoseconds(clock.nsecsElapsed());

    std::mt19937 random(20240611);
    int refused = 0;
    constexpr int kTrials = 30;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        QFile::remove(output);
        writeBytes(picture, original);
        const Change how = trial % 2 == 0 ? Change::CutShort : Change::RewrittenInPlace;
        const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(
            duration * std::uniform_real_distribution<double>(0.0, 1.0)(random));
        auto converter = makeConverter(folder(), "gif");
        std::thread other([&] {
            std::this_thread::sleep_for(delay);
            change(picture, original, how);
        });
        const QString reason = convert(*converter, picture);
        other.join();
        if (reason.isEmpty()) {
            const vips::VImage w = loadRgb(output);
            EXPECT_EQ(w.width(), 112);
            EXPECT_EQ(w.height(), 94);
        } else {
            ++refused;
            expectJapaneseReason(reason);
            EXPECT_TRUE(reason.contains(QFileInfo(picture).fileName())) << reason.toStdString();
            EXPECT_FALSE(QFileInfo::exists(output)) << "nothing is written for a refused picture";
        }
    }
    // Changes that came during the decode must have been noticed: otherwise the trials missed
    // the window and proved nothing.
    RecordProperty("refused", refused);
    EXPECT_GE(refused, kTrials / 4) << "only " << refused << " of " << kTrials << " trials were refused";
}

// The cause, checked directly: while each kind of picture is converted, another thread reads the
// process's memory map over and over, and the picture's file never appears in it.
TEST_F(ConverterTest, NoDecoderMapsTheUsersFile) {
    const PictureFormat formats[] = {PictureFormat::Jpeg, PictureFormat::Gif,    PictureFormat::Png,
                                     PictureFormat::Tiff, PictureFormat::Bitmap, PictureFormat::PhotoCd,
                                     PictureFormat::Heic, PictureFormat::Webp,   PictureFormat::Jxl};
    for (PictureFormat format : formats) {
        const QString picture = source("mapped" + extensionOf(format));
        SCOPED_TRACE(picture.toStdString());
        writePicture(grainyColour(1600, 1200, kOrange), picture, format);
        std::atomic<bool> converting = true;
        std::atomic<int> looks = 0;
        QString mapping;
        std::thread watcher([&] {
            while (converting) {
                QFile maps("/proc/self/maps");
                if (!maps.open(QIODevice::ReadOnly)) return;
                for (const QByteArray& line : maps.readAll().split('\n'))
                    if (line.endsWith(QFile::encodeName(picture))) mapping = QString::fromLocal8Bit(line);
                ++looks;
            }
        });
        auto converter = makeConverter(folder(), "gif");
        const QString reason = convert(*converter, picture);
        converting = false;
        watcher.join();
        EXPECT_EQ(reason, "");
        EXPECT_GT(looks, 0);
        EXPECT_EQ(mapping.toStdString(), "") << "the file is mapped";
    }
}

INSTANTIATE_TEST_SUITE_P(JpegAndBitmap, ChangingSourceTest,
                         ::testing::Values(PictureFormat::Jpeg, PictureFormat::Bitmap),
                         [](const auto& info) { return extensionOf(info.param).mid(1).toStdString(); });

}  // namespace
