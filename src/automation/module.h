#pragma once

// Loading a module (a shared library of the program's own) by its file name when it is first
// needed. The file is looked for in the folders the system's loader would search for the
// program's libraries, which means first in the folder the program's run path names: the build
// tree's module folder, or lib/korvimag beside an installed program's bin folder. Never in the
// current folder.

#include "base/result.h"

#include <QString>

#include <memory>

namespace korv::automation {

class Module {
public:
    // Loads `fileName` ("korvimag-converter.so", or a path). The failure names the file and says
    // in Japanese why it could not be loaded, with the loader's own words as the details.
    static Result<std::shared_ptr<Module>> load(const QString& fileName);
    ~Module();  // a module stays loaded for the rest of the run: nothing is unloaded

    const QString& fileName() const { return fileName_; }

    // The address of the exported function `symbol`, or a failure naming the module (and, in its
    // details, the function).
    template <typename Function>
    Result<Function*> function(const char* symbol) const {
        auto address = resolve(symbol);
        if (!address) return address.failure();
        return reinterpret_cast<Function*>(*address);
    }

private:
    Module(QString fileName, void* handle) : fileName_(std::move(fileName)), handle_(handle) {}
    Result<void*> resolve(const char* symbol) const;

    QString fileName_;
    void* handle_ = nullptr;
};

}  // namespace korv::automation
