#pragma once

// The file sent with the mail. It is checked and opened before any connection is made, and
// read piece by piece while the message goes out.

#include "base/result.h"

#include <QString>

namespace korv::mail::detail {

class AttachmentFile {
public:
    AttachmentFile(AttachmentFile&& other) noexcept;
    AttachmentFile& operator=(AttachmentFile&& other) noexcept;
    AttachmentFile(const AttachmentFile&) = delete;
    AttachmentFile& operator=(const AttachmentFile&) = delete;
    ~AttachmentFile();

    const QString& path() const { return path_; }
    QString fileName() const;              // the name alone, as the recipient sees it
    qint64 size() const { return size_; }  // as it was when opened

    // Up to `max` bytes from where the last read ended; 0 at the end of the file.
    Result<qint64> read(char* buffer, qint64 max);

private:
    friend Result<AttachmentFile> openAttachment(const QString& path);
    AttachmentFile(int fd, QString path, qint64 size) : fd_(fd), path_(std::move(path)), size_(size) {}

    int fd_ = -1;
    QString path_;
    qint64 size_ = 0;
};

// Opens a regular file of at most kMaxAttachmentBytes. A folder, a device, a named pipe or a
// larger file is refused with a reason that says which. Opening never waits: a named pipe with
// no writer would otherwise hang the send before it started.
Result<AttachmentFile> openAttachment(const QString& path);

}  // namespace korv::mail::detail
