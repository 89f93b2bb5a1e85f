// The conversion as the main window starts it and shows it, against a stand-in converter.

#include "support/main_window_fixture.h"
#include "support/pictures.h"
#include "support/recording_converter.h"

#include <QDialog>
#include <QFileInfo>
#include <QLocale>
#include <QSignalSpy>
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
    void whileItConvertsTheWindowTakesNoInput();
    void stoppingItLeavesEverythingAsItWas_data();
    void stoppingItLeavesEverythingAsItWas();
};

// Two refusals, each with its own message. In one, nothing is chosen and the address looks valid.
// In the other, a picture is chosen and the address has no "@".
void MainWindowConversionTest::aRefusalChangesNothingButTheMessage_data() {
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing chosen") << false << "k@x"
                                    << "画像ファイルを選んでください";
    QTest::newRow("address without @") << true << "korvelin.example.jp"
                                       << "メールアドレスが不正です";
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
        // Only chooses the file; clicking the convert button comes later.
        f.window->takeDroppedFile(elsewhere.filePath("photo.jpg"));
    }
    // The notice is shown first so the test can check that a refusal leaves it visible.
    f.sentNotice()->show();
    // The focus before the click, which a refusal must leave where it was.
    QWidget* focusBefore = QApplication::focusWidget();
    QVERIFY(f.converting([&] { QTest::mouseClick(f.convertButton(), Qt::LeftButton); }));
    QCOMPARE(f.prompts.messages, QStringList{message});
    QCOMPARE(converter.log.created, 0);
    QVERIFY(f.convertButton()->isEnabled());
    QVERIFY(f.sentNotice()->isVisibleTo(f.window.get()));
    QCOMPARE(QApplication::focusWidget(), focusBefore);
    // The working folder was empty before, and a refusal writes nothing into it.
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
    // Enter clicks the focused button.
    QVERIFY(f.converting([&] { QTest::keyClick(f.convertButton(), Qt::Key_Return); }));

    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join("; ")));
    // The converter runs once, and the preview takes the converted size of 112 by 94 whatever the
    // format.
    QCOMPARE(converter.log.created, 1);
    QCOMPARE(f.previewLabel()->size(), QSize(112, 94));
    QVERIFY(f.convertButton()->isEnabled());
    QVERIFY(f.sentNotice()->isHidden());
    // After a success the notice is hidden and the focus moves to the transfer button.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.transferButton()));
    // The label gives the format name and the output file's size in kilobytes, to one decimal with
    // a dot. A 2560-byte GIF reads "GIF 2.5 KB".
    const qint64 bytes = QFileInfo(f.file(gif ? "korvimag.gif" : "korvimag.jpg")).size();
    QCOMPARE(f.wallpaperSizeLabel()->text(),
             QStringLiteral("%1 %2 KB").arg(gif ? "GIF" : "JPEG").arg(QLocale::c().toString(double(bytes) / 1024.0, 'f', 1)));
}

void MainWindowConversionTest::aFailureKeepsTheEarlierPreview() {
    MainWindowFixture f;
    RecordingConverterRegistration converter(f.registry);
    // The recording converter reports this text as its failure and writes no output, so the
    // earlier wallpaper stays in place.
    converter.log.result = QStringLiteral("壊れた画像です");
    converter.log.writeOutput = false;
    writeTestPicture(f.file("korvimag.gif"), 112, 94);
    f.startShown();
    f.addressEdit()->setText("k@x");
    const qint64 previewBefore = f.previewLabel()->pixmap().cacheKey();
    const QString sizeBefore = f.wallpaperSizeLabel()->text();
    QVERIFY(f.convert());
    // The message is a fixed first line, a newline, then the converter's own text.
    QCOMPARE(f.prompts.messages, QStringList{"画像を変換できませんでした。\n壊れた画像です"});
    QCOMPARE(f.previewLabel()->pixmap().cacheKey(), previewBefore);
    QCOMPARE(f.wallpaperSizeLabel()->text(), sizeBefore);
    QVERIFY(f.convertButton()->isEnabled());
}

// The conversion runs on a thread of its own: the window stays alive, and what the user does to
// it meanwhile is dropped, not queued for later.
void MainWindowConversionTest::whileItConvertsTheWindowTakesNoInput() {
    MainWindowFixture f;
    RecordingConverterRegistration converter(f.registry);
    // Once started, the recording converter blocks until released, so the test can act while a
    // conversion runs.
    converter.gate.hold = true;
    f.startShown();
    f.addressEdit()->setText("k@x");
    QTemporaryDir elsewhere;
    writeTestPicture(elsewhere.filePath("photo.jpg"), 300, 200);
    f.window->takeDroppedFile(elsewhere.filePath("photo.jpg"));

    QSignalSpy ended(f.window.get(), &MainWindow::conversionFinished);
    QTest::mouseClick(f.convertButton(), Qt::LeftButton);
    // Waits until the converter's thread is inside the conversion.
    QTRY_VERIFY(converter.gate.converting);
    QVERIFY(f.window->isConverting());
    // The window still paints while the picture is converted.
    QVERIFY(!f.window->grab().isNull());
    // Clicks and keys go nowhere: no second conversion, no ticked box, no typed letter.
    QTest::mouseClick(f.convertButton(), Qt::LeftButton);
    QTest::keyClick(f.settingsDialogCheck(), Qt::Key_Space);
    QVERIFY(!f.mainWindowTakesInput());
    // Lets the blocked converter finish, then waits up to ten seconds for the finished signal.
    converter.gate.released = true;
    QVERIFY(ended.wait(10'000));
    // One run despite the second click, and the box still unchecked despite the Space key.
    QCOMPARE(converter.log.created, 1);
    QCOMPARE(f.settingsDialogCheck()->checkState(), Qt::Unchecked);
    QVERIFY(f.prompts.messages.isEmpty());
    QVERIFY(f.mainWindowTakesInput());
}

void MainWindowConversionTest::stoppingItLeavesEverythingAsItWas_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("中止") << "button";
    QTest::newRow("Esc") << "escape";
    QTest::newRow("the close box") << "close";
}

// 中止 (or Esc, or the progress window's close box) during a slow conversion: the earlier
// wallpaper, the preview, the size label, the log and every other working file stay byte for
// byte, nothing is said, and the controls end as after a refusal.
void MainWindowConversionTest::stoppingItLeavesEverythingAsItWas() {
    QFETCH(QString, how);
    MainWindowFixture f;
    RecordingConverterRegistration converter(f.registry);
    // Holds the converter so the progress window has time to appear.
    converter.gate.hold = true;
    writeTestPicture(f.file("korvimag.gif"), 112, 94);
    // A log with one earlier line, kept to compare byte for byte after the stop.
    writeBytes(f.file("korvimag.log"), "2026-12-01T10:00:00\tearlier.jpg\tkorvimag.gif\tOK\n");
    f.startShown();
    f.addressEdit()->setText("k@x");
    QTemporaryDir elsewhere;
    writeTestPicture(elsewhere.filePath("photo.jpg"), 300, 200);
    f.window->takeDroppedFile(elsewhere.filePath("photo.jpg"));
    f.sentNotice()->show();
    // The focus set here must come back here after the stop.
    f.gifOption()->setFocus();
    // Snapshots of the file list, the wallpaper's and log's bytes, the preview's pixmap key and
    // the size label.
    const QStringList filesBefore = filesIn(f.folder.path());
    const QByteArray wallpaperBefore = readBytes(f.file("korvimag.gif"));
    const QByteArray logBefore = readBytes(f.file("korvimag.log"));
    const qint64 previewBefore = f.previewLabel()->pixmap().cacheKey();
    const QString sizeBefore = f.wallpaperSizeLabel()->text();

    QSignalSpy ended(f.window.get(), &MainWindow::conversionFinished);
    // Starts the conversion directly, as the convert button would.
    f.window->onConvertClicked();
    // After half a second a progress window says what is going on.
    QTRY_VERIFY(QApplication::activeModalWidget() &&
                QApplication::activeModalWidget()->objectName() == QLatin1String("progressWindow"));
    // The modal widget found above is the progress dialog, which must carry the program's title
    // and the converting step text.
    QDialog* progress = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    QCOMPARE(progress->windowTitle(), QStringLiteral("Korvelin Wallpaper Maker"));
    QCOMPARE(progress->findChild<QLabel*>("stepLabel")->text(), QStringLiteral("変換中…"));
    if (how == "button")
        QTest::mouseClick(progress->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    else if (how == "escape")
        QTest::keyClick(progress, Qt::Key_Escape);
    else
        MainWindowFixture::closeByWindowSystem(progress);
    // The finished signal may already have fired while the stop was handled, so it is checked
    // before any wait.
    QVERIFY(!ended.isEmpty() || ended.wait(5'000));

    // The recording converter saw the cancellation.
    QVERIFY(converter.gate.cancelled);
    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join("; ")));
    QCOMPARE(filesIn(f.folder.path()), filesBefore);
    QCOMPARE(readBytes(f.file("korvimag.gif")), wallpaperBefore);
    QCOMPARE(readBytes(f.file("korvimag.log")), logBefore);
    QCOMPARE(f.previewLabel()->pixmap().cacheKey(), previewBefore);
    QCOMPARE(f.wallpaperSizeLabel()->text(), sizeBefore);
    QVERIFY(f.convertButton()->isEnabled());
    QVERIFY(f.sentNotice()->isVisibleTo(f.window.get()));
    // Waits for the progress window to close; after that the focus is back on the GIF option.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(f.window->focusWidget(), static_cast<QWidget*>(f.gifOption()));
    QVERIFY(f.mainWindowTakesInput());

    // The stopped work may still be ending on its thread, writing to the recording converter's
    // log: the session waits for it as it goes, and only then does the log go.
    f.window.reset();
    f.session.reset();
}

QTEST_MAIN(MainWindowConversionTest)
#include "main_window_conversion_test.moc"
