#pragma once

// Reading a file of the program's own whole, or not at all: a file is never rewritten from a part
// of itself, so a reader must not hand out a part.

#include "base/result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace korv {

// Larger than any settings or account file a person could make (a few thousand trusted servers
// take a few hundred kilobytes).
inline constexpr qint64 kSettingsFileLimit = 16 * 1024 * 1024;

// The whole content of the regular file `path`; nothing when it cannot be opened now (missing, a
// folder, not allowed to read, a pipe), which callers take as "no such file". A failure when the
// file is larger than `limit` or a read fails part-way: nothing of it is handed out then, and the
// reason (Japanese) says which, with the system's error number in systemError where there is one.
Result<std::optional<QByteArray>> readWholeFile(const QString& path, qint64 limit = kSettingsFileLimit);

}  // namespace korv
