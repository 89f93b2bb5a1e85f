// What korvimag-converter.so exports: the registry finds these two functions by name.

#include "automation/converter_class.h"
#include "automation/registry.h"
#include "converter/easythumbnail.h"

#define KORV_EXPORT extern "C" __attribute__((visibility("default")))

KORV_EXPORT korv::automation::Object* korvimag_create_object(const QString& progId) {
    if (progId != korv::automation::kConverterProgId) return nullptr;
    return new korv::converter::EasyThumbnail;
}

KORV_EXPORT void korvimag_warm_up() {
    korv::converter::warmUpComponent();
}
