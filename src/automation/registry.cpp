#include "automation/object.h"

#include <QHash>

namespace korv::automation {
namespace {

// Registration happens at start-up and in tests, all on the window thread.
QHash<QString, Factory>& classes() {
    static QHash<QString, Factory> registry;
    return registry;
}

}  // namespace

Factory registerClass(const QString& progId, Factory factory) {
    Factory previous = classes().value(progId);
    classes().insert(progId, std::move(factory));
    return previous;
}

void unregisterClass(const QString& progId) {
    classes().remove(progId);
}

std::unique_ptr<Object> createObject(const QString& progId) {
    const auto it = classes().constFind(progId);
    if (it == classes().constEnd() || !*it)
        throw AutomationError(QStringLiteral("class not registered: %1").arg(progId));
    std::unique_ptr<Object> object = (*it)();
    if (!object) throw AutomationError(QStringLiteral("could not create an instance of %1").arg(progId));
    return object;
}

}  // namespace korv::automation
