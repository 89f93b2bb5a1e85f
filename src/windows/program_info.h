#pragma once

#include <QString>

namespace korv {

// The program's title: the main window's caption starts with it, every message box shows it,
// and the version window names it.
inline const QString kProgramTitle = QStringLiteral("Korvelin Wallpaper Maker");

// The minor version as two digits: the last two characters of "00" followed by the number,
// so 1 shows as "01", 10 as "10" and 123 as "23".
QString twoDigitMinor(int minor);

// The version window's description ends with these two lines: who made the program, and where
// to find it.
inline const QString kCopyrightLine = QStringLiteral("Copyright (C) 2026 korvimag developers");
inline const QString kHomePage = QStringLiteral("https://korvimag.example.jp/");

// "Korvelin Wallpaper Maker Ver 1.01": the main window's caption.
QString mainWindowCaption(int major, int minor);
QString mainWindowCaption();

// "ﾊﾞｰｼﾞｮﾝ 1.01.0": the version window's version line, with the minor number as two digits.
QString versionText(int major, int minor, int revision);
QString versionText();

}  // namespace korv
