#pragma once

// The converter component as the program knows it: a ProgID and the module that holds it.
// The program never includes the converter's own headers.

#include <QString>

namespace korv::automation {

inline const QString kConverterProgId = QStringLiteral("ZICONVINP.EasyThumbnail.1");
inline const QString kConverterModuleFile = QStringLiteral("korvimag-converter.so");

}  // namespace korv::automation
