/*
 * Gives the core a typed face over the late-bound converter object: each method sets a named
 * property or invokes a named method on `object_` and reads the answer. Most calls turn a failed
 * property set or invocation into reasons::converterUnusable; renderPreview and
 * findInterestingRegion pass the call's own failure through instead. The object must be configured
 * and framed through its properties before convertFile, and cancel() is the only call that answers
 * with a plain bool.
 */
#include "core/converter.h"

#include "automation/converter_class.h"
#include "core/reasons.h"

namespace korv {
namespace {

using automation::int16;
using automation::Variant;

// "left top width height [turn]", fractions of the upright picture, as the component reads them.
// The turn is written only when there is one, so an unturned frame reads as it always has.
QString regionText(const PictureFrame& frame) {
    // Six decimals per value; a region of (0.1, 0.2, 0.5, 0.4) with turn 90 becomes "0.100000
    // 0.200000 0.500000 0.400000 90", and with turn 0 the last field is left off.
    QString text = QStringLiteral("%1 %2 %3 %4")
                       .arg(frame.region.left(), 0, 'f', 6)
                       .arg(frame.region.top(), 0, 'f', 6)
                       .arg(frame.region.width(), 0, 'f', 6)
                       .arg(frame.region.height(), 0, 'f', 6);
    if (frame.turn != 0) text += QStringLiteral(" %1").arg(frame.turn);
    return text;
}

}  // namespace

Result<std::unique_ptr<Converter>> Converter::create(automation::Registry& registry) {
    // A failure to make the object from the ProgID is wrapped as converterUnusable, so the caller
    // never gets a Converter without an object.
    auto object = registry.createObject(automation::kConverterProgId);
    if (!object) return reasons::converterUnusable(object.failure());
    return std::unique_ptr<Converter>(new Converter(std::move(*object)));
}

Outcome Converter::configure(const QList<std::pair<QString, automation::Variant>>& settings) {
    // Stops at the first property the object refuses; the settings before it stay stored and the
    // ones after it are never sent.
    for (const auto& [name, value] : settings)
        if (const Outcome set = object_->setProperty(name, value); !set)
            return reasons::converterUnusable(set.failure());
    return {};
}

Outcome Converter::setFrame(const PictureFrame& frame) {
    // The frame reaches the component only as the region text in the SourceRegion property.
    if (const Outcome set = object_->setProperty(QStringLiteral("SourceRegion"), Variant(regionText(frame))); !set)
        return reasons::converterUnusable(set.failure());
    return {};
}

Outcome Converter::showSettingsDialog() {
    if (const auto shown = object_->invoke(QStringLiteral("ConvertSettingUI")); !shown)
        return reasons::converterUnusable(shown.failure());
    return {};
}

Outcome Converter::convertFile(QString& path) {
    QList<Variant> args{Variant(path)};
    const auto result = object_->invoke(QStringLiteral("ConvertFiles"), args);
    if (!result) return reasons::converterUnusable(result.failure());
    // The component may write back into its argument; when it left a string there, `path` takes
    // it, even if the checks below then report a failure.
    if (args.constFirst().is(Variant::Kind::String)) path = args.constFirst().toString();
    // A non-empty string answer is the component's own reason and becomes the failure text; a
    // false boolean gives the generic converterFailed. Any other answer, including an empty string
    // or true, counts as success.
    if (result->is(Variant::Kind::String) && !result->toString().isEmpty()) return fail(result->toString());
    if (result->is(Variant::Kind::Boolean) && !result->toBool()) return reasons::converterFailed();
    return {};
}

Result<QByteArray> Converter::renderPreview(const QString& path, const QSize& size) {
    // Width and height are narrowed to int16 for the call.
    QList<Variant> args{Variant(path), int16(size.width()), int16(size.height())};
    auto rendered = object_->invoke(QStringLiteral("RenderPreview"), args);
    if (!rendered) return rendered.failure();
    return rendered->toByteArray();
}

Result<QRectF> Converter::findInterestingRegion(const QString& path, int turn) {
    // The turn goes only when there is one, as the component has always been called.
    QList<Variant> args{Variant(path)};
    if (turn != 0) args.append(int16(turn));
    const auto found = object_->invoke(QStringLiteral("FindInterestingRegion"), args);
    if (!found) return found.failure();
    // The answer must be exactly four space-separated numbers: "0.1 0.2 0.5 0.4" gives QRectF(0.1,
    // 0.2, 0.5, 0.4). Three parts, a word, or a doubled space (which leaves an empty part that
    // does not parse) all give noInterestingRegion.
    const QStringList parts = found->toString().split(u' ');
    bool ok = parts.size() == 4;
    double v[4] = {};
    for (int i = 0; ok && i < 4; ++i) v[i] = parts[i].toDouble(&ok);
    if (!ok) return reasons::noInterestingRegion();
    return QRectF(v[0], v[1], v[2], v[3]);
}

bool Converter::cancel() {
    const auto stopped = object_->invoke(QStringLiteral("Cancel"));
    // A failed call or a non-boolean answer both read as "not stopped".
    return stopped && stopped->is(Variant::Kind::Boolean) && stopped->toBool();
}

}  // namespace korv
