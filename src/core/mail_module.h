#pragma once

// The mail module, loaded by its file name at the first send. Only the core sees its interface.

#include "base/result.h"
#include "mail/mail_service.h"

#include <QString>

#include <memory>
#include <mutex>

namespace korv {

namespace automation {
class Module;
}

// Loads the mail module once, when first asked; safe from any thread.
class MailModule {
public:
    explicit MailModule(QString fileName = mail::kMailModuleFile) : fileName_(std::move(fileName)) {}
    // The module's service, or why the module could not be loaded (the reason names the file).
    Result<mail::MailService*> service();

private:
    QString fileName_;
    std::mutex mutex_;
    std::shared_ptr<automation::Module> module_;
    mail::MailService* service_ = nullptr;
};

}  // namespace korv
