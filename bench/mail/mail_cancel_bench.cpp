// Time from Cancellation::cancel() to send() returning, against a server that has taken the
// whole message and sits on the final dot (smtp_server.py --stall-after-data), through the mail
// module loaded as the program loads it.
//
//   mail_cancel_bench --server HOST:PORT --attachment korvimag.gif [--runs N]
//       N sends (default 20), each cancelled 50 ms after the last byte went out; prints the
//       median and the slowest, in milliseconds, and fails if a send was not reported cancelled
//
// bench/mail/measure.sh starts such a server and runs it.

#include "bench_common.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class LastByteSent : public korv::mail::Progress {
public:
    void stepReached(korv::mail::Step step) override {
        if (step == korv::mail::Step::AwaitingReply) reached = true;
    }
    std::atomic<bool> reached{false};
};

int usage() {
    std::fprintf(stderr, "usage: mail_cancel_bench --server HOST:PORT --attachment FILE [--runs N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto options = korv::bench::parseMailOptions(app.arguments());
    if (!options) return usage();
    korv::mail::MailService* service = korv::bench::loadMailService();
    if (!service) return 1;

    const korv::mail::Mail mail{korv::mail::RecipientAddress(QStringLiteral("device@korvelin.example")),
                                QStringLiteral("Korvelin Wallpaper"), QStringLiteral("夏の海"), options->attachment};
    std::vector<double> ms;
    for (int i = 0; i < options->runs; ++i) {
        LastByteSent progress;
        korv::mail::Cancellation cancellation;
        std::atomic<Clock::time_point> returned{};
        korv::mail::MailFailure::Kind kind = korv::mail::MailFailure::Kind::Other;
        bool sent = false;
        std::thread sender([&] {
            const auto result = service->send(options->account, mail, options->limits, &progress, cancellation);
            returned = Clock::now();
            sent = result.ok();
            if (!result) kind = result.failure().kind;
        });
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(30);
        while (!progress.reached && Clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const Clock::time_point cancelled = Clock::now();
        cancellation.cancel();
        sender.join();
        if (sent || kind != korv::mail::MailFailure::Kind::Cancelled) {
            std::fprintf(stderr, "send %d was not reported cancelled\n", i + 1);
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(returned.load() - cancelled).count());
    }
    std::printf("cancel() to send() returning: %d sends, %s\n", options->runs, qPrintable(korv::bench::summary(ms)));
    return 0;
}
