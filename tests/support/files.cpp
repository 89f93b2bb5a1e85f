/*
 * Small file helpers for tests over QFile, QDir and utimensat; each reports failure by a false or
 * empty result.
 */
#include "support/files.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

namespace korv::test {

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // WriteOnly truncates an existing file; the result is true only when every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

bool makeOld(const QString& path) {
    // Sets both access and modification times; AT_SYMLINK_NOFOLLOW changes a link's own times
    // rather than its target's.
    const timespec hourAgo{std::time(nullptr) - 3600, 0};
    const timespec times[2] = {hourAgo, hourAgo};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace korv::test
