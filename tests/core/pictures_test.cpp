// Telling whether a file can be read, and whether a wallpaper is whole before it is mailed.

#include "core/pictures.h"
#include "support/files.h"
#include "support/pictures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace korv;
using namespace korv::test;

class PicturesTest : public QObject {
    Q_OBJECT
private slots:
    void readableFile();
    void wholeWallpaper_data();
    void wholeWallpaper();
};

void PicturesTest::readableFile() {
    QTemporaryDir dir;
    QVERIFY(writeBytes(dir.filePath("empty.gif"), {}));
    // Opening a named pipe for reading blocks until a writer appears, so the probe must tell a
    // pipe apart from a regular file without reading it.
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
    QVERIFY(!isReadableFile(QString()));
    QVERIFY2(isReadableFile(dir.filePath("empty.gif")), "an empty file counts as present");
    QVERIFY(!isReadableFile(dir.filePath("missing.gif")));
    QVERIFY2(!isReadableFile(dir.path() + "/"), "a folder cannot be read as a file");
    QVERIFY2(!isReadableFile(dir.filePath("fifo")), "a pipe is not a picture, and probing it must not block");
    // Root bypasses read permission, so the locked-file check would fail there and is skipped.
    if (::geteuid() != 0) {  // root reads everything
        QVERIFY(writeBytes(dir.filePath("locked.gif"), "x"));
        // Only the owner's write bit is left, so the file exists but cannot be opened for reading.
        QFile::setPermissions(dir.filePath("locked.gif"), QFileDevice::WriteOwner);
        QVERIFY(!isReadableFile(dir.filePath("locked.gif")));
    }
}

void PicturesTest::wholeWallpaper_data() {
    QTest::addColumn<QString>("made");   // how the file is made
    QTest::addColumn<bool>("gif");       // the kind asked for
    QTest::addColumn<QString>("reason"); // a part of the reason; empty when whole
    QTest::newRow("a GIF wallpaper") << "gif" << true << "";
    QTest::newRow("a JPEG wallpaper") << "jpg" << false << "";
    QTest::newRow("empty, as a full disk left it") << "empty" << true << "は空です";
    QTest::newRow("a GIF cut short") << "cut gif" << true << "途中で切れているか";
    QTest::newRow("a JPEG cut short") << "cut jpg" << false << "途中で切れているか";
    QTest::newRow("a JPEG where a GIF belongs") << "jpg" << true << "GIF の画像ではありません";
    QTest::newRow("another size") << "big gif" << true << "200 × 100";
}

void PicturesTest::wholeWallpaper() {
    QFETCH(QString, made);
    QFETCH(bool, gif);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(gif ? "korvimag.gif" : "korvimag.jpg");
    // The source's extension follows the kind made, not the kind asked for, so the "jpg" row asked
    // as GIF puts JPEG bytes into korvimag.gif.
    const QString source = dir.filePath(made.contains("gif") ? "made.gif" : "made.jpg");
    // The "big" rows are 200 by 100 rather than the expected 112 by 94, the size the reason then
    // quotes; for "empty" no source is written, and that row relies on this to produce an empty
    // wallpaper.
    if (made != "empty") writeTestPicture(source, made.startsWith("big") ? 200 : 112, made.startsWith("big") ? 100 : 94);
    QByteArray bytes = readBytes(source);
    // chop removes the last third, so 300 bytes keep 200, cutting off the picture's ending.
    if (made.startsWith("cut")) bytes.chop(bytes.size() / 3);
    QVERIFY(writeBytes(path, bytes));

    // checkWallpaper is given the kind asked for, so a whole file of the other kind fails as the
    // wrong kind.
    const Outcome whole = checkWallpaper(path, gif ? WallpaperKind::Gif : WallpaperKind::Jpeg);
    if (reason.isEmpty()) {
        QVERIFY2(whole.ok(), qPrintable(whole.ok() ? QString() : whole.failure().reason));
        return;
    }
    QVERIFY(!whole.ok());
    QVERIFY2(whole.failure().reason.contains(reason), qPrintable(whole.failure().reason));
    // Every reason names the wallpaper's path and ends with the same advice to convert again
    // before sending.
    QVERIFY(whole.failure().reason.contains(path));
    QVERIFY(whole.failure().reason.endsWith("「変換実行」で壁紙を作り直してから、もう一度送ってください。"));
}

QTEST_GUILESS_MAIN(PicturesTest)
#include "pictures_test.moc"
