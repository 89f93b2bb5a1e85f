#include "base/safe_write.h"

#include "base/system_errors.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korv {
namespace {

// Temporary names: ".korvtmp-" and ten random letters or digits. Hidden, impossible to take for a
// picture of the user's, and short whatever they are for: a picture's name may already be as long
// as the file system allows.
const QString kTemporaryMark = QStringLiteral(".korvtmp-");
constexpr int kRandomLength = 10;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

Failure systemFailure(int error) {
    return Failure{writeErrorText(error), systemErrorDetails(error), error};
}

// Writes all of `bytes`, going on after short writes and interruptions.
bool writeAll(int fd, const char* data, qsizetype left) {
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

bool writeAll(int fd, QByteArrayView bytes) {
    return writeAll(fd, bytes.data(), bytes.size());
}

// Copies what `from` holds from its start to `to`'s position; errno tells why it failed.
bool copyAll(int from, int to) {
    char buffer[64 * 1024];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!writeAll(to, buffer, n)) return false;
        offset += n;
    }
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

// A new file or folder bearing the temporary mark inside `folder`: its descriptor (open and
// locked) and its path. For a folder the descriptor is the folder's own.
struct Temporary {
    int fd = -1;
    QString path;
};

Result<Temporary> createTemporary(const QString& folder, bool directory) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = folder + u'/' + temporaryFileName();
        const QByteArray p = native(path);
        int fd = -1;
        if (directory) {
            if (::mkdir(p.constData(), 0700) != 0) {
                if (errno == EEXIST) continue;
                return systemFailure(errno);
            }
            fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        } else {
            // 0666 less the user's umask, as any new file of theirs gets.
            fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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

// Flushes and closes the temporary file `fd` and renames it over `path`; on failure the
// temporary file is removed and the error returned.
int commitTemporary(int fd, const QString& temporaryPath, const QString& path, int error) {
    const QByteArray temporary = native(temporaryPath);
    if (error == 0 && ::fsync(fd) != 0) error = errno;  // a full disk may only show here
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.constData(), native(path).constData()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return error;
    }
    syncFolder(folderOf(path));
    return 0;
}

// The file `path` (already locked by the caller, `status` its state), copied with `bytes` added, renamed over
// `path`: the other names of the file keep what they held.
Outcome appendAsNewFile(const struct stat& status, const QString& path, QByteArrayView bytes) {
    // The copy needs to read the file, which the caller opened for appending only.
    const int reader = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0) return systemFailure(errno);
    struct stat now {};
    if (::fstat(reader, &now) != 0 || now.st_dev != status.st_dev || now.st_ino != status.st_ino) {
        ::close(reader);
        return systemFailure(EBUSY);  // the name was given to another file meanwhile
    }
    auto temporary = createTemporary(folderOf(path), false);
    if (!temporary) {
        ::close(reader);
        return temporary.failure();
    }
    ::fchmod(temporary->fd, status.st_mode & 07777);
    int error = 0;
    if (!copyAll(reader, temporary->fd) || !writeAll(temporary->fd, bytes)) error = errno;
    ::close(reader);
    error = commitTemporary(temporary->fd, temporary->path, path, error);
    if (error != 0) return systemFailure(error);
    return {};
}

bool olderThan(const struct stat& status, std::chrono::seconds settle) {
    return std::time(nullptr) - status.st_mtim.tv_sec >= settle.count();
}

// Whether the regular file `name` in the folder open at `dirFd` bears the mark, has settled and is
// held by no one; it is then removed.
bool removeIfStale(int dirFd, const char* name, std::chrono::seconds settle) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool removed = false;
    // A copy of the program that is writing it right now holds its lock.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && olderThan(st, settle) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        removed = ::unlinkat(dirFd, name, 0) == 0;
    ::close(fd);
    return removed;
}

// A folder bearing the mark: removed with its entries only when every one of them is a stale
// temporary file of the program's. Anything else inside (an output the conversion had already
// named, something of the user's) keeps the whole folder.
bool removeFolderIfStale(int parentFd, const char* name, std::chrono::seconds settle) {
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !olderThan(st, settle) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    DIR* dir = ::fdopendir(::dup(fd));
    QList<QByteArray> entries;
    bool allMarked = dir != nullptr;
    while (allMarked) {
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const QByteArray entryName(entry->d_name);
        if (entryName == "." || entryName == "..") continue;
        struct stat es {};
        allMarked = isTemporaryFileName(QFile::decodeName(entryName)) &&
                    ::fstatat(fd, entry->d_name, &es, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(es.st_mode);
        entries.append(entryName);
    }
    if (dir) ::closedir(dir);
    bool removed = false;
    if (allMarked) {
        bool everyOne = true;
        for (const QByteArray& entry : entries) everyOne = removeIfStale(fd, entry.constData(), settle) && everyOne;
        removed = everyOne && ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
    }
    ::close(fd);
    return removed;
}

}  // namespace

QString temporaryFileName() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = kTemporaryMark;
    for (int i = 0; i < kRandomLength; ++i) name += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
    return name;
}

Outcome replaceFile(const QString& path, QByteArrayView bytes) {
    auto temporary = createTemporary(folderOf(path), false);
    if (!temporary) return temporary.failure();
    const int fd = temporary->fd;

    // A regular file keeps its permissions; a link, or nothing, gives a new file of the user's.
    struct stat old {};
    if (::lstat(native(path).constData(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

    const int error = commitTemporary(fd, temporary->path, path, writeAll(fd, bytes) ? 0 : errno);
    if (error != 0) return systemFailure(error);
    return {};
}

Result<PendingReplacement> PendingReplacement::write(const QString& path, QByteArrayView bytes) {
    auto temporary = createTemporary(folderOf(path), false);
    if (!temporary) return temporary.failure();
    const int fd = temporary->fd;
    struct stat old {};
    if (::lstat(native(path).constData(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
    int error = writeAll(fd, bytes) ? 0 : errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;  // a full disk may only show here
    if (error != 0) {
        ::unlink(native(temporary->path).constData());
        ::close(fd);
        return systemFailure(error);
    }
    return PendingReplacement(path, temporary->path, fd);
}

PendingReplacement::PendingReplacement(PendingReplacement&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::move(other.temporary_)), fd_(std::exchange(other.fd_, -1)) {}

PendingReplacement::~PendingReplacement() {
    if (fd_ < 0) return;
    ::unlink(native(temporary_).constData());
    ::close(fd_);
}

Outcome PendingReplacement::commit() {
    if (fd_ < 0) return systemFailure(EBADF);
    const int fd = std::exchange(fd_, -1);
    int error = ::rename(native(temporary_).constData(), native(path_).constData()) != 0 ? errno : 0;
    if (error != 0) ::unlink(native(temporary_).constData());
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return systemFailure(error);
    syncFolder(folderOf(path_));
    return {};
}

Outcome appendToFile(const QString& path, QByteArrayView bytes) {
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          0666);
    if (fd < 0) return systemFailure(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno ? errno : EISDIR;
        ::close(fd);
        return systemFailure(error);
    }
    // One writer at a time, so that cutting back after a failure cannot eat another's record, and
    // so that two copies of the program never copy the same file at once.
    ::flock(fd, LOCK_EX);
    if (::fstat(fd, &st) == 0 && st.st_nlink > 1) {
        const Outcome appended = appendAsNewFile(st, path, bytes);
        ::close(fd);
        return appended;
    }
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
    static const QRegularExpression mark(QStringLiteral("^\\.korvtmp-[A-Za-z0-9]{10}$"));
    static const QRegularExpression previous(QStringLiteral("^\\..+\\.korvtmp-[A-Za-z0-9]{6}$"));
    return mark.match(fileName).hasMatch() || previous.match(fileName).hasMatch();
}

int removeStaleTemporaryFiles(const QString& folder, std::chrono::seconds settle) {
    const int dirFd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    QList<QByteArray> marked;
    if (DIR* dir = ::fdopendir(::dup(dirFd))) {
        while (const dirent* entry = ::readdir(dir))
            if (isTemporaryFileName(QFile::decodeName(entry->d_name))) marked.append(QByteArray(entry->d_name));
        ::closedir(dir);
    }
    int removed = 0;
    for (const QByteArray& name : marked) {
        struct stat st {};
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Never a link or a device, whatever its name.
        if (S_ISREG(st.st_mode) ? removeIfStale(dirFd, name.constData(), settle)
            : S_ISDIR(st.st_mode) ? removeFolderIfStale(dirFd, name.constData(), settle)
                                  : false)
            ++removed;
    }
    ::close(dirFd);
    return removed;
}

Result<StagingFolder> StagingFolder::create(const QString& parent) {
    auto temporary = createTemporary(parent, true);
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
