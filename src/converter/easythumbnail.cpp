#include "converter/easythumbnail.h"

#include "converter/conversion_log.h"
#include "converter/pipeline.h"
#include "converter/settings_dialog.h"
#include "converter/source_type.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace korv::converter {

using automation::AutomationError;
using automation::Variant;

void registerComponent() {
    automation::registerClass(kProgId, [] {
        initImageLibraries();
        return std::make_unique<EasyThumbnail>();
    });
}

void EasyThumbnail::setProperty(const QString& name, const Variant& value) {
    setJobProperty(job_, name, value);
}

Variant EasyThumbnail::invoke(const QString& method, QList<Variant>& args) {
    auto expectArguments = [&](qsizetype count) {
        if (args.size() != count)
            throw AutomationError(QStringLiteral("%1 takes %2 argument(s), %3 given")
                                      .arg(method, QString::number(count), QString::number(args.size())));
    };
    if (method == u"ConvertFiles") {
        expectArguments(1);
        return Variant(convertFile(args[0].toString()));
    }
    if (method == u"ConvertSettingUI") {
        expectArguments(0);
        return Variant(showSettingsDialog());
    }
    throw AutomationError(QStringLiteral("unknown method: %1").arg(method));
}

bool EasyThumbnail::showSettingsDialog() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw AutomationError(QStringLiteral("ConvertSettingUI needs a running QApplication"));
    SettingsDialog dialog(job_, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return false;
    job_ = dialog.settings();
    return true;
}

namespace {

QString typeLabel(SourceType type) {
    switch (type) {
        case SourceType::Bitmap:
            return QStringLiteral("BMP");
        case SourceType::Jpeg:
            return QStringLiteral("JPEG");
        case SourceType::Gif:
            return QStringLiteral("GIF");
        case SourceType::Png:
            return QStringLiteral("PNG");
        case SourceType::Tiff:
            return QStringLiteral("TIFF");
        case SourceType::PhotoCd:
            return QStringLiteral("PhotoCD");
    }
    return QString();
}

// Only the ordinary space counts as a blank: the main window trims the title the same way
// when it looks for our output, and both must agree on the name.
QString trimSpaces(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ') ++begin;
    while (end > begin && text[end - 1] == u' ') --end;
    return text.sliced(begin, end - begin);
}

QString outputPathFor(const QString& sourcePath, const JobSettings& job) {
    const QFileInfo source(sourcePath);
    QString base = source.fileName();
    if (job.targetFileMode == 1) {
        const qsizetype dot = base.lastIndexOf(u'.');
        if (dot >= 0) base.truncate(dot);
        base = trimSpaces(base);
    }
    const QString folder = job.targetFolderMode == 1 ? source.absolutePath() : job.targetFolder;
    return folder + u'/' + base + targetExtension(job.targetType);
}

// A refusal that the user reads, with the library's words kept for the log.
struct Refusal {
    QString reason;
    QString detail;
};

QString describe(const ConversionFailure& failure, const QString& name, const QString& output) {
    switch (failure.kind) {
        case ConversionFailure::Kind::Unreadable:
            return QStringLiteral("画像ファイル「%1」を読み込めません。ファイルを開けるか確かめてください。").arg(name);
        case ConversionFailure::Kind::TooLarge:
            if (failure.width > 0)
                return QStringLiteral(
                           "画像「%1」は大きすぎるため変換できません（%2 × %3 ピクセル）。1 "
                           "億画素までの画像を選んでください。")
                    .arg(name, QString::number(failure.width), QString::number(failure.height));
            return QStringLiteral("画像「%1」は大きすぎるため変換できません。").arg(name);
        case ConversionFailure::Kind::Undecodable:
            return QStringLiteral(
                       "画像ファイル「%"
                       "1」を読み取れません。ファイルが壊れているか途中で切れているか、対応していない種類の画像です。")
                .arg(name);
        case ConversionFailure::Kind::Unencodable:
            return QStringLiteral("「%1」に書き出す画像を作れませんでした。").arg(output);
    }
    return QString();
}

void writeAtomically(const QString& path, const QByteArray& bytes, const QString& name) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString error = file.errorString();
        file.cancelWriting();
        throw Refusal{QStringLiteral("「%1」を変換した画像を「%2」に書き込めません（%"
                                     "3）。出力先のフォルダーがあるか、書き込めるか確かめてください。")
                          .arg(name, path, error),
                      error};
    }
}

void checkSource(const QString& path, const QString& name) {
    const QFileInfo info(path);
    if (path.isEmpty()) throw Refusal{QStringLiteral("変換する画像ファイルが指定されていません。"), {}};
    if (!info.exists()) throw Refusal{QStringLiteral("画像ファイル「%1」が見つかりません。").arg(path), {}};
    if (info.isDir())
        throw Refusal{QStringLiteral("「%1」はフォルダーです。画像ファイルを選んでください。")
                          .arg(QDir::toNativeSeparators(path)),
                      {}};
    if (!info.isFile()) throw Refusal{QStringLiteral("「%1」は画像ファイルではありません。").arg(name), {}};
}

SourceType recogniseFile(const QString& path, const QString& name, const JobSettings& job) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Refusal{
            QStringLiteral("画像ファイル「%1」を読み込めません。ファイルを開けるか確かめてください。").arg(name),
            file.errorString()};
    const QByteArray head = file.read(kRecogniseBytes);
    const auto type = recogniseSource(head);
    if (!type)
        throw Refusal{
            QStringLiteral("「%1」は画像ファイルではないか、対応していない形式です。BMP、JPEG、GIF、PNG、TIFF、PhotoCD "
                           "の画像を選んでください。")
                .arg(name),
            {}};
    if (!job.sourceTypes.contains(*type))
        throw Refusal{QStringLiteral("「%1」は %2 形式の画像ですが、%2 形式は変換の対象になっていません。")
                          .arg(name, typeLabel(*type)),
                      {}};
    return *type;
}

}  // namespace

QString EasyThumbnail::convertFile(const QString& sourcePath) {
    const QString name = QFileInfo(sourcePath).fileName();
    const QString output = outputPathFor(sourcePath, job_);
    Refusal refusal;
    try {
        checkSource(sourcePath, name);
        const SourceType type = recogniseFile(sourcePath, name, job_);
        const vips::VImage pixels = renderWallpaper(sourcePath, type, job_);
        writeAtomically(output, encodeWallpaper(pixels, job_), name);
    } catch (const Refusal& r) {
        refusal = r;
    } catch (const ConversionFailure& failure) {
        refusal = {describe(failure, name, output), failure.detail};
    } catch (const std::exception& e) {  // nothing a picture does may escape as an exception
        refusal = {QStringLiteral("画像ファイル「%1」を変換できませんでした。").arg(name),
                   QString::fromLocal8Bit(e.what())};
    }
    writeLogLine(job_.logFileMode, job_.logFileName, sourcePath, output, refusal.reason, refusal.detail);
    return refusal.reason;
}

}  // namespace korv::converter
