/*
 * Turns the component's named properties into checked changes of a JobSettings, and reads and
 * writes the SourceRegion text. setJobProperty looks a name up in the properties() table, has the
 * Variant confirm its kind, then runs that property's setter on a copy of the settings and keeps
 * the copy only when the setter accepts. The setters come from a few builders that each capture a
 * pointer to a JobSettings field, plus lambdas for the properties that need their own parsing.
 * sourceNames() is the one list behind reading, listing and naming source types.
 */
#include "converter/job_settings.h"

#include "automation/object.h"
#include "converter/reasons.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <initializer_list>

namespace korv::converter {
namespace {

using automation::Variant;

// Built once, on the first call, as a function-local static. Its order is the order
// allSourceNames() lists the names in when a reason offers them.
const QList<std::pair<SourceType, QString>>& sourceNames() {
    static const QList<std::pair<SourceType, QString>> names{
        {SourceType::Bitmap, QStringLiteral("bitmap")}, {SourceType::Jpeg, QStringLiteral("jpeg")},
        {SourceType::Gif, QStringLiteral("gif")},       {SourceType::Png, QStringLiteral("png")},
        {SourceType::Tiff, QStringLiteral("tiff")},     {SourceType::PhotoCd, QStringLiteral("photoCD")},
        {SourceType::Heif, QStringLiteral("heif")},     {SourceType::Webp, QStringLiteral("webp")},
        {SourceType::Jxl, QStringLiteral("jxl")},
    };
    return names;
}

// Gives the accepted names to a SourceImageTypes refusal, in the table's order.
QStringList allSourceNames() {
    QStringList names;
    for (const auto& entry : sourceNames()) names << entry.second;
    return names;
}

// Type names are matched without regard to case: "photoCD" is easily written "photocd".
std::optional<SourceType> sourceTypeFromName(const QString& name) {
    // A linear scan of nine entries. The names differ even without regard to case, so at most one
    // matches.
    for (const auto& [type, typeName] : sourceNames())
        if (typeName.compare(name, Qt::CaseInsensitive) == 0) return type;
    return std::nullopt;
}

// Each setter checks the value's kind before it is called; it stores the value, or refuses it.
using Setter = std::function<Outcome(JobSettings&, const QString&, const Variant&)>;

// setJobProperty checks `kind` before calling `set`, so a setter can call toInt16, toBool or
// toString without checking again.
struct Property {
    Variant::Kind kind;
    Setter set;
};

// The bounds are inclusive and captured by value with the field pointer: with JpegQuality's 1 and
// 100, 0 is refused and 100 is stored.
Property integer(int JobSettings::*field, int low, int high) {
    return {Variant::Kind::Int16, [=](JobSettings& j, const QString& n, const Variant& v) -> Outcome {
                const int value = v.toInt16();
                if (value < low || value > high) return reasons::outsideRange(n, value, low, high);
                j.*field = value;
                return {};
            }};
}

// The allowed values are copied into a QList because the lambda outlives the initializer_list it
// was given. With BitCount's list, 16 is refused and 24 is stored.
Property oneOf(int JobSettings::*field, std::initializer_list<int> allowed) {
    const QList<int> values(allowed);
    return {Variant::Kind::Int16, [=](JobSettings& j, const QString& n, const Variant& v) -> Outcome {
                const int value = v.toInt16();
                if (!values.contains(value)) return reasons::notAllowed(n, value, values);
                j.*field = value;
                return {};
            }};
}

Property boolean(bool JobSettings::*field) {
    return {Variant::Kind::Boolean, [=](JobSettings& j, const QString&, const Variant& v) -> Outcome {
                j.*field = v.toBool();
                return {};
            }};
}

Property text(QString JobSettings::*field) {
    return {Variant::Kind::String, [=](JobSettings& j, const QString&, const Variant& v) -> Outcome {
                j.*field = v.toString();
                return {};
            }};
}

// Keys are matched exactly, case included, unlike the type names: "jpegquality" is an unknown
// property.
const QHash<QString, Property>& properties() {
    static const QHash<QString, Property> table{
        {"BitCount", oneOf(&JobSettings::bitCount, {0, 1, 4, 8, 24})},
        {"BitmapIsRLE", boolean(&JobSettings::bitmapIsRle)},
        {"ConvertEndMode", oneOf(&JobSettings::convertEndMode, {0})},
        {"cxImage", integer(&JobSettings::cxImage, 1, 4096)},
        {"cyImage", integer(&JobSettings::cyImage, 1, 4096)},
        {"Filter", integer(&JobSettings::filter, 0, 9)},
        {"GifIsInterlace", boolean(&JobSettings::gifIsInterlace)},
        {"ImageRotate", oneOf(&JobSettings::imageRotate, {0, 90, 180, 270})},
        {"ImageZoom",
         {Variant::Kind::Int16,
          [](JobSettings& j, const QString& n, const Variant& v) -> Outcome {
              // The range 0 to 3 is exactly ZoomMode's enumerators, so the cast always yields a
              // named mode.
              if (v.toInt16() < 0 || v.toInt16() > 3) return reasons::outsideRange(n, v.toInt16(), 0, 3);
              j.imageZoom = static_cast<ZoomMode>(v.toInt16());
              return {};
          }}},
        {"IsFilterEffective", boolean(&JobSettings::isFilterEffective)},
        {"JpegIsProgressive", boolean(&JobSettings::jpegIsProgressive)},
        {"JpegQuality", integer(&JobSettings::jpegQuality, 1, 100)},
        {"LogFileMode", integer(&JobSettings::logFileMode, 0, 2)},
        {"LogFileName", text(&JobSettings::logFileName)},
        {"Palette", integer(&JobSettings::palette, 0, 1)},
        {"PngIsInterlace", boolean(&JobSettings::pngIsInterlace)},
        {"SourceFileMode", oneOf(&JobSettings::sourceFileMode, {0})},
        {"SourceImageTypes",
         {Variant::Kind::StringArray,
          [](JobSettings& j, const QString& n, const Variant& v) -> Outcome {
              // Duplicates are dropped and first positions kept: ["png", "PNG", "gif"] becomes
              // Png, Gif. An empty array stores an empty list.
              QList<SourceType> types;
              for (const QString& item : v.toStringArray()) {
                  const auto type = sourceTypeFromName(item);
                  // One unknown name refuses the whole array, and nothing of it is stored.
                  if (!type) return reasons::notASourceType(n, item, allSourceNames());
                  if (!types.contains(*type)) types.append(*type);
              }
              j.sourceTypes = types;
              return {};
          }}},
        {"SourceRegion",
         {Variant::Kind::String,
          [](JobSettings& j, const QString&, const Variant& v) -> Outcome {
              // Empty text comes back as nothing, which sourceRegion takes as the whole picture.
              auto region = parseRegion(v.toString());
              if (!region) return region.failure();
              j.sourceRegion = *region;
              return {};
          }}},
        {"TargetFileMode", integer(&JobSettings::targetFileMode, 0, 1)},
        {"TargetFolder", text(&JobSettings::targetFolder)},
        {"TargetFolderMode", integer(&JobSettings::targetFolderMode, 0, 1)},
        {"TargetImageType",
         {Variant::Kind::String,
          [](JobSettings& j, const QString& n, const Variant& v) -> Outcome {
              // Lowered so that "JPEG" is accepted; the refusal quotes the text as it was given.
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
                  return reasons::notATargetType(n, v.toString(), {"gif", "jpeg", "png", "bitmap"});
              return {};
          }}},
        {"ZoomFilter", integer(&JobSettings::zoomFilter, 0, 5)},
    };
    return table;
}

}  // namespace

// An unknown name and a value of the wrong kind are reported as the calling program's errors. A
// setter's own refusal is returned as the setter made it.
Outcome setJobProperty(JobSettings& job, const QString& name, const Variant& value) {
    const auto it = properties().constFind(name);
    if (it == properties().constEnd()) return reasons::fromCallingProgram(automation::unknownProperty(name));
    if (Outcome kind = value.expect(it->kind, name); !kind) return reasons::fromCallingProgram(kind.failure());
    JobSettings changed = job;  // a refused value leaves the job as it was
    if (Outcome stored = it->set(changed, name, value); !stored) return stored;
    job = std::move(changed);
    return {};
}

// The pattern allows no sign, so left and top can never be negative. ".5", "1." and leading or
// trailing spaces do not match. A fifth field must be exactly 0, 90, 180 or 270.
Result<std::optional<Region>> parseRegion(const QString& text) {
    if (text.isEmpty()) return std::optional<Region>();
    static const QRegularExpression form(QStringLiteral(
        "^([0-9]+(?:\\.[0-9]+)?) ([0-9]+(?:\\.[0-9]+)?) ([0-9]+(?:\\.[0-9]+)?) ([0-9]+(?:\\.[0-9]+)?)"
        "(?: (0|90|180|270))?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return reasons::regionUnreadable(QStringLiteral("SourceRegion"), text);
    const Region r{match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble(),
                   match.captured(4).toDouble(), match.captured(5).isEmpty() ? 0 : match.captured(5).toInt()};
    // The window computes these in floating point: a sum a hair above 1 is still the edge.
    constexpr double kSlack = 1e-9;
    // A zero width or height passes the pattern but is refused here. "0.5 0 0.5000000001 1" sums
    // to 1.0000000001, which is within kSlack and so kept; "0.6 0 0.5 1" sums to 1.1 and is
    // refused.
    if (r.width <= 0 || r.height <= 0 || r.left + r.width > 1 + kSlack || r.top + r.height > 1 + kSlack)
        return reasons::regionOutside(QStringLiteral("SourceRegion"), text);
    return std::optional<Region>(r);
}

// Writes six decimals and then strips trailing zeros and a bare point: 0.25 becomes "0.250000" and
// then "0.25", and 1 becomes "1.000000", then "1.", then "1". Anything finer than six decimals is
// rounded away.
QString formatRegion(const Region& region) {
    const auto number = [](double v) {
        QString s = QString::number(v, 'f', 6);
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
        return s;
    };
    QStringList fields{number(region.left), number(region.top), number(region.width), number(region.height)};
    // A turn of 0 is left out; parseRegion reads a missing fifth field as 0, so the text reads
    // back to the same turn.
    if (region.turn != 0) fields << QString::number(region.turn);
    return fields.join(u' ');
}

// All nine enumerators are in sourceNames(), so the empty string comes back only for a value
// outside the enumeration.
QString sourceTypeName(SourceType type) {
    for (const auto& [t, name] : sourceNames())
        if (t == type) return name;
    return QString();
}

QString sourceTypeLabel(SourceType type) {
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
        case SourceType::Heif:
            return QStringLiteral("HEIF/AVIF");
        case SourceType::Webp:
            return QStringLiteral("WebP");
        case SourceType::Jxl:
            return QStringLiteral("JPEG XL");
    }
    // Reached only for a value that is none of the enumerators.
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
    // Reached only for a value that is none of the enumerators.
    return QString();
}

}  // namespace korv::converter
