#include "base/read_file.h"

#include "base/system_errors.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korv {

Result<std::optional<QByteArray>> readWholeFile(const QString& path, qint64 limit) {
    // Non-blocking, so that a pipe bearing the name cannot hang the program.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::optional<QByteArray>();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::optional<QByteArray>();
    }
    const auto tooLarge = [&] {
        return fail(QStringLiteral("大きすぎます (%1 MB を超えています)").arg(limit / (1024 * 1024)));
    };
    if (st.st_size > limit) {
        ::close(fd);
        return tooLarge();
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return Failure{readErrorText(error), systemErrorDetails(error), error};
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the same limit.
        if (bytes.size() + n > limit) {
            ::close(fd);
            return tooLarge();
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    return std::optional<QByteArray>(std::move(bytes));
}

}  // namespace korv
