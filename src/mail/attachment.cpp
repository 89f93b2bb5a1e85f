#include "mail/attachment.h"

#include "mail/mail_service.h"
#include "mail/reason_texts.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korv::mail::detail {

namespace {

Failure unreadable(const QString& path, int error) {
    return problemFailure(Problem::AttachmentUnreadable, {.file = path, .systemError = error});
}

// What stat says about the file, as a refusal when it cannot be attached.
Outcome checkKind(const QString& path, const struct stat& st) {
    const ReasonFacts facts{.file = path, .size = qint64(st.st_size)};
    if (S_ISDIR(st.st_mode)) return problemFailure(Problem::AttachmentIsFolder, facts);
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return problemFailure(Problem::AttachmentIsPipe, facts);
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return problemFailure(Problem::AttachmentIsDevice, facts);
    if (!S_ISREG(st.st_mode)) return problemFailure(Problem::AttachmentNotAFile, facts);
    if (st.st_size > kMaxAttachmentBytes) return problemFailure(Problem::AttachmentTooLarge, facts);
    return {};
}

}  // namespace

AttachmentFile::AttachmentFile(AttachmentFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), size_(other.size_) {}

AttachmentFile& AttachmentFile::operator=(AttachmentFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        size_ = other.size_;
    }
    return *this;
}

AttachmentFile::~AttachmentFile() {
    if (fd_ >= 0) ::close(fd_);
}

QString AttachmentFile::fileName() const {
    return QFileInfo(path_).fileName();
}

Result<qint64> AttachmentFile::read(char* buffer, qint64 max) {
    qint64 total = 0;
    while (total < max) {
        const ssize_t n = ::read(fd_, buffer + total, size_t(max - total));
        if (n < 0) {
            if (errno == EINTR) continue;
            return unreadable(path_, errno);
        }
        if (n == 0) break;
        total += n;
    }
    return total;
}

Result<AttachmentFile> openAttachment(const QString& path) {
    if (path.isEmpty()) return problemFailure(Problem::AttachmentNotGiven, {});
    const QByteArray name = QFile::encodeName(path);

    // Looked at before opening, so that a pipe or a device is never opened at all...
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) return unreadable(path, errno);
    if (Outcome kind = checkKind(path, st); !kind) return kind.failure();

    // ...and again through the open file, which is what will be read, whatever the name points
    // to by now. O_NONBLOCK keeps the open itself from waiting on a pipe swapped in meanwhile.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return unreadable(path, errno);
    AttachmentFile file(fd, path, 0);
    if (::fstat(fd, &st) != 0) return unreadable(path, errno);
    if (Outcome kind = checkKind(path, st); !kind) return kind.failure();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.size_ = st.st_size;
    return file;
}

}  // namespace korv::mail::detail
