#pragma once

#include <QString>

namespace korv {

// The open dialog's filter as the program has always written it: pairs of description and
// pattern, all separated by "|".
inline const QString kOpenDialogFilter = QStringLiteral(
    "JPEGﾌｧｲﾙ(*.jpg)|*.jpg|BMPﾌｧｲﾙ(*.bmp)|*.bmp|PNGﾌｧｲﾙ(*.png)|*.png|GIFﾌｧｲﾙ(*.gif)|*.gif|"
    "TIFFﾌｧｲﾙ(*.tif)|*.tif|PhotoCDﾌｧｲﾙ(*.pcd)|*.pcd|すべてのﾌｧｲﾙ(*.*)|*.*");

// Phone and web formats, offered after the classic ones and written as they are: a phone's photos
// (HEIC, HEIF), and what web pages hold (AVIF, WebP, JPEG XL).
inline const QString kModernPictureFilter =
    QStringLiteral("スマホ・Webの画像ﾌｧｲﾙ(*.heic;*.heif;*.avif;*.webp;*.jxl)|*.heic;*.heif;*.avif;*.webp;*.jxl");

// The same filter in Qt's "description (patterns);;..." form. File names here are case
// sensitive, so "*.jpg" becomes "*.[jJ][pP][gG]" to find PHOTO.JPG as well, and "*.*" becomes
// "*", which also matches names without a dot. The dialog hides the patterns and shows the
// descriptions as they stand.
QString qtOpenFilter(const QString& pipeSeparated);

}  // namespace korv
