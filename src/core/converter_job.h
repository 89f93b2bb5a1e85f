#pragma once

#include "automation/variant.h"
#include "settings/settings_file.h"

#include <QList>
#include <QString>

#include <utility>

namespace korv {

// The settings every conversion stores into a new converter, in the order it stores them: the
// wallpaper's size and coding, the log, the picture types it accepts, where the output goes and
// as what. The converter's tests and benchmark drive it with the same list.
QList<std::pair<QString, automation::Variant>> converterJob(const QString& logFile, const QString& targetFolder,
                                                             WallpaperKind kind);

}  // namespace korv
