/*
 * Mounts a tmpfs of the requested size on the object's own temporary folder and keeps the failure
 * reason when the mount is refused. The destructor detaches the mount. fill and empty run the disk
 * full and free it again through a single file named "filler".
 */
#include "support/small_disk.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace korv::test {

SmallDisk::SmallDisk(int kilobytes) {
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    // With the default 256 this passes "size=256k,mode=0755"; on failure errno is read at once,
    // before anything else can change it.
    if (::mount("korvimag-test", QFile::encodeName(folder_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) == 0)
        mounted_ = true;
    else
        whyNot_ = QStringLiteral("a tmpfs cannot be mounted here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH detaches at once even if files inside are still open.
    if (mounted_) ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
}

void SmallDisk::fill() {
    const int fd = ::open(QFile::encodeName(filePath(QStringLiteral("filler"))).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    static const char block[4096] = {};
    // Writes 4096-byte blocks until one is short or fails, then halves the size down to 1 byte, so
    // the last few bytes left are taken too.
    for (int size = sizeof block; size > 0; size /= 2)
        while (::write(fd, block, size) == size) {
        }
    ::close(fd);
}

void SmallDisk::empty() {
    QFile::remove(filePath(QStringLiteral("filler")));
}

}  // namespace korv::test
