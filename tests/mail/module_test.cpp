// The mail module as the program loads it: the shared library by its file name, its one
// exported function, and a send through the service it returns.

#include "automation/module.h"
#include "mail_fixture.h"
#include "support/test_certificates.h"

#include <thread>

using namespace korv::test;

namespace {

// Loads the module, looks up its exported entry, then has three threads send at once through the
// one service it returns. Each thread sends a different body to a server that offers STARTTLS and
// requires login.
TEST(MailModule, LoadsAndSendsFromSeveralThreadsAtOnce) {
    auto module = korv::automation::Module::load(korv::mail::kMailModuleFile);
    ASSERT_TRUE(module) << module.failure().reason.toStdString();
    auto entry = (*module)->function<korv::mail::MailServiceFunction>(korv::mail::kMailServiceSymbol);
    ASSERT_TRUE(entry) << entry.failure().reason.toStdString();
    korv::mail::MailService* service = (**entry)();
    ASSERT_NE(service, nullptr);
    // A second call to the entry must return the same pointer, and all three threads below share
    // that one service.
    EXPECT_EQ((**entry)(), service);  // one service for the process

    TestCertificates certs;
    ASSERT_TRUE(certs.make()) << certs.error().toStdString();
    SmtpTestServer server({.startTlsCert = certs.server().cert,
                           .startTlsKey = certs.server().key,
                           .login = kLogin,
                           .password = kPassword});
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    QTemporaryDir dir;
    const QString gif = writeFile(dir, QStringLiteral("korvimag.gif"), wallpaperBytes());

    // With StartTls the send has to upgrade the connection before it logs in. The test CA is
    // trusted only through the limits' extraCaFile.
    const korv::mail::Account account{server.address(), korv::mail::SenderAddress(kSender), kLogin,
                                      kPassword,        korv::mail::Security::StartTls,     {}};
    const korv::mail::Limits limits{.extraCaFile = certs.caFile()};
    // Each thread writes only its own slot, and every thread is joined before the slots are read,
    // so the array needs no lock.
    QString reasons[3];
    std::thread senders[3];
    for (int i = 0; i < 3; ++i)
        senders[i] = std::thread([&, i] {
            const korv::mail::Mail mail{korv::mail::RecipientAddress(kRecipient), kSubject,
                                        QStringLiteral("%1 通目").arg(i + 1), gif};
            reasons[i] = reasonOf(service->send(account, mail, limits, nullptr, korv::mail::Cancellation()));
        });
    for (std::thread& t : senders) t.join();
    for (const QString& reason : reasons) EXPECT_EQ(reason, QString());

    QStringList bodies;
    for (const ReceivedMail& m : server.mails()) {
        bodies.append(m.bodyText);
        EXPECT_EQ(m.login, kLogin);
        EXPECT_EQ(m.attachments.value(0).data, wallpaperBytes());
    }
    // Mails arrive in whatever order the threads ran, so the bodies are sorted before they are
    // compared.
    bodies.sort();
    EXPECT_EQ(bodies, (QStringList{"1 通目", "2 通目", "3 通目"}));
}

}  // namespace
