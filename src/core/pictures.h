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

// A picture as named on the command line: a path as it stands, or a file:// address (some
// launchers pass one) taken as the file it names, decoded.
QString pathFromArgument(const QString& argument);

// Whether `path` holds a character that stands for bytes the program cannot represent: a name
// written in an old encoding (common on old disks and in archives) is listed with such
// characters, and no file can be opened by that name.
bool hasUnrepresentableName(const QString& path);

// Whether the picture at `path` is larger than the wallpaper either way, as far as its header
// tells without decoding it. A picture of a format only the converter reads (the phone and web
// formats) counts as larger; a damaged one does not.
bool isLargerThanWallpaper(const QString& path);

// The picture at `path`, upright, for a preview.
Result<QImage> loadPicture(const QString& path);

// Success when `path` holds a complete picture of `kind` of 112 × 94 pixels; otherwise a reason
// that names the file and asks for a new conversion.
Outcome checkWallpaper(const QString& path, WallpaperKind kind);

}  // namespace korv
