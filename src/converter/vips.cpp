#include "converter/vips.h"

namespace korv::converter {

// Returns libvips' trimmed error text and clears its shared error buffer.
QString takeVipsError(const vips::VError& error) {
    QString text = QString::fromUtf8(error.what()).trimmed();
    vips_error_clear();
    return text;
}

}  // namespace korv::converter
