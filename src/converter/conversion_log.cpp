#include "converter/conversion_log.h"

#include <QDateTime>
#include <QFile>

namespace korv::converter {
namespace {

// A path may contain a tab or a line break; escaped, the entry stays on one line.
QString field(QString text) {
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\t', QStringLiteral("\\t"));
    text.replace(u'\r', QStringLiteral("\\r"));
    text.replace(u'\n', QStringLiteral("\\n"));
    return text;
}

}  // namespace

void writeLogLine(int logFileMode, const QString& logFileName, const QString& source, const QString& output,
                  const QString& reason, const QString& detail) {
    if (logFileMode == 0 || logFileName.isEmpty()) return;

    QString outcome = QStringLiteral("OK");
    if (!reason.isEmpty()) {
        outcome = QStringLiteral("NG: ") + reason;
        if (!detail.isEmpty()) outcome += QStringLiteral(" [") + detail + u']';
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QString line = QStringList{now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate), field(source),
                                     field(output), field(outcome)}
                             .join(u'\t') +
                         u'\n';

    QFile log(logFileName);
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | QIODevice::Text | (logFileMode == 2 ? QIODevice::Append : QIODevice::Truncate);
    if (log.open(mode)) log.write(line.toUtf8());  // one write: a line is never split by another writer
}

}  // namespace korv::converter
