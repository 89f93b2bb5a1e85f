/*
 * Builds one tab-separated log line for a conversion and writes it as UTF-8. Each field is
 * escaped, the local time is stamped with its offset from UTC, and the mode chooses between
 * replacing the file and appending to it.
 */
#include "converter/conversion_log.h"

#include "base/safe_write.h"

#include <QDateTime>
#include <QStringList>

namespace korv::converter {
namespace {

// A path may contain a tab or a line break; escaped, the entry stays on one line.
QString field(QString text) {
    // Backslashes are doubled first, so a real tab (written as \t) stays distinct from a path that
    // already holds a backslash and a t (written as \\t).
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\t', QStringLiteral("\\t"));
    text.replace(u'\r', QStringLiteral("\\r"));
    text.replace(u'\n', QStringLiteral("\\n"));
    return text;
}

}  // namespace

Outcome writeLogLine(int logFileMode, const QString& logFileName, const QString& source, const QString& output,
                     const Failure* failure) {
    // Logging off or no file named: nothing is written and success is returned.
    if (logFileMode == 0 || logFileName.isEmpty()) return {};

    QString outcome = QStringLiteral("OK");
    if (failure) {
        outcome = QStringLiteral("NG: ") + failure->reason;
        if (!failure->details.isEmpty()) outcome += QStringLiteral(" [") + failure->details + u']';
    }
    const QDateTime now = QDateTime::currentDateTime();
    // Converted to a fixed offset equal to the local one, so the ISO text carries that offset.
    const QString line = QStringList{now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate), field(source),
                                     field(output), field(outcome)}
                             .join(u'\t') +
                         u'\n';
    const QByteArray bytes = line.toUtf8();
    // Mode 1 replaces the file; any other nonzero mode appends.
    return logFileMode == 1 ? replaceFile(logFileName, bytes) : appendToFile(logFileName, bytes);
}

}  // namespace korv::converter
