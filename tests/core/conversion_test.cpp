// The conversion as the session drives the converter component, against a stand-in that records
// every call and writes a real small picture where the component would.

#include "core/session.h"
#include "support/files.h"
#include "support/pictures.h"
#include "support/recording_converter.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace korv;
using namespace korv::test;
using automation::Variant;

namespace {

// A session in a folder of its own, with the stand-in converter registered and a device address.
struct Fixture {
    QTemporaryDir folder;
    automation::Registry registry;
    RecordingConverterRegistration converter{registry};
    Session session{WorkingFolder(folder.path()), registry};
    // A second temporary folder keeps chosen pictures outside the working folder unless a test
    // puts them there.
    QTemporaryDir elsewhere;

    // Earlier pictures are written before startUp so the session finds them when it starts, as
    // earlierWallpaperConvertedAgain checks through the picture title; a valid address is set so
    // the address check passes unless a test overrides it.
    explicit Fixture(const QStringList& earlier = {}) {
        for (const QString& name : earlier) writeTestPicture(file(name), 112, 94);
        session.startUp();
        session.setDeviceAddress(QStringLiteral("k@x"));
    }
    QString file(const QString& name) const { return folder.filePath(name); }
    // A picture somewhere outside the working folder, chosen.
    QString choose(const QString& name) {
        // 300 by 200 differs from the 112 by 94 the wallpaper is converted to, so a source copied
        // unconverted would fail the size checks.
        const QString path = elsewhere.filePath(name);
        writeTestPicture(path, 300, 200);
        session.choosePicture(path, name);
        return path;
    }
};

}  // namespace

class ConversionTest : public QObject {
    Q_OBJECT
private slots:
    void storesTheJobInOrder_data();
    void storesTheJobInOrder();
    void settingsDialogOnlyWhenTicked_data();
    void settingsDialogOnlyWhenTicked();
    void refusals_data();
    void refusals();
    void outputBecomesTheWallpaper_data();
    void outputBecomesTheWallpaper();
    void earlierWallpaperConvertedAgain_data();
    void earlierWallpaperConvertedAgain();
    void theUsersOwnFilesAreNeverTouched_data();
    void theUsersOwnFilesAreNeverTouched();
    void failuresAreReportedAndNothingIsLost_data();
    void failuresAreReportedAndNothingIsLost();
    void aFrameGoesToTheComponentOnlyWhenChosen();
};

void ConversionTest::storesTheJobInOrder_data() {
    QTest::addColumn<bool>("gif");
    QTest::newRow("GIF") << true;
    QTest::newRow("JPEG") << false;
}

void ConversionTest::storesTheJobInOrder() {
    QFETCH(bool, gif);
    Fixture f;
    f.session.setWallpaperKind(gif ? WallpaperKind::Gif : WallpaperKind::Jpeg);
    const QString picture = f.choose("photo.jpg");
    QVERIFY(f.session.convert().ok());

    // The expected values are built as int16 Variants so they compare equal to the component's
    // 16-bit integer properties as the session set them.
    auto int16 = [](int v) { return Variant(static_cast<std::int16_t>(v)); };
    // All 23 properties are expected in this order, which is alphabetical without regard to case,
    // and the recorded setter calls must match it; only TargetImageType depends on the row.
    const QList<QPair<QString, Variant>> expected = {
        {"BitCount", int16(0)},
        {"BitmapIsRLE", Variant(false)},
        {"ConvertEndMode", int16(0)},
        {"cxImage", int16(112)},
        {"cyImage", int16(94)},
        {"Filter", int16(6)},
        {"GifIsInterlace", Variant(false)},
        {"ImageRotate", int16(0)},
        {"ImageZoom", int16(1)},
        {"IsFilterEffective", Variant(true)},
        {"JpegIsProgressive", Variant(false)},
        {"JpegQuality", int16(75)},
        {"LogFileMode", int16(2)},
        {"LogFileName", Variant(f.folder.path() + "/korvimag.log")},
        {"Palette", int16(0)},
        {"PngIsInterlace", Variant(false)},
        {"SourceFileMode", int16(0)},
        {"SourceImageTypes", Variant::stringArray({"bitmap", "jpeg", "gif", "png", "tiff", "photoCD", "heif", "webp",
                                                   "jxl"})},
        {"TargetFileMode", int16(1)},
        {"TargetFolder", Variant(f.folder.path())},
        {"TargetFolderMode", int16(0)},
        {"TargetImageType", Variant(gif ? QStringLiteral("gif") : QStringLiteral("jpeg"))},
        {"ZoomFilter", int16(1)},
    };
    const ConverterLog& log = f.converter.log;
    QCOMPARE(log.created, 1);
    QCOMPARE(log.properties.size(), expected.size());
    // Names are compared with QCOMPARE; values are compared with QVERIFY2, whose message names the
    // property whose value differed.
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(log.properties[i].first, expected[i].first);
        QVERIFY2(log.properties[i].second == expected[i].second, qPrintable(expected[i].first));
    }
    // ConvertFiles is the only method called, and it gets the chosen picture's own path outside
    // the working folder.
    QCOMPARE(log.calls, QStringList{"ConvertFiles"});
    QCOMPARE(log.convertedPath, picture);
}

void ConversionTest::settingsDialogOnlyWhenTicked_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("calls");
    // Choice 0 is unticked, 1 ticked and 2 greyed; only the ticked choice calls ConvertSettingUI
    // before ConvertFiles, and a greyed tick behaves as unticked.
    QTest::newRow("unticked") << 0 << QStringList{"ConvertFiles"};
    QTest::newRow("ticked") << 1 << QStringList{"ConvertSettingUI", "ConvertFiles"};
    QTest::newRow("greyed") << 2 << QStringList{"ConvertFiles"};
}

void ConversionTest::settingsDialogOnlyWhenTicked() {
    QFETCH(int, choice);
    QFETCH(QStringList, calls);
    Fixture f;
    f.session.setSettingsDialogChoice(static_cast<SettingsDialogChoice>(choice));
    f.choose("photo.png");
    QStringList asked;
    ConversionHooks hooks;
    // The hook receives true before the dialog and false after it, and is never called when no
    // dialog opens.
    hooks.settingsDialog = [&](bool asking) { asked << (asking ? "open" : "closed"); };
    QVERIFY(f.session.convert(hooks).ok());
    QCOMPARE(f.converter.log.calls, calls);
    QCOMPARE(asked, (choice == 1 ? QStringList{"open", "closed"} : QStringList{}));
}

void ConversionTest::refusals_data() {
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");  // empty: the conversion runs
    QTest::newRow("nothing chosen") << false << "k@x" << "画像ファイルを選んでください";
    QTest::newRow("empty address") << true << "" << "メールアドレスが不正です";
    QTest::newRow("address without @") << true << "korvelin.example.jp" << "メールアドレスが不正です";
    // With neither a picture nor an address, the picture message is the one given, so the picture
    // is checked first.
    QTest::newRow("both: the picture check comes first") << false << "" << "画像ファイルを選んでください";
    // "a@" and "@" pass while a text without @ is refused, so these rows ask no more of the
    // address than an @.
    QTest::newRow("a letter and @ pass") << true << "a@" << "";
    QTest::newRow("@ alone passes") << true << "@" << "";
}

void ConversionTest::refusals() {
    QFETCH(bool, chosen);
    QFETCH(QString, address);
    QFETCH(QString, message);
    Fixture f;
    f.session.setDeviceAddress(address);
    if (chosen) f.choose("photo.jpg");
    const Result<ConversionResult> converted = f.session.convert();
    if (message.isEmpty()) {
        QVERIFY(converted.ok());
        QCOMPARE(f.converter.log.created, 1);
        return;
    }
    QVERIFY(!converted.ok());
    QCOMPARE(converted.failure().reason, message);
    // checkConvertible gives the same reason as convert, so the check run ahead of time and the
    // conversion itself agree.
    QCOMPARE(f.session.checkConvertible().failure().reason, message);
    // A refused conversion creates no converter and leaves the working folder empty.
    QCOMPARE(f.converter.log.created, 0);
    QCOMPARE(filesIn(f.folder.path()), QStringList{});
}

void ConversionTest::outputBecomesTheWallpaper_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("gif");
    QTest::newRow("photo.jpg to GIF") << "photo.jpg" << true;
    QTest::newRow("photo.jpg to JPEG") << "photo.jpg" << false;
    // Several dots, leading spaces and a missing extension each change the name the component's
    // output gets, and each must still end as the wallpaper with no other file left.
    QTest::newRow("several dots") << "a.b.c.jpg" << true;
    QTest::newRow("spaces before the name and the dot") << "  beach .png" << true;
    QTest::newRow("no extension") << "snapshot" << false;
}

void ConversionTest::outputBecomesTheWallpaper() {
    QFETCH(QString, name);
    QFETCH(bool, gif);
    // The folder starts with an earlier GIF wallpaper; a JPEG conversion leaves it beside the new
    // korvimag.jpg, and a GIF conversion replaces it.
    Fixture f({"korvimag.gif"});  // an earlier wallpaper, replaced by a GIF
    f.session.setWallpaperKind(gif ? WallpaperKind::Gif : WallpaperKind::Jpeg);
    const QString picture = f.choose(name);
    const Result<ConversionResult> converted = f.session.convert();
    QVERIFY2(converted.ok(), qPrintable(converted.ok() ? QString() : converted.failure().reason));

    const QString wallpaper = f.file(gif ? "korvimag.gif" : "korvimag.jpg");
    QStringList expectedFiles{"korvimag.gif"};
    if (!gif) expectedFiles << "korvimag.jpg";
    // Only wallpaper files may remain, so the component's own output, named after the picture,
    // must be gone.
    QCOMPARE(filesIn(f.folder.path()), expectedFiles);  // the component's own output is gone
    QCOMPARE(converted->wallpaper.path, wallpaper);
    QCOMPARE(converted->wallpaper.image.size(), QSize(112, 94));
    // The reported byte count must equal the file's size on disk.
    QCOMPARE(converted->wallpaper.bytes, QFileInfo(wallpaper).size());
    QCOMPARE(readPictureSize(wallpaper).width, 112);
    // The chosen picture outside the folder stays where it was.
    QVERIFY(QFile::exists(picture));
}

void ConversionTest::earlierWallpaperConvertedAgain_data() {
    QTest::addColumn<bool>("gif");
    QTest::newRow("GIF onto itself") << true;
    QTest::newRow("GIF to JPEG") << false;
}

void ConversionTest::earlierWallpaperConvertedAgain() {
    QFETCH(bool, gif);
    Fixture f({"korvimag.gif"});
    // When the folder holds only an earlier wallpaper, the session picks that wallpaper as the
    // picture to convert.
    QCOMPARE(f.session.pictureTitle(), QStringLiteral("korvimag.gif"));
    f.session.setWallpaperKind(gif ? WallpaperKind::Gif : WallpaperKind::Jpeg);
    QVERIFY(f.session.convert().ok());
    // The converter is told to write into the working folder, the same folder that holds the
    // source it reads.
    QCOMPARE(f.converter.log.property("TargetFolder").toString(), f.folder.path());
    QVERIFY(QFile::exists(f.file("korvimag.gif")));
    // GIF to GIF replaces the earlier wallpaper in place; GIF to JPEG keeps the GIF and adds the
    // JPEG.
    QCOMPARE(QFile::exists(f.file("korvimag.jpg")), !gif);
}

void ConversionTest::theUsersOwnFilesAreNeverTouched_data() {
    QTest::addColumn<QString>("setting");
    QTest::newRow("photo.gif in the working folder, to GIF") << "picture in the folder";
    QTest::newRow("a name that differs from the wallpaper only in case") << "KORVIMAG.gif";
    QTest::newRow("an unrelated file bearing the output's name") << "unrelated";
    QTest::newRow("a link bearing the output's name") << "link named like the output";
    QTest::newRow("a dangling link bearing the output's name") << "dangling link named like the output";
    QTest::newRow("the wallpaper is a link to the user's file") << "wallpaper is a link";
    QTest::newRow("converting the earlier wallpaper, a link") << "earlier wallpaper is a link";
}

void ConversionTest::theUsersOwnFilesAreNeverTouched() {
    QFETCH(QString, setting);
    Fixture f;
    QTemporaryDir users;
    const QString usersPicture = users.filePath("mine.gif");
    writeTestPicture(usersPicture, 640, 480);
    // By default this is the user's picture outside the folder; cases that put a user's file into
    // the working folder point kept at it, and extra lists the names that must survive there.
    QString kept = usersPicture;  // what must stay byte for byte
    QStringList extra;            // what else stays in the working folder

    // A picture chosen from the working folder, either photo.gif or KORVIMAG.gif (which differs
    // from the wallpaper's name only in case), must not be overwritten by the output or taken for
    // the wallpaper.
    if (setting == "picture in the folder" || setting == "KORVIMAG.gif") {
        const QString name = setting == "KORVIMAG.gif" ? "KORVIMAG.gif" : "photo.gif";
        kept = f.file(name);
        writeTestPicture(kept, 640, 480);
        f.session.choosePicture(kept, name);
        extra << name;
    } else if (setting == "unrelated") {
        kept = f.file("photo.gif");
        writeTestPicture(kept, 640, 480);
        f.choose("photo.jpg");
        extra << "photo.gif";
    } else if (setting.contains("named like the output")) {
        QVERIFY(QFile::link(setting.startsWith("dangling") ? users.filePath("gone.gif") : usersPicture,
                            f.file("photo.gif")));
        f.choose("photo.jpg");
        extra << "photo.gif";
    } else if (setting == "wallpaper is a link") {
        QVERIFY(QFile::link(usersPicture, f.file("korvimag.gif")));
        f.choose("photo.jpg");
    } else {
        QVERIFY(QFile::link(usersPicture, f.file("korvimag.gif")));
        f.session.choosePicture(f.file("korvimag.gif"), "korvimag.gif");
    }
    const QByteArray before = readBytes(kept);
    const Result<ConversionResult> converted = f.session.convert();
    QVERIFY2(converted.ok(), qPrintable(converted.ok() ? QString() : converted.failure().reason));

    QCOMPARE(readBytes(kept), before);
    // The user's picture still has content in every case.
    QCOMPARE(readBytes(usersPicture).isEmpty(), false);
    // Whatever stood there before, the wallpaper must now be a regular file at the converted size.
    QVERIFY2(!QFileInfo(f.file("korvimag.gif")).isSymLink(), "the wallpaper is a file of its own now");
    QCOMPARE(readPictureSize(f.file("korvimag.gif")).width, 112);
    // Writing through the dangling link must never have created its target.
    QVERIFY(!QFile::exists(users.filePath("gone.gif")));
    QStringList expected = extra + QStringList{"korvimag.gif"};
    expected.sort();
    // Only the extras and the wallpaper may be left in the folder.
    QCOMPARE(filesIn(f.folder.path()), expected);  // no working folder or stray output left behind
}

void ConversionTest::failuresAreReportedAndNothingIsLost_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("inMessage");
    QTest::newRow("component not registered") << "unregistered" << "ZICONVINP.EasyThumbnail.1";
    QTest::newRow("component reports a reason") << "reason" << "壊れた画像です";
    QTest::newRow("no output written") << "no output" << "photo.gif";
}

void ConversionTest::failuresAreReportedAndNothingIsLost() {
    QFETCH(QString, failure);
    QFETCH(QString, inMessage);
    Fixture f({"korvimag.gif"});
    if (failure == "unregistered") f.registry.unregister(automation::kConverterProgId);
    if (failure == "reason") f.converter.log.result = QStringLiteral("壊れた画像です");
    // Output writing is off in every row, so no failure can leave a file, and the no-output row
    // needs nothing more.
    f.converter.log.writeOutput = false;
    const QByteArray wallpaperBefore = readBytes(f.file("korvimag.gif"));
    f.choose("photo.jpg");
    const Result<ConversionResult> converted = f.session.convert();

    QVERIFY(!converted.ok());
    const QString message = converted.failure().reason;
    // Every failure message starts with the same heading line, followed by the specific cause.
    QVERIFY2(message.startsWith("画像を変換できませんでした。\n"), qPrintable(message));
    QVERIFY2(message.contains(inMessage), qPrintable(message));
    // The earlier wallpaper is left untouched, and the session records no new wallpaper.
    QCOMPARE(readBytes(f.file("korvimag.gif")), wallpaperBefore);
    QCOMPARE(filesIn(f.folder.path()), QStringList{"korvimag.gif"});
    QVERIFY(!f.session.lastWallpaper().has_value());
}

void ConversionTest::aFrameGoesToTheComponentOnlyWhenChosen() {
    Fixture f;
    f.choose("photo.jpg");
    QVERIFY(f.session.convert().ok());
    QCOMPARE(f.converter.log.properties.size(), 23);
    // The recording is reset so the second run's properties are counted on their own.
    f.converter.log = {};
    // A frame adds SourceRegion after the 23 usual properties: x, y, width and height as fractions
    // with six decimals, separated by spaces.
    f.session.setFrame({QRectF(0.125, 0.25, 0.5, 0.625)});
    QVERIFY(f.session.convert().ok());
    QCOMPARE(f.converter.log.properties.size(), 24);
    QCOMPARE(f.converter.log.properties.last().first, QStringLiteral("SourceRegion"));
    QCOMPARE(f.converter.log.properties.last().second.toString(), QStringLiteral("0.125000 0.250000 0.500000 0.625000"));
    // A turned picture: the turn goes with the region.
    f.converter.log = {};
    // With a turn of 270, the turn follows the four fractions as a fifth field; the earlier frame,
    // given no turn, had only four.
    f.session.setFrame({QRectF(0, 0, 1, 0.5), 270});
    QVERIFY(f.session.convert().ok());
    QCOMPARE(f.converter.log.properties.last().second.toString(), QStringLiteral("0.000000 0.000000 1.000000 0.500000 270"));
}

QTEST_GUILESS_MAIN(ConversionTest)
#include "conversion_test.moc"
