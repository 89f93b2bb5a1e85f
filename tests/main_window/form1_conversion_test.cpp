// The conversion as the main window drives it, against a converter that records every call.

#include "form1_fixture.h"
#include "recording_converter.h"

#include "support/test_pictures.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace korv;
using namespace korv::testing;
using automation::Variant;

namespace {

// A picture chosen somewhere outside the program's folder.
struct Chosen {
    // The temporary folder is declared before path, so it already exists when the initializer list
    // asks it for a file path. The folder and the picture in it are removed when the Chosen object
    // goes out of scope.
    QTemporaryDir elsewhere;
    QString path;
    // Writes a 300 by 200 picture at the path. The checks below expect 112 by 94 output, so that
    // size can only come from the conversion and never from the source.
    explicit Chosen(const QString& name) : path(elsewhere.filePath(name)) { WriteTestPicture(path, 300, 200); }
};

// Lists plain files, folders and hidden entries alike, without . and .., in name order. Comparing
// the result with an exact list therefore also catches a leftover working folder or a hidden stray
// file.
QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// Each test builds a RecordingConverterRegistration, or drops it, before it clicks Command2. It
// then reads the converter's log (objects created, properties set in order, methods called, path
// converted), the prompts shown and the files left in the fixture's folder.
class Form1ConversionTest : public QObject {
    Q_OBJECT
private slots:
    void storesTheJobInOrder_data();
    void storesTheJobInOrder();
    void settingsDialogOnlyWhenTicked_data();
    void settingsDialogOnlyWhenTicked();
    void refusals_data();
    void refusals();
    void refusalThenConversionClearsTheFlag();
    void outputBecomesTheWallpaper_data();
    void outputBecomesTheWallpaper();
    void earlierWallpaperConvertedAgain_data();
    void earlierWallpaperConvertedAgain();
    void theUsersOwnFilesAreNeverTouched_data();
    void theUsersOwnFilesAreNeverTouched();
    void failuresAreReportedAndNothingIsLost_data();
    void failuresAreReportedAndNothingIsLost();
};

// The gif column picks Option1(0) when true and Option1(1) when false, as the test body shows.
void Form1ConversionTest::storesTheJobInOrder_data() {
    QTest::addColumn<bool>("gif");
    QTest::newRow("GIF") << true;
    QTest::newRow("JPEG") << false;
}

void Form1ConversionTest::storesTheJobInOrder() {
    QFETCH(bool, gif);
    RecordingConverterRegistration converter;
    Form1Fixture f;
    // This must follow the fixture's construction, because the fixture's constructor resets
    // Settings to its defaults.
    Settings.MailAddress = "k@x";
    f.startShown();
    f.option(gif ? 0 : 1)->setChecked(true);
    Chosen picture("photo.jpg");
    f.form->SourcePath = picture.path;
    f.form->SourceTitle = "photo.jpg";
    f.form->Command2_Click();

    // Expected integer properties are built from std::int16_t, so a value of the right number but
    // another integer width does not pass the == check below.
    auto I2 = [](int v) { return Variant(static_cast<std::int16_t>(v)); };
    // Both the order and the values count: the loop below compares name and value index by index.
    // LogFileName and TargetFolder point into the fixture's folder, and TargetImageType follows
    // the chosen option.
    const QList<QPair<QString, Variant>> expected = {
        {"BitCount", I2(0)},
        {"BitmapIsRLE", Variant(false)},
        {"ConvertEndMode", I2(0)},
        {"cxImage", I2(112)},
        {"cyImage", I2(94)},
        {"Filter", I2(6)},
        {"GifIsInterlace", Variant(false)},
        {"ImageRotate", I2(0)},
        {"ImageZoom", I2(1)},
        {"IsFilterEffective", Variant(true)},
        {"JpegIsProgressive", Variant(false)},
        {"JpegQuality", I2(75)},
        {"LogFileMode", I2(2)},
        {"LogFileName", Variant(f.folder.path() + "/korvimag.log")},
        {"Palette", I2(0)},
        {"PngIsInterlace", Variant(false)},
        {"SourceFileMode", I2(0)},
        {"SourceImageTypes", Variant::stringArray({"bitmap", "jpeg", "gif", "png", "tiff", "photoCD"})},
        {"TargetFileMode", I2(1)},
        {"TargetFolder", Variant(f.folder.path())},
        {"TargetFolderMode", I2(0)},
        {"TargetImageType", Variant(gif ? QStringLiteral("gif") : QStringLiteral("jpeg"))},
        {"ZoomFilter", I2(1)},
    };
    // One click makes exactly one converter object.
    QCOMPARE(converter.log.created, 1);
    QCOMPARE(converter.log.properties.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(converter.log.properties[i].first, expected[i].first);
        // On a mismatch, the message names the property whose value differs.
        QVERIFY2(converter.log.properties[i].second == expected[i].second, qPrintable(expected[i].first));
    }
    // Index 17 is SourceImageTypes. Six names with upper bound 5 mean the array runs from 0 to 5.
    QCOMPARE(converter.log.properties.at(17).second.upperBound(), 5);
    // Check1 is left unticked here, so the settings dialog call ConvertSettingUI must not appear.
    QCOMPARE(converter.log.calls, QStringList{"ConvertFiles"});
    // ConvertFiles receives the chosen picture's full path, in its folder outside the program's
    // folder.
    QCOMPARE(converter.log.convertedPath, picture.path);
    QVERIFY(f.prompts.messages.isEmpty());
}

// Only a fully ticked Check1 adds ConvertSettingUI before ConvertFiles. A greyed box behaves as
// unticked.
void Form1ConversionTest::settingsDialogOnlyWhenTicked_data() {
    QTest::addColumn<Qt::CheckState>("state");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("unticked") << Qt::Unchecked << QStringList{"ConvertFiles"};
    QTest::newRow("ticked") << Qt::Checked << QStringList{"ConvertSettingUI", "ConvertFiles"};
    QTest::newRow("greyed") << Qt::PartiallyChecked << QStringList{"ConvertFiles"};
}

void Form1ConversionTest::settingsDialogOnlyWhenTicked() {
    QFETCH(Qt::CheckState, state);
    QFETCH(QStringList, calls);
    RecordingConverterRegistration converter;
    Form1Fixture f;
    Settings.MailAddress = "k@x";
    f.start();
    f.check1()->setCheckState(state);
    Chosen picture("photo.png");
    f.form->SourcePath = picture.path;
    f.form->SourceTitle = "photo.png";
    f.form->Command2_Click();
    QCOMPARE(converter.log.calls, calls);
}

void Form1ConversionTest::refusals_data() {
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");  // empty: the conversion runs
    QTest::newRow("nothing chosen") << false << "k@x"
                                    << "画像ファイルを選んでください";
    QTest::newRow("empty address") << true << ""
                                   << "メールアドレスが不正です";
    QTest::newRow("address without @") << true << "korvelin.example.jp"
                                       << "メールアドレスが不正です";
    // With both faults present, only the picture message may appear, because the test compares
    // against a one-entry list.
    QTest::newRow("both: the picture check comes first") << false << ""
                                                         << "画像ファイルを選んでください";
    // The address check asks only for an @ somewhere. "a@" and "@" alone pass, while an empty
    // address and one without @ are refused.
    QTest::newRow("a letter and @ pass") << true << "a@"
                                         << "";
    QTest::newRow("@ alone passes") << true << "@"
                                    << "";
}

void Form1ConversionTest::refusals() {
    QFETCH(bool, chosen);
    QFETCH(QString, address);
    QFETCH(QString, message);
    RecordingConverterRegistration converter;
    Form1Fixture f;
    f.startShown();
    // The address goes in through the Text1 box, not through Settings.
    f.text1()->setText(address);
    Chosen picture("photo.jpg");
    if (chosen) {
        f.form->SourcePath = picture.path;
        f.form->SourceTitle = "photo.jpg";
    }
    // The focused widget is captured before the click, so a refusal can be shown to leave the
    // focus where it was.
    QWidget* focusBefore = QApplication::focusWidget();
    f.form->Command2_Click();

    // In passing rows, no prompt appears, ConvertRefused is 0 and one converter is made. The
    // checks after this branch apply only to refusals.
    if (message.isEmpty()) {
        QVERIFY(f.prompts.messages.isEmpty());
        QCOMPARE(f.form->ConvertRefused, std::int16_t(0));
        QCOMPARE(converter.log.created, 1);
        return;
    }
    // A refusal shows exactly one message and sets ConvertRefused to 1. It makes no converter,
    // keeps Command2 enabled, leaves the focus alone and writes nothing at all into the program's
    // folder.
    QCOMPARE(f.prompts.messages, QStringList{message});
    QCOMPARE(f.form->ConvertRefused, std::int16_t(1));
    QCOMPARE(converter.log.created, 0);
    QVERIFY(f.command2()->isEnabled());
    QCOMPARE(QApplication::focusWidget(), focusBefore);
    QCOMPARE(FilesIn(f.folder.path()), QStringList{});
}

// ConvertRefused does not stick. The first click has no picture chosen and sets it to 1; a later
// valid click puts it back to 0.
void Form1ConversionTest::refusalThenConversionClearsTheFlag() {
    RecordingConverterRegistration converter;
    Form1Fixture f;
    f.start();
    f.form->Command2_Click();
    QCOMPARE(f.form->ConvertRefused, std::int16_t(1));
    Chosen picture("photo.jpg");
    f.form->SourcePath = picture.path;
    f.form->SourceTitle = "photo.jpg";
    f.text1()->setText("k@x");
    f.form->Command2_Click();
    QCOMPARE(f.form->ConvertRefused, std::int16_t(0));
}

// The rows cover several dots, leading spaces, a space before the dot and no extension. Whatever
// the source is called, the checks expect the wallpaper to be named korvimag.gif or korvimag.jpg.
void Form1ConversionTest::outputBecomesTheWallpaper_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("gif");
    QTest::newRow("photo.jpg to GIF") << "photo.jpg"
                                      << "photo.jpg" << true;
    QTest::newRow("photo.jpg to JPEG") << "photo.jpg"
                                       << "photo.jpg" << false;
    QTest::newRow("several dots") << "a.b.c.jpg"
                                  << "a.b.c.jpg" << true;
    QTest::newRow("spaces before the name and the dot") << "  beach .png"
                                                        << "  beach .png" << true;
    QTest::newRow("no extension") << "snapshot"
                                  << "snapshot" << false;
}

void Form1ConversionTest::outputBecomesTheWallpaper() {
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    QFETCH(bool, gif);
    RecordingConverterRegistration converter;
    Form1Fixture f;
    Settings.MailAddress = "k@x";
    // The GIF rows must overwrite this 50-wide picture with 112-wide output. The JPEG rows leave
    // it alone and add korvimag.jpg beside it.
    WriteTestPicture(f.file("korvimag.gif"), 50, 40);  // an earlier wallpaper, replaced by GIF
    f.startShown();
    f.option(gif ? 0 : 1)->setChecked(true);
    // Label5 is shown by hand so the test can confirm that a conversion hides it again.
    f.label5()->show();
    Chosen picture(fileName);
    f.form->SourcePath = picture.path;
    f.form->SourceTitle = title;
    f.form->Command2_Click();

    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join("; ")));
    const QString wallpaper = gif ? "korvimag.gif" : "korvimag.jpg";
    QStringList expectedFiles{"korvimag.gif"};
    // For a JPEG row, the older GIF remains, so the expected list in name order is korvimag.gif,
    // korvimag.jpg.
    if (!gif) expectedFiles << "korvimag.jpg";
    QCOMPARE(FilesIn(f.folder.path()), expectedFiles);  // the component's own output is gone
    // A width of 112, not the earlier 50, proves the wallpaper was replaced or newly written.
    QCOMPARE(ReadPictureSize(f.file(wallpaper)).width, 112);
    // The preview label takes the output's 112 by 94 size.
    QCOMPARE(f.image1()->size(), QSize(112, 94));
    QVERIFY(!f.previewEmpty());
    QCOMPARE(f.form->ConvertRefused, std::int16_t(0));
    QVERIFY(f.command2()->isEnabled());
    QVERIFY(f.label5()->isHidden());
    // After a success, the focus moves to Command1.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.command1()));
    // The source picture is still in place after the conversion.
    QVERIFY(QFile::exists(picture.path));
}

void Form1ConversionTest::earlierWallpaperConvertedAgain_data() {
    QTest::addColumn<bool>("gif");
    QTest::newRow("GIF onto itself") << true;
    QTest::newRow("GIF to JPEG") << false;
}

// At start-up the window picks up the existing korvimag.gif as its source, so this conversion
// reads from, and for GIF writes to, the same name in the same folder.
void Form1ConversionTest::earlierWallpaperConvertedAgain() {
    QFETCH(bool, gif);
    RecordingConverterRegistration converter;
    Form1Fixture f;
    Settings.MailAddress = "k@x";
    WriteTestPicture(f.file("korvimag.gif"), 112, 94);
    f.start();
    QCOMPARE(f.form->SourceTitle, QStringLiteral("korvimag.gif"));
    f.option(gif ? 0 : 1)->setChecked(true);
    f.form->Command2_Click();
    QVERIFY(f.prompts.messages.isEmpty());
    // The target folder is still the program's folder, even though the source lies inside it.
    QCOMPARE(converter.log.property("TargetFolder").toString(), f.folder.path());
    QVERIFY(QFile::exists(f.file("korvimag.gif")));
    // korvimag.jpg appears only when converting to JPEG.
    QCOMPARE(QFile::exists(f.file("korvimag.jpg")), !gif);
    QVERIFY(!f.previewEmpty());
}

void Form1ConversionTest::theUsersOwnFilesAreNeverTouched_data() {
    QTest::addColumn<QString>("inAppFolder");  // the picture, lying in the program's folder
    QTest::addColumn<QString>("other");        // another file of the user's there, or empty
    // Here the source itself lies in the program's folder and must come out byte-identical.
    QTest::newRow("photo.gif in the program's folder, to GIF") << "photo.gif"
                                                               << "";
    // On a case-sensitive file system, KORVIMAG.gif and korvimag.gif are two files, and the
    // expected list below keeps both.
    QTest::newRow("a title that differs from the wallpaper only in case") << "KORVIMAG.gif"
                                                                          << "";
    // photo.gif is the name the "no output written" failure row expects in its message for a
    // photo.jpg source. A file of the user's by that name must survive the conversion of
    // photo.jpg.
    QTest::newRow("an unrelated file bearing the output's name") << ""
                                                                 << "photo.gif";
}

void Form1ConversionTest::theUsersOwnFilesAreNeverTouched() {
    QFETCH(QString, inAppFolder);
    QFETCH(QString, other);
    RecordingConverterRegistration converter;
    Form1Fixture f;
    Settings.MailAddress = "k@x";
    f.start();
    Chosen outside("photo.jpg");
    QString source = outside.path;
    QString title = "photo.jpg";
    // keep is the file that must not change. In the in-folder rows, other is empty and keep is
    // reassigned below to the source itself.
    QString keep = f.file(other);
    if (!inAppFolder.isEmpty()) {
        // The source and the guarded file are the same path here.
        source = keep = f.file(inAppFolder);
        title = inAppFolder;
        WriteTestPicture(source, 640, 480);
    } else {
        WriteTestPicture(keep, 640, 480);
    }
    const QByteArray before = ReadBytes(keep);
    f.form->SourcePath = source;
    f.form->SourceTitle = title;
    f.form->Command2_Click();

    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messages.join("; ")));
    QCOMPARE(ReadBytes(keep), before);
    QCOMPARE(ReadPictureSize(f.file("korvimag.gif")).width, 112);
    QStringList expected{QFileInfo(keep).fileName(), "korvimag.gif"};
    // Both lists are sorted so the comparison does not depend on the order FilesIn returns, for
    // example with KORVIMAG.gif beside korvimag.gif.
    expected.sort();
    QStringList actual = FilesIn(f.folder.path());
    actual.sort();
    QCOMPARE(actual, expected);  // no working folder or stray output left behind
}

// Each row names a failure and a piece of text the message must contain: the component's name, the
// component's own reason, or the expected output name.
void Form1ConversionTest::failuresAreReportedAndNothingIsLost_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("inMessage");
    QTest::newRow("component not registered") << "unregistered"
                                              << "ZICONVINP.EasyThumbnail.1";
    QTest::newRow("component reports a reason") << "reason"
                                                << "壊れた画像です";
    QTest::newRow("no output written") << "no output"
                                       << "photo.gif";
}

void Form1ConversionTest::failuresAreReportedAndNothingIsLost() {
    QFETCH(QString, failure);
    QFETCH(QString, inMessage);
    // The registration is held in a unique_ptr so the "unregistered" row can drop it before the
    // window is built.
    auto converter = std::make_unique<RecordingConverterRegistration>();
    if (failure == "unregistered")
        converter.reset();
    else if (failure == "reason") {
        // The "reason" row gives the component a result text and has it write no output. The "no
        // output" row only suppresses the output.
        converter->log.result = QStringLiteral("壊れた画像です");
        converter->log.writeOutput = false;
    } else
        converter->log.writeOutput = false;

    Form1Fixture f;
    Settings.MailAddress = "k@x";
    // An earlier wallpaper is put in place so the test can show that a failed conversion leaves
    // its bytes and its preview alone.
    WriteTestPicture(f.file("korvimag.gif"), 112, 94);
    f.start();
    const QByteArray wallpaperBefore = ReadBytes(f.file("korvimag.gif"));
    Chosen picture("photo.jpg");
    f.form->SourcePath = picture.path;
    f.form->SourceTitle = "photo.jpg";
    f.form->Command2_Click();

    // Exactly one message appears. It starts with the fixed failure sentence and contains the
    // row's detail.
    QCOMPARE(f.prompts.messages.size(), 1);
    QVERIFY2(f.prompts.messages[0].startsWith("画像を変換できませんでした。"), qPrintable(f.prompts.messages[0]));
    QVERIFY2(f.prompts.messages[0].contains(inMessage), qPrintable(f.prompts.messages[0]));
    QCOMPARE(f.form->ConvertRefused, std::int16_t(1));  // convert-then-transfer stops here
    QVERIFY(f.command2()->isEnabled());
    // The preview of the earlier wallpaper stays.
    QVERIFY(!f.previewEmpty());  // the earlier picture stays
    QCOMPARE(ReadBytes(f.file("korvimag.gif")), wallpaperBefore);
    // Only the earlier wallpaper remains: no partial output or working folder is left.
    QCOMPARE(FilesIn(f.folder.path()), QStringList{"korvimag.gif"});
}

QTEST_MAIN(Form1ConversionTest)
#include "form1_conversion_test.moc"
