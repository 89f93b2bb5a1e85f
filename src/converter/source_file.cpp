#include "converter/source_file.h"

#include "converter/cancellation.h"
#include "converter/reasons.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace korv::converter {
namespace {

// What a libvips source reads through: our descriptor and a position of its own. libvips hands
// the source from thread to thread (the header is read on one, the pixels on a worker), one at a
// time, through glib's own locks. Every call still begins by acquiring the position that the
// last one (or the making of the cursor) released, so that the hand-over holds by the language's
// own rules and a race detector that cannot see inside glib sees it too.
struct Cursor {
    Cursor(int file, const Cancellation* c) : fd(file), cancellation(c) {
        position.store(0, std::memory_order_release);
    }
    const int fd;
    const Cancellation* const cancellation;
    std::atomic<gint64> position;
};

gint64 readCursor(VipsSourceCustom*, void* buffer, gint64 length, Cursor* cursor) {
    // A loader that cannot read stops: the quickest way to end whatever it is decoding.
    const gint64 at = cursor->position.load(std::memory_order_acquire);
    if (cursor->cancellation && cursor->cancellation->requested()) return -1;
    ssize_t n;
    do {
        n = ::pread(cursor->fd, buffer, size_t(length), at);
    } while (n < 0 && errno == EINTR);
    if (n > 0) cursor->position.store(at + n, std::memory_order_release);
    return n;
}

gint64 seekCursor(VipsSourceCustom*, gint64 offset, int whence, Cursor* cursor) {
    const gint64 at = cursor->position.load(std::memory_order_acquire);
    gint64 base = 0;
    if (whence == SEEK_CUR) {
        base = at;
    } else if (whence == SEEK_END) {
        struct stat st {};
        if (::fstat(cursor->fd, &st) != 0) return -1;
        base = st.st_size;
    } else if (whence != SEEK_SET) {
        return -1;
    }
    if (base + offset < 0) return -1;
    cursor->position.store(base + offset, std::memory_order_release);
    return base + offset;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

Result<SourceFile> SourceFile::open(const QString& path, Cancellation* cancellation) {
    if (path.isEmpty()) return reasons::noPath();
    const QString name = QFileInfo(path).fileName();
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return reasons::missing(path);
        return reasons::unreadable(name, error);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return reasons::unreadable(name, error);
    }
    if (S_ISDIR(status.st_mode)) {
        ::close(fd);
        return reasons::folder(path);
    }
    if (!S_ISREG(status.st_mode)) {  // a pipe or a device would block or never end
        ::close(fd);
        return reasons::notAFile(name);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return SourceFile(name, fd, status, cancellation);
}

SourceFile::SourceFile(SourceFile&& other) noexcept
    : name_(std::move(other.name_)),
      fd_(std::exchange(other.fd_, -1)),
      status_(other.status_),
      cancellation_(other.cancellation_) {}

SourceFile::~SourceFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool SourceFile::cancelled() const {
    return cancellation_ && cancellation_->requested();
}

Result<QByteArray> SourceFile::read(qint64 offset, qint64 length) const {
    if (cancelled()) return reasons::cancelled();
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd_, bytes.data() + got, size_t(length - got), offset + got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return reasons::unreadable(name_, errno);
        }
        if (n == 0) break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

Result<QByteArray> SourceFile::readAll() const {
    auto bytes = read(0, size());
    if (bytes && bytes->size() != size()) return reasons::changedWhileReading(name_);
    return bytes;
}

vips::VSource SourceFile::vipsSource() const {
    VipsSourceCustom* custom = vips_source_custom_new();
    auto* cursor = new Cursor{fd_, cancellation_};
    g_object_set_data_full(G_OBJECT(custom), "korv-cursor", cursor,
                           [](gpointer data) { delete static_cast<Cursor*>(data); });
    g_signal_connect(custom, "read", G_CALLBACK(readCursor), cursor);
    g_signal_connect(custom, "seek", G_CALLBACK(seekCursor), cursor);
    return vips::VSource(VIPS_SOURCE(custom), vips::STEAL);
}

bool SourceFile::changedSinceOpened() const {
    struct stat now {};
    if (::fstat(fd_, &now) != 0) return true;
    // Not the change time: renaming the file changes it, and a renamed file still holds the same picture.
    return now.st_size != status_.st_size || !sameTime(now.st_mtim, status_.st_mtim);
}

}  // namespace korv::converter
