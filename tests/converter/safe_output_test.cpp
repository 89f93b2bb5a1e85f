// What ConvertFiles writes, it writes whole and never through a link: the wallpaper and the log
// replace the directory entry of their name, a user's file behind a link is never touched, and a
// picture that cannot be converted leaves the old wallpaper as it was.

#include "converter_test_base.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>

using namespace korv::converter::test;
using korv::automation::Variant;

namespace {

// Uses lstat rather than stat, so a symbolic link is reported as a link and not as whatever it
// points to; a dangling link or a missing path gives false.
bool isRegularFile(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

class SafeOutputTest : public ConverterTest {
protected:
    // Each test starts with a 400 by 300 JPEG to convert and a text file that stands for a user's
    // own data, whose bytes the cases check stay unchanged.
    void SetUp() override {
        writePicture(grainyColour(400, 300, kOrange), source("photo.jpg"), PictureFormat::Jpeg);
        writeBytes(source("precious.txt"), "the user's own file\n");
    }
};

TEST_F(SafeOutputTest, OutputNamedByALinkReplacesTheLinkAndLeavesItsTargetAlone) {
    struct Case {
        const char* what;
        QString linkTarget;
    };
    const Case cases[] = {
        {"link to a user's file", source("precious.txt")},
        {"dangling link", source("no such folder/never.gif")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases share the target folder, and QFile::link will not overwrite an existing
        // entry, so the previous case's output must be removed before the new link is made.
        QFile::remove(target("photo.gif"));
        ASSERT_TRUE(QFile::link(c.linkTarget, target("photo.gif")));
        auto converter = makeConverter(folder(), "gif");
        ASSERT_EQ(convert(*converter, source("photo.jpg")), "");
        EXPECT_TRUE(isRegularFile(target("photo.gif"))) << "the link itself is replaced";
        // 112 is the width the converter writes, so reading it back shows that a whole converted
        // picture now stands where the link was.
        EXPECT_EQ(loadRgb(target("photo.gif")).width(), 112);
        EXPECT_EQ(readBytes(source("precious.txt")), "the user's own file\n");
        // For the link to the user's file, its target must still hold its own text; for the
        // dangling link, the missing target must stay missing, so reading it gives nothing.
        EXPECT_EQ(readBytes(c.linkTarget), QFileInfo(c.linkTarget).isFile() ? readBytes(source("precious.txt")) : "")
            << "nothing is written where the link points";
        expectTargetHolds({"photo.gif"});
    }
}

TEST_F(SafeOutputTest, LogNeverWritesThroughALinkAndNeverFailsTheConversion) {
    struct Case {
        const char* what;
        int logFileMode;
        std::function<QString()> prepare;  // makes the log's name, returns it
        bool logWritten;                   // a regular log file holding this conversion's line
    };
    // Mode 2 appends and mode 1 replaces, as the case comments say; each prepare lambda runs
    // inside the loop, so its link or folder exists only for that case.
    const Case cases[] = {
        // Appending refuses a link rather than following it.
        {"appending to a link", 2,
         [&] {
             QFile::link(source("precious.txt"), target("linked.log"));
             return target("linked.log");
         },
         false},
        // Replacing puts a new file where the link was.
        {"replacing a link", 1,
         [&] {
             QFile::link(source("precious.txt"), target("linked.log"));
             return target("linked.log");
         },
         true},
        {"log in a missing folder", 2, [&] { return target("no such folder/korvimag.log"); }, false},
        {"log named like a folder", 2,
         [&] {
             QDir(folder()).mkdir("folder.log");
             return target("folder.log");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString logName = c.prepare();
        auto converter = makeConverter(folder(), "jpeg");
        set(*converter, "LogFileMode", Variant(i16(c.logFileMode)));
        set(*converter, "LogFileName", Variant(logName));
        // Every case here leaves the log unwritable or writes it through a link, and the
        // conversion must still report no reason.
        ASSERT_EQ(convert(*converter, source("photo.jpg")), "") << "a log that cannot be written fails nothing";
        EXPECT_EQ(loadRgb(target("photo.jpg")).height(), 94);
        EXPECT_EQ(readBytes(source("precious.txt")), "the user's own file\n");
        EXPECT_EQ(isRegularFile(logName), c.logWritten);
        if (c.logWritten) {
            EXPECT_TRUE(readBytes(logName).endsWith("\tOK\n"));
        }
        // Removing the log (for a link, the link itself) and the output lets the next case create
        // the same names again.
        QFile::remove(logName);
        QFile::remove(target("photo.jpg"));
    }
}

TEST_F(SafeOutputTest, APictureThatCannotBeConvertedLeavesTheOldWallpaperAsItWas) {
    auto first = makeConverter(folder(), "gif");
    ASSERT_EQ(convert(*first, source("photo.jpg")), "");
    const QByteArray wallpaper = readBytes(target("photo.gif"));

    const QByteArray jpeg = readBytes(source("photo.jpg"));
    // Keeping only the first third of the JPEG gives a file that still starts as a JPEG but cannot
    // be decoded whole.
    writeBytes(source("photo.jpg"), jpeg.left(jpeg.size() / 3));
    auto second = makeConverter(folder(), "gif");
    const QString reason = convert(*second, source("photo.jpg"));
    EXPECT_FALSE(reason.isEmpty());
    // The earlier wallpaper must match byte for byte, and no partial output may be left beside it.
    EXPECT_EQ(readBytes(target("photo.gif")), wallpaper);
    expectTargetHolds({"photo.gif"});
}

}  // namespace
