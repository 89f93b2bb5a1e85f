#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>

#include "converter/vips.h"

#include <sys/stat.h>

namespace korv::converter {

class Cancellation;

// The user's picture, open for reading and only ever read with read(2): never mapped, since a
// mapped file that is cut short while we decode it kills the process with SIGBUS. Every reader
// (our JPEG decoder, libvips' loaders, ImageMagick) gets its bytes through here, each at its own
// position, so a file that shrinks or changes only makes a read come back short.
class SourceFile {
public:
    // Opens `path`; the failure says in Japanese why it cannot be a picture file. Once
    // `cancellation` is raised, every read fails, so that whatever decoder is reading stops.
    static Result<SourceFile> open(const QString& path, Cancellation* cancellation = nullptr);
    SourceFile(SourceFile&& other) noexcept;
    SourceFile& operator=(SourceFile&&) = delete;
    SourceFile(const SourceFile&) = delete;
    ~SourceFile();

    const QString& name() const { return name_; }  // the file name, for the reasons people read
    qint64 size() const { return status_.st_size; }
    int descriptor() const { return fd_; }
    // The call's 中止, for the readers that look at it between rows; may be null.
    Cancellation* cancellation() const { return cancellation_; }
    bool cancelled() const;

    // Up to `length` bytes from `offset`, fewer at the end of the file. The failure is the
    // system's error, or the cancellation's.
    Result<QByteArray> read(qint64 offset, qint64 length) const;
    // The whole file as it was when opened; a file that has shrunk since is a failure.
    Result<QByteArray> readAll() const;

    // A libvips source over the file that libvips cannot map: it reads with pread from a
    // position of its own. The source holds the descriptor only while this object lives.
    vips::VSource vipsSource() const;

    // Whether the file's size or modification time have changed since it was opened: a picture
    // rewritten while we read it gives no trustworthy result even when it decodes.
    bool changedSinceOpened() const;

private:
    SourceFile(QString name, int fd, const struct stat& status, Cancellation* cancellation)
        : name_(std::move(name)), fd_(fd), status_(status), cancellation_(cancellation) {}

    QString name_;
    int fd_ = -1;
    struct stat status_ {};
    Cancellation* cancellation_ = nullptr;
};

}  // namespace korv::converter
