#pragma once

// The converter component as the core drives it: a typed face over the late-bound object that the
// registry makes from the component's ProgID. The component keeps its ProgID and its properties;
// this is the one place that knows their names and what the answers mean.

#include "automation/object.h"
#include "automation/registry.h"
#include "base/result.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>
#include <utility>

namespace korv {

// A part of the picture the user chose in the framing window: a region as fractions of the
// upright picture after `turn` (0, 90, 180 or 270 degrees clockwise) has been applied to it.
struct PictureFrame {
    QRectF region;
    int turn = 0;
    bool operator==(const PictureFrame&) const = default;
};

class Converter {
public:
    // A new instance; the first one loads the component's module (or waits for the warm-up that
    // is loading it).
    static Result<std::unique_ptr<Converter>> create(automation::Registry& registry);

    // The conversion's settings, stored one by one in their order.
    Outcome configure(const QList<std::pair<QString, automation::Variant>>& settings);
    // The part of the picture to convert; never called for a picture the user did not frame.
    Outcome setFrame(const PictureFrame& frame);
    // The component's own settings dialog, on the window's thread. What the user does in it does
    // not stop the conversion.
    Outcome showSettingsDialog();

    // Converts the picture at `path` as configured. The component may hand back another path in
    // the argument; `path` then holds it. A picture it cannot convert is a failure with its reason;
    // a call stopped by cancel() fails too, having written nothing.
    Outcome convertFile(QString& path);
    // The whole upright picture fitted inside `size`, as PPM bytes.
    Result<QByteArray> renderPreview(const QString& path, const QSize& size);
    // The most interesting region of the wallpaper's shape in the picture turned by `turn`.
    Result<QRectF> findInterestingRegion(const QString& path, int turn);

    // Safe from any thread while one of the calls above runs on another. True when that call (or
    // the next one) stops without writing anything; false when it had already written its result,
    // or when the component cannot be stopped.
    bool cancel();

private:
    explicit Converter(std::unique_ptr<automation::Object> object) : object_(std::move(object)) {}
    std::unique_ptr<automation::Object> object_;
};

}  // namespace korv
