#pragma once

#include "converter/source_file.h"

#include <QByteArray>
#include <QHash>

#include <optional>

namespace korv::converter {

// The geometric transformations (rotation "irot", mirroring "imir", crop "clap") each item of a
// HEIF file carries, as the bytes of those properties in the order they apply: an item with none
// maps to an empty string. libheif applies them when it decodes an item, but the version we have
// does not say which ones it found, and a thumbnail may carry other ones than its picture.
// Nothing when the file's item properties cannot be read.
std::optional<QHash<quint32, QByteArray>> heifItemTransformations(const SourceFile& file);

// The same from the bytes of a "meta" box's content (after its version and flags).
std::optional<QHash<quint32, QByteArray>> heifItemTransformations(const QByteArray& meta);

}  // namespace korv::converter
