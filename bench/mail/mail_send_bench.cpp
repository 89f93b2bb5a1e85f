// Time to mail a wallpaper through the mail module, loaded by file name as the program loads
// it at its first transfer, then one send after another in the same process.
//
//   mail_send_bench --server HOST:PORT --attachment korvimag.gif [--runs N]
//                   [--login USER --password PASSWORD] [--security auto|starttls|tls|none] [--ca CA.pem]
//
// Prints, in milliseconds: loading korvimag-mail.so, the first send, and the median of N sends
// (default 20; 0 for the first alone) after it. --ca trusts that PEM file besides the system's store (for a local
// server's test CA).
//
// bench/mail/measure.sh runs it against a local server with STARTTLS and a login, next to
// `curl --ssl-reqd --user … --upload-file` of the very message the module sent.

#include "bench_common.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int usage() {
    std::fprintf(stderr,
                 "usage: mail_send_bench --server HOST:PORT --attachment FILE [--runs N]\n"
                 "                       [--login USER --password PASSWORD] [--security auto|starttls|tls|none] "
                 "[--ca CA.pem]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto options = korv::bench::parseMailOptions(app.arguments());
    if (!options) return usage();

    const Clock::time_point loading = Clock::now();
    korv::mail::MailService* service = korv::bench::loadMailService();
    if (!service) return 1;
    const double loadMs = msSince(loading);

    const korv::mail::Mail mail{korv::mail::RecipientAddress(QStringLiteral("device@korvelin.example")),
                                QStringLiteral("Korvelin Wallpaper"), QStringLiteral("夏の海"), options->attachment};
    std::vector<double> ms;
    for (int i = 0; i <= options->runs; ++i) {
        const Clock::time_point start = Clock::now();
        const auto result = service->send(options->account, mail, options->limits, nullptr, korv::mail::Cancellation());
        if (!result) {
            std::fprintf(stderr, "send %d failed: %s\n", i + 1, qPrintable(result.failure().reason));
            return 1;
        }
        ms.push_back(msSince(start));
    }
    const double first = ms.front();
    ms.erase(ms.begin());
    std::printf("loading %s: %.2f ms; first send: %.2f ms", qPrintable(korv::mail::kMailModuleFile), loadMs, first);
    if (!ms.empty()) std::printf("; %d sends after it: %s", options->runs, qPrintable(korv::bench::summary(ms)));
    std::printf("\n");
    return 0;
}
