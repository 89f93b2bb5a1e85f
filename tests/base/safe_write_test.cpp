// Writing files so that nothing is ever half-written, emptied or written through a link.

#include "base/read_file.h"
#include "base/safe_write.h"
#include "support/files.h"
#include "support/small_disk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korv;
using korv::test::filesIn;
using korv::test::readBytes;
using korv::test::writeBytes;

namespace {

bool isLink(const QString& path) {
    return QFileInfo(path).isSymLink();
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST(ReplaceFile, WritesExactlyAndKeepsThePermissions) {
    QTemporaryDir dir;
    const QString path = dir.filePath("korvimag.ini");
    ASSERT_TRUE(replaceFile(path, "first\r\n").ok());
    EXPECT_EQ(readBytes(path), QByteArray("first\r\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(replaceFile(path, QByteArray(100'000, 'x')).ok());
    EXPECT_EQ(readBytes(path).size(), 100'000);
    EXPECT_EQ(modeOf(path), mode_t(0640));
    EXPECT_EQ(filesIn(dir.path()), QStringList{"korvimag.ini"}) << "no temporary file is left";
}

TEST(ReplaceFile, ReplacesALinkItselfAndNeverWritesThroughIt) {
    QTemporaryDir dir;
    const QString users = dir.filePath("photo.gif");
    ASSERT_TRUE(writeBytes(users, "the user's own picture"));
    const QString link = dir.filePath("korvimag.gif");
    ASSERT_TRUE(QFile::link(users, link));
    const QString dangling = dir.filePath("korvimag.jpg");
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere/else.jpg"), dangling));

    ASSERT_TRUE(replaceFile(link, "wallpaper").ok());
    ASSERT_TRUE(replaceFile(dangling, "wallpaper").ok());
    EXPECT_EQ(readBytes(users), QByteArray("the user's own picture"));
    EXPECT_FALSE(isLink(link));
    EXPECT_EQ(readBytes(link), QByteArray("wallpaper"));
    EXPECT_FALSE(isLink(dangling));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("nowhere"))) << "nothing is made where the dangling link pointed";
}

TEST(ReplaceFile, AFullDiskKeepsTheOldFileAndSaysWhyInJapanese) {
    test::SmallDisk disk;
    if (!disk.available()) GTEST_SKIP() << disk.whyNot().toStdString();
    const QString path = disk.filePath("korvimag.ini");
    ASSERT_TRUE(replaceFile(path, "IniDataVersion =0\r\n").ok());
    disk.fill();

    const Outcome written = replaceFile(path, QByteArray(64 * 1024, 'x'));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.failure().reason, QStringLiteral("ディスクの空き領域が足りません"));
    EXPECT_EQ(readBytes(path), QByteArray("IniDataVersion =0\r\n"));
    EXPECT_EQ(filesIn(disk.path()), (QStringList{"filler", "korvimag.ini"}));

    // The log, cut back to where it was.
    disk.empty();
    const QString log = disk.filePath("korvimag.log");
    ASSERT_TRUE(appendToFile(log, "first line\n").ok());
    disk.fill();
    const Outcome appended = appendToFile(log, QByteArray(64 * 1024, 'y'));
    ASSERT_FALSE(appended.ok());
    EXPECT_EQ(appended.failure().reason, QStringLiteral("ディスクの空き領域が足りません"));
    EXPECT_EQ(readBytes(log), QByteArray("first line\n"));
}

// Where no disk can be mounted, a file-size limit makes the same write fail, in a child process.
TEST(ReplaceFile, AFileSizeLimitKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("korvimag.gif");
    ASSERT_TRUE(writeBytes(path, "GIF89a old"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const Outcome written = replaceFile(path, QByteArray(10'000, 'n'));
        ::_exit(!written.ok() && written.failure().reason == QStringLiteral("ファイルの大きさが上限を超えます") ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readBytes(path), QByteArray("GIF89a old"));
    EXPECT_EQ(filesIn(dir.path()), QStringList{"korvimag.gif"});
}

TEST(AppendToFile, AddsToTheEndAndRefusesALink) {
    QTemporaryDir dir;
    const QString log = dir.filePath("korvimag.log");
    ASSERT_TRUE(appendToFile(log, "one\n").ok());
    ASSERT_TRUE(appendToFile(log, "two\n").ok());
    EXPECT_EQ(readBytes(log), QByteArray("one\ntwo\n"));

    const QString users = dir.filePath("diary.txt");
    ASSERT_TRUE(writeBytes(users, "private"));
    const QString link = dir.filePath("linked.log");
    ASSERT_TRUE(QFile::link(users, link));
    EXPECT_FALSE(appendToFile(link, "three\n").ok());
    EXPECT_EQ(readBytes(users), QByteArray("private"));
}

// A log that shares its file with another name (a hard link, a folder copied with `cp -al`) is
// replaced as a directory entry: the other name keeps exactly what it held.
TEST(AppendToFile, NeverWritesIntoAFileWithAnotherName) {
    QTemporaryDir dir;
    const QString users = dir.filePath("diary.txt");
    ASSERT_TRUE(writeBytes(users, "private\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(users).constData(), 0640), 0);
    const QString log = dir.filePath("korvimag.log");
    ASSERT_EQ(::link(QFile::encodeName(users).constData(), QFile::encodeName(log).constData()), 0);

    ASSERT_TRUE(appendToFile(log, "logged\n").ok());
    EXPECT_EQ(readBytes(users), QByteArray("private\n"));
    EXPECT_EQ(readBytes(log), QByteArray("private\nlogged\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
    ASSERT_TRUE(appendToFile(log, "again\n").ok());
    EXPECT_EQ(readBytes(log), QByteArray("private\nlogged\nagain\n"));
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"diary.txt", "korvimag.log"}));
}

// A process killed in the middle of writing leaves the old file or the new one, never a part of
// either; what it leaves besides is swept away at the next start.
TEST(ReplaceFile, AKilledWriterLeavesAWholeFileAndLitterThatIsSwept) {
    QTemporaryDir dir;
    const QString path = dir.filePath("korvimag.ini");
    const QByteArray oldBytes(20'000, 'o'), newBytes(40'000, 'n');
    ASSERT_TRUE(writeBytes(path, oldBytes));
    bool litterSeen = false;
    for (int round = 0; round < 60; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                (void)replaceFile(path, newBytes);
                (void)replaceFile(path, oldBytes);
            }
        }
        ::usleep(200 + QRandomGenerator::global()->bounded(3000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const QByteArray now = readBytes(path);
        ASSERT_TRUE(now == oldBytes || now == newBytes) << "round " << round << ": " << now.size() << " bytes";
        litterSeen = litterSeen || filesIn(dir.path()).size() > 1;
        removeStaleTemporaryFiles(dir.path(), std::chrono::seconds(0));
        ASSERT_EQ(filesIn(dir.path()), QStringList{"korvimag.ini"}) << "round " << round;
    }
    if (!litterSeen) std::cout << "note: no kill landed inside a write this time\n";
}

// The sweep removes only what the program can prove it made. Copies a person made by hand
// ("korvimag.ini.Backup", a date) and folders of theirs stay, whatever their names look like.
TEST(StaleTemporaryFiles, OnlyTheProgramsOwnAndOnlyWhenNobodyWritesThem) {
    QTemporaryDir dir;
    const QStringList stale{".korvtmp-a1B2c3D4e5", ".korvtmp-ZZZZZZZZZZ",
                            // the longer form of the previous version
                            ".korvimag.ini.korvtmp-a1B2c3", ".korvimag.gif.korvtmp-ZZZZZZ"};
    const QStringList kept{"korvimag.ini", "korvimag.ini.backup", "korvimag.ini.Backup", "korvimag.ini.241213",
                           "korvimag.ini.orig01", "korvimag.ini.Ab1234", "korvimag.ini.x7Kq2P",
                           ".korvimag-write-test-Notes1", ".korvimag-write-test-9aBcDe", "photo.korvtmp-a1B2c3",
                           ".korvimag.ini.korvtmp-toolong1", ".korvtmp-short", ".korvtmp-a1B2c3D4e5f"};
    for (const QString& name : stale + kept) ASSERT_TRUE(writeBytes(dir.filePath(name), "x"));
    // Folders of the user's bearing names that earlier versions used: never touched.
    ASSERT_TRUE(QDir(dir.path()).mkpath(".korvimag-Photos/inner"));
    ASSERT_TRUE(writeBytes(dir.filePath(".korvimag-Photos/inner/keep.txt"), "keep"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(".korvimag-200101"));
    // A marked folder is removed only when everything in it is a marked file: one whose output
    // already bears its name stays whole.
    for (const char* folder : {".korvtmp-Stage00001", ".korvtmp-Stage00002", ".korvtmp-Stage00003/.korvtmp-Nested0001"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
    ASSERT_TRUE(writeBytes(dir.filePath(".korvtmp-Stage00001/.korvtmp-Half000001"), "half a wallpaper"));
    ASSERT_TRUE(writeBytes(dir.filePath(".korvtmp-Stage00002/photo.gif"), "a whole wallpaper"));
    ASSERT_TRUE(writeBytes(dir.filePath(".korvtmp-Stage00003/.korvtmp-Nested0001/.korvtmp-Deeper0001"), "x"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(".korvtmp-Stage00004"));
    // A link bearing a temporary name is not the program's: it stays, and so does its target.
    ASSERT_TRUE(writeBytes(dir.filePath("target"), "kept"));
    ASSERT_TRUE(QFile::link(dir.filePath("target"), dir.filePath(".korvtmp-L1nk000000")));
    // One that another copy of the program is writing right now holds its lock.
    const QString busy = dir.filePath(".korvtmp-B0sy111111");
    ASSERT_TRUE(writeBytes(busy, "being written"));
    const int fd = ::open(QFile::encodeName(busy).constData(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    auto staging = StagingFolder::create(dir.path());
    ASSERT_TRUE(staging.ok());
    ASSERT_TRUE(writeBytes(staging->path() + "/.korvtmp-InUse00000", "x"));

    EXPECT_EQ(removeStaleTemporaryFiles(dir.path(), std::chrono::seconds(0)), stale.size() + 2);
    for (const QString& name : stale) EXPECT_FALSE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
    for (const QString& name : kept) EXPECT_TRUE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
    for (const char* name : {".korvimag-Photos/inner/keep.txt", ".korvimag-200101", ".korvtmp-Stage00002/photo.gif",
                                ".korvtmp-Stage00003/.korvtmp-Nested0001/.korvtmp-Deeper0001", "target",
                                ".korvtmp-B0sy111111"})
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(name))) << name;
    EXPECT_TRUE(QFileInfo(dir.filePath(".korvtmp-L1nk000000")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(staging->path() + "/.korvtmp-InUse00000"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".korvtmp-Stage00001")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".korvtmp-Stage00004")));
    ::close(fd);
}

// A file being made this very moment by another copy has not yet taken its lock: anything changed
// within the settling time is left for a later start.
TEST(StaleTemporaryFiles, WhatIsNewIsLeftUntilItSettles) {
    QTemporaryDir dir;
    ASSERT_TRUE(writeBytes(dir.filePath(".korvtmp-Fresh00000"), "x"));
    EXPECT_EQ(removeStaleTemporaryFiles(dir.path()), 0);
    EXPECT_EQ(filesIn(dir.path()), QStringList{".korvtmp-Fresh00000"});
}

TEST(TemporaryNames, AreShortWhateverTheyAreFor) {
    QTemporaryDir dir;
    // A name as long as the file system allows (85 Japanese characters are 255 bytes).
    const QString longName = QString(85, QChar(u'写'));
    ASSERT_EQ(QFile::encodeName(longName).size(), 255);
    const QString path = dir.filePath(longName);
    ASSERT_TRUE(replaceFile(path, "picture").ok());
    EXPECT_EQ(readBytes(path), QByteArray("picture"));
    ASSERT_TRUE(appendToFile(path, " and more").ok());
    EXPECT_EQ(readBytes(path), QByteArray("picture and more"));
    EXPECT_EQ(temporaryFileName().size(), 19);
    EXPECT_TRUE(isTemporaryFileName(temporaryFileName()));
}

TEST(ReadWholeFile, AllOrNothing) {
    QTemporaryDir dir;
    EXPECT_FALSE(readWholeFile(dir.filePath("missing"))->has_value());
    EXPECT_FALSE(readWholeFile(dir.path())->has_value()) << "a folder is no file";
    const QByteArray bytes(300'000, 'k');
    ASSERT_TRUE(writeBytes(dir.filePath("big"), bytes));
    EXPECT_EQ(**readWholeFile(dir.filePath("big")), bytes);
    const auto tooLarge = readWholeFile(dir.filePath("big"), 299'999);
    ASSERT_FALSE(tooLarge.ok());
    EXPECT_TRUE(tooLarge.failure().reason.startsWith(QStringLiteral("大きすぎます")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    EXPECT_FALSE(readWholeFile(dir.filePath("pipe"))->has_value()) << "a pipe is never waited on";
}
