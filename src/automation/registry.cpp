/*
 * Maps each ProgID to a factory or a module file and makes new Objects from it. Loading a module
 * and resolving its create function happen once, in load, under the mutex, so a second thread
 * waits rather than loading twice. Factories and create functions run after the lock is released,
 * while warm-up runs under it.
 */
#include "automation/registry.h"

#include "automation/reasons.h"

namespace korv::automation {

Registry::Factory Registry::registerFactory(const QString& progId, Factory factory) {
    std::lock_guard lock(mutex_);
    // Resetting the entry drops any module file, loaded module and warm-up state, so the ProgID no
    // longer names a module.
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
    // Module and create are stored only once both succeed, so a failed load leaves the entry
    // unchanged and the next call tries again.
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
    if (it == entries_.end() || (!it->factory && it->moduleFile.isEmpty())) return classNotRegistered(progId);
    if (it->factory) {
        Factory factory = it->factory;
        lock.unlock();
        std::unique_ptr<Object> object = factory();
        if (!object) return classNotMade(progId);
        return object;
    }
    if (const Outcome loaded = load(*it); !loaded) return loaded.failure();
    CreateObjectFunction* create = it->create;
    // Copied while locked, since after unlock another thread may replace or remove the entry.
    const QString moduleFile = it->moduleFile;
    lock.unlock();
    std::unique_ptr<Object> object(create(progId));
    if (!object) return classNotInModule(moduleFile, progId);
    return object;
}

Outcome Registry::warmUp(const QString& progId) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(progId);
    // An unknown, factory-only or already warmed ProgID is a success with nothing done.
    if (it == entries_.end() || it->moduleFile.isEmpty() || it->warmedUp) return {};
    if (const Outcome loaded = load(*it); !loaded) return loaded;
    auto warm = it->module->function<WarmUpFunction>(kWarmUpSymbol);
    if (!warm) return warm.failure();
    (*warm)();
    it->warmedUp = true;
    return {};
}

}  // namespace korv::automation
