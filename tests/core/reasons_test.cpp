// Every reason the core gives, made in process with names of the kind a user has (Latin letters
// among them, which a reason may quote): each ends with a sentence that tells the user what to do
// and holds no Latin-letter word but a name, or is one of the texts the program has always shown
// word for word. A conversion that cannot start is also met as the session meets it, through a
// real registry; and the checks themselves are shown to catch what they are for.

#include "automation/converter_class.h"
#include "base/read_file.h"
#include "base/system_errors.h"
#include "core/converter.h"
#include "core/reasons.h"
#include "core/session.h"
#include "mail/reason_checks.h"  // the mail module's own sentences for a cancel
#include "support/files.h"
#include "support/pictures.h"
#include "support/reason_checks.h"

#include <QTemporaryDir>
#include <QTest>

using namespace korv;
using namespace korv::test;
using reasons::KeptFile;

namespace {

const QString kReinstall = QStringLiteral("プログラムを入れ直してください。");

const ReasonRules kCoreRules{
    QStringList{
        QStringLiteral("ファイルを確かめてから、プログラムを起動し直してください。"),
        QStringLiteral("画像をいったんファイルに保存してから、そのファイルを選んでください。"),
        QStringLiteral("ファイルがあるか、読み取り権限があるか確認してください。"),
        QStringLiteral("画像ファイルを選んでください。"),
        QStringLiteral("ファイルの名前を変えてから、もう一度選んでください。"),
        QStringLiteral("もう一度変換してください。"),
        QStringLiteral("枠を手で合わせてください。"),
        QStringLiteral("「変換実行」で壁紙を作り直してから、もう一度送ってください。"),
        kReinstall,
        QStringLiteral("プログラムを起動し直してから、もう一度お試しください。"),
    } + systemErrorAdvice(),
    // The formats a wallpaper is written in; the unit a settings file's limit is given in.
    {"GIF", "JPEG", "MB"},
    // The conversion's two refusals, as the program has always shown them; the mail module's own
    // sentences for a cancel, which the core says when it stops a send before the module starts.
    {"画像ファイルを選んでください", "メールアドレスが不正です", kCancelledBeforeTheMessage, kCancelledTest},
    true};

// Names with Latin letters, as a user's files and a module's have them.
const QString kFolder = QStringLiteral("/home/taro/.local/share/korvimag");
const QString kPicture = QStringLiteral("/home/taro/Pictures/summer party.jpg");
const QString kPictureTitle = QStringLiteral("summer party.jpg");
const QString kSettingsFile = kFolder + "/korvimag.ini";
const QString kGif = kFolder + "/korvimag.gif";
const QString kJpeg = kFolder + "/korvimag.jpg";
const QString kOutput = kFolder + "/summer party.gif";
const QStringList kNames{kFolder,
                         kSettingsFile,
                         kGif,
                         kJpeg,
                         kOutput,
                         kPicture,
                         kPictureTitle,
                         automation::kConverterProgId,
                         "korvimag-mail.so",
                         "korvimag-nowhere.so"};

QString wrongWith(const Failure& failure, const QStringList& names = kNames) {
    return wrongWithReason(failure.reason, kCoreRules, names);
}

}  // namespace

class ReasonsTest : public QObject {
    Q_OBJECT
private slots:
    void everyReasonOfTheCoreTellsWhatToDo();
    void aConversionThatCannotUseItsComponentSaysToReinstall_data();
    void aConversionThatCannotUseItsComponentSaysToReinstall();
    void theChecksCatchWhatTheyAreFor_data();
    void theChecksCatchWhatTheyAreFor();
};

void ReasonsTest::everyReasonOfTheCoreTellsWhatToDo() {
    QList<Failure> made;

    // A settings file larger than its limit, as the program's reader refuses it.
    QTemporaryDir dir;
    QVERIFY(writeBytes(dir.filePath("korvimag.ini"), QByteArray(1024 * 1024 + 1, 'x')));
    const auto tooLarge = readWholeFile(dir.filePath("korvimag.ini"), 1024 * 1024);
    QVERIFY(!tooLarge.ok());
    for (KeptFile file : {KeptFile::Settings, KeptFile::Account, KeptFile::PastedPicture, KeptFile::Wallpaper}) {
        const QString path = kSettingsFile;
        for (int error = 0; error < 134; ++error) {
            made << reasons::notSaved(file, path, Failure{writeErrorText(error), systemErrorDetails(error), error});
            made << reasons::notRead(file, path, Failure{readErrorText(error), systemErrorDetails(error), error});
        }
        made << reasons::notRead(file, path, tooLarge.failure()) << reasons::notRewritten(file, path);
    }
    for (int error = 0; error < 134; ++error)
        made << reasons::stagingFolderNotMade(kFolder,
                                              Failure{writeErrorText(error), systemErrorDetails(error), error});

    // The converter as a registry that cannot make it hands it over.
    automation::Registry registry;
    QList<Failure> unusable{Converter::create(registry).failure()};
    registry.registerModule(automation::kConverterProgId, "korvimag-nowhere.so");
    unusable << Converter::create(registry).failure();
    for (const Failure& why : unusable) made << why << reasons::notConverted(why);

    for (const Failure& f : {reasons::unrepresentableName(kPicture), reasons::outputMissing(kOutput),
                             reasons::wallpaperNotShown(kGif, "Unsupported image format"), reasons::converterFailed()})
        made << f << reasons::notConverted(f);
    made << reasons::pictureDataUnreadable() << reasons::pictureNotOpened(kPicture)
         << reasons::pictureNotDecoded(kPicture, "Unsupported image format") << reasons::previewNotShown(kPictureTitle)
         << reasons::noInterestingRegion();

    using reasons::WallpaperFault;
    for (WallpaperKind kind : {WallpaperKind::Gif, WallpaperKind::Jpeg})
        for (WallpaperFault fault : {WallpaperFault::Unreadable, WallpaperFault::TooLarge, WallpaperFault::Empty,
                                     WallpaperFault::NotOfKind, WallpaperFault::CutShort, WallpaperFault::WrongSize})
            made << reasons::wallpaperUnfit(kind == WallpaperKind::Gif ? kGif : kJpeg, kind, fault, QSize(200, 100));
    made << reasons::mailServiceNotStarted("korvimag-mail.so") << reasons::sendCancelled()
         << reasons::connectionTestCancelled() << reasons::choosePicture() << reasons::invalidAddress();

    for (const Failure& f : made) QVERIFY2(wrongWith(f).isEmpty(), qPrintable(wrongWith(f) + ": " + f.reason));
}

void ReasonsTest::aConversionThatCannotUseItsComponentSaysToReinstall_data() {
    QTest::addColumn<QString>("moduleFile");  // empty: the ProgID is not registered at all
    QTest::addColumn<QString>("named");       // what the reason names
    QTest::newRow("component not registered") << "" << automation::kConverterProgId;
    QTest::newRow("module nowhere") << "korvimag-nowhere.so"
                                    << "korvimag-nowhere.so";
    // A library the system loads, but not one of this program's modules.
    QTest::newRow("module not a converter") << "libc.so.6"
                                            << "libc.so.6";
}

void ReasonsTest::aConversionThatCannotUseItsComponentSaysToReinstall() {
    QFETCH(QString, moduleFile);
    QFETCH(QString, named);
    QTemporaryDir folder;
    automation::Registry registry;
    if (!moduleFile.isEmpty()) registry.registerModule(automation::kConverterProgId, moduleFile);
    Session session(WorkingFolder(folder.path()), registry);
    session.startUp();
    session.setDeviceAddress("k@x");
    writeTestPicture(folder.filePath("summer party.jpg"), 300, 200);
    session.choosePicture(folder.filePath("summer party.jpg"), kPictureTitle);

    const Result<ConversionResult> converted = session.convert();
    QVERIFY(!converted.ok());
    const Failure& f = converted.failure();
    QVERIFY2(f.reason.startsWith("画像を変換できませんでした。\n変換部品を使えませんでした: ") &&
                 f.reason.contains("「" + named + "」") && f.reason.endsWith(kReinstall),
             qPrintable(f.reason));
    QVERIFY2(wrongWith(f, {named}).isEmpty(), qPrintable(wrongWith(f, {named}) + ": " + f.reason));
    // What the loader said, or where it looked, is there for the details.
    QCOMPARE(f.details.isEmpty(), moduleFile.isEmpty());
}

void ReasonsTest::theChecksCatchWhatTheyAreFor_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("wrong");  // what the checks say; empty: nothing
    const QString advice = kReinstall;
    QTest::newRow("a reason for a person") << "モジュール「korvimag-converter.so」を読み込めませんでした。" + advice
                                           << QStringList{"korvimag-converter.so"} << "";
    QTest::newRow("the loader's words planted, as the reason had them")
        << "モジュール「korvimag-converter.so」を読み込めませんでした (invalid ELF header)。" + advice
        << QStringList{"korvimag-converter.so"} << "holds the word \"invalid\"";
    QTest::newRow("a name not given is a word like any other")
        << "モジュール「korvimag-converter.so」を読み込めませんでした。" + advice << QStringList{}
        << "holds the word \"korvimag\"";
    QTest::newRow("no advice") << "「/home/taro/summer.jpg」を開けません。" << QStringList{"/home/taro/summer.jpg"}
                               << "does not end with advice";
    QTest::newRow("advice that is not a sentence of its own")
        << "モジュール「korvimag-converter.so」を" + advice << QStringList{"korvimag-converter.so"}
        << "does not end with advice";
    QTest::newRow("a text shown alone") << "メールアドレスが不正です" << QStringList{} << "";
    QTest::newRow("a tab from outside") << "画像「a\tb」を開けません。" + advice << QStringList{"a\tb"}
                                        << "holds U+0009";
}

void ReasonsTest::theChecksCatchWhatTheyAreFor() {
    QFETCH(QString, reason);
    QFETCH(QStringList, names);
    QFETCH(QString, wrong);
    QCOMPARE(wrongWithReason(reason, kCoreRules, names), wrong);
}

QTEST_GUILESS_MAIN(ReasonsTest)
#include "reasons_test.moc"
