// Writing files so that nothing is ever half-written, emptied or written through a link.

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
        removeStaleTemporaryFiles(dir.path());
        ASSERT_EQ(filesIn(dir.path()), QStringList{"korvimag.ini"}) << "round " << round;
    }
    if (!litterSeen) std::cout << "note: no kill landed inside a write this time\n";
}

TEST(StaleTemporaryFiles, OnlyTheProgramsOwnAndOnlyWhenNobodyWritesThem) {
    QTemporaryDir dir;
    const QStringList stale{".korvimag.ini.korvtmp-a1B2c3", ".korvimag.gif.korvtmp-ZZZZZZ", "korvimag.ini.x7Kq2P",
                            ".korvimag-Ab12Cd", ".korvimag-write-test-9aBcDe"};
    const QStringList kept{"korvimag.ini", "korvimag.ini.backup", "photo.korvtmp-a1B2c3", "korvimag.ini.BACKUP",
                           ".korvimag.ini.korvtmp-toolong1"};
    for (const QString& name : stale + kept) ASSERT_TRUE(writeBytes(dir.filePath(name), "x"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(".staging.korvtmp-q1W2e3"));
    ASSERT_TRUE(writeBytes(dir.filePath(".staging.korvtmp-q1W2e3/photo.gif"), "half a wallpaper"));
    // A link bearing a temporary name is not the program's: it stays, and so does its target.
    ASSERT_TRUE(writeBytes(dir.filePath("target"), "kept"));
    ASSERT_TRUE(QFile::link(dir.filePath("target"), dir.filePath(".link.korvtmp-L1nk00")));
    // One that another copy of the program is writing right now holds its lock.
    const QString busy = dir.filePath(".korvimag.jpg.korvtmp-B0sy11");
    ASSERT_TRUE(writeBytes(busy, "being written"));
    const int fd = ::open(QFile::encodeName(busy).constData(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    auto staging = StagingFolder::create(dir.path());
    ASSERT_TRUE(staging.ok());

    EXPECT_EQ(removeStaleTemporaryFiles(dir.path()), stale.size() + 1);
    QStringList left = filesIn(dir.path());
    QStringList expected = kept + QStringList{"target", ".link.korvtmp-L1nk00", ".korvimag.jpg.korvtmp-B0sy11",
                                              QFileInfo(staging->path()).fileName()};
    expected.sort();
    EXPECT_EQ(left, expected);
    ::close(fd);
}
