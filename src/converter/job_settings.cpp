#include "converter/job_settings.h"

#include <QHash>

#include <functional>
#include <initializer_list>
#include <optional>

namespace korv::converter {
namespace {

using automation::AutomationError;
using automation::Variant;

[[noreturn]] void outOfRange(const QString& name, const QString& given) {
    throw AutomationError(QStringLiteral("invalid value for %1: %2").arg(name, given));
}

int inRange(const QString& name, const Variant& value, int low, int high) {
    const int v = value.toInt16();
    if (v < low || v > high) outOfRange(name, QString::number(v));
    return v;
}

int oneOf(const QString& name, const Variant& value, std::initializer_list<int> allowed) {
    const int v = value.toInt16();
    for (int a : allowed)
        if (a == v) return v;
    outOfRange(name, QString::number(v));
}

const QList<std::pair<SourceType, QString>>& sourceNames() {
    static const QList<std::pair<SourceType, QString>> names{
        {SourceType::Bitmap, QStringLiteral("bitmap")}, {SourceType::Jpeg, QStringLiteral("jpeg")},
        {SourceType::Gif, QStringLiteral("gif")},       {SourceType::Png, QStringLiteral("png")},
        {SourceType::Tiff, QStringLiteral("tiff")},     {SourceType::PhotoCd, QStringLiteral("photoCD")},
    };
    return names;
}

// Type names are matched without regard to case: "photoCD" is easily written "photocd".
std::optional<SourceType> sourceTypeFromName(const QString& name) {
    for (const auto& [type, typeName] : sourceNames())
        if (typeName.compare(name, Qt::CaseInsensitive) == 0) return type;
    return std::nullopt;
}

using Setter = std::function<void(JobSettings&, const QString&, const Variant&)>;

const QHash<QString, Setter>& setters() {
    static const QHash<QString, Setter> table{
        {"BitCount",
         [](JobSettings& j, const QString& n, const Variant& v) {
             j.bitCount = oneOf(n, v, {0, 1, 4, 8, 24});
         }},
        {"BitmapIsRLE", [](JobSettings& j, const QString&, const Variant& v) { j.bitmapIsRle = v.toBool(); }},
        {"ConvertEndMode",
         [](JobSettings& j, const QString& n, const Variant& v) { j.convertEndMode = oneOf(n, v, {0}); }},
        {"cxImage", [](JobSettings& j, const QString& n, const Variant& v) { j.cxImage = inRange(n, v, 1, 4096); }},
        {"cyImage", [](JobSettings& j, const QString& n, const Variant& v) { j.cyImage = inRange(n, v, 1, 4096); }},
        {"Filter", [](JobSettings& j, const QString& n, const Variant& v) { j.filter = inRange(n, v, 0, 9); }},
        {"GifIsInterlace", [](JobSettings& j, const QString&, const Variant& v) { j.gifIsInterlace = v.toBool(); }},
        {"ImageRotate",
         [](JobSettings& j, const QString& n, const Variant& v) {
             j.imageRotate = oneOf(n, v, {0, 90, 180, 270});
         }},
        {"ImageZoom", [](JobSettings& j, const QString& n,
                         const Variant& v) { j.imageZoom = static_cast<ZoomMode>(inRange(n, v, 0, 3)); }},
        {"IsFilterEffective",
         [](JobSettings& j, const QString&, const Variant& v) { j.isFilterEffective = v.toBool(); }},
        {"JpegIsProgressive",
         [](JobSettings& j, const QString&, const Variant& v) { j.jpegIsProgressive = v.toBool(); }},
        {"JpegQuality",
         [](JobSettings& j, const QString& n, const Variant& v) { j.jpegQuality = inRange(n, v, 1, 100); }},
        {"LogFileMode",
         [](JobSettings& j, const QString& n, const Variant& v) { j.logFileMode = inRange(n, v, 0, 2); }},
        {"LogFileName", [](JobSettings& j, const QString&, const Variant& v) { j.logFileName = v.toString(); }},
        {"Palette", [](JobSettings& j, const QString& n, const Variant& v) { j.palette = inRange(n, v, 0, 1); }},
        {"PngIsInterlace", [](JobSettings& j, const QString&, const Variant& v) { j.pngIsInterlace = v.toBool(); }},
        {"SourceFileMode",
         [](JobSettings& j, const QString& n, const Variant& v) { j.sourceFileMode = oneOf(n, v, {0}); }},
        {"SourceImageTypes",
         [](JobSettings& j, const QString& n, const Variant& v) {
             QList<SourceType> types;
             for (const QString& item : v.toStringArray()) {
                 const auto type = sourceTypeFromName(item);
                 if (!type) outOfRange(n, item);
                 if (!types.contains(*type)) types.append(*type);
             }
             j.sourceTypes = types;
         }},
        {"TargetFileMode",
         [](JobSettings& j, const QString& n, const Variant& v) { j.targetFileMode = inRange(n, v, 0, 1); }},
        {"TargetFolder", [](JobSettings& j, const QString&, const Variant& v) { j.targetFolder = v.toString(); }},
        {"TargetFolderMode",
         [](JobSettings& j, const QString& n, const Variant& v) { j.targetFolderMode = inRange(n, v, 0, 1); }},
        {"TargetImageType",
         [](JobSettings& j, const QString& n, const Variant& v) {
             const QString s = v.toString().toLower();
             if (s == u"gif")
                 j.targetType = TargetType::Gif;
             else if (s == u"jpeg")
                 j.targetType = TargetType::Jpeg;
             else if (s == u"png")
                 j.targetType = TargetType::Png;
             else if (s == u"bitmap")
                 j.targetType = TargetType::Bitmap;
             else
                 outOfRange(n, v.toString());
         }},
        {"ZoomFilter", [](JobSettings& j, const QString& n, const Variant& v) { j.zoomFilter = inRange(n, v, 0, 5); }},
    };
    return table;
}

}  // namespace

void setJobProperty(JobSettings& job, const QString& name, const Variant& value) {
    const auto it = setters().constFind(name);
    if (it == setters().constEnd()) throw AutomationError(QStringLiteral("unknown property: %1").arg(name));
    JobSettings changed = job;  // a refused value leaves the job as it was
    (*it)(changed, name, value);
    job = std::move(changed);
}

QString sourceTypeName(SourceType type) {
    for (const auto& [t, name] : sourceNames())
        if (t == type) return name;
    return QString();
}

QString targetExtension(TargetType type) {
    switch (type) {
        case TargetType::Gif:
            return QStringLiteral(".gif");
        case TargetType::Jpeg:
            return QStringLiteral(".jpg");
        case TargetType::Png:
            return QStringLiteral(".png");
        case TargetType::Bitmap:
            return QStringLiteral(".bmp");
    }
    return QString();
}

}  // namespace korv::converter
