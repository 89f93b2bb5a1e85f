#pragma once

// libvips' C++ API for the component's own files. Outside src/converter nothing sees libvips.

#include <QString>

// Qt defines "signals" as a keyword; GLib's headers use it as a field name.
#pragma push_macro("signals")
#undef signals
#include <vips/vips8>
#pragma pop_macro("signals")

namespace korv::converter {

// The words of a libvips failure, for a Failure's details. libvips keeps its messages in one
// process-wide buffer: this takes them and leaves it empty for the next conversion.
QString takeVipsError(const vips::VError& error);

}  // namespace korv::converter
