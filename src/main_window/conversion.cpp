// The conversion: the chosen picture becomes korvimag.gif or korvimag.jpg in AppFolder through
// the converter component, and the preview shows it.

#include "main_window/form1.h"
#include "main_window/picture_title.h"

#include "automation/object.h"
#include "dialogs/prompts.h"
#include "settings/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace korv {
namespace {

using automation::Variant;

const QString kConverterProgId = QStringLiteral("ZICONVINP.EasyThumbnail.1");

Variant I2(int value) {
    return Variant(static_cast<std::int16_t>(value));
}

// Whether two paths name the same file on disk, whatever their spelling (a file system that
// ignores letter case, links).
bool SameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
    if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

void Form1::Command2_Click() {
    ConvertRefused = 0;
    if (SourcePath.isEmpty() || SourceTitle == kNotChosenMarker) {
        ShowMessage(this, QStringLiteral("画像ファイルを選んでください"));
        ConvertRefused = 1;
        return;
    }
    if (!Settings.MailAddress.contains(QLatin1Char('@'))) {
        ShowMessage(this, QStringLiteral("メールアドレスが不正です"));
        ConvertRefused = 1;
        return;
    }
    Command1->setFocus();
    Command2->setEnabled(false);
    Label5->hide();

    const QString failure = Convert(Option1[0]->isChecked());
    if (!failure.isEmpty()) {
        // The earlier wallpaper and preview stay; the convert-then-transfer command stops here.
        ShowMessage(this, QStringLiteral("画像を変換できませんでした。\n%1").arg(failure));
        ConvertRefused = 1;
    }
    Command2->setEnabled(true);
}

// Runs the component and puts its output in place as the wallpaper. Returns "" or the reason.
QString Form1::Convert(bool gif) {
    const QString extension = gif ? QStringLiteral(".gif") : QStringLiteral(".jpg");
    const QString wallpaper = AppFile(QStringLiteral("korvimag") + extension);
    const QString stem = TitleStem(SourceTitle);  // the name the component gives its output

    // The component writes its output into AppFolder under the picture's own name. When a file
    // other than the wallpaper already bears that name (the user's photo.gif lying in AppFolder,
    // perhaps the very picture being converted), the output goes to a private folder instead,
    // so nothing of the user's is overwritten or deleted.
    QString targetFolder = AppFolder;
    std::optional<QTemporaryDir> staging;
    {
        const QString expected = AppFile(stem + extension);
        if (QFileInfo::exists(expected) && !SameFile(expected, wallpaper)) {
            staging.emplace(AppFile(QStringLiteral(".korvimag-XXXXXX")));
            if (!staging->isValid())
                return QStringLiteral("作業用フォルダを作れませんでした: %1").arg(staging->errorString());
            targetFolder = staging->path();
        }
    }
    const QString output = targetFolder + QLatin1Char('/') + stem + extension;

    try {
        WaitCursor busy;
        std::unique_ptr<automation::Object> converter = automation::createObject(kConverterProgId);
        converter->setProperty(QStringLiteral("BitCount"), I2(0));
        converter->setProperty(QStringLiteral("BitmapIsRLE"), Variant(false));
        converter->setProperty(QStringLiteral("ConvertEndMode"), I2(0));
        converter->setProperty(QStringLiteral("cxImage"), I2(112));
        converter->setProperty(QStringLiteral("cyImage"), I2(94));
        converter->setProperty(QStringLiteral("Filter"), I2(6));
        converter->setProperty(QStringLiteral("GifIsInterlace"), Variant(false));
        converter->setProperty(QStringLiteral("ImageRotate"), I2(0));
        converter->setProperty(QStringLiteral("ImageZoom"), I2(1));
        converter->setProperty(QStringLiteral("IsFilterEffective"), Variant(true));
        converter->setProperty(QStringLiteral("JpegIsProgressive"), Variant(false));
        converter->setProperty(QStringLiteral("JpegQuality"), I2(75));
        converter->setProperty(QStringLiteral("LogFileMode"), I2(2));
        converter->setProperty(QStringLiteral("LogFileName"), Variant(AppFile(QStringLiteral("korvimag.log"))));
        converter->setProperty(QStringLiteral("Palette"), I2(0));
        converter->setProperty(QStringLiteral("PngIsInterlace"), Variant(false));
        converter->setProperty(QStringLiteral("SourceFileMode"), I2(0));
        converter->setProperty(
            QStringLiteral("SourceImageTypes"),
            Variant::stringArray({QStringLiteral("bitmap"), QStringLiteral("jpeg"), QStringLiteral("gif"),
                                  QStringLiteral("png"), QStringLiteral("tiff"), QStringLiteral("photoCD")}));
        converter->setProperty(QStringLiteral("TargetFileMode"), I2(1));
        converter->setProperty(QStringLiteral("TargetFolder"), Variant(targetFolder));
        converter->setProperty(QStringLiteral("TargetFolderMode"), I2(0));
        converter->setProperty(QStringLiteral("TargetImageType"),
                               Variant(gif ? QStringLiteral("gif") : QStringLiteral("jpeg")));
        converter->setProperty(QStringLiteral("ZoomFilter"), I2(1));

        if (Check1->checkState() == Qt::Checked) {
            QApplication::restoreOverrideCursor();  // a person is asked something now
            converter->invoke(QStringLiteral("ConvertSettingUI"));
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }

        QList<Variant> args{Variant(SourcePath)};
        const Variant result = converter->invoke(QStringLiteral("ConvertFiles"), args);
        if (args.constFirst().kind() == Variant::Kind::String) SourcePath = args.constFirst().toString();
        if (result.kind() == Variant::Kind::String && !result.toString().isEmpty()) return result.toString();
        if (result.kind() == Variant::Kind::Boolean && !result.toBool())
            return QStringLiteral("変換部品が失敗を報告しました。");
    } catch (const automation::AutomationError& error) {
        return QStringLiteral("変換部品を使えませんでした: %1").arg(error.reason());
    } catch (const std::exception& error) {  // nothing in a conversion may end the program
        return QStringLiteral("変換部品を使えませんでした: %1").arg(QString::fromLocal8Bit(error.what()));
    }

    if (!QFileInfo(output).isFile())
        return QStringLiteral("変換結果のファイル「%1」ができていません。").arg(QDir::toNativeSeparators(output));
    // The output becomes the wallpaper in one step (a rename within AppFolder replaces the old
    // wallpaper atomically), unless it already is the wallpaper file itself.
    if (!SameFile(output, wallpaper) &&
        std::rename(QFile::encodeName(output).constData(), QFile::encodeName(wallpaper).constData()) != 0)
        return QStringLiteral("壁紙ファイル「%1」を保存できませんでした: %2")
            .arg(QDir::toNativeSeparators(wallpaper), QString::fromLocal8Bit(std::strerror(errno)));

    if (!LoadPreview(wallpaper))
        return QStringLiteral("壁紙ファイル「%1」を表示できませんでした。").arg(QDir::toNativeSeparators(wallpaper));
    return QString();
}

}  // namespace korv
