// Every reason the converter gives, made in process with names of the kind a user's files have
// (Latin letters among them): each ends with a sentence that tells the user what to do and holds
// no Latin-letter word but a name or a picture format's, or is the cancel, told as it stands.
// What the calling program passes wrongly is met as the component meets it, through its
// properties and methods: such a reason names only what the program gave, says that the program
// and its component may not match, and leaves the lists of what it takes to the details.

#include "base/system_errors.h"
#include "converter/easythumbnail.h"
#include "converter/reasons.h"
#include "support/reason_checks.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace korv;
using namespace korv::converter;
using automation::Variant;
using korv::test::ReasonRules;
using korv::test::systemErrorAdvice;
using korv::test::wrongWithReason;

namespace {

const ReasonRules kConverterRules{
    QStringList{
        QStringLiteral("画像ファイルを選んでください。"),
        QStringLiteral("ファイルが移動や削除されていないか確認して、もう一度選んでください。"),
        QStringLiteral(
            "BMP、JPEG、GIF、PNG、TIFF、PhotoCD、HEIF（HEIC、AVIF）、WebP、JPEG XL の画像を選んでください。"),
        QStringLiteral("別の形式の画像を選んでください。"),
        QStringLiteral("ほかのソフトで開けるなら JPEG か PNG で保存し直して、もう一度変換してください。"),
        QStringLiteral("書き込みが終わってから、もう一度変換してください。"),
        QStringLiteral("ほかのソフトで小さくしてから、もう一度変換してください。"),
        QStringLiteral("ほかのプログラムを閉じてから、もう一度変換してください。"),
        QStringLiteral("変換の設定で出力の形式や大きさを変えて、もう一度変換してください。"),
        QStringLiteral("出力先のフォルダーがあるか、書き込めるか確かめてください。"),
        QStringLiteral("プログラムを入れ直してください。"),
    } + systemErrorAdvice(),
    // The picture formats the component reads and writes (JPEG XL's two words, HEIF/AVIF's
    // two), and the unit the memory limit is given in.
    {"BMP", "JPEG", "XL", "GIF", "PNG", "TIFF", "PhotoCD", "HEIF", "HEIC", "AVIF", "WebP", "MB"},
    // A cancel: there is nothing to do about it.
    {QStringLiteral("変換を中止しました。")}};

// Names with Latin letters, as a user's files have them.
const QString kPicture = QStringLiteral("/home/taro/Pictures/summer party.jpg");
const QString kPictureName = QStringLiteral("summer party.jpg");
const QString kOutput = QStringLiteral("/home/taro/.local/share/korvimag/summer party.gif");
const QStringList kNames{kPicture, kPictureName, kOutput};

// What a library says, as the component passes it on: never part of a reason.
const QString kLibraryWords = QStringLiteral("VipsJpeg: Premature end of JPEG file");

void expectForAPerson(const Failure& f, const QStringList& names = kNames) {
    EXPECT_EQ(wrongWithReason(f.reason, kConverterRules, names).toStdString(), "") << f.reason.toStdString();
}

// The advice every mistake of the calling program ends with.
const QString kMismatch = reasons::fromCallingProgram(Failure{}).reason;

TEST(ConverterReasons, EveryReasonAboutAPictureTellsWhatToDo) {
    QList<Failure> made{reasons::cancelled(),
                        reasons::noPath(),
                        reasons::missing(kPicture),
                        reasons::folder(kPicture),
                        reasons::notAFile(kPictureName),
                        reasons::notRecognised(kPictureName),
                        reasons::undecodable(kPictureName, kLibraryWords),
                        reasons::changedWhileReading(kPictureName),
                        reasons::tooManyPixels(kPictureName, 20000, 20000, 400000000),
                        reasons::tooMuchMemory(kPictureName, 30000, 20000, qint64(3) << 30),
                        reasons::outOfMemory(kPictureName),
                        reasons::unencodable(kOutput, QStringLiteral("cgif error 3")),
                        reasons::imageLibrariesNotStarted(kLibraryWords)};
    for (SourceType type : {SourceType::Bitmap, SourceType::Jpeg, SourceType::Gif, SourceType::Png, SourceType::Tiff,
                            SourceType::PhotoCd, SourceType::Heif, SourceType::Webp, SourceType::Jxl})
        made << reasons::typeNotAccepted(kPictureName, type);
    for (int error = 0; error < 134; ++error) {
        made << reasons::unreadable(kPictureName, error);
        made << reasons::unwritable(kPictureName, kOutput,
                                    Failure{writeErrorText(error), systemErrorDetails(error), error});
    }

    for (const Failure& f : made) expectForAPerson(f);
}

// The words of a library or of the system stay whole in the details.
TEST(ConverterReasons, ALibrarysWordsGoIntoTheDetails) {
    const Failure failures[] = {reasons::undecodable(kPictureName, kLibraryWords),
                                reasons::unencodable(kOutput, kLibraryWords),
                                reasons::imageLibrariesNotStarted(kLibraryWords)};
    for (const Failure& f : failures) {
        EXPECT_TRUE(f.details.contains(kLibraryWords)) << f.details.toStdString();
        expectForAPerson(f);
    }
    const Failure denied = reasons::unreadable(kPictureName, EACCES);
    EXPECT_EQ(denied.details, systemErrorDetails(EACCES));
    EXPECT_EQ(denied.systemError, EACCES);
}

// The settings the program stores, each refused as the component refuses it: the reason names
// the property and the value given (both count as names), and what the property takes, where it
// is a list of names, is in the details.
TEST(ConverterReasons, ARefusedSettingNamesWhatWasGivenAndSaysThatTheProgramMayNotMatch) {
    struct Case {
        QString property;
        Variant value;
        QString given;    // what the reason quotes of the value (empty: nothing)
        QString details;  // what the details hold (empty: nothing asked)
    };
    const Case cases[] = {
        {"NoSuchProperty", Variant(std::int16_t(0)), "", ""},
        {"cxImage", Variant(true), "", ""},
        {"SourceImageTypes", Variant(QStringLiteral("jpeg")), "", ""},
        {"cxImage", Variant(std::int16_t(5000)), "5000", ""},
        {"JpegQuality", Variant(std::int16_t(0)), "0", ""},
        {"ImageZoom", Variant(std::int16_t(4)), "4", ""},
        {"BitCount", Variant(std::int16_t(16)), "16", ""},
        {"ImageRotate", Variant(std::int16_t(45)), "45", ""},
        {"SourceImageTypes", Variant::stringArray({"jpeg", "raw"}), "raw", "photoCD"},
        {"TargetImageType", Variant(QStringLiteral("webp")), "webp", "bitmap"},
        {"SourceRegion", Variant(QStringLiteral("0.1 0.2 0.5")), "0.1 0.2 0.5", ""},
        {"SourceRegion", Variant(QStringLiteral("0.6 0 0.5 0.5")), "0.6 0 0.5 0.5", ""},
    };
    EasyThumbnail component;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property.toStdString());
        const Outcome refused = component.setProperty(c.property, c.value);
        ASSERT_FALSE(refused.ok());
        const Failure& f = refused.failure();
        EXPECT_TRUE(f.reason.contains("「" + c.property + "」")) << f.reason.toStdString();
        EXPECT_TRUE(f.reason.contains(c.given)) << f.reason.toStdString();
        EXPECT_TRUE(f.reason.endsWith(kMismatch)) << f.reason.toStdString();
        EXPECT_TRUE(f.details.contains(c.details)) << f.details.toStdString();
        expectForAPerson(f, {c.property, c.given});
    }
}

// The methods, each called wrongly as the component is called: an argument is named by what it
// is, in Japanese, after the method's name.
TEST(ConverterReasons, AMethodCalledWronglyNamesOnlyTheMethodAndSaysThatTheProgramMayNotMatch) {
    struct Case {
        QString method;
        QList<Variant> args;
    };
    const Variant picture(kPicture);
    const auto i16 = [](int v) { return Variant(std::int16_t(v)); };
    const Case cases[] = {
        {"Convert", {}},
        {"ConvertFiles", {}},
        {"ConvertFiles", {i16(1)}},
        {"Cancel", {Variant(true)}},
        {"RenderPreview", {picture}},
        {"RenderPreview", {picture, Variant(QStringLiteral("wide")), i16(10)}},
        {"RenderPreview", {picture, i16(10), Variant(true)}},
        {"RenderPreview", {picture, i16(0), i16(10)}},
        {"RenderPreview", {picture, i16(10), i16(-1)}},
        {"FindInterestingRegion", {i16(1)}},
        {"FindInterestingRegion", {picture, Variant(QStringLiteral("90"))}},
        {"FindInterestingRegion", {picture, i16(45)}},
        // A program without windows asks for the settings dialog.
        {"ConvertSettingUI", {}},
    };
    EasyThumbnail component;
    for (Case c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " with " + std::to_string(c.args.size()) + " arguments");
        const auto refused = component.invoke(c.method, c.args);
        ASSERT_FALSE(refused.ok());
        const Failure& f = refused.failure();
        EXPECT_TRUE(f.reason.endsWith(kMismatch)) << f.reason.toStdString();
        expectForAPerson(f, {c.method});
    }
}

}  // namespace
