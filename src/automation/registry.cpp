#include "automation/registry.h"

namespace korv::automation {

Failure unknownProperty(const QString& name) {
    return fail(QStringLiteral("「%1」という設定項目はありません。").arg(name));
}

Failure unknownMethod(const QString& name) {
    return fail(QStringLiteral("「%1」という操作はありません。").arg(name));
}

Failure wrongArgumentCount(const QString& method, qsizetype expected, qsizetype given) {
    return fail(QStringLiteral("「%1」には引数が %2 個必要ですが、%3 個渡されました。")
                    .arg(method, QString::number(expected), QString::number(given)));
}

Registry::Factory Registry::registerFactory(const QString& progId, Factory factory) {
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[progId];
    Factory previous = std::move(entry.factory);
    entry = Entry{};
    entry.factory = std::move(factory);
    return previous;
}

void Registry::registerModule(const QString& progId, const QString& moduleFile) {
    std::lock_guard lock(mutex_);
    entries_[progId] = Entry{{}, moduleFile, {}, nullptr, false};
}

void Registry::unregister(const QString& progId) {
    std::lock_guard lock(mutex_);
    entries_.remove(progId);
}

Outcome Registry::load(Entry& entry) {
    if (entry.create) return {};
    auto module = Module::load(entry.moduleFile);
    if (!module) return module.failure();
    auto create = (*module)->function<CreateObjectFunction>(kCreateObjectSymbol);
    if (!create) return create.failure();
    entry.module = *module;
    entry.create = *create;
    return {};
}

Result<std::unique_ptr<Object>> Registry::createObject(const QString& progId) {
    std::unique_lock lock(mutex_);
    const auto it = entries_.find(progId);
    if (it == entries_.end() || (!it->factory && it->moduleFile.isEmpty()))
        return fail(QStringLiteral("部品「%1」が登録されていません。").arg(progId));
    if (it->factory) {
        Factory factory = it->factory;
        lock.unlock();
        std::unique_ptr<Object> object = factory();
        if (!object) return fail(QStringLiteral("部品「%1」を作れませんでした。").arg(progId));
        return object;
    }
    if (const Outcome loaded = load(*it); !loaded) return loaded.failure();
    CreateObjectFunction* create = it->create;
    const QString moduleFile = it->moduleFile;
    lock.unlock();
    std::unique_ptr<Object> object(create(progId));
    if (!object) return fail(QStringLiteral("モジュール「%1」には部品「%2」がありません。").arg(moduleFile, progId));
    return object;
}

Outcome Registry::warmUp(const QString& progId) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(progId);
    if (it == entries_.end() || it->moduleFile.isEmpty() || it->warmedUp) return {};
    if (const Outcome loaded = load(*it); !loaded) return loaded;
    auto warm = it->module->function<WarmUpFunction>(kWarmUpSymbol);
    if (!warm) return warm.failure();
    (*warm)();
    it->warmedUp = true;
    return {};
}

}  // namespace korv::automation
