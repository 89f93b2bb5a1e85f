#pragma once

#include "settings/settings_file.h"

#include <QString>

#include <functional>

namespace korv {

// The folder of every working file: the settings, the account file, the wallpapers and the
// conversion's log. The one place that knows their names.
class WorkingFolder {
public:
    // `path` without a trailing separator; "" is the root folder, so "/korvimag.ini" follows.
    explicit WorkingFolder(QString path = {}) : path_(std::move(path)) {}

    // The working folder of a program that lies in `programFolder`:
    // - that folder itself, when the program can write there and it is not a system program
    //   folder: a copy run from its own folder, or the build tree;
    // - otherwise `dataFolder` (the user's own data folder for the program), created when
    //   missing; a korvimag.ini lying beside the program then gives the new folder its start
    //   values. An installed program (/usr/bin, /usr/local/bin …) always takes this way, even
    //   when run by root, who could write beside it.
    static WorkingFolder forProgram(const QString& programFolder, const QString& dataFolder,
                                    const std::function<bool(const QString&)>& canWrite = isWritableFolder);

    // Whether a file can be created in `folder` now (tried, not guessed from permission bits).
    static bool isWritableFolder(const QString& folder);
    // /bin, /sbin, /usr/bin, /usr/sbin, /usr/games, /usr/libexec and their /usr/local twins.
    static bool isSystemProgramFolder(const QString& folder);

    const QString& path() const { return path_; }
    QString file(const QString& name) const { return path_ + u'/' + name; }

    QString settingsFile() const { return file(QStringLiteral("korvimag.ini")); }
    QString accountFile() const { return file(QStringLiteral("korvimag-account.ini")); }
    QString logFile() const { return file(QStringLiteral("korvimag.log")); }
    // The device addresses a wallpaper was sent to.
    QString addressHistoryFile() const { return file(QStringLiteral("korvimag-addresses.txt")); }
    // A picture pasted from the clipboard or dropped as picture data, kept so it can be converted.
    QString pastedPictureFile() const { return file(QStringLiteral("korvimag-pasted.png")); }
    QString wallpaperFile(WallpaperKind kind) const { return file(wallpaperName(kind)); }

    // "korvimag.gif" or "korvimag.jpg".
    static QString wallpaperName(WallpaperKind kind);
    // ".gif" or ".jpg": what the converter puts after the picture's name.
    static QString wallpaperExtension(WallpaperKind kind);
    // The stem every wallpaper name shares.
    static QString wallpaperStem() { return QStringLiteral("korvimag"); }

private:
    QString path_;
};

}  // namespace korv
