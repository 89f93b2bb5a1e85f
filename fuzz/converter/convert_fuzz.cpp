// The whole conversion as the program runs it: the bytes as a picture file in a folder of its
// own, ConvertFiles through the component with the program's job (a GIF, or a JPEG for inputs of
// odd length). Whatever the bytes, the call answers (a wallpaper or a reason), the limits on
// decoding hold (sanitizers and the fuzzer's memory limit watch them), and nothing but the
// wallpaper and the log is left in the folder.

#include "converter/easythumbnail.h"
#include "core/converter_job.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QTemporaryDir* folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = new QTemporaryDir;
    if (!folder->isValid()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using korv::automation::Variant;
    const QDir dir(folder->path());
    const QString picture = dir.filePath("picture");
    {
        QFile file(picture);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    korv::converter::EasyThumbnail converter;
    const korv::WallpaperKind kind = size % 2 ? korv::WallpaperKind::Jpeg : korv::WallpaperKind::Gif;
    for (const auto& [name, value] : korv::converterJob(dir.filePath("korvimag.log"), dir.path(), kind))
        if (!converter.setProperty(name, value)) std::abort();
    QList<Variant> args{Variant(picture)};
    const auto answer = converter.invoke("ConvertFiles", args);
    if (!answer || !answer->is(Variant::Kind::String)) std::abort();
    const QString output = dir.filePath(kind == korv::WallpaperKind::Gif ? "picture.gif" : "picture.jpg");
    if (answer->toString().isEmpty() != QFile::exists(output)) std::abort();
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (entry != "picture" && entry != "korvimag.log" && dir.filePath(entry) != output) std::abort();
    QFile::remove(output);
    QFile::remove(dir.filePath("korvimag.log"));
    return 0;
}
