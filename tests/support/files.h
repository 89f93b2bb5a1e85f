#pragma once

// Files as the tests make and read them: whole byte strings, and what a folder holds.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korv::test {

// Writes bytes to path, creating or replacing the file; false when it could not.
bool writeBytes(const QString& path, const QByteArray& bytes);
// The whole file; empty when it cannot be read.
QByteArray readBytes(const QString& path);
// Names of every entry in a folder (hidden ones too), sorted.
QStringList filesIn(const QString& folder);
// Sets the entry's modification time an hour back, as a file left by an earlier run would be.
bool makeOld(const QString& path);

}  // namespace korv::test
