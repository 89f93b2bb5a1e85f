// Real pictures through the real converter module, as the main window converts them; the program
// itself started with a picture; and what the user is told when a module cannot be loaded.

#include "automation/converter_class.h"
#include "fixtures.h"  // first: libvips before Qt's keywords
#include "support/files.h"
#include "support/main_window_fixture.h"
#include "support/pictures.h"
#include "support/small_disk.h"
#include "reason_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

using namespace korv;
using namespace korv::test;

namespace {

// A module that cannot be loaded is the installation's to mend: the message says so and names
// the module alone; what the system's loader said is under the details.
void expectToldToReinstall(const QString& message, const QString& details, const QString& module) {
    const QString wrong = wrongWithReason(message, kWindowReasonRules, {module});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong + ": " + message));
    QVERIFY2(message.endsWith(QStringLiteral("プログラムを入れ直してください。")), qPrintable(message));
    QVERIFY(!details.isEmpty());
}

// A main window whose session finds the converter where the program does.
struct RealFixture : MainWindowFixture {
    RealFixture() { useRealConverter(); }
};

}  // namespace

class MainWindowRealConversionTest : public QObject {
    Q_OBJECT
private slots:
    void picturesBecomeWallpapers_data();
    void picturesBecomeWallpapers();
    void badFilesGiveAClearMessage_data();
    void badFilesGiveAClearMessage();
    void aFullDiskKeepsTheEarlierWallpaper();
    void theWindowTakesNoInputWhileTheModuleConverts();
    void modulesThatCannotBeLoadedAreNamed();
    void theProgramStartedWithAPictureMakesItsWallpaper_data();
    void theProgramStartedWithAPictureMakesItsWallpaper();
};

void MainWindowRealConversionTest::picturesBecomeWallpapers_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("gif");
    QTest::newRow("JPEG to GIF") << "photo.jpg" << true;
    QTest::newRow("PNG to JPEG") << "photo.png" << false;
    QTest::newRow("GIF to GIF") << "anim.gif" << true;
    QTest::newRow("TIFF to JPEG") << "scan.tif" << false;
    QTest::newRow("BMP to GIF") << "paint.bmp" << true;
    QTest::newRow("HEIC from a phone") << "IMG_0001.heic" << true;
    QTest::newRow("AVIF") << "photo.avif" << false;
    QTest::newRow("WebP") << "web.webp" << true;
    QTest::newRow("JPEG XL") << "new.jxl" << true;
    QTest::newRow("JPEG without extension") << "snapshot" << false;
    // 236 bytes: its temporary files must not be longer than the longest name a folder takes.
    QTest::newRow("a name as long as a folder takes") << QString(77, QChar(u'写')) + "x.jpg" << true;
}

void MainWindowRealConversionTest::picturesBecomeWallpapers() {
    QFETCH(QString, fileName);
    QFETCH(bool, gif);
    RealFixture f;
    f.startReady();
    (gif ? f.gifOption() : f.jpegOption())->setChecked(true);
    QTemporaryDir elsewhere;
    const QString picture = elsewhere.filePath(fileName);
    writeTestPicture(picture, 640, 480);
    const QByteArray before = readBytes(picture);
    f.window->takeDroppedFile(picture);
    QVERIFY(f.converting([&] { QTest::mouseClick(f.convertButton(), Qt::LeftButton); }));

    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join("; ")));
    const QString wallpaper = gif ? "korvimag.gif" : "korvimag.jpg";
    QCOMPARE(QImage(f.file(wallpaper)).size(), QSize(112, 94));
    QCOMPARE(f.previewLabel()->size(), QSize(112, 94));
    QVERIFY(f.wallpaperSizeLabel()->text().startsWith(gif ? "GIF " : "JPEG "));
    QCOMPARE(filesIn(f.folder.path()), (QStringList{wallpaper, "korvimag.log"}));
    QCOMPARE(readBytes(picture), before);  // the user's picture is only read
    // Red on the left, as the picture has it.
    const QImage result(f.file(wallpaper));
    QVERIFY(QColor(result.pixel(10, 47)).red() > 150);
    QVERIFY(QColor(result.pixel(100, 47)).blue() > 150);
}

void MainWindowRealConversionTest::badFilesGiveAClearMessage_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("what");
    QTest::newRow("truncated JPEG") << "cut.jpg" << "truncated";
    QTest::newRow("damaged HEIC") << "cut.heic" << "truncated";
    QTest::newRow("text named .jpg") << "notes.jpg" << "text";
    QTest::newRow("decompression bomb") << "bomb.png" << "bomb";
    QTest::newRow("a dropped folder") << "album" << "folder";
    QTest::newRow("a picture that is not there") << "gone.jpg" << "missing";
    QTest::newRow("a name in an old encoding") << QString() << "encoding";
}

void MainWindowRealConversionTest::badFilesGiveAClearMessage() {
    QFETCH(QString, fileName);
    QFETCH(QString, what);
    RealFixture f;
    writeTestPicture(f.file("korvimag.gif"), 112, 94);
    f.startReady();
    const QByteArray wallpaperBefore = readBytes(f.file("korvimag.gif"));
    const qint64 previewBefore = f.previewLabel()->pixmap().cacheKey();
    QTemporaryDir elsewhere;
    const QString picture = elsewhere.filePath(fileName);
    if (what == "truncated") {
        writeTestPicture(picture, 640, 480);
        writeBytes(picture, readBytes(picture).left(readBytes(picture).size() / 2));
    } else if (what == "text") {
        writeBytes(picture, "壁紙の予定\n");
    } else if (what == "bomb") {
        writeBytes(picture, converter::test::pngDeclaring(65535, 65535));
    } else if (what == "folder") {
        QVERIFY(QDir().mkdir(picture));
    } else if (what == "encoding") {
        // Bytes that are no UTF-8: the file is there, but no name the program can hold opens it.
        writeTestPicture(picture + "good.jpg", 64, 48);
        const QByteArray bytes = readBytes(picture + "good.jpg");
        const QByteArray name = QFile::encodeName(elsewhere.path()) + "/bad\xff\xfe.jpg";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
        // As a drop (a file:// address with %FF%FE) or the command line hands it over.
        const QString given = QFile::decodeName(name);
        QVERIFY(given.contains(QChar::ReplacementCharacter));
        const bool converted = f.converting([&] { f.window->openPictureAtStart(given); });
        ::unlink(name.constData());  // Qt itself cannot name it to remove it
        QVERIFY(converted);
        QCOMPARE(f.prompts.messages.size(), 1);
        QVERIFY2(f.prompts.messages[0].contains("扱えない文字") && !f.prompts.messages[0].contains("見つかりません"),
                 qPrintable(f.prompts.messages[0]));
        QCOMPARE(readBytes(f.file("korvimag.gif")), wallpaperBefore);
        return;
    }
    // A picture named when the program starts goes the same way as a drop.
    QVERIFY(f.converting([&] { f.window->openPictureAtStart(picture + (what == "folder" ? "/" : "")); }));

    QCOMPARE(f.prompts.messages.size(), 1);
    const QString message = f.prompts.messages[0];
    QVERIFY2(message.startsWith("画像を変換できませんでした。\n") && message.size() > 20, qPrintable(message));
    QVERIFY(f.convertButton()->isEnabled());
    QCOMPARE(f.previewLabel()->pixmap().cacheKey(), previewBefore);
    QCOMPARE(readBytes(f.file("korvimag.gif")), wallpaperBefore);
    QCOMPARE(filesIn(f.folder.path()), (QStringList{"korvimag.gif", "korvimag.log"}));
}

// Through the real module, on its own thread: from the click on, what the user does to the window
// is dropped until the wallpaper is there, and the window paints meanwhile.
void MainWindowRealConversionTest::theWindowTakesNoInputWhileTheModuleConverts() {
    RealFixture f;
    f.startReady();
    QTemporaryDir elsewhere;
    const QString picture = elsewhere.filePath("large.png");  // PNG: every pixel decoded, no shrink
    writeTestPicture(picture, 4000, 3000);
    f.window->takeDroppedFile(picture);
    QSignalSpy ended(f.window.get(), &MainWindow::conversionFinished);
    QTest::mouseClick(f.convertButton(), Qt::LeftButton);
    // The result comes back through the event loop, so the conversion is certainly still on.
    QVERIFY(f.window->isConverting());
    QVERIFY(!f.mainWindowTakesInput());
    QTest::keyClick(f.settingsDialogCheck(), Qt::Key_Space);
    QTest::mouseClick(f.convertButton(), Qt::LeftButton);
    QVERIFY(!f.window->grab().isNull());
    QVERIFY(!ended.isEmpty() || ended.wait(60'000));
    QCOMPARE(ended.size(), 1);  // one click, one conversion
    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join("; ")));
    QCOMPARE(QImage(f.file("korvimag.gif")).size(), QSize(112, 94));
    QCOMPARE(f.settingsDialogCheck()->checkState(), Qt::Unchecked);
    QVERIFY(f.mainWindowTakesInput());
}

void MainWindowRealConversionTest::aFullDiskKeepsTheEarlierWallpaper() {
    SmallDisk disk(512);
    if (!disk.available()) QSKIP(qPrintable(disk.whyNot()));
    writeTestPicture(disk.filePath("korvimag.gif"), 112, 94);
    RealFixture f;
    f.startReady(disk.path());
    const QByteArray before = readBytes(disk.filePath("korvimag.gif"));
    QTemporaryDir elsewhere;
    writeTestPicture(elsewhere.filePath("photo.jpg"), 640, 480);
    f.window->takeDroppedFile(elsewhere.filePath("photo.jpg"));
    disk.fill();
    QVERIFY(f.convert());
    QCOMPARE(f.prompts.messages.size(), 1);
    QVERIFY2(f.prompts.messages[0].contains("ディスクの空き領域が足りません"), qPrintable(f.prompts.messages[0]));
    QCOMPARE(readBytes(disk.filePath("korvimag.gif")), before);
    QStringList left = filesIn(disk.path());
    left.removeAll("korvimag.log");  // the log, when there was room for it, is whole
    QCOMPARE(left, (QStringList{"filler", "korvimag.gif"}));
    // And the transfer refuses nothing it should not: the earlier wallpaper is still whole.
    QVERIFY(f.session->prepareMail().ok());
}

void MainWindowRealConversionTest::modulesThatCannotBeLoadedAreNamed() {
    QTemporaryDir elsewhere;
    writeTestPicture(elsewhere.filePath("photo.jpg"), 640, 480);
    {
        MainWindowFixture f;
        f.registry.registerModule(automation::kConverterProgId, elsewhere.filePath("korvimag-converter.so"));
        f.startShown();
        f.addressEdit()->setText("k@x");
        f.window->takeDroppedFile(elsewhere.filePath("photo.jpg"));
        QVERIFY(f.convert());
        QCOMPARE(f.prompts.messages.size(), 1);
        QVERIFY2(f.prompts.messages[0].startsWith("画像を変換できませんでした。\n") &&
                     f.prompts.messages[0].contains("korvimag-converter.so") &&
                     f.prompts.messages[0].contains("見つかりません"),
                 qPrintable(f.prompts.messages[0]));
        expectToldToReinstall(f.prompts.messages[0], f.prompts.details[0], elsewhere.filePath("korvimag-converter.so"));
        QVERIFY(f.convertButton()->isEnabled());
    }
    {
        MainWindowFixture f;
        writeTestPicture(f.file("korvimag.gif"), 112, 94);
        f.session = std::make_unique<Session>(WorkingFolder(f.folder.path()), f.registry,
                                              elsewhere.filePath("korvimag-mail.so"));
        f.window = std::make_unique<MainWindow>(*f.session, f.prompts);
        f.window->show();
        f.addressEdit()->setText("k@x");
        QSignalSpy finished(f.window.get(), &MainWindow::transferFinished);
        f.window->onTransferClicked();
        QVERIFY(finished.wait(5000));
        QCOMPARE(f.prompts.messages.size(), 1);
        QVERIFY2(f.prompts.messages[0].startsWith("エラー") && f.prompts.messages[0].contains("korvimag-mail.so"),
                 qPrintable(f.prompts.messages[0]));
        expectToldToReinstall(f.prompts.messages[0], f.prompts.details[0], elsewhere.filePath("korvimag-mail.so"));
        QVERIFY(f.transferButton()->isEnabled());
        QVERIFY(f.sentNotice()->isHidden());
    }
}

void MainWindowRealConversionTest::theProgramStartedWithAPictureMakesItsWallpaper_data() {
    QTest::addColumn<bool>("asAddress");
    QTest::newRow("a path") << false;
    QTest::newRow("a file:// address, as some launchers pass") << true;
}

// The build's program, copied alone into a folder of its own as a portable copy is, and started
// with a picture as a file manager starts it: it finds the build's modules, keeps its files in
// that folder, and makes the picture's wallpaper.
void MainWindowRealConversionTest::theProgramStartedWithAPictureMakesItsWallpaper() {
    QFETCH(bool, asAddress);
    QTemporaryDir folder, elsewhere;
    const QString program = folder.filePath("korvimag");
    QVERIFY(QFile::copy(QStringLiteral(KORV_PROGRAM), program));
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    writeBytes(folder.filePath("korvimag.ini"), "IniDataVersion =0\r\nMailAddress    =k@x\r\n");
    const QString picture = elsewhere.filePath("夏の海.jpg");
    writeTestPicture(picture, 800, 600);

    QProcess running;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    running.setProcessEnvironment(environment);
    running.start(program, {asAddress ? QUrl::fromLocalFile(picture).toString(QUrl::FullyEncoded) : picture});
    QVERIFY(running.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QImage(folder.filePath("korvimag.gif")).size() == QSize(112, 94), 20'000);
    running.terminate();
    running.waitForFinished();
    QVERIFY(QFile::exists(folder.filePath("korvimag.log")));
}

QTEST_MAIN(MainWindowRealConversionTest)
#include "main_window_real_conversion_test.moc"
