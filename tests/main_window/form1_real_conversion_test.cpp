// Conversions from the main window through the real converter component, on pictures of every
// kind the program takes and on the bad files a user may pick.

#include "fixtures.h"  // first: libvips before Qt's keywords

#include "form1_fixture.h"

#include "converter/easythumbnail.h"

#include <QDir>
#include <QTest>

using namespace korv;
using namespace korv::testing;
using namespace korv::converter;
using namespace korv::converter::testing;

namespace {

// Returns true only when each of the three channels differs by at most the tolerance. For example,
// {230,130,10} against {255,140,0} with a tolerance of 25 passes.
bool Near(const Rgb& a, const Rgb& b, double tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

}  // namespace

class Form1RealConversionTest : public QObject {
    Q_OBJECT
private slots:
    // The real component is registered once for every test in this class.
    void initTestCase() { registerComponent(); }
    void picturesBecomeWallpapers_data();
    void picturesBecomeWallpapers();
    void badFilesGiveAClearMessage_data();
    void badFilesGiveAClearMessage();
};

void Form1RealConversionTest::picturesBecomeWallpapers_data() {
    QTest::addColumn<QString>("fileName");
    // -6 marks the EXIF orientation row and -1 the transparent PNG row.
    QTest::addColumn<int>("kind");  // SourceType, or -1 for the special pictures below
    QTest::addColumn<bool>("gif");
    QTest::newRow("JPEG to GIF") << "photo.jpg" << int(SourceType::Jpeg) << true;
    QTest::newRow("PNG to JPEG") << "photo.png" << int(SourceType::Png) << false;
    QTest::newRow("GIF to GIF") << "anim.gif" << int(SourceType::Gif) << true;
    QTest::newRow("TIFF to JPEG") << "scan.tif" << int(SourceType::Tiff) << false;
    QTest::newRow("BMP to GIF") << "paint.bmp" << int(SourceType::Bitmap) << true;
    QTest::newRow("PhotoCD to GIF") << "img0001.pcd" << int(SourceType::PhotoCd) << true;
    QTest::newRow("JPEG without extension") << "snapshot" << int(SourceType::Jpeg) << false;
    QTest::newRow("EXIF orientation 6") << "turned.jpg" << -6 << true;
    QTest::newRow("transparent PNG") << "clear.png" << -1 << true;
}

void Form1RealConversionTest::picturesBecomeWallpapers() {
    QFETCH(QString, fileName);
    QFETCH(int, kind);
    QFETCH(bool, gif);
    Form1Fixture f;
    Settings.MailAddress = "k@x";
    f.startShown();
    f.option(gif ? 0 : 1)->setChecked(true);
    QTemporaryDir elsewhere;
    const QString picture = elsewhere.filePath(fileName);
    if (kind >= 0) {
        // A PhotoCD source is written 768 wide; every other kind is written 640 wide.
        writePicture(grainyColour(kind == int(SourceType::PhotoCd) ? 768 : 640, 480, kOrange), picture,
                     static_cast<SourceType>(kind));
    } else if (kind == -6) {
        // Stored with red on the left; orientation 6 turns it a quarter clockwise, red on top.
        const QString plain = elsewhere.filePath("plain.jpg");
        writePicture(halves(400, 300, kRed, kBlue), plain, SourceType::Jpeg);
        // The source carries orientation 6 and a comment, so the patch checks below pass only if
        // the conversion honours the orientation.
        writeBytes(picture, withExifAndComment(readBytes(plain), 6, "private"));
        QFile::remove(plain);
    } else {
        // Left half fully transparent.
        const vips::VImage colour = grainyColour(400, 300, kBlue);
        // Band 0 of xyz is the x coordinate. Pixels with x below 200 get alpha 0 and the rest get
        // 255, so the left half of the 400-wide picture is fully transparent.
        const vips::VImage alpha = (vips::VImage::xyz(400, 300)[0] < 200).ifthenelse(0, 255).cast(VIPS_FORMAT_UCHAR);
        colour.bandjoin(alpha).pngsave(picture.toUtf8().constData());
    }
    const QByteArray sourceBefore = readBytes(picture);
    // The file goes through TakeSourceFile, the window's own way of taking a picture, not by
    // setting SourcePath and SourceTitle directly.
    f.form->TakeSourceFile(picture);
    f.form->Command2_Click();

    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join("; ")));
    const QString wallpaper = f.file(gif ? "korvimag.gif" : "korvimag.jpg");
    const vips::VImage w = loadRgb(wallpaper);
    QCOMPARE(w.width(), 112);
    QCOMPARE(w.height(), 94);
    QCOMPARE(f.image1()->size(), QSize(112, 94));
    // With the real component, korvimag.log stays beside the wallpaper and nothing else remains.
    QCOMPARE(filesIn(f.folder.path()), (QStringList{QFileInfo(wallpaper).fileName(), "korvimag.log"}));
    QCOMPARE(readBytes(picture), sourceBefore);  // the user's picture is only read

    if (kind >= 0) {
        // Each channel of the mean colour must be within 25 of orange.
        QVERIFY(Near(meanColour(w), kOrange, 25));
    } else if (kind == -6) {
        // The two patches differ only in their second coordinate, 4 and 80. Red in the first and
        // blue in the second shows the quarter turn was applied.
        QVERIFY(Near(patchMean(w, 50, 4, 12, 10), kRed, 60));
        QVERIFY(Near(patchMean(w, 50, 80, 12, 10), kBlue, 60));
    } else {
        // The transparent half must come out white, not black, while the opaque half keeps its
        // blue.
        QVERIFY(Near(patchMean(w, 4, 40, 20, 14), Rgb{255, 255, 255}, 12));
        QVERIFY(Near(patchMean(w, 88, 40, 20, 14), kBlue, 40));
    }
}

void Form1RealConversionTest::badFilesGiveAClearMessage_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("what");
    QTest::newRow("truncated JPEG") << "cut.jpg"
                                    << "truncated";
    QTest::newRow("text named .jpg") << "notes.jpg"
                                     << "text";
    QTest::newRow("decompression bomb") << "bomb.png"
                                        << "bomb";
    QTest::newRow("a dropped folder") << "album"
                                      << "folder";
}

void Form1RealConversionTest::badFilesGiveAClearMessage() {
    QFETCH(QString, fileName);
    QFETCH(QString, what);
    Form1Fixture f;
    Settings.MailAddress = "k@x";
    // An earlier 200 by 160 GIF wallpaper gives the window a preview to keep.
    writePicture(grainyColour(200, 160, kBlue), f.file("korvimag.gif"), SourceType::Gif);
    f.startShown();
    const QByteArray wallpaperBefore = readBytes(f.file("korvimag.gif"));
    // cacheKey proves the very same pixmap is still shown afterwards, which is stronger than a
    // merely non-null preview.
    const qint64 previewBefore = f.image1()->pixmap().cacheKey();
    QTemporaryDir elsewhere;
    const QString picture = elsewhere.filePath(fileName);
    if (what == "truncated") {
        writePicture(grainyColour(640, 480, kOrange), picture, SourceType::Jpeg);
        // Only the first half of the JPEG's bytes is kept.
        writeBytes(picture, readBytes(picture).left(readBytes(picture).size() / 2));
    } else if (what == "text") {
        writeBytes(picture, "壁紙の予定\n");
    } else if (what == "bomb") {
        // The file declares a 100000 by 100000 picture.
        writeBytes(picture, pngDeclaring(100000, 100000));
    } else {
        QVERIFY(QDir().mkdir(picture));
    }
    // The folder arrives with a trailing slash.
    f.form->TakeSourceFile(picture + (what == "folder" ? "/" : ""));
    f.form->Command2_Click();

    QCOMPARE(f.prompts.messages.size(), 1);
    const QString message = f.prompts.messages[0];
    qInfo("%s", qPrintable(message));
    // More than 20 characters means the message carries some detail after its first line.
    QVERIFY2(message.startsWith("画像を変換できませんでした。\n") && message.size() > 20, qPrintable(message));
    QCOMPARE(f.form->ConvertRefused, std::int16_t(1));
    QVERIFY(f.command2()->isEnabled());
    QCOMPARE(f.image1()->pixmap().cacheKey(), previewBefore);
    QCOMPARE(readBytes(f.file("korvimag.gif")), wallpaperBefore);
    // The log file remains, but no output or working folder is left.
    QCOMPARE(filesIn(f.folder.path()), (QStringList{"korvimag.gif", "korvimag.log"}));
}

QTEST_MAIN(Form1RealConversionTest)
#include "form1_real_conversion_test.moc"
