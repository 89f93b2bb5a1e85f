#pragma once

#include "automation/module.h"
#include "automation/object.h"
#include "base/result.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace korv::automation {

// What a module of automation classes exports, by these names and with C linkage:
//   Object* korvimag_create_object(const QString& progId)
//       a new instance of the class registered under progId, owned by the caller; nullptr when
//       the module has no such class;
//   void korvimag_warm_up()
//       starts the module's libraries, so that the first real call is as quick as later ones.
inline constexpr char kCreateObjectSymbol[] = "korvimag_create_object";
inline constexpr char kWarmUpSymbol[] = "korvimag_warm_up";
using CreateObjectFunction = Object*(const QString& progId);
using WarmUpFunction = void();

// Classes by ProgID, as the system's registry holds them for an automation client: each ProgID
// names either a module file, loaded when the first instance is asked for, or a factory in the
// program itself (a test's stand-in). Safe to use from any thread.
class Registry {
public:
    using Factory = std::function<std::unique_ptr<Object>()>;

    // Registers a class made by `factory`, replacing an earlier registration of the ProgID.
    // Returns the factory it replaced (empty when there was none), so a test can put it back.
    Factory registerFactory(const QString& progId, Factory factory);
    // Registers a class that lives in the module file `moduleFile`.
    void registerModule(const QString& progId, const QString& moduleFile);
    void unregister(const QString& progId);

    // A new, independent instance. The first one of a module's class loads the module; when the
    // module is being loaded or warmed up on another thread, this waits for it.
    Result<std::unique_ptr<Object>> createObject(const QString& progId);

    // Loads the module of progId and warms it up (see kWarmUpSymbol); nothing for a factory.
    // Meant for a background thread while the program is idle.
    Outcome warmUp(const QString& progId);

private:
    struct Entry {
        Factory factory;
        QString moduleFile;
        std::shared_ptr<Module> module;
        CreateObjectFunction* create = nullptr;
        bool warmedUp = false;
    };
    Outcome load(Entry& entry);

    std::mutex mutex_;  // held while a module loads or warms up
    QHash<QString, Entry> entries_;
};

}  // namespace korv::automation
