#include "converter/easythumbnail.h"

#include "base/safe_write.h"
#include "base/text.h"
#include "converter/cancellation.h"
#include "converter/conversion_log.h"
#include "converter/pipeline.h"
#include "converter/reasons.h"
#include "converter/settings_dialog.h"
#include "converter/source_file.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>

#include <new>
#include <optional>

namespace korv::converter {

using automation::Variant;

namespace {

QString outputPathFor(const QString& sourcePath, const JobSettings& job) {
    const QFileInfo source(sourcePath);
    const QString base = job.targetFileMode == 1 ? pictureStem(source.fileName()) : source.fileName();
    const QString folder = job.targetFolderMode == 1 ? source.absolutePath() : job.targetFolder;
    return folder + u'/' + base + targetExtension(job.targetType);
}

// Checks the arguments' count and kinds. Each argument is named in the reason by what it is
// ("RenderPreview の幅の上限"), a method of one argument by the method's name alone.
Outcome expectArguments(const QString& method, const QList<Variant>& args,
                        std::initializer_list<std::pair<Variant::Kind, const char16_t*>> wanted) {
    if (args.size() != qsizetype(wanted.size()))
        return reasons::fromCallingProgram(automation::wrongArgumentCount(method, qsizetype(wanted.size()), args.size()));
    qsizetype i = 0;
    for (const auto& [kind, name] : wanted) {
        const QString label = wanted.size() == 1 ? method : QStringLiteral("%1 の%2").arg(method, QStringView(name));
        if (Outcome ok = args[i++].expect(kind, label); !ok) return reasons::fromCallingProgram(ok.failure());
    }
    return {};
}

// Opens the picture's file for a call that may be cancelled.
Result<SourceFile> openPicture(const QString& path, Cancellation& cancellation) {
    if (cancellation.requested()) return reasons::cancelled();
    if (Outcome started = initImageLibraries(); !started) return started.failure();
    return SourceFile::open(path, &cancellation);
}

// Recognises the picture in `file` and hands it to `use`.
template <typename T, typename Use>
Result<T> usePicture(const SourceFile& file, const JobSettings& job, Use use) {
    try {
        auto picture = Picture::open(file, job);
        if (!picture) return picture.failure();
        return use(*picture);
    } catch (const std::bad_alloc&) {
        return reasons::outOfMemory(file.name());
    }
}

// Opens the picture and hands it to `use`; a picture whose file changed while it was read gets
// that reason, whatever the decoder made of it, and a call cancelled meanwhile gets only that.
template <typename T, typename Use>
Result<T> withPicture(const QString& path, const JobSettings& job, Cancellation& cancellation, Use use) {
    auto file = openPicture(path, cancellation);
    if (!file) return file.failure();
    Result<T> result = usePicture<T>(*file, job, use);
    if (cancellation.requested()) return reasons::cancelled();
    if (file->changedSinceOpened()) return reasons::changedWhileReading(file->name());
    return result;
}

// A call that hands back what it made (a preview, a region): cancelled unless it commits first.
template <typename T>
Result<T> committed(Cancellation& cancellation, Result<T> result) {
    if (!cancellation.commit([] {})) return reasons::cancelled();
    return result;
}

}  // namespace

void warmUpComponent() {
    warmUpImageLibraries();
    // Every conversion's log line carries the local time: the first one reads the time zone.
    (void)QDateTime::currentDateTime().offsetFromUtc();
}

Outcome EasyThumbnail::setProperty(const QString& name, const Variant& value) {
    return setJobProperty(job_, name, value);
}

Result<Variant> EasyThumbnail::invoke(const QString& method, QList<Variant>& args) {
    using Kind = Variant::Kind;
    if (method == u"ConvertFiles") {
        if (Outcome ok = expectArguments(method, args, {{Kind::String, u"画像ファイル"}}); !ok) return ok.failure();
        return Variant(convertFile(args[0].toString()));
    }
    if (method == u"Cancel") {
        if (Outcome ok = expectArguments(method, args, {}); !ok) return ok.failure();
        return Variant(cancellation_->cancel());
    }
    if (method == u"ConvertSettingUI") {
        if (Outcome ok = expectArguments(method, args, {}); !ok) return ok.failure();
        auto accepted = showSettingsDialog();
        if (!accepted) return accepted.failure();
        return Variant(*accepted);
    }
    if (method == u"RenderPreview") {
        if (Outcome ok = expectArguments(
                method, args,
                {{Kind::String, u"画像ファイル"}, {Kind::Int16, u"幅の上限"}, {Kind::Int16, u"高さの上限"}});
            !ok)
            return ok.failure();
        if (args[1].toInt16() < 1 || args[2].toInt16() < 1)
            return reasons::previewSizeTooSmall(method, args[1].toInt16(), args[2].toInt16());
        auto ppm = renderPreview(args[0].toString(), args[1].toInt16(), args[2].toInt16());
        if (!ppm) return ppm.failure();
        return Variant::byteArray(*ppm);
    }
    if (method == u"FindInterestingRegion") {
        // The turn may be left out: the picture as it is shown upright.
        const bool turned = args.size() == 2;
        if (Outcome ok = turned
                             ? expectArguments(method, args, {{Kind::String, u"画像ファイル"}, {Kind::Int16, u"回転"}})
                             : expectArguments(method, args, {{Kind::String, u"画像ファイル"}});
            !ok)
            return ok.failure();
        const int turn = turned ? args[1].toInt16() : 0;
        if (turn != 0 && turn != 90 && turn != 180 && turn != 270) return reasons::turnNotAllowed(method, turn);
        auto region = findInterestingRegion(args[0].toString(), turn);
        if (!region) return region.failure();
        return Variant(*region);
    }
    return reasons::fromCallingProgram(automation::unknownMethod(method));
}

Result<bool> EasyThumbnail::showSettingsDialog() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return reasons::settingsDialogWithoutWindows();
    SettingsDialog dialog(job_, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return false;
    job_ = dialog.settings();
    return true;
}

EasyThumbnail::EasyThumbnail() : cancellation_(std::make_unique<Cancellation>()) {}
EasyThumbnail::~EasyThumbnail() = default;

QString EasyThumbnail::convertFile(const QString& sourcePath) {
    Cancellation& cancellation = *cancellation_;
    cancellation.beginCall();
    const QString output = outputPathFor(sourcePath, job_);
    // The slow part: the picture decoded and encoded, the new file written and flushed beside
    // its name. Nothing of it is visible yet. The picture's file stays open until the end, so
    // that a picture rewritten at any time before the output takes its place is noticed.
    std::optional<SourceFile> file;
    std::optional<PendingReplacement> pending;
    Outcome converted = [&]() -> Outcome {
        auto opened = openPicture(sourcePath, cancellation);
        if (!opened) return opened.failure();
        file.emplace(std::move(*opened));
        auto bytes = usePicture<QByteArray>(*file, job_, [&](Picture& picture) -> Result<QByteArray> {
            auto pixels = renderWallpaper(picture, job_);
            if (!pixels) return pixels.failure();
            if (cancellation.requested()) return reasons::cancelled();
            return encodeWallpaper(*pixels, job_, output);
        });
        if (!bytes) return bytes.failure();
        auto written = PendingReplacement::write(output, *bytes);
        if (!written) return reasons::unwritable(QFileInfo(sourcePath).fileName(), output, written.failure());
        pending.emplace(std::move(*written));
        return {};
    }();
    // The result becomes the user's in one step that 中止 cannot split: the output renamed into
    // place and the log line written, or neither.
    const bool done = cancellation.commit([&] {
        if (file && file->changedSinceOpened()) {
            converted = reasons::changedWhileReading(file->name());
            pending.reset();
        }
        if (pending)
            if (Outcome renamed = pending->commit(); !renamed)
                converted = reasons::unwritable(QFileInfo(sourcePath).fileName(), output, renamed.failure());
        // The log is a record, not part of the work: whether it could be written changes nothing.
        (void)writeLogLine(job_.logFileMode, job_.logFileName, sourcePath, output,
                           converted ? nullptr : &converted.failure());
    });
    cancellation.endCall();
    if (!done) return reasons::cancelled().reason;  // `pending`, dropped, takes its file with it
    return converted ? QString() : converted.failure().reason;
}

Result<QByteArray> EasyThumbnail::renderPreview(const QString& path, int maxWidth, int maxHeight) {
    Cancellation& cancellation = *cancellation_;
    cancellation.beginCall();
    auto ppm = withPicture<QByteArray>(path, job_, cancellation, [&](Picture& picture) -> Result<QByteArray> {
        auto preview = converter::renderPreview(picture, maxWidth, maxHeight);
        if (!preview) return preview.failure();
        return toPpm(*preview);
    });
    cancellation.endCall();
    return committed(cancellation, std::move(ppm));
}

Result<QString> EasyThumbnail::findInterestingRegion(const QString& path, int turn) {
    Cancellation& cancellation = *cancellation_;
    cancellation.beginCall();
    auto region = withPicture<QString>(path, job_, cancellation, [&](Picture& picture) -> Result<QString> {
        auto found = converter::findInterestingRegion(picture, job_, turn);
        if (!found) return found.failure();
        return formatRegion(*found);
    });
    cancellation.endCall();
    return committed(cancellation, std::move(region));
}

}  // namespace korv::converter
