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

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// ThreadSanitizer's runtime maps memory of its own before anything of the program may run, and
// must see every mapping itself: under it this program keeps the C library's mmap.
#if defined(__SANITIZE_THREAD__)
#define KORV_WATCH_MAPPINGS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORV_WATCH_MAPPINGS 0
#endif
#endif
#ifndef KORV_WATCH_MAPPINGS
#define KORV_WATCH_MAPPINGS 1
#endif

// Every mapping of a file made in this test program, by any library, passes through here: this
// program's own mmap comes before the C library's for every library it loads (the converter
// module and the decoders it brings included; CMakeLists.txt exports the two names). A mapping
// of the watched file is counted, however briefly it lives; everything else goes straight on.
namespace {

struct WatchedFile {
    std::atomic<bool> armed = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::atomic<int> mappings = 0;
};
WatchedFile g_watched;  // this test program's own; the program itself keeps no such state

}  // namespace

#if KORV_WATCH_MAPPINGS
namespace {

using MmapFunction = void*(void*, size_t, int, int, int, off_t);

void noteMapping(int fd) {
    if (fd < 0 || !g_watched.armed.load(std::memory_order_acquire)) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_dev == g_watched.device && st.st_ino == g_watched.inode) ++g_watched.mappings;
}

// The C library's function, looked up at the first call. Looking it up may itself map memory: a
// call made meanwhile goes to the system directly.
thread_local bool t_lookingUp = false;

void* forward(std::atomic<MmapFunction*>& next, const char* name, void* address, size_t length, int protection,
              int flags, int fd, off_t offset) {
    MmapFunction* function = next.load(std::memory_order_acquire);
    if (!function && !t_lookingUp) {
        t_lookingUp = true;
        function = reinterpret_cast<MmapFunction*>(::dlsym(RTLD_NEXT, name));
        t_lookingUp = false;
        next.store(function, std::memory_order_release);
    }
    if (function) return function(address, length, protection, flags, fd, offset);
    return reinterpret_cast<void*>(::syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

std::atomic<MmapFunction*> g_mmap = nullptr;
std::atomic<MmapFunction*> g_mmap64 = nullptr;

}  // namespace

extern "C" void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) noexcept {
    noteMapping(fd);
    return forward(g_mmap, "mmap", address, length, protection, flags, fd, offset);
}

// Where a library is built with 64-bit file offsets, the C library's header calls this one.
extern "C" void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset) noexcept {
    noteMapping(fd);
    return forward(g_mmap64, "mmap64", address, length, protection, flags, fd, offset);
}
#endif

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


// Counts the mappings of one file from the moment it is made until it goes.
class MappingWatch {
public:
    explicit MappingWatch(const QString& path) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) return;
        g_watched.device = st.st_dev;
        g_watched.inode = st.st_ino;
        g_watched.mappings = 0;
        g_watched.armed.store(true, std::memory_order_release);
        armed_ = true;
    }
    ~MappingWatch() { g_watched.armed.store(false, std::memory_order_release); }
    bool armed() const { return armed_; }
    int mappings() const { return g_watched.mappings; }

private:
    bool armed_ = false;
};

// The lines of the process's memory map that name `path`: a mapping still there after the work.
QStringList mapsNaming(const QString& path) {
    QStringList lines;
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly)) return {QStringLiteral("(/proc/self/maps cannot be read)")};
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.endsWith(QFile::encodeName(path))) lines << QString::fromLocal8Bit(line);
    return lines;
}

class ChangingSourceTest : public ConverterTest, public ::testing::WithParamInterface<PictureFormat> {};

// Every trial must end in one of two ways, whenever the change falls: a reason naming the picture
// with nothing written, or a whole wallpaper of the right size with nothing else left behind. How
// many trials end which way depends on how busy the machine is, and proves nothing either way.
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
            const QByteArray written = readBytes(output);
            EXPECT_TRUE(gifStructure(written).wellFormed) << "a wallpaper cut short: " << written.size() << " bytes";
            const vips::VImage w = loadRgb(output);
            EXPECT_EQ(w.width(), 112);
            EXPECT_EQ(w.height(), 94);
            expectTargetHolds({"big.gif"});
        } else {
            ++refused;
            expectJapaneseReason(reason);
            EXPECT_TRUE(reason.contains(QFileInfo(picture).fileName())) << reason.toStdString();
            EXPECT_FALSE(QFileInfo::exists(output)) << "nothing is written for a refused picture";
            expectTargetHolds({});
        }
    }
    RecordProperty("refused", refused);
}

// The cause, checked directly: while each kind of picture is converted, every mapping of a file
// made by any library is looked at, and the picture's file is never among them; nor is it in the
// memory map once the conversion is over (a mapping kept for later would fault just the same).
TEST_F(ConverterTest, NoDecoderMapsTheUsersFile) {
    if (!KORV_WATCH_MAPPINGS) GTEST_SKIP() << "mappings cannot be watched under ThreadSanitizer";
    // The watch sees a library's mapping: glib maps a file the way a decoder would.
    const QString control = source("control.bin");
    writeBytes(control, QByteArray(64 * 1024, 'x'));
    {
        MappingWatch watch(control);
        ASSERT_TRUE(watch.armed());
        GMappedFile* mapped = g_mapped_file_new(QFile::encodeName(control).constData(), FALSE, nullptr);
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(watch.mappings(), 1) << "a library's mapping of the file went unseen";
        g_mapped_file_unref(mapped);
    }

    const PictureFormat formats[] = {PictureFormat::Jpeg, PictureFormat::Gif,    PictureFormat::Png,
                                     PictureFormat::Tiff, PictureFormat::Bitmap, PictureFormat::PhotoCd,
                                     PictureFormat::Heic, PictureFormat::Webp,   PictureFormat::Jxl};
    for (PictureFormat format : formats) {
        const QString picture = source("mapped" + extensionOf(format));
        SCOPED_TRACE(picture.toStdString());
        // Large files, since a decoder may map only those (ImageMagick maps a file over 80 KB).
        // A HEIC reaches libheif through the converter's own source, read call by read call,
        // whatever its size, and encoding a large one takes seconds: a small one shows the same.
        const bool heic = format == PictureFormat::Heic;
        writePicture(grainyColour(heic ? 400 : 1600, heic ? 300 : 1200, kOrange), picture, format);
        auto converter = makeConverter(folder(), "gif");
        QString reason;
        int mappings = 0;
        {
            MappingWatch watch(picture);
            ASSERT_TRUE(watch.armed());
            reason = convert(*converter, picture);
            mappings = watch.mappings();
        }
        EXPECT_EQ(reason, "");
        EXPECT_EQ(mappings, 0) << "the file was mapped";
        EXPECT_EQ(mapsNaming(picture), QStringList()) << "the file is still mapped";
    }
}

INSTANTIATE_TEST_SUITE_P(JpegAndBitmap, ChangingSourceTest,
                         ::testing::Values(PictureFormat::Jpeg, PictureFormat::Bitmap),
                         [](const auto& test) { return extensionOf(test.param).mid(1).toStdString(); });

}  // namespace
