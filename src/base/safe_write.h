#pragma once

// The one place that writes files. Every file the program or its modules write (settings, the
// account file, wallpapers, the conversion log) goes through here, so that a full disk, a link or
// a killed process never leaves a file half-written, emptied or written through a link.

#include "base/result.h"

#include <QByteArrayView>
#include <QString>

namespace korv {

// Replaces the directory entry `path` with a new file holding exactly `bytes`: the bytes go to a
// temporary file beside it, are flushed to the disk, and only then is the temporary file renamed
// over the entry. A link at `path` is replaced itself, never written through; a regular file's
// permissions are kept. On failure the old entry is untouched, the temporary file is gone, and
// the failure's reason is the system's reason in Japanese (systemErrorText), its details the
// system's own words.
Outcome replaceFile(const QString& path, QByteArrayView bytes);

// Adds `bytes` to the end of the regular file `path`, creating it when missing, and flushes
// them to the disk. A link at `path` is refused rather than followed. On failure the file is cut
// back to its old length, so it never ends in a partial record.
Outcome appendToFile(const QString& path, QByteArrayView bytes);

// The reason for a system error number, as a Japanese phrase ("ディスクの空き領域が足りません").
QString systemErrorText(int errorNumber);

// Whether `fileName` (a name alone, no folder) is one of the temporary files replaceFile makes,
// or one that earlier versions of the program left beside korvimag.ini.
bool isTemporaryFileName(const QString& fileName);

// Removes, from `folder` alone, the temporary files that a killed or crashed write left behind.
// A temporary file that another running copy of the program is still writing is left alone.
// Returns how many were removed.
int removeStaleTemporaryFiles(const QString& folder);

}  // namespace korv

namespace korv {

// A private folder for work in progress inside `parent`, named like the temporary files above and
// locked while it lives, so that the start-up sweep of another copy of the program leaves it
// alone. It is removed, with whatever it holds, when the object goes.
class StagingFolder {
public:
    static Result<StagingFolder> create(const QString& parent);
    StagingFolder(StagingFolder&& other) noexcept;
    StagingFolder& operator=(StagingFolder&&) = delete;
    StagingFolder(const StagingFolder&) = delete;
    ~StagingFolder();

    const QString& path() const { return path_; }

private:
    StagingFolder(QString path, int lockFd) : path_(std::move(path)), lockFd_(lockFd) {}
    QString path_;
    int lockFd_ = -1;
};

}  // namespace korv
