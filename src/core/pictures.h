#pragma once

// Reading pictures for the windows to show, and checking a wallpaper before it is mailed.

#include "base/result.h"
#include "settings/settings_file.h"

#include <QImage>
#include <QString>

namespace korv {

// The wallpaper's size on the device.
inline constexpr int kWallpaperWidth = 112;
inline constexpr int kWallpaperHeight = 94;

// True when `path` names a regular file that can be opened for reading right now. Folders,
// missing and unreadable files are false; a pipe is false and never waited on; nothing is
// reported.
bool isReadableFile(const QString& path);

// The picture at `path`, upright, for a preview.
Result<QImage> loadPicture(const QString& path);

// Success when `path` holds a complete picture of `kind` of 112 × 94 pixels; otherwise a reason
// that names the file and asks for a new conversion.
Outcome checkWallpaper(const QString& path, WallpaperKind kind);

}  // namespace korv
