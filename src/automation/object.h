#pragma once

#include "automation/reasons.h"  // the failures every object reports alike
#include "automation/variant.h"
#include "base/result.h"

#include <QList>
#include <QString>

namespace korv::automation {

// A late-bound object: properties are set and methods called by name at run time, as an
// automation client does. An unknown name, a value of the wrong kind or a call that cannot be
// carried out is answered with a failure whose reason is a Japanese sentence; nothing is thrown.
// The object completes the sentences of reasons.h with what the user can do about it.
class Object {
public:
    virtual ~Object() = default;

    virtual Outcome setProperty(const QString& name, const Variant& value) = 0;

    // Arguments are passed by reference: the object may write back into any of them, and the
    // caller sees what it wrote.
    virtual Result<Variant> invoke(const QString& method, QList<Variant>& args) = 0;

    Result<Variant> invoke(const QString& method) {
        QList<Variant> none;
        return invoke(method, none);
    }
};

}  // namespace korv::automation
