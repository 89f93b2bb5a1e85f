// A module of automation classes for the registry's tests: one class, Test.Echo.1, that reports
// how often the module was warmed up.

#include "automation/registry.h"

namespace {

int g_warmUps = 0;  // this test module's own count; the program keeps no such state

class Echo : public korv::automation::Object {
public:
    korv::Outcome setProperty(const QString& name, const korv::automation::Variant&) override {
        return korv::automation::unknownProperty(name);
    }
    korv::Result<korv::automation::Variant> invoke(const QString& method, QList<korv::automation::Variant>&) override {
        if (method == u"WarmUps") return korv::automation::Variant(static_cast<std::int16_t>(g_warmUps));
        return korv::automation::unknownMethod(method);
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) korv::automation::Object* korvimag_create_object(
    const QString& progId) {
    return progId == u"Test.Echo.1" ? new Echo : nullptr;
}

extern "C" __attribute__((visibility("default"))) void korvimag_warm_up() {
    ++g_warmUps;
}
