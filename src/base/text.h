#pragma once

// Small text rules that more than one part of the program must apply alike.

#include <QString>
#include <QStringView>

namespace korv {

// Leading and trailing U+0020 spaces removed; tabs, full-width spaces and the rest stay. This is
// how a picture's name is trimmed wherever it names a file or a mail's body, and how the
// settings file's values are read.
QString trimAsciiSpaces(QStringView text);

// A picture's name before its last ".", without surrounding U+0020 spaces; the whole name,
// trimmed, when it has no ".". The converter names its output after it, and a mail's body is it.
QString pictureStem(QStringView fileName);

// Whether the text holds a character that would break a line of a file or a command: C0 and C1
// control characters, DEL, and the Unicode line and paragraph separators.
bool isControlCharacter(QChar c);
bool hasControlCharacter(QStringView text);
// The text with every such character left out.
QString withoutControlCharacters(QStringView text);

}  // namespace korv
