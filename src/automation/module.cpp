#include "automation/module.h"

#include "automation/reasons.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>
#include <link.h>

#include <memory>

namespace korv::automation {
namespace {

// The folders the system's loader searches for the program's own libraries, in its order: the
// program's run path ($ORIGIN expanded), LD_LIBRARY_PATH, the system's folders. Only absolute
// ones: an empty or relative entry (a build tree's run path ends in one) would make the current
// folder a place modules are loaded from.
QStringList searchFolders() {
    QStringList folders;
    void* program = ::dlopen(nullptr, RTLD_LAZY);
    if (!program) return folders;
    Dl_serinfo size{};
    if (::dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size > 0) {
        std::unique_ptr<char[]> buffer(new char[size.dls_size]);
        auto* info = reinterpret_cast<Dl_serinfo*>(buffer.get());
        *info = size;
        if (::dlinfo(program, RTLD_DI_SERINFO, info) == 0)
            for (unsigned i = 0; i < info->dls_cnt; ++i) {
                const QString folder = QFile::decodeName(info->dls_serpath[i].dls_name);
                if (folder.startsWith(u'/') && !folders.contains(folder)) folders << folder;
            }
    }
    ::dlclose(program);
    return folders;
}

// Where a module named without a folder lies; empty when it is nowhere to be found.
QString locate(const QString& fileName, QStringList& searched) {
    if (fileName.contains(u'/')) return fileName;
    searched = searchFolders();
    for (const QString& folder : searched) {
        const QString path = folder + u'/' + fileName;
        if (QFileInfo(path).isFile()) return path;
    }
    return QString();
}

}  // namespace

Result<std::shared_ptr<Module>> Module::load(const QString& fileName) {
    QStringList searched;
    const QString path = locate(fileName, searched);
    if (path.isEmpty()) return moduleNotFound(fileName, searched);
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = ::dlerror();
        return moduleNotLoaded(fileName, path, QString::fromLocal8Bit(error ? error : ""));
    }
    return std::shared_ptr<Module>(new Module(fileName, handle));
}

Module::~Module() = default;

Result<void*> Module::resolve(const char* symbol) const {
    ::dlerror();
    void* address = ::dlsym(handle_, symbol);
    if (!address) {
        const char* error = ::dlerror();
        return moduleFunctionMissing(fileName_, QString::fromLatin1(symbol),
                                     QString::fromLocal8Bit(error ? error : ""));
    }
    return address;
}

}  // namespace korv::automation
