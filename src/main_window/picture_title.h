#pragma once

#include "settings/settings.h"

#include <QString>

namespace korv {

// A picture's name before its last ".", without surrounding spaces; the whole name when it has
// no ".". It names the converter's output and is the body of the mail.
inline QString TitleStem(const QString& title) {
    const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
    return TrimSpaces(dot < 0 ? title : title.left(dot));
}

}  // namespace korv
