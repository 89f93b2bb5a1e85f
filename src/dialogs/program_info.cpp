/*
 * Builds the version strings the user sees: each joins the major number to the minor through
 * TwoDigitMinor, and the overloads without arguments take the numbers from version.h.
 */
#include "dialogs/program_info.h"

#include "version.h"

namespace korv {

QString TwoDigitMinor(int minor) {
    return (QStringLiteral("00") + QString::number(minor)).right(2);
}

QString MainWindowCaption(int major, int minor) {
    return kProgramTitle + QStringLiteral(" Ver ") + QString::number(major) + QLatin1Char('.') + TwoDigitMinor(minor);
}

QString MainWindowCaption() {
    return MainWindowCaption(kVersionMajor, kVersionMinor);
}

// The revision is not padded: VersionText(1, 1, 3) ends in "1.01.3".
QString VersionText(int major, int minor, int revision) {
    return QStringLiteral("ﾊﾞｰｼﾞｮﾝ ") + QString::number(major) + QLatin1Char('.') + TwoDigitMinor(minor) +
           QLatin1Char('.') + QString::number(revision);
}

QString VersionText() {
    return VersionText(kVersionMajor, kVersionMinor, kVersionRevision);
}

}  // namespace korv
