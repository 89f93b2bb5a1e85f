#include "automation/module.h"

#include <QFile>

#include <dlfcn.h>

namespace korv::automation {
namespace {

// The loader's words in Japanese, for the cases a person can do something about.
QString loaderReason(const QString& words) {
    if (words.contains(QLatin1String("No such file")))
        return QStringLiteral("ファイルが見つかりません。プログラムを入れ直してください");
    if (words.contains(QLatin1String("invalid ELF header")) || words.contains(QLatin1String("file too short")) ||
        words.contains(QLatin1String("wrong ELF class")))
        return QStringLiteral("このプログラムのモジュールではないか、壊れています");
    if (words.contains(QLatin1String("undefined symbol")) || words.contains(QLatin1String("version `")))
        return QStringLiteral("モジュールが必要とするライブラリが合いません");
    if (words.contains(QLatin1String("Permission denied"))) return QStringLiteral("読み込む権限がありません");
    return QStringLiteral("読み込めません");
}

}  // namespace

Result<std::shared_ptr<Module>> Module::load(const QString& fileName) {
    // dlopen is called from here, inside the program itself, so that the program's own run path
    // is searched (a loader called from inside Qt would search Qt's instead).
    void* handle = ::dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = ::dlerror();
        const QString words = QString::fromLocal8Bit(error ? error : "");
        return fail(QStringLiteral("モジュール「%1」を読み込めませんでした: %2 (%3)")
                        .arg(fileName, loaderReason(words), words),
                    words);
    }
    return std::shared_ptr<Module>(new Module(fileName, handle));
}

Module::~Module() = default;

Result<void*> Module::resolve(const char* symbol) const {
    ::dlerror();
    void* address = ::dlsym(handle_, symbol);
    if (!address) {
        const char* error = ::dlerror();
        const QString words = QString::fromLocal8Bit(error ? error : "");
        return fail(QStringLiteral("モジュール「%1」に関数「%2」がありません。プログラムを入れ直してください (%3)")
                        .arg(fileName_, QString::fromLatin1(symbol), words),
                    words);
    }
    return address;
}

}  // namespace korv::automation
