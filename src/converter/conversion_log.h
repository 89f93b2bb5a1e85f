#pragma once

#include <QString>

namespace korv::converter {

// One line per conversion in the job's log file, UTF-8, fields separated by tabs:
//   local time (ISO 8601 with offset) \t source path \t output path \t OK | NG: reason
// LogFileMode 0 writes nothing, 1 replaces the file with this line, 2 appends it. The log is a
// record, not part of the work: a log that cannot be written never fails a conversion.
void writeLogLine(int logFileMode, const QString& logFileName, const QString& source, const QString& output,
                  const QString& reason, const QString& detail);

}  // namespace korv::converter
