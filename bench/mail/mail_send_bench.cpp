// Time to mail a wallpaper to an SMTP server, one SendMail at a time.
//
//   mail_send_bench --server 127.0.0.1:PORT --attachment korvimag.gif [--runs N]
//       sends N mails (default 20) and prints each time and the median, in milliseconds
//   mail_send_bench --attachment korvimag.gif --write-eml message.eml
//       writes the message SendMail would send, for comparing with other SMTP clients
//
// bench/mail/measure.sh runs both against a local test server, next to the curl command.

#include "mail/message.h"
#include "mail/send_mail.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

const QString kRecipient = QStringLiteral("device@korvelin.example");
const QString kSender = QStringLiteral("me@example.jp");
const QString kSubject = QStringLiteral("Korvelin Wallpaper");
const QString kBody = QStringLiteral("夏の海");

int usage() {
    std::fprintf(stderr,
                 "usage: mail_send_bench --server HOST:PORT --attachment FILE [--runs N]\n"
                 "       mail_send_bench --attachment FILE --write-eml OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString server, attachment, eml;
    int runs = 20;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--server")
            server = args[i + 1];
        else if (args[i] == u"--attachment")
            attachment = args[i + 1];
        else if (args[i] == u"--write-eml")
            eml = args[i + 1];
        else if (args[i] == u"--runs")
            runs = args[i + 1].toInt();
        else
            return usage();
    }
    if (attachment.isEmpty() || (server.isEmpty() && eml.isEmpty()) || runs < 1) return usage();

    if (!eml.isEmpty()) {
        QFile in(attachment), out(eml);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return usage();
        out.write(korv::mail::detail::composeMessage({kSender.toLatin1(), kRecipient.toLatin1(), kSubject, kBody,
                                                      QFileInfo(attachment).fileName(), in.readAll()}));
        return 0;
    }

    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const QString reason = korv::mail::SendMail(server, kRecipient, kSender, kSubject, kBody, attachment);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (!reason.isEmpty()) {
            std::fprintf(stderr, "send %d failed: %s\n", i + 1, qPrintable(reason));
            return 1;
        }
        ms.push_back(took.count());
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const double median = runs % 2 ? sorted[runs / 2] : (sorted[runs / 2 - 1] + sorted[runs / 2]) / 2;
    std::printf("SendMail in one process: %d sends, median %.2f ms (min %.2f, max %.2f)\n", runs, median,
                sorted.front(), sorted.back());
    return 0;
}
