#pragma once

#include "converter/job_settings.h"

#include <QByteArray>

#include <optional>

namespace korv::converter {

// How many leading bytes recogniseSource wants: PhotoCD's signature sits at offset 2048.
inline constexpr qsizetype kRecogniseBytes = 2056;

// The picture type, from the file's first bytes alone; nothing when they match none we read.
std::optional<SourceType> recogniseSource(const QByteArray& head);

}  // namespace korv::converter
