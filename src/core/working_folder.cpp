#include "core/working_folder.h"

#include "base/read_file.h"
#include "base/safe_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace korv {

QString WorkingFolder::wallpaperName(WallpaperKind kind) {
    return wallpaperStem() + wallpaperExtension(kind);
}

QString WorkingFolder::wallpaperExtension(WallpaperKind kind) {
    return kind == WallpaperKind::Gif ? QStringLiteral(".gif") : QStringLiteral(".jpg");
}

bool WorkingFolder::isWritableFolder(const QString& folder) {
    // Named like the program's other temporary files, so that one left by a killed run is swept.
    QTemporaryFile probe(folder + u'/' + temporaryFileName().chopped(10) + QStringLiteral("XXXXXXXXXX"));
    return probe.open();
}

bool WorkingFolder::isSystemProgramFolder(const QString& folder) {
    static const QStringList systemFolders{
        QStringLiteral("/bin"),           QStringLiteral("/sbin"),           QStringLiteral("/usr/bin"),
        QStringLiteral("/usr/sbin"),      QStringLiteral("/usr/games"),      QStringLiteral("/usr/libexec"),
        QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/local/games"),
    };
    const QString clean = QDir::cleanPath(folder);
    if (systemFolders.contains(clean)) return true;
    // /bin is often a link to /usr/bin: compare where they lead as well.
    const QString real = QFileInfo(clean).canonicalFilePath();
    return !real.isEmpty() && systemFolders.contains(real);
}

WorkingFolder WorkingFolder::forProgram(const QString& programFolder, const QString& dataFolder,
                                        const std::function<bool(const QString&)>& canWrite) {
    QString folder = programFolder;
    if (folder.endsWith(u'/')) folder.chop(1);
    if (!isSystemProgramFolder(folder) && canWrite(folder)) return WorkingFolder(folder);

    const bool fresh = !QFileInfo(dataFolder).isDir();
    QDir().mkpath(dataFolder);
    if (fresh) {
        // Settings that came with the program (or that an administrator put beside it) are where
        // a new user starts from.
        // Only a whole file is copied: never a part of one.
        const auto beside = readWholeFile(folder + QStringLiteral("/korvimag.ini"));
        if (beside && *beside) (void)replaceFile(dataFolder + QStringLiteral("/korvimag.ini"), **beside);
    }
    return WorkingFolder(dataFolder);
}

}  // namespace korv
