#pragma once

#include "automation/variant.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace korv::automation {

// A late-bound object: properties are set and methods called by name at run time, as an
// automation client does. Implementations raise AutomationError for an unknown name, a value of
// the wrong kind, or a call that cannot be carried out.
class Object {
public:
    virtual ~Object() = default;

    virtual void setProperty(const QString& name, const Variant& value) = 0;

    // Arguments are passed by reference: the object may write back into any of them, and the
    // caller sees what it wrote.
    virtual Variant invoke(const QString& method, QList<Variant>& args) = 0;

    Variant invoke(const QString& method) {
        QList<Variant> none;
        return invoke(method, none);
    }
};

using Factory = std::function<std::unique_ptr<Object>()>;

// Registers a class under its ProgID, replacing an earlier registration of the same ProgID.
// Returns the factory it replaced (empty when there was none), so a test can put it back.
Factory registerClass(const QString& progId, Factory factory);
void unregisterClass(const QString& progId);

// A new, independent instance of the class registered under progId. Raises AutomationError with
// a clear reason when nothing is registered under that name or the factory fails.
std::unique_ptr<Object> createObject(const QString& progId);

}  // namespace korv::automation
