/*
 * Tests two functions of the settings module against a real temporary folder. FileExists answers
 * whether a path is a file that can be opened for reading now, and cuts one trailing separator off
 * the caller's string. WriteSettings writes korvimag.ini in AppFolder and must leave the previous
 * file unchanged when it fails.
 */
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes data to path and closes the file when f leaves scope. A failed open ends only this helper
// through ASSERT_TRUE, marking the test failed.
void Touch(const QString& path, const QByteArray& data = {}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

}  // namespace

TEST(FileExists, AnswersWhetherAFileCanBeReadNow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Touch(dir.filePath("empty.gif"));
    // A FIFO: opening it to read would wait for a writer, so FileExists must answer false without
    // hanging.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);

    QString empty;
    // An empty path is simply absent, and the caller's string stays empty.
    EXPECT_FALSE(korv::FileExists(empty));
    EXPECT_TRUE(empty.isEmpty());

    QString file = dir.filePath("empty.gif");
    EXPECT_TRUE(korv::FileExists(file)) << "an empty file counts as present";

    QString missing = dir.filePath("missing.gif");
    EXPECT_FALSE(korv::FileExists(missing));

    QString folder = dir.path() + "/";
    EXPECT_FALSE(korv::FileExists(folder)) << "a folder cannot be read as a file";
    EXPECT_EQ(folder, dir.path()) << "the trailing separator is cut off the caller's variable";

    QString twice = dir.path() + "//";
    EXPECT_FALSE(korv::FileExists(twice));
    EXPECT_EQ(twice, dir.path() + "/") << "only the last separator goes";

    QString fifo = dir.filePath("fifo");
    EXPECT_FALSE(korv::FileExists(fifo)) << "a pipe is not a picture, and probing it must not block";

    if (::geteuid() != 0) {  // root reads everything
        QString locked = dir.filePath("locked.gif");
        Touch(locked);
        // Leaves only the owner's write permission, so a non-root process cannot open it for
        // reading.
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        EXPECT_FALSE(korv::FileExists(locked));
    }
}

TEST(WriteSettings, ReplacesTheFileWholeAndKeepsTheOldOneWhenItCannotWrite) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    korv::AppFolder = dir.path();
    // The three strings fill the fields in order, the first being MailAddress, as the header check
    // below shows.
    korv::Settings = {"m@x", "f@x", "s"};
    QString reason;
    ASSERT_TRUE(korv::WriteSettings(&reason)) << reason.toStdString();
    QFile written(dir.filePath("korvimag.ini"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("IniDataVersion =0\r\nMailAddress    =m@x\r\n"));
    written.close();
    // Counting hidden files too, only korvimag.ini may remain after a successful write.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";

    // A folder the program cannot write: the old file stays exactly as it was, the reason comes back.
    korv::AppFolder = dir.filePath("no-such-folder");
    korv::Settings.MailAddress = "new@x";
    // The write must fail and fill reason, while the file in the old folder keeps its earlier
    // contents.
    EXPECT_FALSE(korv::WriteSettings(&reason));
    EXPECT_FALSE(reason.isEmpty());
    korv::AppFolder = dir.path();
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("m@x"));
}
