#pragma once

// What the mail benchmarks share: the mail module loaded as the program loads it, and their
// command-line options ("--name value" pairs into an account).

#include "automation/module.h"
#include "mail/mail_service.h"

#include <QStringList>

#include <algorithm>
#include <vector>

#include <cstdio>
#include <optional>

namespace korv::bench {

struct MailOptions {
    mail::Account account;
    mail::Limits limits;
    QString attachment;
    int runs = 20;
};

// The module's service, loaded by file name from the build's module folder; nullptr, with a
// word on stderr, when it cannot be.
inline mail::MailService* loadMailService() {
    const auto module = automation::Module::load(mail::kMailModuleFile);
    if (!module) {
        std::fprintf(stderr, "%s\n", qPrintable(module.failure().reason));
        return nullptr;
    }
    const auto entry = (*module)->function<mail::MailServiceFunction>(mail::kMailServiceSymbol);
    if (!entry) {
        std::fprintf(stderr, "%s\n", qPrintable(entry.failure().reason));
        return nullptr;
    }
    return (**entry)();  // the module stays loaded for the rest of the run
}

inline std::optional<mail::Security> securityNamed(const QString& name) {
    if (name == u"auto") return mail::Security::Auto;
    if (name == u"starttls") return mail::Security::StartTls;
    if (name == u"tls") return mail::Security::Tls;
    if (name == u"none") return mail::Security::None;
    return std::nullopt;
}

// nullopt, with a word on stderr, for anything it does not know.
inline std::optional<MailOptions> parseMailOptions(const QStringList& args) {
    MailOptions o;
    o.account.sender = mail::SenderAddress(QStringLiteral("me@example.jp"));
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString& name = args[i];
        const QString& value = args[i + 1];
        if (name == u"--server") {
            o.account.server = value;
        } else if (name == u"--login") {
            o.account.login = value;
        } else if (name == u"--password") {
            o.account.password = value;
        } else if (name == u"--security") {
            const auto security = securityNamed(value);
            if (!security) return std::nullopt;
            o.account.security = *security;
        } else if (name == u"--ca") {
            o.limits.extraCaFile = value;
        } else if (name == u"--attachment") {
            o.attachment = value;
        } else if (name == u"--runs") {
            o.runs = value.toInt();
        } else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(name));
            return std::nullopt;
        }
    }
    if (args.size() % 2 == 0 || o.account.server.isEmpty() || o.attachment.isEmpty() || o.runs < 0) return std::nullopt;
    return o;
}

// Median, minimum and maximum of some timings in milliseconds, as one line.
inline QString summary(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    return QStringLiteral("median %1 ms (min %2, max %3)")
        .arg(median, 0, 'f', 2)
        .arg(ms.front(), 0, 'f', 2)
        .arg(ms.back(), 0, 'f', 2);
}

}  // namespace korv::bench
