#include "base/safe_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korv {
namespace {

// Temporary names: "." + the target's name + ".korvtmp-" + six letters or digits. Hidden, and
// impossible to take for a picture of the user's.
const QString kTemporaryMark = QStringLiteral(".korvtmp-");

QString randomSuffix() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i) suffix += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
    return suffix;
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

Failure systemFailure(int error) {
    return Failure{systemErrorText(error), QString::fromLocal8Bit(std::strerror(error))};
}

// Writes all of `bytes`, going on after short writes and interruptions.
bool writeAll(int fd, QByteArrayView bytes) {
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// Makes the rename itself survive a power cut. Best effort: some file systems cannot sync a
// folder, and the data is already safe.
void syncFolder(const QString& folder) {
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return QStringLiteral(".");
    if (slash == 0) return QStringLiteral("/");
    return path.left(slash);
}

QString nameOf(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// A new file or folder named for `target` inside `folder`: its descriptor (open and locked) and
// its path. For a folder the descriptor is the folder's own.
struct Temporary {
    int fd = -1;
    QString path;
};

Result<Temporary> createTemporary(const QString& folder, const QString& target, bool directory) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = folder + u'/' + u'.' + target + kTemporaryMark + randomSuffix();
        const QByteArray p = native(path);
        int fd = -1;
        if (directory) {
            if (::mkdir(p.constData(), 0700) != 0) {
                if (errno == EEXIST) continue;
                return systemFailure(errno);
            }
            fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } else {
            // 0666 less the user's umask, as any new file of theirs gets.
            fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST) continue;
        }
        if (fd < 0) {
            const int error = errno;
            if (directory) ::rmdir(p.constData());
            return systemFailure(error);
        }
        ::flock(fd, LOCK_EX);  // "in use": the sweep of another copy leaves it alone
        return Temporary{fd, path};
    }
    return systemFailure(EEXIST);
}

}  // namespace

QString systemErrorText(int error) {
    switch (error) {
        case ENOSPC:
            return QStringLiteral("ディスクの空き領域が足りません");
        case EDQUOT:
            return QStringLiteral("ディスクの使用量の上限に達しています");
        case EFBIG:
            return QStringLiteral("ファイルの大きさが上限を超えます");
        case EACCES:
        case EPERM:
            return QStringLiteral("書き込む権限がありません");
        case EROFS:
            return QStringLiteral("読み取り専用の場所です");
        case ENOENT:
            return QStringLiteral("フォルダーが見つかりません");
        case ENOTDIR:
            return QStringLiteral("途中にフォルダーではないものがあります");
        case EISDIR:
            return QStringLiteral("同じ名前のフォルダーがあります");
        case ENAMETOOLONG:
            return QStringLiteral("名前が長すぎます");
        case EMFILE:
        case ENFILE:
            return QStringLiteral("開いているファイルが多すぎます");
        case EBUSY:
        case ETXTBSY:
            return QStringLiteral("ほかのプログラムが使用中です");
        case EIO:
            return QStringLiteral("ディスクの読み書きでエラーが起きました");
        case ELOOP:
            return QStringLiteral("リンクが多すぎるか、リンクをたどれません");
        case EEXIST:
            return QStringLiteral("一時ファイルを作れませんでした");
        case ENOMEM:
            return QStringLiteral("メモリが足りません");
        default:
            return QStringLiteral("システムのエラーです (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

Outcome replaceFile(const QString& path, QByteArrayView bytes) {
    const QString folder = folderOf(path);
    auto temporary = createTemporary(folder, nameOf(path), false);
    if (!temporary) return temporary.failure();
    const int fd = temporary->fd;
    const QByteArray temporaryPath = native(temporary->path);

    // A regular file keeps its permissions; a link, or nothing, gives a new file of the user's.
    struct stat old {};
    if (::lstat(native(path).constData(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

    int error = 0;
    if (!writeAll(fd, bytes))
        error = errno;
    else if (::fsync(fd) != 0)  // a full disk may only show here, for data the kernel buffered
        error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporaryPath.constData(), native(path).constData()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporaryPath.constData());
        return systemFailure(error);
    }
    syncFolder(folder);
    return {};
}

Outcome appendToFile(const QString& path, QByteArrayView bytes) {
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return systemFailure(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno ? errno : EISDIR;
        ::close(fd);
        return systemFailure(error);
    }
    // One writer at a time, so that cutting back after a failure cannot eat another's record.
    ::flock(fd, LOCK_EX);
    const off_t before = ::lseek(fd, 0, SEEK_END);
    int error = 0;
    if (!writeAll(fd, bytes))
        error = errno;
    else if (::fdatasync(fd) != 0)
        error = errno;
    if (error != 0 && before >= 0) {
        if (::ftruncate(fd, before) == 0) ::fdatasync(fd);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return systemFailure(error);
    return {};
}

bool isTemporaryFileName(const QString& fileName) {
    static const QRegularExpression current(QStringLiteral("^\\..+\\.korvtmp-[A-Za-z0-9]{6}$"));
    // What the earlier versions left: the settings file's temporary copy, the conversion's
    // private folder and the probe of whether the folder can be written.
    // Their six random characters are told from a word a person chose ("korvimag.ini.backup") by
    // holding a digit or both capital and small letters, as 99 % of random ones do.
    static const QRegularExpression earlier(
        QStringLiteral("^(?:korvimag\\.ini\\.|\\.korvimag-|\\.korvimag-write-test-)"
                       "(?=[A-Za-z0-9]*[0-9]|(?=[A-Za-z0-9]*[A-Z])(?=[A-Za-z0-9]*[a-z]))[A-Za-z0-9]{6}$"));
    return current.match(fileName).hasMatch() || earlier.match(fileName).hasMatch();
}

int removeStaleTemporaryFiles(const QString& folder) {
    int removed = 0;
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!isTemporaryFileName(name)) continue;
        const QByteArray p = native(entry.filePath());
        struct stat st {};
        if (::lstat(p.constData(), &st) != 0) continue;
        const bool directory = S_ISDIR(st.st_mode);
        if (!directory && !S_ISREG(st.st_mode)) continue;  // never a link or a device
        // A copy of the program that is writing it right now holds its lock.
        const int fd = ::open(p.constData(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        const bool stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (!stale) continue;
        if (directory ? QDir(entry.filePath()).removeRecursively() : ::unlink(p.constData()) == 0) ++removed;
    }
    return removed;
}

Result<StagingFolder> StagingFolder::create(const QString& parent) {
    auto temporary = createTemporary(parent, QStringLiteral("staging"), true);
    if (!temporary) return temporary.failure();
    return StagingFolder(temporary->path, temporary->fd);
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept
    : path_(std::move(other.path_)), lockFd_(std::exchange(other.lockFd_, -1)) {}

StagingFolder::~StagingFolder() {
    if (lockFd_ < 0) return;
    QDir(path_).removeRecursively();
    ::close(lockFd_);
}

}  // namespace korv
