/*
 * Builds the caption and the version line from the version numbers, both writing the minor number
 * through twoDigitMinor.
 */
#include "windows/program_info.h"

#include "version.h"

namespace korv {

QString twoDigitMinor(int minor) {
    // A negative minor keeps its sign: -1 gives "00-1", whose last two characters are "-1".
    return (QStringLiteral("00") + QString::number(minor)).right(2);
}

QString mainWindowCaption(int major, int minor) {
    return kProgramTitle + QStringLiteral(" Ver ") + QString::number(major) + QLatin1Char('.') + twoDigitMinor(minor);
}

QString mainWindowCaption() {
    return mainWindowCaption(kVersionMajor, kVersionMinor);
}

QString versionText(int major, int minor, int revision) {
    return QStringLiteral("ﾊﾞｰｼﾞｮﾝ ") + QString::number(major) + QLatin1Char('.') + twoDigitMinor(minor) +
           QLatin1Char('.') + QString::number(revision);
}

QString versionText() {
    return versionText(kVersionMajor, kVersionMinor, kVersionRevision);
}

}  // namespace korv
