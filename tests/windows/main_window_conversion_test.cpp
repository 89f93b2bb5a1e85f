// The conversion as the main window starts it and shows it, against a stand-in converter.

#include "support/main_window_fixture.h"
#include "support/pictures.h"
#include "support/recording_converter.h"

#include <QFileInfo>
#include <QLocale>
#include <QTest>

using namespace korv;
using namespace korv::test;

class MainWindowConversionTest : public QObject {
    Q_OBJECT
private slots:
    void aRefusalChangesNothingButTheMessage_data();
    void aRefusalChangesNothingButTheMessage();
    void aWallpaperIsShownWithItsSize_data();
    void aWallpaperIsShownWithItsSize();
    void aFailureKeepsTheEarlierPreview();
};

void MainWindowConversionTest::aRefusalChangesNothingButTheMessage_data() {
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing chosen") << false << "k@x" << "画像ファイルを選んでください";
    QTest::newRow("address without @") << true << "korvelin.example.jp" << "メールアドレスが不正です";
}

void MainWindowConversionTest::aRefusalChangesNothingButTheMessage() {
    QFETCH(bool, chosen);
    QFETCH(QString, address);
    QFETCH(QString, message);
    MainWindowFixture f;
    RecordingConverterRegistration converter(f.registry);
    f.startShown();
    f.addressEdit()->setText(address);
    QTemporaryDir elsewhere;
    if (chosen) {
        writeTestPicture(elsewhere.filePath("photo.jpg"), 300, 200);
        f.window->takeDroppedFile(elsewhere.filePath("photo.jpg"));
    }
    f.sentNotice()->show();
    QWidget* focusBefore = QApplication::focusWidget();
    QTest::mouseClick(f.convertButton(), Qt::LeftButton);
    QCOMPARE(f.prompts.messages, QStringList{message});
    QCOMPARE(converter.log.created, 0);
    QVERIFY(f.convertButton()->isEnabled());
    QVERIFY(f.sentNotice()->isVisibleTo(f.window.get()));
    QCOMPARE(QApplication::focusWidget(), focusBefore);
    QCOMPARE(filesIn(f.folder.path()), QStringList{});
}

void MainWindowConversionTest::aWallpaperIsShownWithItsSize_data() {
    QTest::addColumn<bool>("gif");
    QTest::newRow("GIF") << true;
    QTest::newRow("JPEG") << false;
}

void MainWindowConversionTest::aWallpaperIsShownWithItsSize() {
    QFETCH(bool, gif);
    MainWindowFixture f;
    RecordingConverterRegistration converter(f.registry);
    f.startShown();
    f.addressEdit()->setText("k@x");
    (gif ? f.gifOption() : f.jpegOption())->setChecked(true);
    QTemporaryDir elsewhere;
    writeTestPicture(elsewhere.filePath("photo.jpg"), 300, 200);
    f.window->takeDroppedFile(elsewhere.filePath("photo.jpg"));
    f.sentNotice()->show();
    QTest::keyClick(f.convertButton(), Qt::Key_Return);  // Enter clicks the focused button

    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join("; ")));
    QCOMPARE(converter.log.created, 1);
    QCOMPARE(f.previewLabel()->size(), QSize(112, 94));
    QVERIFY(f.convertButton()->isEnabled());
    QVERIFY(f.sentNotice()->isHidden());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.transferButton()));
    const qint64 bytes = QFileInfo(f.file(gif ? "korvimag.gif" : "korvimag.jpg")).size();
    QCOMPARE(f.wallpaperSizeLabel()->text(), QStringLiteral("%1 %2 KB")
                                                 .arg(gif ? "GIF" : "JPEG")
                                                 .arg(QLocale::c().toString(bytes / 1024.0, 'f', 1)));
}

void MainWindowConversionTest::aFailureKeepsTheEarlierPreview() {
    MainWindowFixture f;
    RecordingConverterRegistration converter(f.registry);
    converter.log.result = QStringLiteral("壊れた画像です");
    converter.log.writeOutput = false;
    writeTestPicture(f.file("korvimag.gif"), 112, 94);
    f.startShown();
    f.addressEdit()->setText("k@x");
    const qint64 previewBefore = f.previewLabel()->pixmap().cacheKey();
    const QString sizeBefore = f.wallpaperSizeLabel()->text();
    f.window->onConvertClicked();
    QCOMPARE(f.prompts.messages, QStringList{"画像を変換できませんでした。\n壊れた画像です"});
    QCOMPARE(f.previewLabel()->pixmap().cacheKey(), previewBefore);
    QCOMPARE(f.wallpaperSizeLabel()->text(), sizeBefore);
    QVERIFY(f.convertButton()->isEnabled());
}

QTEST_MAIN(MainWindowConversionTest)
#include "main_window_conversion_test.moc"
