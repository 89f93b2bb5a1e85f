/*
 * Shared text rules: trimming of U+0020 only, the stem of a picture's file name, and detection or
 * removal of characters that would break a line.
 */
#include "base/text.h"

namespace korv {

QString trimAsciiSpaces(QStringView text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == u' ') ++begin;
    while (end > begin && text[end - 1] == u' ') --end;
    return text.sliced(begin, end - begin).toString();
}

QString pictureStem(QStringView fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // For " photo .jpg" the last dot is at 7, leaving " photo " and then "photo"; "a.b.png" gives
    // "a.b", and ".png" gives an empty stem.
    return trimAsciiSpaces(dot < 0 ? fileName : fileName.first(dot));
}

bool isControlCharacter(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

bool hasControlCharacter(QStringView text) {
    for (QChar c : text)
        if (isControlCharacter(c)) return true;
    return false;
}

QString withoutControlCharacters(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!isControlCharacter(c)) out.append(c);
    return out;
}

}  // namespace korv
