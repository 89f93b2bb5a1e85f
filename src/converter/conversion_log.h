#pragma once

#include "base/result.h"

#include <QString>

namespace korv::converter {

// One line per conversion in the job's log file, UTF-8, fields separated by tabs:
//   local time (ISO 8601 with offset) \t source path \t output path \t OK | NG: reason [details]
// LogFileMode 0 writes nothing, 1 replaces the file with this line, 2 appends it. A line is
// written whole or not at all, and never through a link. The log is a record, not part of the
// work: the caller never fails a conversion because of it.
Outcome writeLogLine(int logFileMode, const QString& logFileName, const QString& source, const QString& output,
                     const Failure* failure);

}  // namespace korv::converter
