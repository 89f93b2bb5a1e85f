#pragma once

// The one place that writes files. Every file the program or its modules write (settings, the
// account file, wallpapers, the conversion log) goes through here, so that a full disk, a link or
// a killed process never leaves a file half-written, emptied or written through a link, and the
// program never writes into a file that another name of the user's shares.

#include "base/result.h"

#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <utility>

namespace korv {

// Replaces the directory entry `path` with a new file holding exactly `bytes`: the bytes go to a
// temporary file beside it, are flushed to the disk, and only then is the temporary file renamed
// over the entry. A link at `path` is replaced itself, never written through; a regular file's
// permissions are kept. On failure the old entry is untouched, the temporary file is gone, and
// the failure's reason is the system's reason in Japanese (writeErrorText), its details the
// system's own words, its systemError the error number.
Outcome replaceFile(const QString& path, QByteArrayView bytes);

// A new file for `path`, written in full and flushed to the disk beside it but not yet in its place:
// commit() renames it over `path` exactly as replaceFile does; dropped without a commit, it is
// removed. For a caller that must decide after the slow part, at the last moment, whether the new
// file replaces the old one (a conversion that may still be cancelled).
class PendingReplacement {
public:
    static Result<PendingReplacement> write(const QString& path, QByteArrayView bytes);
    PendingReplacement(PendingReplacement&& other) noexcept;
    PendingReplacement& operator=(PendingReplacement&&) = delete;
    PendingReplacement(const PendingReplacement&) = delete;
    ~PendingReplacement();

    // Renames the file over `path`. Once only; failures as replaceFile's.
    Outcome commit();

private:
    PendingReplacement(QString path, QString temporary, int fd)
        : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd) {}
    QString path_;
    QString temporary_;
    int fd_ = -1;  // open and locked until the rename or the removal
};

// Adds `bytes` to the end of the regular file `path`, creating it when missing, and flushes
// them to the disk. A symbolic link at `path` is refused rather than followed. A file with more
// than one name (a hard link, a folder copied with `cp -al`) is never written in place: it is
// copied, the bytes added to the copy, and the copy renamed over `path`, so the other names keep
// what they held. On failure the file is as it was, so it never ends in a partial record.
Outcome appendToFile(const QString& path, QByteArrayView bytes);

// Whether `fileName` (a name alone, no folder) bears the mark of the program's temporary files:
// ".korvtmp-" and ten letters or digits, or the longer form the previous version used
// (".NAME.korvtmp-" and six).
bool isTemporaryFileName(const QString& fileName);

// A name of that mark, made of random letters and digits; 19 bytes whatever it is for.
QString temporaryFileName();

// Removes, from `folder` alone, the temporary files that a killed or crashed write left behind:
// regular files bearing the mark that no running copy of the program holds, and folders bearing
// it whose every entry is such a file. Nothing else is ever removed: no link, no device, no folder
// holding anything else, no name that only looks like an old one. Entries changed less than
// `settle` ago are left too, since another copy may be creating one at this moment.
// Returns how many entries of `folder` were removed.
int removeStaleTemporaryFiles(const QString& folder, std::chrono::seconds settle = std::chrono::seconds(60));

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
