#pragma once

#include <QString>

namespace korv {

// The program's title: the main window's caption starts with it, every message box shows it,
// and the version window names it.
inline const QString kProgramTitle = QStringLiteral("Korvelin Wallpaper Maker");

// The minor version as two digits: the last two characters of "00" followed by the number,
// so 1 shows as "01", 10 as "10" and 123 as "23".
QString TwoDigitMinor(int minor);

// "Korvelin Wallpaper Maker Ver 1.01": the main window's caption.
QString MainWindowCaption(int major, int minor);
QString MainWindowCaption();

}  // namespace korv
